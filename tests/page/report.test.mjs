// The passage plan in the page: Export → Passage plan (PDF) has the core lay the report out and
// the page write the PDF; korvanta-serve saves it where the save dialog would. The PDF is read
// back with qpdf and poppler, and its first page is rendered to PNG beside the other test output
// for a person to look at.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, readFileSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";

import { planRotterdamSingapore } from "./planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };
const FAILED = "The report could not be made. Check the connection and try again.";

async function setField(page, id, value) {
  await page.locator(id).fill(value);
  await page.locator(id).press("Enter");
}

// Chooses the menu item and waits for the notice that ends it; answers the notice and the time
// from the click to it.
async function makeReport(page, ending, item = "#reportPdfItem") {
  await page.locator("#exportBtn").click();
  const started = Date.now();
  await page.locator(item).click();
  const notice = page.locator(".kv-notice", { hasText: ending });
  await notice.last().waitFor({ timeout: 60000 });
  const ms = Date.now() - started;
  const text = await notice.last().innerText();
  await page.evaluate(() => document.querySelectorAll(".kv-notice").forEach((n) => n.remove()));
  return { text, ms };
}

function run(cmd, args) {
  return execFileSync(cmd, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

export default [
  {
    name: "Export → Passage plan (PDF) saves an A4 passage plan with embedded subset fonts",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      // Every notice shown, kept as the page shows them ("Making it…" is brief).
      await page.evaluate(() => {
        window.__notices = [];
        new MutationObserver((changes) => {
          for (const c of changes) for (const n of c.addedNodes) if (n.classList?.contains("kv-notice")) window.__notices.push(n.textContent);
        }).observe(document.body, { childList: true, subtree: true });
      });
      await planRotterdamSingapore(page);
      await setField(page, "#etd", "2026-12-20 08:00");
      await setField(page, "#speedKn", "14");

      // A font that cannot be fetched: the report's message, the reason on the console, and the
      // next try fetches again.
      await page.route("**/report/fonts/NotoSans-Bold.ttf", (r) => r.fulfill({ status: 404, body: "" }));
      const failed = await makeReport(page, FAILED);
      t.expect(failed.text === FAILED, `failure message: ${failed.text}`);
      t.expect(t.logs.some((l) => l.includes("report/fonts/NotoSans-Bold.ttf: 404")), "the failed file and status are logged");
      await page.unroute("**/report/fonts/NotoSans-Bold.ttf");

      const saved = await makeReport(page, "Saved to ");
      t.expect(await page.evaluate(() => window.__notices.includes("Making it…")), "Making it… while it is made");
      const path = /Saved to (.*\.pdf)/.exec(saved.text)?.[1];
      t.expect(path && /\/VOYAGE REPORT ROTTERDAM-SINGAPORE \d{4}-\d\d-\d\d\.pdf$/.test(path), `the core's file name (${saved.text})`);
      t.expect(existsSync(path), `the file exists (${path})`);
      const pdf = join(t.out, "passage-plan.pdf");
      copyFileSync(path, pdf);

      run("qpdf", ["--check", pdf]);
      const info = run("pdfinfo", [pdf]);
      t.expect(/Pages:\s+5\n/.test(info), `five pages:\n${info}`);
      t.expect(/Page size:\s+595\.5 x 842\.25 pts/.test(info), `A4 in layout units × 0.75:\n${info}`);
      t.expect(/Title:\s+Voyage report, Rotterdam to Singapore\n/.test(info), `title:\n${info}`);
      const fonts = run("pdffonts", [pdf]).trim().split("\n").slice(2);
      t.expect(fonts.length >= 5, `the report's fonts:\n${fonts.join("\n")}`);
      for (const row of fonts) {
        const cols = row.trim().split(/\s+/);
        // name type [type…] encoding emb sub uni object generation
        const [emb, sub] = cols.slice(-5, -3);
        t.expect(emb === "yes" && sub === "yes" && /^[A-Z]{6}\+/.test(cols[0]), `embedded subset: ${row}`);
      }
      const text = run("pdftotext", ["-layout", pdf, "-"]);
      for (const want of ["ROTTERDAM", "SINGAPORE", "NLRTM", "SGSIN", "20 Dec 2026", "08:00 UTC", "09:00 local · UTC+1 (CET)",
                          "Passage at a glance", "Suez Canal", "North Sea SOx+NOx ECA", "Tropical all year", "PILOT TO PILOT"]) {
        t.expect(text.includes(want), `the PDF says "${want}"`);
      }
      t.expect(/\b8,5\d\d\b/.test(text), "the distance");
      t.expect(/\d\d Jan 2027/.test(text), "the ETA");

      run("pdftoppm", ["-png", "-r", "96", "-f", "1", "-l", "2", pdf, join(t.out, "passage-plan")]);
      t.expect(existsSync(join(t.out, "passage-plan-1.png")), "page 1 rendered");

      // The time to make it, fonts in hand: other speeds, so that nothing comes from the cache.
      const times = [saved.ms];
      for (const kn of ["13", "12", "15"]) {
        await setField(page, "#speedKn", kn);
        times.push((await makeReport(page, "Saved to ")).ms);
      }
      const sorted = [...times.slice(1)].sort((a, b) => a - b);

      // The Word version: a package whose parts are well-formed XML and whose document holds the
      // ports and the figures.
      const word = await makeReport(page, "Saved to ", "#reportDocxItem");
      const docxPath = /Saved to (.*\.docx)/.exec(word.text)?.[1];
      t.expect(docxPath && /\/VOYAGE REPORT ROTTERDAM-SINGAPORE \d{4}-\d\d-\d\d\.docx$/.test(docxPath), `the Word file name (${word.text})`);
      const docx = join(t.out, "passage-plan.docx");
      copyFileSync(docxPath, docx);
      run("unzip", ["-tq", docx]);
      const parts = run("unzip", ["-Z1", docx]).trim().split("\n").filter((n) => n.endsWith(".xml") || n.endsWith(".rels"));
      t.expect(parts.includes("word/document.xml") && parts.includes("[Content_Types].xml"), `the package's parts: ${parts.join(", ")}`);
      const unpacked = join(t.out, "passage-plan-docx");
      rmSync(unpacked, { recursive: true, force: true });
      run("unzip", ["-q", docx, "-d", unpacked]);
      run("xmllint", ["--noout", ...parts.map((part) => join(unpacked, part))]);
      const body = readFileSync(join(unpacked, "word/document.xml"), "utf8");
      for (const want of ["ROTTERDAM", "SINGAPORE", "NLRTM", "SGSIN", "Suez Canal"]) t.expect(body.includes(want), `the Word report says "${want}"`);
      t.expect(run("unzip", ["-Z1", docx]).includes("word/fonts/"), "the report fonts are embedded");
      // Opened by LibreOffice as a third party would (a profile of its own under the test folder).
      const converted = join(t.out, "passage-plan-docx-pdf");
      rmSync(converted, { recursive: true, force: true });
      execFileSync("soffice", [`-env:UserInstallation=file://${join(t.out, "lo-profile")}`, "--headless", "--convert-to", "pdf", "--outdir", converted, docx], {
        stdio: ["ignore", "pipe", "pipe"],
        timeout: 180000,
      });
      const wordText = run("pdftotext", ["-layout", join(converted, "passage-plan.pdf"), "-"]);
      for (const want of ["ROTTERDAM", "SINGAPORE", "Passage at a glance", "Suez Canal"]) t.expect(wordText.includes(want), `LibreOffice reads "${want}"`);
      console.log(`  passage plan: ${statSync(pdf).size} bytes; first ${times[0]} ms (with the fonts), then median ${sorted[1]} ms of ${times.slice(1).join(", ")}`);
      t.expect(t.outside.length === 0, `no request leaves the page's server: ${t.outside.join(", ")}`);
    },
  },
];

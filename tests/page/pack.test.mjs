// The passage pack panel: its choices are kept over a reload, and Download pack saves a ZIP that
// `unzip -t` accepts, holding the route file and the zone charts under the pack's folder.
import { execFileSync } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";

import { planRotterdamSingapore } from "./planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };

function findFile(dir, name) {
  for (const entry of readdirSync(dir)) {
    const p = join(dir, entry);
    if (entry === name) return p;
    if (statSync(p).isDirectory()) {
      const found = findFile(p, name);
      if (found) return found;
    }
  }
  return null;
}

async function openPack(page) {
  await page.locator("#exportBtn").click();
  await page.locator("#packItem").click();
  await page.locator("#packPanel").waitFor({ state: "visible" });
}

export default [
  {
    name: "Passage pack: the three steps keep their choices over a reload, and the pack downloads as a valid ZIP",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      await openPack(page);
      t.expect(await page.getByText("Your choices are saved for next time").isVisible(), "step 1 says the choices are kept");
      await page.locator("#packRouteFmt").selectOption("mecysRtz");
      await page.locator("#packZoneWpts").uncheck();
      await page.getByRole("button", { name: "Next: User charts" }).click();
      await page.locator("#packChartFmt").selectOption("kml");
      await page.locator("#pack-env-all").check();
      await page.locator("#pack-sec").uncheck();
      await page.screenshot({ path: `${t.out}/pack-step2.png` });

      await page.waitForTimeout(300);
      await page.reload();
      await t.ready(page);
      await page.waitForFunction(() => document.querySelector("#exportBtn") !== null, null, { timeout: 20000 });
      if (!(await page.locator("#hsSave").isVisible().catch(() => false))) await planRotterdamSingapore(page);
      await openPack(page);
      t.expect((await page.locator("#packRouteFmt").inputValue()) === "mecysRtz", "route format kept");
      t.expect(!(await page.locator("#packZoneWpts").isChecked()), "zone waypoint switch kept off");
      await page.locator('[data-step="1"]').click();
      t.expect((await page.locator("#packChartFmt").inputValue()) === "kml", "user-chart format kept");
      t.expect(await page.locator("#pack-env-all").isChecked(), "environmental scope kept");
      t.expect(!(await page.locator("#pack-sec").isChecked()), "security zones kept off");

      // Back to the defaults the pack is checked with: RTZ and Furuno user charts.
      await page.locator("#packChartFmt").selectOption("furuno-xml");
      await page.locator("#pack-sec").check();
      await page.locator('[data-step="0"]').click();
      await page.locator("#packRouteFmt").selectOption("rtz");
      // The voyage card and the crossings: with the switch on, the ECA and HRA entries and exits.
      const voyage = await page.locator("#packVoyage").innerText();
      t.expect(/Rotterdam.*→.*Singapore/s.test(voyage) && /kn/.test(voyage), `voyage card: ${voyage}`);
      t.expect(/Off: the route goes out with its own \d+ waypoints only\./.test(await page.locator("#packCrossingsEmpty").innerText()), "switch off: the route's own waypoints");
      await page.locator("#packZoneWpts").check();
      const crossings = await page.locator("#packCrossings li").allInnerTexts();
      t.expect(crossings.some((c) => c.includes("ECA-IN")) && crossings.some((c) => c.includes("ECA-OUT")), `crossings: ${crossings.join(" | ")}`);
      t.expect((await page.locator('#packZoneCats [data-cat="eca"]').getAttribute("aria-pressed")) === "true", "ECA chip on");
      const step1 = await page.locator('[data-step="0"] .pk-step-summary').innerText();
      t.expect(/ · \d+ waypoints$/.test(step1), `step 1 summary: ${step1}`);
      // The change-over card: one line per ECA entry, the stepper kept in the preferences.
      await page.locator("#packCo").check();
      await page.locator("#packCoMore").click();
      t.expect((await page.locator("#packCoH").innerText()) === "3 h", "changeover hours stepped to 3");
      const co = await page.locator(".pk-co-line").allInnerTexts();
      t.expect(co.length > 0 && co.every((l) => /^Adds .* · 3 h · .* before ECA-IN /.test(l) || l === "This route enters no ECA, so nothing is added."), `changeover lines: ${co.join(" | ")}`);
      await page.locator("#packCo").uncheck();

      await page.locator('[data-step="2"]').click();
      const files = await page.locator("#packFiles li[data-path]").evaluateAll((els) => els.map((e) => e.getAttribute("data-path")));
      t.expect(files.some((f) => /^ROUTE\/.*\.rtz$/.test(f)), `the route file is listed: ${files.join(", ")}`);
      t.expect(files.some((f) => f.startsWith("USERCHART/ENV ")), `an ENV user chart is listed: ${files.join(", ")}`);
      const folders = await page.locator("#packFiles li.pk-folder").allInnerTexts();
      t.expect(folders.includes("ROUTE") && folders.includes("USERCHART"), `folders: ${folders.join(", ")}`);
      const checks = await page.locator("#packChecks li").allInnerTexts();
      t.expect(checks.some((c) => /^\d+ waypoints in the route file, \d+ of them at zone entry and exit\. Every name fits in 14 characters\.$/.test(c)), `waypoint check: ${checks.join(" | ")}`);
      t.expect(checks.at(-1) === "Check everything against the ENCs before use. Korvanta is a planning tool.", "last check");
      const step3 = await page.locator('[data-step="2"] .pk-step-summary').innerText();
      t.expect(step3 === `${files.length} files`, `step 3 summary ${step3} for ${files.length} files`);
      await page.screenshot({ path: `${t.out}/pack-review.png` });

      // One by one: the route file saved under its own name.
      await page.locator("#packOneByOne summary").click();
      const routePath = files.find((f) => f.startsWith("ROUTE/"));
      await page.locator(`#packOneByOne button[data-path="${routePath}"]`).click();
      const routeName = routePath.slice("ROUTE/".length);
      const deadline = Date.now() + 15000;
      while (findFile(t.home, routeName) === null && Date.now() < deadline) await page.waitForTimeout(200);
      t.expect(findFile(t.home, routeName) !== null, `the route file was saved alone (${routeName})`);

      // The voyage report made here goes into the pack as well.
      await page.locator('#packReports button[data-report="pdf"]').click();
      await page.locator('#packFiles li[data-report="pdf"]').waitFor({ timeout: 90000 });
      const reportName = (await page.locator('#packFiles li[data-report="pdf"]').innerText()).trim();
      t.expect(/^VOYAGE REPORT ROTTERDAM-SINGAPORE \d{4}-\d{2}-\d{2}\.pdf$/.test(reportName), `report ${reportName}`);

      await page.locator("#packDownload").click();
      await page.locator("#packDone").waitFor({ timeout: 30000 });
      const zipName = (await page.locator("#packPanel .pk-zip").innerText()).trim();
      t.expect(/^\d{4}-\d{2}-\d{2} ROTTERDAM-SINGAPORE PASSAGE PACK\.zip$/.test(zipName), `pack name ${zipName}`);
      t.expect((await page.locator('[data-step="2"] .pk-step-summary').innerText()) === "Downloaded", "step 3 reads Downloaded");
      const path = findFile(t.home, zipName);
      t.expect(path !== null, `the ZIP was saved (${zipName})`);
      execFileSync("unzip", ["-t", path], { stdio: "pipe" });
      const listing = execFileSync("unzip", ["-Z1", path], { encoding: "utf8" });
      t.expect(/ROTTERDAM-SINGAPORE\/ROUTE\/.*\.rtz/.test(listing), `route file in the ZIP:\n${listing}`);
      t.expect(/ROTTERDAM-SINGAPORE\/USERCHART\/SEC ROTTERDAM-SINGAPORE/.test(listing), `security chart in the ZIP:\n${listing}`);
      t.expect(listing.includes(`ROTTERDAM-SINGAPORE/${reportName}`), `the report in the ZIP:\n${listing}`);
      t.expect(!t.logs.some((l) => l.startsWith("pageerror")), `no page errors:\n${t.logs.join("\n")}`);
    },
  },
];

// The live NAVAREA warnings on the real page, online through korvanta-serve's relay to a small
// HTTPS service on loopback that speaks the account service's feed path ("/navwarn") with a
// fixture feed, or fails on purpose (HTTP 500, an answer that never comes, a body that is not
// JSON). Every request the service gets is counted, so offline can be shown to send nothing.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { planRotterdamSingapore } from "./planner.test.mjs";

// The path of the first file under `dir` whose name matches `pattern`, or null.
function findFile(dir, pattern) {
  for (const entry of readdirSync(dir)) {
    const p = join(dir, entry);
    if (pattern.test(entry)) return p;
    if (statSync(p).isDirectory()) {
      const found = findFile(p, pattern);
      if (found) return found;
    }
  }
  return null;
}

const OFFLINE = { online: false, asked: true, kind: "bridge" };
const ONLINE = { online: true, asked: true, kind: "laptop" };
const DAY = 24 * 3600 * 1000;

// Warnings on Rotterdam → Singapore, placed where every route between them passes (the Maas
// approach, the Strait of Gibraltar, the northern end of the Suez Canal, Bab-el-Mandeb, the
// Singapore Strait), one far off in the Pacific, one without a position and one cancelled.
// Cancel times are set from `now`: the Maas one ends two days on (the ship is there within hours),
// the Suez one three days on (the ship gets there after a week or more).
export function fixtureFeed(now) {
  const iso = (ms) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, "Z");
  const w = (id, a, n, x, f, cx) => ({ id, a, s: `NAVAREA ${a}`, n, y: 2026, x, f, ...(cx ? { cx: iso(cx) } : {}) });
  return {
    v: 1,
    generated: iso(now - 3600 * 1000),
    areas: {
      I: { status: "current", asOf: iso(now - 7200 * 1000), att: "UKHO" },
      III: { status: "current", att: "IHM Spain" },
      VIII: { status: "current", att: "India" },
      IX: { status: "current", att: "Pakistan" },
      XI: { status: "current", att: "Japan" },
      XII: { status: "current", att: "NGA" },
    },
    warnings: [
      w("maas", "I", 11, "MAAS APPROACH.\nBUOY OFF STATION.", [{ k: "p", c: [4.0, 52.05] }], now + 2 * DAY),
      w("gib", "III", 21, "STRAIT OF GIBRALTAR.\nLIGHT UNLIT.", [{ k: "p", c: [-5.6, 35.95] }]),
      w("suez", "III", 22, "PORT SAID.\nDREDGING.", [{ k: "c", c: [32.35, 31.35], r: 10 }], now + 3 * DAY),
      w("bab", "IX", 31, "BAB EL MANDEB.\nCABLE OPERATIONS.", [{ k: "l", c: [[43.2, 12.7], [43.5, 12.5]] }]),
      w("sing", "XI", 41, "SINGAPORE STRAIT.\nSURVEY OPERATIONS.", [{ k: "a", c: [[103.5, 1.0], [104.2, 1.0], [104.2, 1.4], [103.5, 1.4]] }], now + 60 * DAY),
      w("pacific", "XII", 51, "NORTH PACIFIC.\nDRIFTING CONTAINER.", [{ k: "p", c: [-150, 20] }]),
      w("nopos", "VIII", 61, "SATELLITE SERVICES UNRELIABLE.", []),
      w("old", "I", 12, "OLD.", [{ k: "p", c: [3.9, 52.0] }], now - DAY),
    ],
  };
}

// The feed service: {url, cert, hits(path?), set(mode)}; modes "ok", "500", "bad", "slow".
async function startFeedService(t) {
  const dir = mkdtempSync(join(tmpdir(), "korvanta-page-feed-"));
  t.onCleanup(() => rmSync(dir, { recursive: true, force: true }));
  const cert = join(dir, "cert.pem");
  const key = join(dir, "key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "1",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert], { stdio: "ignore" });
  let mode = "ok";
  const seen = [];
  const server = createServer({ key: readFileSync(key), cert: readFileSync(cert) }, (req, res) => {
    const path = new URL(req.url, "https://x").pathname;
    seen.push(path);
    if (path !== "/navwarn") {
      res.writeHead(404, { "Content-Type": "application/json" }).end("{}");
      return;
    }
    if (mode === "slow") return; // never answers
    if (mode === "500") {
      res.writeHead(500, { "Content-Type": "text/plain" }).end("internal error");
      return;
    }
    if (mode === "bad") {
      res.writeHead(200, { "Content-Type": "application/json" }).end('{"v": 1, "generated": "2026-');
      return;
    }
    res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(fixtureFeed(Date.now())));
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  t.onCleanup(() => {
    server.closeAllConnections();
    server.close();
  });
  return {
    url: `https://127.0.0.1:${server.address().port}`,
    cert,
    hits: (path) => (path ? seen.filter((p) => p === path).length : seen.length),
    set: (m) => (mode = m),
  };
}

function openWith(t, svc, options = {}) {
  return t.open({ serveArgs: ["--services", svc.url, "--trust", svc.cert], ...options });
}

async function openWarnings(page) {
  await page.locator("#toolRail").getByRole("button", { name: "NAVAREA warnings", exact: true }).click();
  await page.locator("#navwarnPanel").waitFor({ state: "visible", timeout: 10000 });
}

// Waits until the panel has left its loading state; resolves to that state.
async function settled(page, timeout = 20000) {
  await page.waitForFunction(() => ["ready", "failed", "offline"].includes(document.querySelector("#navwarnPanel")?.dataset.state), null, { timeout });
  return page.locator("#navwarnPanel").getAttribute("data-state");
}

async function waitHits(t, page, svc, n, what) {
  const deadline = Date.now() + 15000;
  while (svc.hits("/navwarn") < n && Date.now() < deadline) await page.waitForTimeout(100);
  t.expect(svc.hits("/navwarn") === n, `${what}: ${svc.hits("/navwarn")} feed requests, expected ${n}`);
}

const FAILURES = [
  ["500", "an HTTP 500"],
  ["bad", "a body that is not JSON"],
  ["slow", "no answer within the relay's time limit"],
];

export default [
  {
    name: "the layer draws the fixture warnings, and the ones near the route are listed with their timing",
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      const svc = await startFeedService(t);
      const page = await openWith(t, svc);
      await planRotterdamSingapore(page);
      // The shown route is a first need: the voyage card gets its line.
      await page.locator("#hsWarnChip").waitFor({ timeout: 20000 });
      t.expect((await page.locator("#hsWarnChip").innerText()) === "5 warnings on route", `chip: ${await page.locator("#hsWarnChip").innerText()}`);
      await page.locator("#hsWarnChip").click();
      t.expect((await page.locator("#hsWarn .hs-warn-head").innerText()) === "Within 50 nm of the track · 1 over before you arrive", "card list head");

      await openWarnings(page);
      t.expect((await settled(page)) === "ready", "feed loaded");
      // Charted warnings in force: five on the route and the Pacific one; not the cancelled one
      // nor the one without a position.
      await page.waitForFunction(() => document.querySelector("#navwarnPanel")?.dataset.features === "6", null, { timeout: 5000 }).catch(() => {});
      t.expect((await page.locator("#navwarnPanel").getAttribute("data-features")) === "6", `layer features: ${await page.locator("#navwarnPanel").getAttribute("data-features")}`);
      const world = await page.locator("#navwarnBriefing").innerText();
      t.expect(world.includes("NAVAREA warnings are in force across 6 NAVAREAs."), `world briefing: ${world}`);
      t.expect((await page.locator('#navwarnList details[data-area="III"] summary').innerText()).startsWith("NAVAREA III"), "grouped by NAVAREA");

      await page.locator('#navwarnPanel [data-scope="route"]').click();
      const head = await page.locator("#navwarnBriefing .nw-head").innerText();
      t.expect(head === "Your route passes 5 NAVAREA warnings across NAVAREAs I, III, IX, XI.", `route briefing: ${head}`);
      t.expect((await page.locator('#navwarnBriefing [data-figure="over"]').innerText()).replace(/\s+/g, " ") === "1 over before you arrive", "over figure");
      t.expect((await page.locator('#navwarnBriefing [data-figure="world"]').innerText()).replace(/\s+/g, " ") === "7 in force worldwide", "world figure");
      const ids = await page.locator("#navwarnList .nw-row").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-id")));
      t.expect(JSON.stringify(ids) === JSON.stringify(["maas", "gib", "suez", "bab", "sing"]), `route order: ${ids.join(", ")}`);
      const tags = await page.locator("#navwarnList .nw-row").evaluateAll((rows) => rows.map((r) => r.querySelector(".nw-tag")?.textContent ?? "-"));
      t.expect(JSON.stringify(tags) === JSON.stringify(["in force at ETA", "-", "over by then", "-", "in force at ETA"]), `tags: ${tags.join(", ")}`);
      const nms = await page.locator("#navwarnList .nw-nm").allInnerTexts();
      const miles = nms.map((s) => Number(s.replace(/[^\d]/g, "")));
      t.expect(miles.every((m, i) => i === 0 || m > miles[i - 1]) && miles[0] < 60 && miles[4] > 7000, `distances along: ${nms.join(", ")}`);
      t.expect((await page.locator("#navwarnList .nw-row .nw-title").first().innerText()) === "NAVAREA I 11/26", "title");
      // The detail pane of a warning, stepping through the list.
      await page.locator('#navwarnList .nw-row[data-id="suez"]').click();
      const detail = page.locator("#navwarnDetail");
      await detail.waitFor({ timeout: 5000 });
      const facts = (await detail.locator(".nw-facts").innerText()).replace(/\s+/g, " ");
      t.expect(/Cancels \d+ \w{3} \d\d:\d\dZ You reach it \d+ \w{3} \d\d:\d\dZ \(over by then\) Source IHM Spain/.test(facts), `detail facts: ${facts}`);
      t.expect((await detail.locator(".nw-step-at").innerText()) === "3 of 5", "step 3 of 5");
      t.expect((await detail.locator(".nw-text").innerText()).startsWith("PORT SAID."), "full text");
      await page.screenshot({ path: `${t.out}/warnings-route.png` });
      await detail.getByRole("button", { name: "Next" }).click();
      await page.waitForFunction(() => document.querySelector("#navwarnDetail")?.dataset.id === "bab", null, { timeout: 5000 });
      t.expect((await page.locator("#navwarnDetail .nw-step-at").innerText()) === "4 of 5", "step 4 of 5");
      await page.locator("#navwarnDetail .nw-detail-close").click();
      t.expect((await page.locator("#navwarnDetail").count()) === 0, "detail closed");

      // In view: after flying to the Singapore Strait warning, the ones in the chart's view.
      await page.locator('#navwarnList .nw-row[data-id="sing"]').click();
      await page.waitForTimeout(1500);
      await page.locator('#navwarnPanel [data-scope="view"]').click();
      const inView = await page.locator("#navwarnList .nw-row").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-id")));
      t.expect(inView.includes("sing") && !inView.includes("gib") && !inView.includes("maas"), `in view: ${inView.join(", ")}`);
      await page.locator("#navwarnDetail .nw-detail-close").click();

      // One NAVAREA at a time, and hidden from the chart with its switch.
      await page.locator('#navwarnPanel [data-scope="all"]').click();
      await page.locator("#navwarnArea").selectOption("III");
      const gibSuez = await page.locator("#navwarnList .nw-row").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-id")));
      t.expect(JSON.stringify(gibSuez) === '["gib","suez"]', `NAVAREA III: ${gibSuez.join(", ")}`);
      await page.getByRole("button", { name: "Hide NAVAREA III on the chart" }).click();
      await page.locator("#navwarnEmpty").waitFor({ timeout: 5000 });
      t.expect((await page.locator("#navwarnEmpty").innerText()) === "NAVAREA III is hidden.", "hidden area");
      t.expect((await page.locator("#navwarnPanel").getAttribute("data-features")) === "4", "two fewer on the chart");
      await page.getByRole("button", { name: "Show NAVAREA III on the chart" }).click();
      await page.locator("#navwarnArea").selectOption("");
      t.expect((await page.locator("#navwarnPanel").getAttribute("data-features")) === "6", "all six again");
      await page.locator('#navwarnPanel [data-scope="route"]').click();

      // A visit corridor of 5 nm keeps only what the route passes within 5 nm of.
      await page.locator("#navwarnNm").fill("5");
      await page.locator("#navwarnNm").press("Enter");
      await page.locator("#navwarnNmDefault").waitFor({ timeout: 5000 });
      t.expect((await page.locator("#navwarnNmDefault").innerText()) === "Default 50", "reset to the default");
      await page.locator("#navwarnNmDefault").click();
      t.expect((await page.locator("#navwarnList .nw-row").count()) === 5, "default corridor again");

      // The panel's user-chart export: every NAVAREA's charted warnings, or the ones ticked.
      await page.locator("#navwarnExportBtn").click();
      const summary = page.locator("#navwarnExportSummary");
      t.expect((await summary.innerText()) === "In the user chart Every NAVAREA: 6 warnings", `export summary: ${await summary.innerText()}`);
      await page.locator('#navwarnExport input[data-area="all"]').uncheck();
      t.expect((await summary.innerText()).endsWith("Tick at least one NAVAREA"), `nothing ticked: ${await summary.innerText()}`);
      t.expect(await page.locator("#navwarnDownload").isDisabled(), "nothing to download");
      await page.locator('#navwarnExport input[data-area="III"]').check();
      t.expect((await summary.innerText()).endsWith("NAVAREA III · IHM Spain: 2 warnings"), `NAVAREA III: ${await summary.innerText()}`);
      await page.locator("#navwarnExport select").selectOption("kml");
      await page.locator("#navwarnDownload").click();
      const kml = /^NAVWARN III \d{4}-\d{2}-\d{2}\.kml$/;
      const deadline = Date.now() + 15000;
      while (!findFile(t.home, kml) && Date.now() < deadline) await page.waitForTimeout(200);
      const saved = findFile(t.home, kml);
      t.expect(saved !== null, "the NAVAREA III user chart was saved");
      const kmlText = readFileSync(saved, "utf8");
      t.expect(kmlText.includes("III 21/26") || kmlText.includes("21/26"), "the Gibraltar warning is in it");
      t.expect(!kmlText.includes("11/26"), "NAVAREA I is not");

      // The passage pack's warnings card counts the same warnings.
      await page.locator("#toolRail").getByRole("button", { name: "Voyage planner", exact: true }).click();
      await page.locator("#exportBtn").click();
      await page.locator("#packItem").click();
      await page.getByRole("button", { name: "Next: User charts" }).click();
      await page.locator("#packWarnLine").waitFor({ timeout: 10000 });
      const line = await page.locator("#packWarnLine").innerText();
      t.expect(line === "5 warnings within 50 nm of the route · 1 ends before you get there", `pack line: ${line}`);
      const sw = await page.locator("#packWarnings .pk-switch").innerText();
      t.expect(sw.trim() === "Include warnings that end before you get there (1)", `pack switch: ${sw}`);
      t.expect((await page.locator("#packWarnings .pk-in-force").innerText()).trim() === "7 in force", "in force count");
      await page.screenshot({ path: `${t.out}/warnings-pack.png` });
      t.expect(!t.logs.some((l) => l.startsWith("pageerror")), `no page errors:\n${t.logs.join("\n")}`);
    },
  },
  {
    name: "the feed is read again every 30 minutes while the layer is on",
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      const svc = await startFeedService(t);
      const page = await openWith(t, svc, { wait: "none" });
      await page.clock.install();
      await page.reload();
      await t.ready(page);
      await openWarnings(page);
      t.expect((await settled(page)) === "ready", "feed loaded");
      await waitHits(t, page, svc, 1, "first load");
      // Reopening the tool within 10 minutes shares the load.
      await page.clock.fastForward("05:00");
      await page.locator("#toolRail").getByRole("button", { name: "Voyage planner", exact: true }).click();
      await openWarnings(page);
      await page.waitForTimeout(500);
      t.expect(svc.hits("/navwarn") === 1, `within 10 minutes: ${svc.hits("/navwarn")} requests`);
      // The layer stays on (the warnings group is pinned by opening the tool); 30 minutes on, a reload.
      const layers = await page.evaluate(() => JSON.parse(localStorage.getItem("korvanta.settings") ?? "{}").layers ?? {});
      t.expect(layers.navwarn === true, `layer on: ${JSON.stringify(layers)}`);
      await page.clock.fastForward("30:00");
      await waitHits(t, page, svc, 2, "after 30 minutes");
      t.expect((await settled(page)) === "ready", "still ready");
    },
  },
  {
    name: "offline, nothing is requested and the panel says the feature needs the Internet",
    async run(t) {
      t.installData();
      t.writeSetting(OFFLINE);
      const svc = await startFeedService(t);
      const page = await openWith(t, svc);
      await planRotterdamSingapore(page);
      await openWarnings(page);
      t.expect((await settled(page)) === "offline", "offline state");
      const briefing = await page.locator("#navwarnBriefing").innerText();
      t.expect(briefing.includes("The live NAVAREA warnings could not be loaded."), `briefing: ${briefing}`);
      t.expect(briefing.includes("Korvanta is in Offline Mode. Turn Online Mode on in Settings › Internet to use this."), `needs the Internet: ${briefing}`);
      t.expect((await page.locator("#navwarnEmpty").innerText()) === "No warnings to list until the feed loads.", "empty list");
      t.expect(await page.locator("#hsWarn").isHidden(), "no warnings line on the voyage card offline");
      await page.waitForTimeout(1000);
      t.expect(svc.hits() === 0, `the service got ${svc.hits()} requests offline`);
    },
  },
  ...FAILURES.map(([mode, what]) => ({
    name: `${what} leaves the warnings unavailable and planning working`,
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      const svc = await startFeedService(t);
      svc.set(mode);
      const page = await openWith(t, svc);
      await openWarnings(page);
      t.expect((await settled(page, 60000)) === "failed", "failed state");
      t.expect(svc.hits("/navwarn") === 1, `one request: ${svc.hits("/navwarn")}`);
      t.expect((await page.locator("#navwarnBriefing .nw-head").innerText()) === "The live NAVAREA warnings could not be loaded.", "briefing head");
      t.expect((await page.locator("#navwarnStatus").innerText()) === "Live warnings could not be loaded. Check your connection.", "status line");
      t.expect(t.logs.some((l) => l.startsWith("warning: NAVAREA warnings unavailable")), `logged:\n${t.logs.join("\n")}`);
      await page.locator("#toolRail").getByRole("button", { name: "Voyage planner", exact: true }).click();
      const dist = await planRotterdamSingapore(page);
      t.expect(Number(dist.replace(/[^\d.]/g, "")) > 8000, `planned: ${dist}`);
      await page.locator("#hsWarn .hs-warn-text").waitFor({ timeout: 5000 });
      t.expect((await page.locator("#hsWarn").innerText()) === "Live warnings could not be loaded.", "voyage card line");
      t.expect(!t.logs.some((l) => l.startsWith("pageerror")), `no page errors:\n${t.logs.join("\n")}`);
    },
  })),
];

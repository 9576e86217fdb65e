// The live security incidents and the marine forecast on the real page, online through
// korvanta-serve's relay to a small HTTPS service on loopback that speaks the account service's
// incidents paths ("/incidents", "/incidents/img") and the weather service's run ("/latest/…")
// with fixture feeds and images made here, or fails on purpose (HTTP 500, an answer that never
// comes, a body that is not JSON). Every request the service gets is counted, so offline can be
// shown to send nothing.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { planRotterdamSingapore } from "./planner.test.mjs";

const OFFLINE = { online: false, asked: true, kind: "bridge" };
const ONLINE = { online: true, asked: true, kind: "laptop" };
const HOUR = 3600 * 1000;
const DAY = 24 * HOUR;

// ---- fixture images: 8-bit RGBA PNGs ----
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "ascii");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
// `pixel(x, y)` → [r, g, b, a].
export function png(width, height, pixel) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0;
    for (let x = 0; x < width; x++) Buffer.from(pixel(x, y)).copy(raw, y * (width * 4 + 1) + 1 + x * 4);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

// The forecast run: seas of 5.0 m (height byte 125 × 10.2 m / 255) in a box over the central
// Mediterranean (5° to 25° E, 30° to 40° N), 1.96 m elsewhere, coming from the east (direction
// byte 64), 10 s period; everywhere a westerly of 10.1 m/s (u byte 178 with uvMax 25.5: 20 kn, BF 5).
const LO = { width: 72, height: 37 };
const FULL = { width: 144, height: 72 };
const rough = (lon, lat) => lon >= 5 && lon <= 25 && lat >= 30 && lat <= 40;
const WAVE_LO = png(LO.width, LO.height, (x, y) => [rough(-180 + x * 5, 90 - y * 5) ? 125 : 49, 64, 100, 255]);
const WAVE = png(FULL.width, FULL.height, (x, y) => [rough(-180 + (x + 0.5) * 2.5, 90 - (y + 0.5) * 2.5) ? 125 : 49, 64, 100, 255]);
const WIND_LO = png(LO.width, LO.height, () => [178, 128, 0, 255]);
const WIND = png(FULL.width, FULL.height, () => [178, 128, 0, 255]);
// Sea-level pressure rising 0.5 hPa per degree of latitude from 1000 hPa at the equator, in the
// 940 … 1060 hPa window (high and low byte in red and green).
const ATM = png(FULL.width, FULL.height, (x, y) => {
  const p = 1000 + (90 - (y + 0.5) * 2.5) * 0.5;
  const v = Math.round(((p - 940) / 120) * 65535);
  return [v >> 8, v & 255, 0, 255];
});
const STEPS = 20;

function manifest(now) {
  const start = Math.floor(now / HOUR) * HOUR - 12 * HOUR;
  return {
    attribution: "Forecast: Test model",
    source: "TEST",
    runMs: start - 6 * HOUR,
    steps: Array.from({ length: STEPS }, (_, k) => ({
      timeMs: start + k * DAY,
      wind: `wind_${k}.png`,
      wave: `wave_${k}.png`,
      atm: `atm_${k}.png`,
      windLo: `lo/wind_${k}.png`,
      waveLo: `lo/wave_${k}.png`,
    })),
    grid: FULL,
    gridLo: LO,
    bounds: { lonMin: -180, lonMax: 180, latMin: -90, latMax: 90 },
    uvMax: 25.5,
    gustMax: 40,
    hsMax: 10.2,
    periodMax: 25.5,
    prmslMin: 940,
    prmslMax: 1060,
    prateMax: 50,
  };
}

export const PHOTO = "https://news.example/pictures/gulf.png";
const PHOTO_BYTES = png(4, 3, () => [200, 40, 40, 255]);

// Incidents by age: two in the Gulf of Aden a few pixels apart at a world view, one in the
// Singapore Strait, one 20 days old off West Africa, and one 100 days old.
function incidentsFeed(now) {
  const iso = (ms) => new Date(ms).toISOString().replace(/:\d{2}\.\d{3}Z$/, "Z");
  return {
    v: 1,
    generated: iso(now - HOUR),
    sources: {
      asam: { name: "NGA ASAM", att: "Anti-Shipping Activity Messages, US NGA", status: "current", link: "https://msi.example/piracy" },
      imb: { name: "IMB PRC", att: "IMB Piracy Reporting Centre", status: "stale", asOf: iso(now - 3 * DAY) },
    },
    incidents: [
      { id: "gulf1", t: "attack", title: "Bulk carrier fired upon", place: "Gulf of Aden", ship: "Bulk carrier", ref: "2026-77", d: iso(now - 2 * DAY), p: [45.0, 12.5], src: "asam",
        also: ["imb:P-12"], x: "A skiff approached and fired upon the vessel.", news: [{ u: "https://news.example/a", t: "Ship attacked off Yemen", s: "Gazette", img: PHOTO }] },
      { id: "gulf2", t: "suspicious", title: "Suspicious approach", place: "Gulf of Aden", ref: "2026-78", d: iso(now - 3 * DAY), p: [45.3, 12.7], src: "asam", x: "Two skiffs approached.", news: [] },
      { id: "sing", t: "boarded", title: "Robbers boarded a tanker", place: "Singapore Strait", ref: "P-20", d: iso(now - DAY), p: [104.1, 1.2], src: "imb", x: "Robbers boarded.", news: [] },
      { id: "guinea", t: "attempt", title: "Attempted boarding", place: "Gulf of Guinea", ref: "2026-60", d: iso(now - 20 * DAY), p: [3.2, 4.1], src: "asam", x: "", news: [] },
      { id: "old", t: "hijack", title: "Hijacked", ref: "2026-01", d: iso(now - 100 * DAY), p: [50, 2], src: "asam", x: "", news: [] },
    ],
  };
}

// The service: {url, cert, hits(path?), seen, set(mode)}; modes "ok", "500", "bad", "slow" apply
// to the incidents feed and the forecast manifest.
async function startService(t) {
  const dir = mkdtempSync(join(tmpdir(), "korvanta-page-live-"));
  t.onCleanup(() => rmSync(dir, { recursive: true, force: true }));
  const cert = join(dir, "cert.pem");
  const key = join(dir, "key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "1",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert], { stdio: "ignore" });
  let mode = "ok";
  const seen = [];
  const server = createServer({ key: readFileSync(key), cert: readFileSync(cert) }, (req, res) => {
    const url = new URL(req.url, "https://x");
    const path = url.pathname;
    seen.push({ path, query: url.searchParams });
    const feed = path === "/incidents" || path === "/latest/manifest.json";
    if (feed && mode === "slow") return; // never answers
    if (feed && mode === "500") {
      res.writeHead(500, { "Content-Type": "text/plain" }).end("internal error");
      return;
    }
    if (feed && mode === "bad") {
      res.writeHead(200, { "Content-Type": "application/json" }).end('{"v": 1, "generated": "2026-');
      return;
    }
    const json = (body) => res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(body));
    const image = (bytes) => res.writeHead(200, { "Content-Type": "image/png" }).end(bytes);
    if (path === "/incidents") return json(incidentsFeed(Date.now()));
    if (path === "/incidents/img" && url.searchParams.get("u") === PHOTO) return image(PHOTO_BYTES);
    if (path === "/latest/manifest.json") return json(manifest(Date.now()));
    let m;
    if ((m = /^\/latest\/lo\/(wind|wave)_\d+\.png$/.exec(path))) return image(m[1] === "wind" ? WIND_LO : WAVE_LO);
    if ((m = /^\/latest\/(wind|wave|atm)_\d+\.png$/.exec(path))) return image(m[1] === "wind" ? WIND : m[1] === "atm" ? ATM : WAVE);
    res.writeHead(404, { "Content-Type": "application/json" }).end("{}");
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  t.onCleanup(() => {
    server.closeAllConnections();
    server.close();
  });
  return {
    url: `https://127.0.0.1:${server.address().port}`,
    cert,
    seen,
    hits: (path) => (path ? seen.filter((s) => s.path === path).length : seen.length),
    set: (m) => (mode = m),
  };
}

function openWith(t, svc, options = {}) {
  return t.open({ serveArgs: ["--services", svc.url, "--trust", svc.cert], ...options });
}

async function openTool(page, name) {
  await page.locator("#toolRail").getByRole("button", { name, exact: true }).click();
}

async function settled(page, id, timeout = 20000) {
  await page.waitForFunction((sel) => ["ready", "failed", "offline"].includes(document.querySelector(sel)?.dataset.state), `#${id}`, { timeout });
  return page.locator(`#${id}`).getAttribute("data-state");
}

// The colour of the screenshot's pixel at (x, y), decoded on a blank page (the page's own policy
// refuses data: addresses).
async function pixelAt(page, x, y) {
  const shot = await page.screenshot();
  const blank = await page.context().newPage();
  const rgb = await blank.evaluate(async ([b64, px, py]) => {
    const img = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
    const c = new OffscreenCanvas(img.width, img.height).getContext("2d");
    c.drawImage(img, 0, 0);
    return Array.from(c.getImageData(px, py, 1, 1).data.slice(0, 3));
  }, [shot.toString("base64"), x, y]);
  await blank.close();
  return rgb;
}

const FAILURES = [
  ["500", "an HTTP 500"],
  ["bad", "a body that is not JSON"],
  ["slow", "no answer within the relay's time limit"],
];

export default [
  {
    name: "incidents are drawn and listed, and their pictures come through the relay",
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      const svc = await startService(t);
      const page = await openWith(t, svc);
      await openTool(page, "Piracy & security");
      t.expect((await settled(page, "incidentsPanel")) === "ready", "feed loaded");
      t.expect(svc.hits("/incidents") === 1, `one feed request: ${svc.hits("/incidents")}`);
      // Opening the tool switched the layer on.
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("korvanta.settings") ?? "{}").incidents);
      t.expect(stored === true, `incidents layer on: ${stored}`);
      const brief = await page.locator("#incidentsBrief").innerText();
      t.expect(brief === "4 incidents reported worldwide in the last 30 days.", `brief: ${brief}`);
      const ids = await page.locator("#incidentsList .inc-row").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-id")));
      t.expect(JSON.stringify(ids) === '["sing","gulf1","gulf2","guinea"]', `rows newest first: ${ids.join(", ")}`);
      const note = await page.locator("#incidentsNote").innerText();
      t.expect(/^IMB PRC out of date \(last \d+ \w{3} \d{4} \d\d:\d\dZ\)$/.test(note), `note: ${note}`);
      // Markers: the view's incidents, the two in the Gulf of Aden grouped at a world view.
      await page.evaluate(() => new Promise((ok) => requestAnimationFrame(ok)));
      const markers = await page.locator(".inc-marker, .inc-group").count();
      t.expect(markers >= 1, `markers on the chart: ${markers}`);

      // The report: facts, the picture through the image relay, the caution.
      await page.locator('#incidentsList .inc-row[data-id="gulf1"]').click();
      const report = page.locator("#incidentReport");
      await report.waitFor({ state: "visible", timeout: 5000 });
      const facts = (await report.locator(".inc-facts").innerText()).replace(/\s+/g, " ");
      t.expect(/^When \d+ \w{3} \d{4} \d\d:\d\dZ · 2 days ago Position .+ Ship Bulk carrier Reference 2026-77 Source Anti-Shipping Activity Messages, US NGA Also reported by IMB PRC$/.test(facts), `facts: ${facts}`);
      await page.waitForFunction(() => {
        const f = document.querySelector("#incidentPhoto");
        return f && !f.hidden && f.querySelector("img")?.naturalWidth === 4;
      }, null, { timeout: 15000 });
      const src = await page.locator("#incidentPhoto img").getAttribute("src");
      t.expect(src.startsWith("blob:"), `a local picture: ${src}`);
      t.expect((await page.locator("#incidentPhoto figcaption").innerText()) === "Photo: Gazette", "caption");
      const imgs = svc.seen.filter((s) => s.path === "/incidents/img");
      t.expect(imgs.length === 1 && imgs[0].query.get("u") === PHOTO, `picture requests: ${imgs.map((s) => s.query.get("u")).join(", ")}`);
      t.expect((await report.locator(".inc-caution").innerText()).startsWith("Awareness for planning only."), "caution");
      t.expect((await report.locator("#incidentLink").innerText()) === "Open the report at NGA ASAM", "report link");
      // The chart eased to it: its marker (alone or in its group) is on screen.
      await page.waitForTimeout(1200);
      t.expect((await page.locator('.inc-marker[data-id="gulf1"], .inc-group').count()) >= 1, "marker in view");
      await page.screenshot({ path: `${t.out}/incidents.png` });

      // Seven days: the list and the markers shrink at once.
      await page.locator('#incidentsPanel .inc-period[data-days="7"]').click();
      const seven = await page.locator("#incidentsList .inc-row").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-id")));
      t.expect(JSON.stringify(seven) === '["sing","gulf1","gulf2"]', `7 days: ${seven.join(", ")}`);
      t.expect((await page.locator("#incidentsBrief").innerText()) === "3 incidents reported worldwide in the last 7 days.", "7-day brief");
      // Reopening the report does not fetch the picture again.
      await page.locator("#incidentReport .inc-close").click();
      await page.locator('#incidentsList .inc-row[data-id="gulf1"]').click();
      await page.waitForFunction(() => document.querySelector("#incidentPhoto img")?.naturalWidth === 4, null, { timeout: 10000 });
      t.expect(svc.hits("/incidents/img") === 1, `picture fetched once: ${svc.hits("/incidents/img")}`);
      t.expect(!t.logs.some((l) => l.startsWith("pageerror")), `no page errors:\n${t.logs.join("\n")}`);
    },
  },
  {
    name: "the forecast wash draws the fixture fields and the route's rough stretch and weather at the ETA are listed",
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      const svc = await startService(t);
      const page = await openWith(t, svc);
      await planRotterdamSingapore(page);
      await openTool(page, "Weather");
      await page.locator("#forecastPanel").waitFor({ state: "visible", timeout: 10000 });
      // A sea pixel in the middle of the chart before the wash.
      const box = await page.locator("#map canvas, .maplibregl-canvas").first().boundingBox();
      const cx = Math.round(box.x + box.width / 2);
      const cy = Math.round(box.y + box.height / 2);
      const before = await pixelAt(page, cx, cy);
      await page.locator("#forecastSwitch").click();
      t.expect((await settled(page, "forecastPanel")) === "ready", "run loaded");
      await page.waitForFunction(() => /^wave_\d+\.png\|wave_\d+\.png\|/.test(document.querySelector("#forecastPanel")?.dataset.frame ?? ""), null, { timeout: 30000 });
      t.expect((await page.locator("#forecastTile").innerText()) === "Showing waves", "tile");
      t.expect((await page.locator("#forecastLegend .wx-legend-head").innerText()).replace(/\s+/g, " ") === "Wave height m", "legend head");
      t.expect(/^TEST \d+ \w{3} \d\dZ · \+\d+ h · valid \w{3} \d\d \w{3} /.test(await page.locator("#forecastFoot").innerText()), "legend foot");
      await page.waitForFunction(() => /^wave_\d+\.png\|/.test(document.querySelector("#forecastPanel")?.dataset.drawn ?? ""), null, { timeout: 10000 })
        .catch(() => {});
      await page.screenshot({ path: `${t.out}/forecast-wash.png` });
      t.expect(/^wave_\d+\.png\|/.test((await page.locator("#forecastPanel").getAttribute("data-drawn")) ?? ""), "the wash was drawn");
      const after = await pixelAt(page, cx, cy);
      t.expect(after.some((v, i) => Math.abs(v - before[i]) > 8), `the wash changed the chart: ${before} → ${after}`);
      // Full-resolution images: the shown pair (now lies between the first two steps) and the next
      // step, fetched ahead in idle time; nothing further.
      const deadline = Date.now() + 5000;
      while (svc.hits("/latest/wave_2.png") === 0 && Date.now() < deadline) await page.waitForTimeout(100);
      const full = [...new Set(svc.seen.filter((s) => /^\/latest\/wave_\d+\.png$/.test(s.path)).map((s) => s.path))].sort();
      t.expect(JSON.stringify(full) === '["/latest/wave_0.png","/latest/wave_1.png","/latest/wave_2.png"]', `full-resolution wave images: ${full.join(", ")}`);

      // The along-route check: one rough stretch (the Mediterranean box), the westerly at every waypoint.
      await page.locator("#forecastSummary").waitFor({ timeout: 30000 });
      const summary = await page.locator("#forecastSummary").innerText();
      t.expect(summary === "1 rough stretch over 4 m — peak sea 5.0 m, max wind 20 kn (BF 5).", `summary: ${summary}`);
      const stretch = await page.locator("#forecastRough li").first().innerText();
      t.expect(stretch.startsWith("Very rough · 5.0 m") && stretch.includes("20 kn"), `rough stretch row: ${stretch}`);
      const rows = await page.locator("#forecastWaypoints li").allInnerTexts();
      t.expect(rows.length === 2 && rows[0].includes("20 kn W") && rows[0].includes("2.0 m 10 s ←") && rows[1].includes("beyond forecast"), `waypoint rows: ${rows.join(" | ")}`);
      t.expect(Number(await page.locator("#forecastRoute").getAttribute("data-orange")) >= 1, "orange stretch on the route");
      await page.screenshot({ path: `${t.out}/forecast.png` });

      // Isobars: the pressure images of the shown pair, and none before they are asked for.
      t.expect(svc.hits("/latest/atm_0.png") === 0, "no pressure image before the isobars are on");
      await page.locator("#forecastIsobars").check();
      const until = Date.now() + 10000;
      while ((svc.hits("/latest/atm_0.png") === 0 || svc.hits("/latest/atm_1.png") === 0) && Date.now() < until) await page.waitForTimeout(100);
      t.expect(svc.hits("/latest/atm_0.png") === 1 && svc.hits("/latest/atm_1.png") === 1, "the pair's pressure images");
      await page.waitForTimeout(500);
      await page.screenshot({ path: `${t.out}/forecast-isobars.png` });
      t.expect(!t.logs.some((l) => l.includes("isobar field unavailable")), `isobars drawn:\n${t.logs.join("\n")}`);

      // A larger ship: nothing is rough for 6 m, and the orange goes at once.
      await page.locator("#forecastRoughFor").selectOption("6");
      await page.waitForFunction(() => document.querySelector("#forecastSummary")?.textContent?.startsWith("No seas over 6 m"), null, { timeout: 15000 }).catch(() => {});
      const calm = await page.locator("#forecastSummary").innerText();
      t.expect(calm === "No seas over 6 m — peak sea 5.0 m, max wind 20 kn (BF 5).", `summary for 6 m: ${calm}`);
      t.expect((await page.locator("#forecastRoute").getAttribute("data-orange")) === "0", "no orange for 6 m");

      // Switching to wind takes the wind images.
      await page.locator('#forecastPanel .wx-var[data-var="wind"]').click();
      await page.waitForFunction(() => /^wind_\d+\.png\|/.test(document.querySelector("#forecastPanel")?.dataset.frame ?? ""), null, { timeout: 20000 });
      t.expect((await page.locator("#forecastTile").innerText()) === "Showing wind", "wind tile");
      t.expect(svc.hits("/latest/manifest.json") === 1, `manifest reused: ${svc.hits("/latest/manifest.json")}`);
      t.expect(!t.logs.some((l) => l.startsWith("pageerror")), `no page errors:\n${t.logs.join("\n")}`);
    },
  },
  {
    name: "offline, neither incidents nor the forecast request anything",
    async run(t) {
      t.installData();
      t.writeSetting(OFFLINE);
      const svc = await startService(t);
      const page = await openWith(t, svc);
      await planRotterdamSingapore(page);
      await openTool(page, "Piracy & security");
      t.expect((await settled(page, "incidentsPanel")) === "offline", "incidents offline");
      t.expect((await page.locator("#incidentsBrief").innerText()) === "Korvanta is in Offline Mode. Turn Online Mode on in Settings › Internet to use this.", "offline brief");
      await openTool(page, "Weather");
      t.expect((await page.locator("#forecastPanel").getAttribute("data-state")) === "offline", "forecast offline");
      t.expect((await page.locator("#forecastTile").innerText()) === "Unavailable right now", "forecast tile offline");
      await page.waitForTimeout(1500);
      t.expect(svc.hits() === 0, `the service got ${svc.hits()} requests offline`);
    },
  },
  ...FAILURES.map(([mode, what]) => ({
    name: `${what} leaves incidents and the forecast unavailable and planning working`,
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      const svc = await startService(t);
      svc.set(mode);
      const page = await openWith(t, svc);
      await openTool(page, "Piracy & security");
      t.expect((await settled(page, "incidentsPanel", 60000)) === "failed", "incidents failed");
      t.expect((await page.locator("#incidentsEmpty").innerText()) === "Incidents could not be loaded.", "empty list text");
      t.expect((await page.locator("#incidentsNote").innerText()) === "Incidents could not be loaded. Check your connection.", "note");
      t.expect(t.logs.some((l) => l.startsWith("warning: Security incidents unavailable")), `incidents logged:\n${t.logs.join("\n")}`);
      await openTool(page, "Weather");
      await page.locator("#forecastSwitch").click();
      t.expect((await settled(page, "forecastPanel", 60000)) === "failed", "forecast failed");
      t.expect((await page.locator("#forecastUnavailable").innerText()) === "Forecast unavailable", "forecast unavailable head");
      t.expect((await page.locator("#forecastTile").innerText()) === "Unavailable right now", "forecast tile");
      t.expect(t.logs.some((l) => l.startsWith("warning: forecast manifest unavailable")), `forecast logged:\n${t.logs.join("\n")}`);
      await openTool(page, "Voyage planner");
      const dist = await planRotterdamSingapore(page);
      t.expect(Number(dist.replace(/[^\d.]/g, "")) > 8000, `planned: ${dist}`);
      t.expect(!t.logs.some((l) => l.startsWith("pageerror")), `no page errors:\n${t.logs.join("\n")}`);
    },
  })),
];

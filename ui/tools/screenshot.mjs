// Opens the page in Debian's Chromium headless, waits until the start-up screen is gone and saves
// a screenshot: node tools/screenshot.mjs URL OUT.png
// Prints the time from navigation to the ready state, the console output, and any request that
// left the page's own origin (there must be none).
import { chromium } from "playwright-core";

const [url, out] = process.argv.slice(2);
if (!url || !out) {
  console.error("usage: node tools/screenshot.mjs URL OUT.png");
  process.exit(2);
}
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run"],
});
let failed = false;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const origin = new URL(url).origin;
  page.on("console", (m) => console.log(`console.${m.type()}: ${m.text()}`));
  page.on("pageerror", (e) => console.log(`pageerror: ${e.message}`));
  page.on("request", (r) => {
    const u = r.url();
    if (!u.startsWith(origin) && !u.startsWith("data:") && !u.startsWith("blob:")) {
      console.log(`OUTSIDE REQUEST: ${u}`);
      failed = true;
    }
  });
  const t0 = Date.now();
  await page.goto(url);
  const state = await page
    .waitForFunction(() => document.getElementById("boot")?.dataset.state !== "loading" || !document.getElementById("boot"), null, { timeout: 60000 })
    .then(() => page.evaluate(() => document.getElementById("boot")?.dataset.state ?? "removed"));
  console.log(`start-up state: ${state} after ${Date.now() - t0} ms`);
  if (state === "failed") failed = true;
  await page.waitForTimeout(800);
  console.log(`placeholder: ${await page.getAttribute("#port-search", "placeholder")}`);
  const core = await page.evaluate(() => {
    const k = window.korvanta;
    return k ? [k.core.call("formatDM", { lat: 51.5, lon: -0.12 }), k.core.gcDistanceNm(0, 0, 0, 1).toFixed(3)] : null;
  });
  console.log(`core: ${JSON.stringify(core)}`);
  const marks = await page.evaluate(() =>
    performance.getEntriesByType("mark").map((m) => `${m.name} ${Math.round(m.startTime)}`).join(", "));
  console.log(`marks: ${marks}`);
  await page.screenshot({ path: out });
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);

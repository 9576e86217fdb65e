// Browser check of the built page against the host stand-in (no desktop host needed):
//   node ui/tools/check.mjs OUTDIR
// OUTDIR is a page built with --data and --host-stub. Serves it on a loopback port, drives
// Debian's Chromium headless (playwright-core) and checks that
//   - start-up reaches the ready state, the start-up screen is gone, the port placeholder shows
//     the real count and the core answers through kv_call (screenshot: OUTDIR/../page-ready.png);
//   - without the "graph" data set the start-up screen shows "Couldn't load the chart data.";
//   - no request leaves the page's own origin;
//   - the loader rotates now → gyro → radar → flags → now over reloads, and an unknown stored
//     value gives "now";
//   - the "chart" query parameter overrides the stored chart theme and replaces it in the store.
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer } from "node:http";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { chromium } from "playwright-core";

const root = resolve(process.argv[2] ?? "");
if (!process.argv[2]) {
  console.error("usage: node ui/tools/check.mjs OUTDIR");
  process.exit(2);
}

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".mjs": "text/javascript",
  ".css": "text/css", ".json": "application/json", ".geojson": "application/geo+json",
  ".wasm": "application/wasm", ".map": "application/json", ".bin": "application/octet-stream",
};

// A static server for OUTDIR; paths in `hidden` answer 404.
function serve(hidden = new Set()) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname));
    const rel = path === "/" ? "/index.html" : path;
    const file = join(root, rel);
    if (hidden.has(rel) || !file.startsWith(root)) return res.writeHead(404).end();
    try {
      if (!(await stat(file)).isFile()) throw new Error();
    } catch {
      return res.writeHead(404).end();
    }
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run"],
});

const failures = [];
function expect(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures.push(what);
}

async function open(server) {
  const origin = `http://127.0.0.1:${server.address().port}`;
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const outside = [];
  page.on("request", (r) => {
    const u = r.url();
    if (!u.startsWith(origin) && !u.startsWith("data:") && !u.startsWith("blob:")) outside.push(u);
  });
  page.on("pageerror", (e) => console.log(`  pageerror: ${e.message}`));
  const t0 = Date.now();
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => document.getElementById("boot")?.dataset.state !== "loading", null, { timeout: 90000 });
  const ms = Date.now() - t0;
  return { page, outside, ms };
}

try {
  {
    const server = await serve();
    const { page, outside, ms } = await open(server);
    const state = await page.evaluate(() => document.getElementById("boot")?.dataset.state ?? "removed");
    expect(state === "done" || state === "removed", `start-up reaches the ready state (${state}, ${ms} ms)`);
    await page.waitForFunction(() => !document.getElementById("boot"), null, { timeout: 5000 }).catch(() => {});
    expect(await page.evaluate(() => !document.getElementById("boot")), "the start-up screen is removed");
    const placeholder = await page.getAttribute("#port-search", "placeholder");
    expect(/^Search \d{1,3}(,\d{3})* ports…$/.test(placeholder ?? ""), `port placeholder "${placeholder}"`);
    const dm = await page.evaluate(() => window.korvanta?.core.call("formatDM", { lat: 51.5, lon: -0.12 }));
    expect(dm === "51°30.00'N 0°07.20'W", `core answers through kv_call (${dm})`);
    expect(outside.length === 0, `no outside request ${outside.join(" ")}`);
    await page.screenshot({ path: join(dirname(root), "page-ready.png") });
    await page.close();
    server.close();
  }
  {
    const server = await serve(new Set(["/data/graph.json"]));
    const { page, ms } = await open(server);
    const state = await page.evaluate(() => document.getElementById("boot")?.dataset.state);
    const title = await page.textContent("#boot-error-title");
    const visible = await page.isVisible("#boot .error");
    expect(state === "failed" && visible && title === "Couldn't load the chart data.",
      `missing graph data set fails start-up (${state}, "${title}", ${ms} ms)`);
    expect(!(await page.isVisible("#boot .bar")), "the progress bar is hidden in the failed state");
    await page.close();
    server.close();
  }
  {
    const server = await serve();
    const origin = `http://127.0.0.1:${server.address().port}`;
    const page = await browser.newPage();
    // Only the inline start-up step matters here; the bundle and data are not needed.
    await page.route(/\/(app\.js|data\/.*)$/, (r) => r.fulfill({ status: 404, body: "" }));
    const seen = [];
    for (let i = 0; i < 5; i++) {
      await page.goto(`${origin}/`);
      seen.push(await page.getAttribute("html", "data-boot-loader"));
    }
    expect(seen.join(" ") === "now gyro radar flags now", `loader rotation (${seen.join(" ")})`);
    await page.evaluate(() => localStorage.setItem("korvanta.bootLoader", "sextant"));
    await page.goto(`${origin}/`);
    const afterUnknown = await page.getAttribute("html", "data-boot-loader");
    expect(afterUnknown === "now", `an unknown stored loader gives "now" (${afterUnknown})`);
    await page.close();
    server.close();
  }
  {
    const server = await serve();
    const origin = `http://127.0.0.1:${server.address().port}`;
    const page = await browser.newPage();
    await page.goto(`${origin}/`);
    await page.evaluate(() => localStorage.setItem("korvanta.chartTheme", "day"));
    await page.goto(`${origin}/?chart=night`);
    await page.waitForFunction(() => document.documentElement.dataset.chartTheme !== undefined, null, { timeout: 90000 });
    const applied = await page.evaluate(() => [document.documentElement.dataset.chartTheme, localStorage.getItem("korvanta.chartTheme")]);
    expect(applied[0] === "night" && applied[1] === "night", `chart query parameter (${applied.join(", ")})`);
    await page.close();
    server.close();
  }
} finally {
  await browser.close();
}
process.exit(failures.length ? 1 : 0);

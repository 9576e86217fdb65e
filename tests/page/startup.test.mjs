// Start-up of the real page: ready state, failed state, loader rotation, chart theme, first run.
const ASKED = { online: false, asked: true, kind: "bridge" };

async function bootLoader(page) {
  return page.evaluate(() => document.documentElement.dataset.bootLoader);
}

export default [
  {
    name: "reaches the ready chart",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      const ms = await page.evaluate(() => {
        const m = performance.getEntriesByName("boot:ready")[0];
        return m ? Math.round(m.startTime) : null;
      });
      t.expect(ms !== null, "the ready mark is set");
      console.log(`  page load to start-up screen removed: ${ms} ms`);
      // The departure row's search field (the port count shows in the via rows' placeholder).
      const placeholder = await page.locator("#port-search").getAttribute("placeholder");
      t.expect(placeholder === "e.g. Cebu", `departure search placeholder: ${placeholder}`);
      const ready = t.logs.find((l) => l.includes("page ready"));
      t.expect(/lane graph \d+ nodes, \d+ edges/.test(ready ?? ""), `engine built: ${ready}`);
      t.expect(!t.logs.some((l) => l.startsWith("pageerror") || l.startsWith("error")), `no page errors: ${t.logs.join(" | ")}`);
      // Zoom buttons follow the zoom limits.
      t.expect(!(await page.locator("#zoom-in").isDisabled()), "zoom in is enabled at the start");
      // The base chart draws land and sea: sample the canvas at a sea and a land pixel.
      await page.waitForTimeout(500);
      // Land and sea differ on the chart: a pixel in the Sahara against one in the mid-Atlantic.
      const shot = await page.screenshot({ path: `${t.out}/page-ready.png` });
      // Decoded on a blank page: the page's own policy refuses data: addresses.
      const blank = await page.context().newPage();
      const [sahara, atlantic] = await blank.evaluate(async (b64) => {
        const img = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
        const c = new OffscreenCanvas(img.width, img.height).getContext("2d");
        c.drawImage(img, 0, 0);
        // Web Mercator at the start view: centre 10° E 30° N, zoom 1.6, 512-px tiles.
        const scale = 512 * 2 ** 1.6;
        const x = (lon) => ((lon + 180) / 360) * scale;
        const y = (lat) => ((1 - Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI) / 360)) / Math.PI) / 2) * scale;
        const px = (lon, lat) => {
          const d = c.getImageData(Math.round(img.width / 2 + x(lon) - x(10)), Math.round(img.height / 2 + y(lat) - y(30)), 1, 1).data;
          return [d[0], d[1], d[2]];
        };
        return [px(15, 24), px(-35, 30)];
      }, shot.toString("base64"));
      const differ = sahara.some((v, i) => Math.abs(v - atlantic[i]) > 24);
      t.expect(differ, `land ${sahara} and sea ${atlantic} are drawn in different colours`);
      t.expect(t.outside.length === 0, `no request leaves the page's origin: ${t.outside.join(", ")}`);
    },
  },
  {
    name: "routeing overlay over the Dover Strait with its credit",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await page.waitForFunction(() => true);
      const deadline = Date.now() + 12000;  // built in idle time within 10 s of start-up
      while (!t.logs.some((l) => l.includes("routeing overlay")) && Date.now() < deadline) await page.waitForTimeout(200);
      const line = t.logs.find((l) => l.includes("routeing overlay")) ?? "";
      t.expect(/routeing overlay: \d+ measures · lane index \d+ edges/.test(line), `overlay built: ${t.logs.join(" | ")}`);
      // Zoom in on the strait with the wheel: the point under the cursor stays put.
      const scale = 512 * 2 ** 1.6;
      const x = (lon) => ((lon + 180) / 360) * scale;
      const y = (lat) => ((1 - Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI) / 360)) / Math.PI) / 2) * scale;
      await page.mouse.move(640 + x(1.45) - x(10), 410 + y(51.0) - y(30));
      for (let i = 0; i < 16; i++) {
        await page.mouse.wheel(0, -300);
        await page.waitForTimeout(250);
      }
      await page.waitForTimeout(1500);
      await page.screenshot({ path: `${t.out}/routeing-dover.png` });
      const credit = await page.locator(".maplibregl-ctrl-attrib").innerText();
      t.expect(/OpenStreetMap/.test(credit) && /NOAA/.test(credit), `credit names OpenStreetMap and NOAA: ${credit}`);
    },
  },
  {
    name: "a missing graph fails with retry",
    async run(t) {
      t.installData(["ports"]);
      t.writeSetting(ASKED);
      const page = await t.open({ wait: "none" });
      await page.waitForSelector("#boot.failed", { timeout: 30000 });
      t.expect((await page.locator("#boot-error-title").innerText()) === "Couldn't load the chart data.", "failure title");
      t.expect((await page.locator("#boot-error-detail").innerText()) === "Check your connection, then try again.", "failure line");
      t.expect(await page.locator("#boot-retry").isVisible(), "Retry is shown");
      t.installData(["graph"]);
      await page.locator("#boot-retry").click();
      await t.ready(page);
    },
  },
  {
    name: "loader rotates over reloads",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open({ wait: "none" });
      const seen = [await bootLoader(page)];
      for (let i = 0; i < 4; i++) {
        await page.reload();
        seen.push(await bootLoader(page));
      }
      t.expect(seen.join(" ") === "now gyro radar flags now", `loader order: ${seen.join(" ")}`);
      t.expect(await page.locator("#boot .bar").isVisible(), "the progress bar shows with the first loader");
      await page.evaluate(() => localStorage.setItem("korvanta.bootLoader", "sextant"));
      await page.reload();
      t.expect((await bootLoader(page)) === "now", "an unknown stored loader gives the first");
      await page.reload();
      t.expect(!(await page.locator("#boot .bar").isVisible()), "no progress bar with the other loaders");
    },
  },
  {
    name: "chart query parameter overrides the stored theme",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await page.evaluate(() => localStorage.setItem("korvanta.chartTheme", "day"));
      await page.goto(t.server.url.replace(/\?.*$/, "") + "?chart=night");
      await t.ready(page);
      t.expect((await page.evaluate(() => localStorage.getItem("korvanta.chartTheme"))) === "night", "query stored");
      t.expect((await page.evaluate(() => document.documentElement.dataset.chartTheme)) === "night", "query applied");
      await page.goto(t.server.url.replace(/\?.*$/, ""));
      await t.ready(page);
      t.expect((await page.evaluate(() => document.documentElement.dataset.chartTheme)) === "night", "stored theme used");
    },
  },
  {
    name: "first run on a laptop goes online and reloads",
    async run(t) {
      t.installData();
      const page = await t.open();
      const dialog = page.getByRole("dialog", { name: "Set up Korvanta Desktop" });
      await dialog.waitFor({ timeout: 10000 });
      t.expect(await dialog.getByText("Where is this PC?").isVisible(), "first step heading");
      t.expect(!(await dialog.getByRole("button", { name: "Back" }).isVisible()), "no Back on the first step");
      const reloaded = page.waitForEvent("load", { timeout: 15000 });
      await dialog.getByRole("button", { name: /My own laptop/ }).click();
      await reloaded;
      const s = t.readSetting();
      t.expect(s && s.online === true && s.asked === true && s.kind === "laptop", `saved setting: ${JSON.stringify(s)}`);
      await t.ready(page);
      t.expect(!(await page.getByRole("dialog", { name: "Set up Korvanta Desktop" }).isVisible()), "not asked again");
    },
  },
  {
    name: "first run on a bridge PC locks it offline",
    async run(t) {
      t.installData();
      const page = await t.open();
      const dialog = page.getByRole("dialog", { name: "Set up Korvanta Desktop" });
      await dialog.getByRole("button", { name: /Bridge or ship PC/ }).click();
      t.expect(await dialog.getByText("Korvanta will stay offline on this PC.").isVisible(), "lock step lead");
      t.expect(await dialog.getByRole("checkbox", { name: /Lock it offline for good/ }).isChecked(), "ticked by default");
      await dialog.getByRole("button", { name: "Continue" }).click();
      await dialog.waitFor({ state: "detached", timeout: 10000 });
      const s = t.readSetting();
      t.expect(s && s.online === false && s.kind === "bridge", `saved setting: ${JSON.stringify(s)}`);
      const { existsSync } = await import("node:fs");
      t.expect(existsSync(`${t.install}/bridge.lock`), "bridge.lock written in the install folder");
    },
  },
];

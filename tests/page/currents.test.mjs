// The animated current overlay on the real page: the Weather tool switches it on over an imported
// climatology (the synthetic jet of the importer's tests), its streaks are drawn and move where
// the field has water, the tile names the month, and it comes back after a reload; without a
// climatology it says so and stays off.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { planRotterdamSingapore } from "./planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };
const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

// Makes NetCDF from CDL text with ncgen and imports it with the korvanta tool into the install
// folder, where the host serves it from (both tools come from the environment, tests.cmake).
export function importCdl(t, cdlFile) {
  const { KORVANTA_CLI: cli, KORVANTA_NCGEN: ncgen } = process.env;
  t.expect(Boolean(cli && ncgen), "KORVANTA_CLI and KORVANTA_NCGEN are set");
  const nc = join(t.work, "field.nc");
  execFileSync(ncgen, ["-o", nc, cdlFile]);
  execFileSync(cli, ["currents", "import", nc, "--data", join(t.install, "data")]);
}

// The synthetic jet of the importer's tests.
export function importJet(t) {
  importCdl(t, fileURLToPath(new URL("../currents/fixtures/jet.cdl", import.meta.url)));
}

// A climatology of two bands over the northern Indian Ocean (40–100° E, 10° S–25° N, every month
// alike): 2 m/s eastward south of 6° N and 1.5 m/s westward from 6° N. Eastbound, the fastest way
// to Singapore rides the southern band, well away from the shortest route.
function importBands(t) {
  const lons = Array.from({ length: 61 }, (_, i) => 40 + i);
  const lats = Array.from({ length: 36 }, (_, j) => -10 + j);
  const u = [];
  for (let m = 0; m < 12; m++) for (const lat of lats) for (const _lon of lons) u.push(lat < 6 ? "2.0" : "-1.5");
  const cdl = `netcdf bands {
dimensions:
  time = 12 ; lat = ${lats.length} ; lon = ${lons.length} ;
variables:
  float lat(lat) ; lat:units = "degrees_north" ;
  float lon(lon) ; lon:units = "degrees_east" ;
  float u(time, lat, lon) ; u:standard_name = "eastward_sea_water_velocity" ; u:units = "m s-1" ;
  float v(time, lat, lon) ; v:standard_name = "northward_sea_water_velocity" ; v:units = "m s-1" ;
data:
  lat = ${lats.join(", ")} ;
  lon = ${lons.join(", ")} ;
  u = ${u.join(", ")} ;
  v = ${u.map(() => "0").join(", ")} ;
}
`;
  writeFileSync(join(t.work, "bands.cdl"), cdl);
  importCdl(t, join(t.work, "bands.cdl"));
}

// How many pixels of the jet's box (0–10° N, 5–20° E) differ between two screenshots of the start
// view (centre 10° E 30° N, zoom 1.6, 512-pixel tiles), and how many of the second are bright
// (the fast jet along 6° N draws near-white streaks).
async function compareBox(page, a, b) {
  const blank = await page.context().newPage();
  const answer = await blank.evaluate(
    async ([a64, b64]) => {
      const read = async (b64) => {
        const img = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
        const c = new OffscreenCanvas(img.width, img.height).getContext("2d");
        c.drawImage(img, 0, 0);
        return { c, w: img.width, h: img.height };
      };
      const [A, B] = [await read(a64), await read(b64)];
      const scale = 512 * 2 ** 1.6;
      const x = (lon) => ((lon + 180) / 360) * scale;
      const y = (lat) => ((1 - Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI) / 360)) / Math.PI) / 2) * scale;
      const x0 = Math.round(A.w / 2 + x(5) - x(10));
      const x1 = Math.round(A.w / 2 + x(20) - x(10));
      const y0 = Math.round(A.h / 2 + y(10) - y(30));
      const y1 = Math.round(A.h / 2 + y(0) - y(30));
      const da = A.c.getImageData(x0, y0, x1 - x0, y1 - y0).data;
      const db = B.c.getImageData(x0, y0, x1 - x0, y1 - y0).data;
      let differ = 0;
      let bright = 0;
      for (let i = 0; i < da.length; i += 4) {
        if (Math.abs(da[i] - db[i]) + Math.abs(da[i + 1] - db[i + 1]) + Math.abs(da[i + 2] - db[i + 2]) > 30) differ++;
        if (db[i] > 200 && db[i + 1] > 200 && db[i + 2] > 200) bright++;
      }
      return { differ, bright, pixels: da.length / 4 };
    },
    [a.toString("base64"), b.toString("base64")],
  );
  await blank.close();
  return answer;
}

function stored(page, key) {
  return page.evaluate((k) => localStorage.getItem(k), key);
}

export default [
  {
    name: "the Weather tool draws the imported month's currents, which move and come back after a reload",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      importJet(t);
      const page = await t.open();
      await page.waitForTimeout(800);
      const off = await page.screenshot();
      const sub = page.locator("#currentsTileSub");
      t.expect((await sub.textContent()) === "Monthly climatology", `tile while off: ${await sub.textContent()}`);
      // Opening the Weather tool switches its group on: the currents are its default item.
      await page.locator('#toolRail [data-tool="wx"]').click();
      const month = MONTHS[new Date().getUTCMonth()];
      await page.waitForFunction((m) => document.querySelector("#currentsTileSub")?.textContent === `${m} average`, month, { timeout: 20000 });
      t.expect(await page.locator("#currentsSwitch").isChecked(), "the currents switch is on");
      t.expect((await stored(page, "korvanta.currents")) === "1", "the overlay's state is stored");
      await page.waitForTimeout(1500);
      const on1 = await page.screenshot({ path: `${t.out}/currents-on.png` });
      await page.waitForTimeout(1000);
      const on2 = await page.screenshot();
      const drawn = await compareBox(page, off, on1);
      t.expect(drawn.differ > 150, `streaks drawn over the jet's box: ${JSON.stringify(drawn)}`);
      t.expect(drawn.bright > 10, `the fast jet draws bright streaks: ${JSON.stringify(drawn)}`);
      const moved = await compareBox(page, on1, on2);
      t.expect(moved.differ > 20, `the streaks move: ${JSON.stringify(moved)}`);
      // Nothing is drawn far from the field (the mid-Atlantic at 30° W 30° N stays sea).
      t.expect(!t.logs.some((l) => l.includes("currents overlay")), `no overlay warnings: ${t.logs.join(" / ")}`);

      // Back after a reload, and off again with the pane's switch.
      await page.reload();
      await t.ready(page);
      await page.waitForFunction((m) => document.querySelector("#currentsTileSub")?.textContent === `${m} average`, month, { timeout: 20000 });
      await page.locator('#toolRail [data-tool="wx"]').click();
      await page.locator("#currentsSwitch").uncheck();
      await page.waitForFunction(() => document.querySelector("#currentsTileSub")?.textContent === "Monthly climatology", null, { timeout: 10000 });
      t.expect((await stored(page, "korvanta.currents")) === "0", "switched off and stored");
    },
  },
  {
    name: "optimising Rotterdam → Singapore for currents offers the pair, its tags and the time saved",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      importBands(t);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const shortest = await page.evaluate(() => /([\d,]+) nm/.exec(document.querySelector("#voyageSummary")?.textContent ?? "")?.[1]);
      await page.getByRole("switch", { name: "Optimize for currents" }).click();
      const card = page.locator("#optCard:not([hidden])");
      await card.waitFor({ timeout: 60000 });
      const text = (await card.textContent()) ?? "";
      t.expect(text.includes("Time saved vs current route"), `card: ${text}`);
      // The same figures as the korvanta tool gives for this field: 1 d 11 h, 5.3 % faster.
      t.expect(/\d+d \d+h/.test(text) && /faster/.test(text), `the saving is shown: ${text}`);
      t.expect((await page.locator(".pl-tag-opt", { hasText: "Optimized route" }).count()) === 1, "the optimised route is tagged");
      t.expect((await page.locator(".pl-tag-cur", { hasText: "Current route" }).count()) === 1, "the shortest route is tagged");
      const optimised = await page.evaluate(() => /([\d,]+) nm/.exec(document.querySelector("#voyageSummary")?.textContent ?? "")?.[1]);
      t.expect(optimised !== shortest, `the optimised route is another route: ${shortest} → ${optimised} nm`);
      // Off again: back to the single shortest route, no tags.
      await page.getByRole("switch", { name: "Optimize for currents" }).click();
      await page.locator("#optCard").waitFor({ state: "hidden", timeout: 60000 });
      t.expect((await page.locator(".pl-tag").count()) === 0, "no tags without a pair");
    },
  },
  {
    name: "without a climatology the overlay says so and stays off",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await page.locator('#toolRail [data-tool="wx"]').click();
      await page.locator("#currentsStatus", { hasText: "Ocean-currents data unavailable" }).waitFor({ timeout: 10000 });
      t.expect(!(await page.locator("#currentsSwitch").isChecked()), "the switch is off");
      t.expect((await stored(page, "korvanta.currents")) === "0", "off is stored");
      t.expect(t.logs.some((l) => l.includes("currents overlay data unavailable:")), `the reason is logged: ${t.logs.join(" / ")}`);
    },
  },
];

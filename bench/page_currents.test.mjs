// Frame time of the animated current overlay: a synthetic world-wide climatology (2-degree grid,
// every cell water, so that all 9,800 particles are on the chart at once) is made with ncgen and
// imported with the korvanta tool; the overlay then animates for a few seconds in headless
// Chromium (SwiftShader) against korvanta-serve, first at the start view and then while the chart
// is panned. Reported: the median time between drawn frames and the core's median particle step,
// against the chart's own frame time with the overlay off. A benchmark, not a test:
//   node tests/page/harness.mjs --serve build/bin/korvanta-serve --data-root build \
//        --out build/bench-page bench/page_currents.test.mjs
// KORVANTA_CLI (default build/bin/korvanta) and KORVANTA_NCGEN (default ncgen) name the tools.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

const ASKED = { online: false, asked: true, kind: "bridge" };

function worldCdl() {
  const lons = Array.from({ length: 180 }, (_, i) => -180 + 2 * i);
  const lats = Array.from({ length: 85 }, (_, j) => -80 + 2 * j);
  const u = [];
  const v = [];
  for (let m = 0; m < 12; m++)
    for (const lat of lats)
      for (const lon of lons) {
        u.push((0.9 * Math.sin((lat * Math.PI) / 30) + 0.1 * m / 11).toFixed(3));
        v.push((0.4 * Math.cos((lon * Math.PI) / 45)).toFixed(3));
      }
  return `netcdf world {
dimensions:
  time = 12 ;
  lat = ${lats.length} ;
  lon = ${lons.length} ;
variables:
  float lat(lat) ;
    lat:units = "degrees_north" ;
  float lon(lon) ;
    lon:units = "degrees_east" ;
  float u(time, lat, lon) ;
    u:standard_name = "eastward_sea_water_velocity" ;
    u:units = "m s-1" ;
  float v(time, lat, lon) ;
    v:standard_name = "northward_sea_water_velocity" ;
    v:units = "m s-1" ;
  :title = "Synthetic world gyres" ;
data:
  lat = ${lats.join(", ")} ;
  lon = ${lons.join(", ")} ;
  u = ${u.join(", ")} ;
  v = ${v.join(", ")} ;
}
`;
}

// Median interval between animation frames over `ms`, measured in the page.
function rafMedian(page, ms) {
  return page.evaluate(
    (ms) =>
      new Promise((done) => {
        const stamps = [];
        const tick = (t) => {
          stamps.push(t);
          if (t - stamps[0] < ms) requestAnimationFrame(tick);
          else {
            const d = stamps.slice(1).map((x, i) => x - stamps[i]).sort((a, b) => a - b);
            done(d[d.length >> 1]);
          }
        };
        requestAnimationFrame(tick);
      }),
    ms,
  );
}

export default [
  {
    name: "current overlay frame time",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const cli = process.env.KORVANTA_CLI ?? resolve("build/bin/korvanta");
      const ncgen = process.env.KORVANTA_NCGEN ?? "ncgen";
      writeFileSync(join(t.work, "world.cdl"), worldCdl());
      execFileSync(ncgen, ["-o", join(t.work, "world.nc"), join(t.work, "world.cdl")]);
      execFileSync(cli, ["currents", "import", join(t.work, "world.nc"), "--data", join(t.install, "data")]);
      const page = await t.open();
      await page.waitForTimeout(2000);
      const offMs = await rafMedian(page, 3000);
      await page.locator('#toolRail [data-tool="wx"]').click();
      await page.waitForFunction(() => document.querySelector("#currentsPane")?.dataset.frameMs !== undefined, null, { timeout: 30000 });
      await page.waitForTimeout(4000);
      const still = await page.evaluate(() => ({ ...document.querySelector("#currentsPane").dataset }));
      // Panning: a slow drag across the chart while the overlay animates.
      const box = await page.locator("#map canvas").first().boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      const panned = rafMedian(page, 4000);
      for (let k = 1; k <= 40; k++) {
        await page.mouse.move(x - 6 * k, y + 2 * k);
        await page.waitForTimeout(90);
      }
      await page.mouse.up();
      const panMs = await panned;
      const moving = await page.evaluate(() => ({ ...document.querySelector("#currentsPane").dataset }));
      t.expect(Number(still.frameMs) > 0, `frames measured: ${JSON.stringify(still)}`);
      console.log(
        `  chart frame, overlay off: median ${offMs.toFixed(1)} ms · overlay on, still chart: frame ${still.frameMs} ms, core step ${still.stepMs} ms · while panning: frame ${panMs.toFixed(1)} ms (overlay ${moving.frameMs} ms, core step ${moving.stepMs} ms) · 9,800 particles`,
      );
    },
  },
];

// Time from a drag step of a waypoint to the route redrawn on the chart (the core's move and
// view, the editor's layers set, MapLibre's next render), median of 20 steps on a 300-waypoint
// route, in headless Chromium against korvanta-serve. A benchmark, not a test:
//   node tests/page/harness.mjs --serve build/bin/korvanta-serve --data-root build \
//        --out build/bench-page bench/editor_drag.test.mjs
import { openEditor } from "../tests/page/editor.test.mjs";
import { planRotterdamSingapore } from "../tests/page/planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };
const WAYPOINTS = 300;
const STEPS = 20;

export default [
  {
    name: "editor drag step to route redrawn",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      await openEditor(page);
      // 300 positions across the Indian Ocean, 0.1° apart, as the whole route.
      const lines = Array.from({ length: WAYPOINTS }, (_, i) => `-5.0 ${(60 + i * 0.1).toFixed(1)}`);
      await page.locator("#wpePaste").fill(lines.join("\n"));
      await page.locator("#wpePasteReplace").click();
      await page.waitForFunction((n) => document.querySelectorAll("#wpeTable tbody tr").length === n, WAYPOINTS);
      await page.locator('#wpeTable tr[data-i="150"]').click();
      await page.waitForTimeout(500);
      const box = await page.locator("#map canvas").first().boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.evaluate(() => performance.clearMarks());
      await page.mouse.move(x, y);
      await page.mouse.down();
      for (let k = 1; k <= STEPS + 1; k++) {
        await page.mouse.move(x + 3 * k, y + 2 * k);
        await page.waitForTimeout(60);
      }
      const times = await page.evaluate(() => {
        const steps = performance.getEntriesByName("wpe:drag-step");
        const rendered = performance.getEntriesByName("wpe:rendered");
        const drawn = performance.getEntriesByName("wpe:drawn");
        return steps.map((s) => {
          const r = rendered.find((e) => e.startTime >= s.startTime);
          const d = drawn.find((e) => e.startTime >= s.startTime);
          return [d ? d.startTime - s.startTime : NaN, r ? r.startTime - s.startTime : NaN];
        });
      });
      await page.mouse.up();
      const median = (a) => [...a].sort((p, q) => p - q)[Math.floor(a.length / 2)];
      const last = times.slice(-STEPS);
      t.expect(last.length === STEPS, `${STEPS} drag steps measured (${times.length})`);
      console.log(
        `  drag step → layers set: median ${median(last.map((v) => v[0])).toFixed(1)} ms; → route rendered: median ${median(last.map((v) => v[1])).toFixed(1)} ms (${STEPS} steps, ${WAYPOINTS} waypoints)`,
      );
    },
  },
];

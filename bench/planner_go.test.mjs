// Time from pressing "Go" to the route computed and to the route drawn (the drawing animation of
// 850 ms included), median of 10 plans of Rotterdam → Singapore, in headless Chromium against
// korvanta-serve. A benchmark, not a test:
//   node tests/page/harness.mjs --serve build/bin/korvanta-serve --data-root build \
//        --out build/bench-page bench/planner_go.test.mjs
import { planRotterdamSingapore } from "../tests/page/planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };

export default [
  {
    name: "go to route drawn timing",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const routed = [];
      const drawn = [];
      for (let i = 0; i < 10; i++) {
        const [r, d] = await page.evaluate(async () => {
          performance.clearMarks("plan:go");
          performance.clearMarks("plan:routed");
          performance.clearMarks("plan:drawn");
          document.getElementById("go").click();
          const t0 = performance.now();
          while (!performance.getEntriesByName("plan:drawn").length && performance.now() - t0 < 10000) {
            await new Promise((r) => setTimeout(r, 10));
          }
          const go = performance.getEntriesByName("plan:go")[0].startTime;
          return [performance.getEntriesByName("plan:routed")[0].startTime - go, performance.getEntriesByName("plan:drawn")[0].startTime - go];
        });
        routed.push(r);
        drawn.push(d);
      }
      const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
      console.log(`  Go to route computed: median ${median(routed).toFixed(0)} ms; Go to route drawn (850 ms animation included): median ${median(drawn).toFixed(0)} ms (10 plans)`);
      t.expect((await page.locator("#voyages .tab").count()) === 11, "every plan opened a route");
    },
  },
];

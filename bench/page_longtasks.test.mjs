// Main-thread tasks longer than 50 ms on the page after its start-up screen is removed, in
// headless Chromium against korvanta-serve (the browser's long-task observer): during the idle
// work after start-up (coastline, lane-search bounds, traffic-lane measures, detailed chart
// land; 15 s watched, 3 loads) and while planning voyages. A benchmark, not a test:
//   node tests/page/harness.mjs --serve build/bin/korvanta-serve --data-root build \
//        --out build/bench-page bench/page_longtasks.test.mjs
import { choosePort, departure, arrival, settledDistance } from "../tests/page/planner.test.mjs";

// Registered before the page's own scripts: every long task with its start and length.
const OBSERVE = () => {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push([Math.round(e.startTime), Math.round(e.duration)]);
  }).observe({ type: "longtask", buffered: true });
};

const ASKED = { online: false, asked: true, kind: "bridge" };

// The long tasks that started after the start-up screen went, each with the core calls over a
// frame's length that ran inside it (the page marks them "core:<call>").
const afterReady = (page) =>
  page.evaluate(() => {
    const ready = performance.getEntriesByName("boot:ready")[0]?.startTime ?? Infinity;
    const calls = performance.getEntriesByType("measure").filter((m) => m.name.startsWith("core:"));
    return window.__longTasks
      .filter(([start]) => start >= ready)
      .map(([start, length]) => [
        start,
        length,
        calls
          .filter((m) => m.startTime >= start - 1 && m.startTime < start + length)
          .map((m) => `${m.name.slice(5)} ${Math.round(m.duration)}`)
          .join(" + "),
      ]);
  });

const describe = (tasks) =>
  tasks.length === 0
    ? "none"
    : `${tasks.length}, longest ${Math.max(...tasks.map((x) => x[1]))} ms (${tasks
        .map(([s, d, calls]) => `${d} ms at ${s}${calls ? ` [${calls}]` : ""}`)
        .join(", ")})`;

export default [
  {
    name: "after start-up",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open({ init: OBSERVE });
      const longest = [];
      for (let load = 0; load < 3; load++) {
        if (load > 0) {
          await page.reload();
          await t.ready(page);
        }
        await page.waitForTimeout(15000);
        const tasks = await afterReady(page);
        longest.push(tasks.length ? Math.max(...tasks.map((x) => x[1])) : 0);
        console.log(`  load ${load + 1}: long tasks after ready: ${describe(tasks)}`);
      }
      longest.sort((a, b) => a - b);
      console.log(`  longest task after ready: median ${longest[1]} ms over 3 loads`);
    },
  },
  {
    name: "while planning",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open({ init: OBSERVE });
      for (const [i, [from, to]] of [["Rotterdam", "Singapore"], ["Hamburg", "Shanghai"], ["Santos", "Yokohama"]].entries()) {
        if (i > 0) {
          // A fresh page each time: the planner would otherwise bring the last route back.
          await page.getByRole("button", { name: "Close this route" }).click();
          await page.reload();
          await t.ready(page);
        }
        await page.waitForTimeout(15000);
        const before = (await afterReady(page)).length;
        await choosePort(page, departure(page), from);
        await choosePort(page, arrival(page), to);
        await page.locator("#go").click();
        await settledDistance(page);
        await page.waitForTimeout(1500);
        console.log(`  ${from} → ${to}: long tasks ${describe((await afterReady(page)).slice(before))}`);
      }
    },
  },
];

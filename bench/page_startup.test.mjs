// Page load to start-up screen removed, in headless Chromium against korvanta-serve: the median
// of 7 loads (the first one, with an empty cache, reported apart). A benchmark, not a test:
//   node tests/page/harness.mjs --serve build/bin/korvanta-serve --data-root build \
//        --out build/bench-page bench/page_startup.test.mjs
export default [
  {
    name: "page start-up",
    async run(t) {
      t.installData();
      t.writeSetting({ online: false, asked: true, kind: "bridge" });
      const page = await t.open();
      const readyMs = () =>
        page.evaluate(() => Math.round(performance.getEntriesByName("boot:ready")[0]?.startTime ?? NaN));
      const first = await readyMs();
      const times = [];
      for (let i = 0; i < 7; i++) {
        await page.reload();
        await t.ready(page);
        times.push(await readyMs());
      }
      times.sort((a, b) => a - b);
      console.log(`  first load ${first} ms; reloads median ${times[3]} ms (min ${times[0]}, max ${times[6]})`);
    },
  },
];

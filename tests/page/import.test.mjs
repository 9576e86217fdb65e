// Route import: the Import button reads an RTZ file in the core and opens it as an imported route,
// drawn on the chart with its waypoints; a file no reader takes leaves the page as it was.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const ASKED = { online: false, asked: true, kind: "bridge" };
const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const SAMPLE = join(repo, "../shared/data/reference/rtz/samples/DefaultWaypoint.rtz");

export default [
  {
    name: "Import opens an RTZ as an imported route drawn on the chart",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      const input = page.locator("#importFile");
      await input.setInputFiles({ name: "junk.txt", mimeType: "text/plain", buffer: Buffer.from("hello") });
      await page.getByText("Not a route file Korvanta can read").waitFor({ timeout: 10000 });
      t.expect(await page.locator("#routesPanel").isHidden(), "a refused file opens no route");

      await input.setInputFiles(SAMPLE);
      await page.getByText("Imported 12 waypoints").first().waitFor({ timeout: 20000 });
      t.expect(await page.locator("#routesPanel").isVisible(), "the route is open");
      const tabs = await page.locator("#routesPanel").innerText();
      t.expect(tabs.includes("Imported route") && tabs.includes("12 waypoints"), `the tab marks it imported (${tabs})`);
      await page.waitForTimeout(1500);
      await page.screenshot({ path: `${t.out}/import-rtz.png` });
    },
  },
];

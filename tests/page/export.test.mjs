// The route export menu: Export → RTZ builds the file in the core and saves it through the
// platform (korvanta-serve writes it to the folder the save dialog would propose).
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { planRotterdamSingapore } from "./planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };
const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const RTZ_SCHEMA = join(repo, "../shared/data/reference/rtz/schemas/rtz-1_0.xsd");

export default [
  {
    name: "Export → RTZ saves a file that validates against the RTZ 1.0 schema",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const button = page.locator("#exportBtn");
      await button.click();
      const items = page.getByRole("menuitem");
      t.expect((await items.count()) >= 3, "the menu lists the formats");
      await page.screenshot({ path: `${t.out}/export-menu.png` });
      t.expect(await page.locator("#exportMenu").getByText("ECDIS standard (IEC 61174)").isVisible(), "RTZ sub line");
      // Arrow keys wrap around; Escape closes and gives the focus back to the button.
      await page.keyboard.press("ArrowUp");
      t.expect(await items.last().evaluate((e) => e === document.activeElement), "ArrowUp wraps to the last item");
      await page.keyboard.press("Escape");
      t.expect(await page.locator("#exportMenu").isHidden(), "Escape closes the menu");
      t.expect(await button.evaluate((e) => e === document.activeElement), "focus back on the button");

      await button.click();
      await page.locator('[data-format="rtz"]').click();
      const notice = page.locator(".kv-notice", { hasText: "Saved to " });
      await notice.waitFor({ timeout: 20000 });
      const text = await notice.innerText();
      const path = /Saved to (.*?\.rtz)/.exec(text)?.[1];
      t.expect(path && path.endsWith("Rotterdam - Singapore.rtz"), `saved under the default name (${text})`);
      t.expect(existsSync(path), `the file exists (${path})`);
      const xml = readFileSync(path, "utf8");
      t.expect(xml.startsWith('<?xml version="1.0" encoding="UTF-8"?>\n<route version="1.0"'), "an RTZ 1.0 file");
      t.expect((xml.match(/<waypoint /g) ?? []).length > 10, "the route's waypoints");
      execFileSync("xmllint", ["--noout", "--schema", RTZ_SCHEMA, path], { stdio: "pipe" });
    },
  },
];

// The passage pack panel: its choices are kept over a reload, and Download pack saves a ZIP that
// `unzip -t` accepts, holding the route file and the zone charts under the pack's folder.
import { execFileSync } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";

import { planRotterdamSingapore } from "./planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };

function findFile(dir, name) {
  for (const entry of readdirSync(dir)) {
    const p = join(dir, entry);
    if (entry === name) return p;
    if (statSync(p).isDirectory()) {
      const found = findFile(p, name);
      if (found) return found;
    }
  }
  return null;
}

async function openPack(page) {
  await page.locator("#exportBtn").click();
  await page.locator("#packItem").click();
  await page.locator("#packPanel").waitFor({ state: "visible" });
}

export default [
  {
    name: "Passage pack: the three steps keep their choices over a reload, and the pack downloads as a valid ZIP",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      await openPack(page);
      t.expect(await page.getByText("Your choices are saved for next time").isVisible(), "step 1 says the choices are kept");
      await page.locator("#packRouteFmt").selectOption("mecysRtz");
      await page.locator("#packZoneWpts").uncheck();
      await page.getByRole("button", { name: "Next: User charts" }).click();
      await page.locator("#packChartFmt").selectOption("kml");
      await page.locator("#pack-env-all").check();
      await page.locator("#pack-sec").uncheck();
      await page.screenshot({ path: `${t.out}/pack-step2.png` });

      await page.waitForTimeout(300);
      await page.reload();
      await t.ready(page);
      await page.waitForFunction(() => document.querySelector("#exportBtn") !== null, null, { timeout: 20000 });
      if (!(await page.locator("#hsSave").isVisible().catch(() => false))) await planRotterdamSingapore(page);
      await openPack(page);
      t.expect((await page.locator("#packRouteFmt").inputValue()) === "mecysRtz", "route format kept");
      t.expect(!(await page.locator("#packZoneWpts").isChecked()), "zone waypoint switch kept off");
      await page.locator('[data-step="1"]').click();
      t.expect((await page.locator("#packChartFmt").inputValue()) === "kml", "user-chart format kept");
      t.expect(await page.locator("#pack-env-all").isChecked(), "environmental scope kept");
      t.expect(!(await page.locator("#pack-sec").isChecked()), "security zones kept off");

      // Back to the defaults the pack is checked with: RTZ and Furuno user charts.
      await page.locator("#packChartFmt").selectOption("furuno-xml");
      await page.locator("#pack-sec").check();
      await page.locator('[data-step="0"]').click();
      await page.locator("#packRouteFmt").selectOption("rtz");
      await page.locator('[data-step="2"]').click();
      const files = await page.locator("#packFiles li").allInnerTexts();
      t.expect(files.some((f) => /^ROUTE\/.*\.rtz$/.test(f)), `the route file is listed: ${files.join(", ")}`);
      t.expect(files.some((f) => f.startsWith("USERCHART/ENV ")), `an ENV user chart is listed: ${files.join(", ")}`);
      t.expect(await page.getByText("Check everything against the ENCs before use. Korvanta is a planning tool.").isVisible(), "last check");
      await page.screenshot({ path: `${t.out}/pack-review.png` });
      await page.locator("#packDownload").click();
      await page.locator("#packDone").waitFor({ timeout: 30000 });
      const zipName = (await page.locator("#packPanel .pk-zip").innerText()).trim();
      t.expect(/^\d{4}-\d{2}-\d{2} ROTTERDAM-SINGAPORE PASSAGE PACK\.zip$/.test(zipName), `pack name ${zipName}`);
      const path = findFile(t.home, zipName);
      t.expect(path !== null, `the ZIP was saved (${zipName})`);
      execFileSync("unzip", ["-t", path], { stdio: "pipe" });
      const listing = execFileSync("unzip", ["-Z1", path], { encoding: "utf8" });
      t.expect(/ROTTERDAM-SINGAPORE\/ROUTE\/.*\.rtz/.test(listing), `route file in the ZIP:\n${listing}`);
      t.expect(/ROTTERDAM-SINGAPORE\/USERCHART\/SEC ROTTERDAM-SINGAPORE/.test(listing), `security chart in the ZIP:\n${listing}`);
      t.expect(!t.logs.some((l) => l.startsWith("pageerror")), `no page errors:\n${t.logs.join("\n")}`);
    },
  },
];

// Risk and environmental zones on the real page: the along-the-route tiles and group sentences of
// Rotterdam → Singapore, the category chips drawing the layers (kept in korvanta.zoneCats), a row
// selecting and fitting its zone, the hover card, and the worldwide scope.
import { planRotterdamSingapore } from "./planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };

export default [
  {
    name: "zones: tiles, sentences, chips, selection and the hover card",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const tiles = page.locator("#zoneTiles:not([hidden])");
      await tiles.waitFor({ timeout: 30000 });

      // Tiles: the security tile is "bad" (a war-risk and the former HRA are on the route).
      const sec = tiles.locator(".rz-tile").first();
      t.expect((await sec.getAttribute("data-tone")) === "bad", `security tone: ${await sec.getAttribute("data-tone")}`);
      const secCount = Number(await sec.locator("b").innerText());
      t.expect(secCount >= 2, `security count ${secCount}`);
      const envText = await tiles.locator(".rz-tile").nth(1).locator(".rz-tile-text").innerText();
      t.expect(/^[\d,]+ nm inside ECAs$/.test(envText), `environment tile: ${envText}`);

      // Group sentences in route scope.
      const envSentence = await page.locator('#zoneGroupEnv .rz-sentence').innerText();
      t.expect(
        /^Your route crosses \d+ environmental areas and runs [\d,]+ nm inside Emission Control Areas — about \d+% of the voyage\.$/.test(envSentence),
        `environment sentence: ${envSentence}`,
      );
      const secSentence = await page.locator('#zoneGroupSec .rz-sentence').innerText();
      t.expect(secSentence.startsWith(`Your route crosses ${secCount} security areas`), `security sentence: ${secSentence}`);
      t.expect((await page.locator('#zoneGroupSec .rz-badge').innerText()) === String(secCount), "badge = tile count");
      const rows = page.locator("#zoneGroupEnv .rz-row");
      t.expect((await rows.first().innerText()).includes("North Sea SOx+NOx ECA"), "ECAs first, in route order");
      const aria = await rows.first().getAttribute("aria-label");
      t.expect(/ [\d,]+ nm of the route inside\.$/.test(aria ?? ""), `row text: ${aria}`);

      // Nothing visible and nothing selected: no card over the chart.
      const canvas = await page.locator("canvas.maplibregl-canvas").boundingBox();
      const cx = canvas.x + canvas.width / 2, cy = canvas.y + canvas.height / 2;
      await page.mouse.move(cx, cy);
      await page.mouse.move(cx + 5, cy + 5, { steps: 3 });
      t.expect((await page.locator(".rz-card").count()) === 0, "no card without visible zones");

      // The ECA chip draws the layer and is remembered.
      await page.locator('#zoneGroupEnv .rz-chip[data-cat="eca"]').click();
      const cats = await page.evaluate(() => JSON.parse(localStorage.getItem("korvanta.zoneCats") ?? "[]"));
      t.expect(JSON.stringify(cats) === '["eca"]', `zoneCats ${JSON.stringify(cats)}`);
      t.expect((await page.locator('#zoneGroupEnv .rz-chip[data-cat="eca"]').getAttribute("aria-pressed")) === "true", "chip on");

      // A row selects its zone and fits the chart to it; the card names the zone under the pointer.
      await rows.first().click();
      await page.waitForTimeout(1500);
      t.expect((await page.locator("#zoneGroupEnv .rz-row.rz-sel").count()) === 1, "row selected");
      await page.mouse.move(cx, cy);
      await page.mouse.move(cx + 4, cy + 2, { steps: 3 });
      const card = page.locator(".rz-card");
      await card.waitFor({ timeout: 5000 });
      const cardText = await card.innerText();
      t.expect(cardText.includes("North Sea SOx+NOx ECA") && cardText.includes("Fuel sulphur max 0.10%"), `card: ${cardText}`);
      await page.screenshot({ path: `${t.out}/zones-card.png` });

      // Worldwide scope: the counts of the sourced table.
      await page.locator("#zoneScope").selectOption("world");
      const world = await page.locator('#zoneGroupEnv .rz-sentence').innerText();
      t.expect(/^\d+ Emission Control Areas, \d+ whale speed zones, .* are on the chart worldwide\.$/.test(world), `world: ${world}`);
      t.expect(/^Zones: \d+ of 76 sourced · /.test(await page.locator("#zoneCredit").innerText()), "credit line");
      await page.screenshot({ path: `${t.out}/zones-world.png` });
    },
  },
];

// Risk and environmental zones on the real page: the along-the-route tiles and group sentences of
// Rotterdam → Singapore, the category chips drawing the layers (kept in korvanta.zoneCats), a row
// selecting and fitting its zone, the hover card, and the worldwide scope.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";

import { planRotterdamSingapore } from "./planner.test.mjs";

// Every file under `dir`, by name.
function filesUnder(dir, out = new Map()) {
  for (const entry of readdirSync(dir)) {
    const p = join(dir, entry);
    if (statSync(p).isDirectory()) filesUnder(p, out);
    else out.set(entry, p);
  }
  return out;
}

async function waitForFile(page, home, test, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const found = [...filesUnder(home).entries()].filter(([name]) => test(name));
    if (found.length > 0 || Date.now() > end) return found;
    await page.waitForTimeout(200);
  }
}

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
  {
    name: "zones: the export card writes what the group lists, as one file or one per type, and each kind reads back",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      await page.locator("#zoneTiles:not([hidden])").waitFor({ timeout: 30000 });
      const rows = await page.locator("#zoneGroupEnv .rz-row").count();
      const opener = page.locator("#zoneGroupEnv .rz-export-btn");
      t.expect((await opener.innerText()) === "Export as user chart", "the group's export button");
      await opener.click();
      const card = page.locator("#zoneGroupEnv .rz-export");
      await card.waitFor();
      const summary = await card.locator(".rz-export-summary").innerText();
      const m = /^Areas crossed: (\d+) areas?$/.exec(summary);
      t.expect(m !== null, `summary: ${summary}`);
      const areas = Number(m[1]);
      t.expect(areas > 0, `the route crosses environmental areas (${rows} rows listed)`);

      // GeoJSON, one file: every area a feature, with its outline.
      await card.locator(".rz-export-format").selectOption("geojson");
      t.expect((await card.locator(".rz-export-download").innerText()) === "Download file", "a GIS format names the button Download file");
      await card.locator(".rz-export-download").click();
      const [geo] = await waitForFile(page, t.home, (n) => n === "ENV ROTTERDAM-SINGAPORE.geojson");
      t.expect(geo !== undefined, "the GeoJSON file was saved by its own name");
      const doc = JSON.parse(readFileSync(geo[1], "utf8"));
      t.expect(doc.type === "FeatureCollection" && doc.name === "ENV ROTTERDAM-SINGAPORE", `GeoJSON head: ${doc.type} ${doc.name}`);
      const outlines = doc.features.filter((f) => f.properties.shape === "outline");
      t.expect(outlines.length === areas, `${outlines.length} outlines for ${areas} areas`);
      const ogr = execFileSync("ogrinfo", ["-ro", "-so", "-al", geo[1]], { encoding: "utf8" });
      t.expect(new RegExp(`Feature Count: ${doc.features.length}\\b`).test(ogr), `ogrinfo reads ${doc.features.length} features:\n${ogr}`);

      // One per type, KML: one file per category, each an XML document.
      await card.locator(".rz-export-format").selectOption("kml");
      await card.locator('input[value="per"]').check();
      const types = await card.locator(".rz-chip.on").count();
      const perButton = await card.locator(".rz-export-download").innerText();
      t.expect(perButton === (types > 1 ? `Download ${types} files` : "Download file"), `button ${perButton} for ${types} types`);
      await card.locator(".rz-export-download").click();
      const kmls = await waitForFile(page, t.home, (n) => /^ENV [A-Z]+ ROTTERDAM-SINGAPORE\.kml$/.test(n));
      await page.waitForTimeout(500);
      const allKml = [...filesUnder(t.home).keys()].filter((n) => /^ENV [A-Z]+ ROTTERDAM-SINGAPORE\.kml$/.test(n));
      t.expect(kmls.length > 0 && allKml.length === types, `KML per type: ${allKml.join(", ")} for ${types} types`);
      for (const n of allKml) t.expect(readFileSync(filesUnder(t.home).get(n), "utf8").startsWith('<?xml version="1.0" encoding="UTF-8"?>\n<kml'), `${n} is KML`);

      // A chip switches its type off: one type fewer in the file.
      await card.locator('input[value="one"]').check();
      await card.locator(".rz-chip.on").first().click();
      const fewer = Number(/: (\d+) area/.exec(await card.locator(".rz-export-summary").innerText())[1]);
      t.expect(fewer < areas, `a type off: ${fewer} of ${areas}`);
      // The shapefile bundle: a ZIP that unzip accepts, its zones layer one polygon per ring.
      await card.locator(".rz-export-format").selectOption("shapefile");
      await card.locator(".rz-export-download").click();
      const [shp] = await waitForFile(page, t.home, (n) => n === "ENV ROTTERDAM-SINGAPORE shapefile.zip");
      t.expect(shp !== undefined, "the shapefile bundle was saved");
      execFileSync("unzip", ["-t", shp[1]], { stdio: "pipe" });
      const shpInfo = execFileSync("ogrinfo", ["-ro", "-so", `/vsizip/${shp[1]}/ENV_ROTTERDAM_SINGAPORE_zones.shp`, "ENV_ROTTERDAM_SINGAPORE_zones"], { encoding: "utf8" });
      t.expect(/Geometry: Polygon/.test(shpInfo) && /ZONE_ID: String/.test(shpInfo), `shapefile layer:\n${shpInfo}`);

      // An ECDIS user chart names its button so.
      await card.locator(".rz-export-format").selectOption("furuno-xml");
      t.expect((await card.locator(".rz-export-download").innerText()) === "Download user chart", "ECDIS formats download a user chart");
      await page.screenshot({ path: `${t.out}/zones-export.png` });

      // Closing gives the focus back to the button.
      await card.locator(".rz-export-close").click();
      t.expect(await page.locator("#zoneGroupEnv .rz-export-btn").evaluate((e) => e === document.activeElement), "focus back on the button");
      t.expect(await card.isHidden(), "card closed");

      // Security zones worldwide, as CSV: the name carries the date, the file opens with a BOM.
      await page.locator("#zoneScope").selectOption("world");
      await page.locator("#zoneGroupSec .rz-export-btn").click();
      const sec = page.locator("#zoneGroupSec .rz-export");
      t.expect(/^All areas: \d+ areas$/.test(await sec.locator(".rz-export-summary").innerText()), "security summary");
      await sec.locator(".rz-export-format").selectOption("csv");
      await sec.locator(".rz-export-download").click();
      const [csv] = await waitForFile(page, t.home, (n) => /^SEC WORLD \d{4}-\d{2}-\d{2} zones\.csv$/.test(n));
      t.expect(csv !== undefined, "the security CSV was saved");
      const csvText = readFileSync(csv[1], "utf8");
      t.expect(csvText.startsWith("\ufeffid,name,category,kind,source,effective,expires,danger,"), `CSV head: ${csvText.slice(0, 80)}`);
      t.expect(!t.logs.some((l) => l.startsWith("pageerror")), `no page errors:\n${t.logs.join("\n")}`);
    },
  },
];

// The tool rail and the reference layers on the real page: opening tools switches the layer groups
// (kept in the settings' layer flags, remembered in korvanta.layerMemory over a reload, pinned
// groups kept on), the NAVTEX layer with its station card, the lists along Rotterdam → Singapore
// and the port card's pilot line.
import { choosePort, departure, planRotterdamSingapore } from "./planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };

function layers(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem("korvanta.settings") ?? "{}").layers ?? {});
}

function stored(page, key) {
  return page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), key);
}

// Layer flags settle one turn of the event loop after a click (one batch).
async function settle(page) {
  await page.waitForTimeout(150);
}

function tool(page, title) {
  return page.locator("#toolRail").getByRole("button", { name: title, exact: true });
}

export default [
  {
    name: "tool rail: groups follow the tools, are remembered over a reload and pinned",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      // The planner is open at start and no reference group is on.
      t.expect((await tool(page, "Voyage planner").getAttribute("aria-current")) === "true", "planner open at start");
      t.expect(await page.locator("#portForm").isVisible(), "planner content shown");

      // DSC: its pane, its group on.
      await tool(page, "DSC coast stations").click();
      await settle(page);
      t.expect(await page.locator("#dsc").isVisible(), "DSC pane shown");
      t.expect(await page.locator("#portForm").isHidden(), "planner content hidden while another tool is open");
      let l = await layers(page);
      t.expect(l.dsc === true, `dsc on: ${JSON.stringify(l)}`);
      await page.locator("#dscPane .dsc-stats").waitFor({ timeout: 10000 });
      const stats = await page.locator("#dscPane .dsc-stats").innerText();
      t.expect(/\d+ stations/.test(stats) && stats.includes("0 measured"), `DSC statistics: ${stats}`);

      // Warnings: NAVAREA limits on (firm), DSC off and remembered.
      await tool(page, "NAVAREA warnings").click();
      await settle(page);
      l = await layers(page);
      t.expect(l.navarea === true && l.dsc === false, `warn on, dsc off: ${JSON.stringify(l)}`);
      t.expect(JSON.stringify((await stored(page, "korvanta.layerMemory"))?.dsc) === '["dsc"]', "dsc remembered");

      // The legend: NAVTEX stations switched on as well; the count shows two on.
      await page.locator("#layersButton").click();
      const legend = page.locator("#layerLegend");
      await legend.locator('[data-group="warn"] .lg-expand').click();
      await legend.locator('[data-group="warn"] input[data-key="navtex"]').check();
      await settle(page);
      l = await layers(page);
      t.expect(l.navtex === true && l.navarea === true, `navtex on: ${JSON.stringify(l)}`);
      t.expect((await page.locator("#layersCount").innerText()) === "2 on", `count: ${await page.locator("#layersCount").innerText()}`);
      t.expect(
        (await legend.locator('[data-group="warn"] .lg-summary').innerText()) === "NAVAREA limits · NAVTEX stations",
        "warnings summary",
      );
      // "chart" is never switched off by a tool: countries on, then another tool.
      await legend.locator('[data-group="chart"] input[data-key="countries"]').check();
      await settle(page);

      // Over a reload the flags and the memory stay; the planner opens first.
      await page.reload();
      await t.ready(page);
      t.expect((await tool(page, "Voyage planner").getAttribute("aria-current")) === "true", "planner after reload");
      l = await layers(page);
      t.expect(l.navarea === true && l.navtex === true && l.countries === true, `flags kept: ${JSON.stringify(l)}`);
      // Opening the planner switches the warnings off and remembers both; opening them brings both back.
      await tool(page, "Export for the bridge").click();
      await settle(page);
      l = await layers(page);
      t.expect(l.navarea === false && l.navtex === false && l.countries === true, `warnings off, chart kept: ${JSON.stringify(l)}`);
      t.expect(
        JSON.stringify((await stored(page, "korvanta.layerMemory"))?.warn) === '["navarea","navtex"]',
        `warn remembered: ${JSON.stringify(await stored(page, "korvanta.layerMemory"))}`,
      );
      await tool(page, "NAVAREA warnings").click();
      await settle(page);
      l = await layers(page);
      t.expect(l.navarea === true && l.navtex === true, `warnings back as remembered: ${JSON.stringify(l)}`);
      t.expect(l.dsc === false, "dsc stays off");

      // Pinning: the DSC group pinned from its pane stays on when the warnings open.
      await tool(page, "DSC coast stations").click();
      await settle(page);
      await page.locator("#dsc .rail-pin").click();
      await settle(page);
      t.expect(JSON.stringify(await stored(page, "korvanta.layerPins")) === '["dsc"]', "dsc pinned");
      await tool(page, "NAVAREA warnings").click();
      await settle(page);
      l = await layers(page);
      t.expect(l.dsc === true && l.navarea === true, `pinned dsc kept: ${JSON.stringify(l)}`);
      // Turning the pane switch off unpins it.
      await tool(page, "DSC coast stations").click();
      await settle(page);
      await page.locator("#dsc .rail-switch").uncheck();
      await settle(page);
      t.expect(JSON.stringify(await stored(page, "korvanta.layerPins")) === "[]", "unpinned by the pane switch");
      t.expect((await layers(page)).dsc === false, "dsc off");
      // The pin survives a reload too: pin again, reload, open another tool.
      await page.locator("#dsc .rail-pin").click();
      await settle(page);
      await page.reload();
      await t.ready(page);
      await tool(page, "Export for the bridge").click();
      await settle(page);
      t.expect((await layers(page)).dsc === true, "pinned over a reload");
    },
  },
  {
    name: "tool rail: the security and environment groups switch the zone layer's categories",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      const cats = async () => (await stored(page, "korvanta.zoneCats")) ?? [];
      // Opening Piracy & security switches all its zone categories on (its default: all items).
      await tool(page, "Piracy & security").click();
      await settle(page);
      let c = await cats();
      for (const id of ["hra", "piracy", "war-risk", "warlike", "vra", "corridor"]) t.expect(c.includes(id), `${id} on: ${JSON.stringify(c)}`);
      // The zone panel draws the same: its chips for those categories are pressed once the zones are read.
      await page.locator('.rz-chip[data-cat="hra"][aria-pressed="true"]').first().waitFor({ state: "attached", timeout: 45000 });
      // Environment: its defaults on, security off and remembered.
      await tool(page, "Environment").click();
      await settle(page);
      c = await cats();
      t.expect(["eca", "speed-zone", "special-area", "pssa"].every((id) => c.includes(id)), `environment defaults on: ${JSON.stringify(c)}`);
      t.expect(!c.includes("hra") && !c.includes("piracy"), `security off: ${JSON.stringify(c)}`);
      t.expect((await stored(page, "korvanta.layerMemory"))?.sec?.includes("hra"), "security remembered");
      // One category off in the legend; over a reload the zone layer keeps exactly that.
      await page.locator("#layersButton").click();
      const legend = page.locator("#layerLegend");
      await legend.locator('[data-group="env"] .lg-expand').click();
      await legend.locator('[data-group="env"] input[data-key="pssa"]').uncheck();
      await settle(page);
      t.expect(!(await cats()).includes("pssa") && (await cats()).includes("eca"), `PSSA off: ${JSON.stringify(await cats())}`);
      await page.reload();
      await t.ready(page);
      c = await cats();
      t.expect(c.includes("eca") && !c.includes("pssa") && !c.includes("hra"), `kept over a reload: ${JSON.stringify(c)}`);
      await page.locator('.rz-chip[data-cat="eca"][aria-pressed="true"]').first().waitFor({ state: "attached", timeout: 45000 });
      t.expect((await page.locator('.rz-chip[data-cat="pssa"][aria-pressed="true"]').count()) === 0, "PSSA chip off");
      t.expect((await page.locator("#layersCount").innerText()) !== "", "the layer count shows the zones");
      // ADPs: the chosen publication is kept as well (Sailing Directions by default).
      await tool(page, "ADPs / Sailing Directions").click();
      await settle(page);
      t.expect((await page.evaluate(() => localStorage.getItem("korvanta.adcProduct"))) === "enpsd", "ADPs choice stored");
      await page.reload();
      await t.ready(page);
      await page.locator("#layersButton").click();
      const adc = await page.locator('#layerLegend [data-group="adc"] .lg-summary').innerText();
      t.expect(adc === "Sailing Directions", `ADPs kept over a reload: ${adc}`);
    },
  },
  {
    name: "the sidebar's edge sets its width, kept over a reload; a double-click restores it",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      const width = () => page.evaluate(() => Math.round(document.getElementById("sidebar").getBoundingClientRect().width));
      t.expect((await width()) === 340, `usual width: ${await width()}`);
      const edge = await page.locator("#sidebarEdge").boundingBox();
      await page.mouse.move(edge.x + 4, edge.y + 200);
      await page.mouse.down();
      await page.mouse.move(edge.x + 60, edge.y + 200, { steps: 4 });
      await page.mouse.move(edge.x + 104, edge.y + 200, { steps: 4 });
      await page.mouse.up();
      const wide = await width();
      t.expect(Math.abs(wide - 440) <= 2, `dragged to about 440 px: ${wide}`);
      t.expect(Number(await page.evaluate(() => localStorage.getItem("korvanta.sidebarW"))) === wide, "the width is stored");
      // Far past the limit: held at 60 % of the window (768 px here) and never beyond 640 px.
      await page.mouse.move(edge.x + 104, edge.y + 200);
      await page.mouse.down();
      await page.mouse.move(edge.x + 900, edge.y + 200, { steps: 4 });
      await page.mouse.up();
      t.expect((await width()) === 640, `held at the limit: ${await width()}`);
      await page.reload();
      await t.ready(page);
      t.expect((await width()) === 640, `kept over a reload: ${await width()}`);
      await page.locator("#sidebarEdge").dblclick();
      t.expect((await width()) === 340, `back to the usual width: ${await width()}`);
      t.expect((await page.evaluate(() => localStorage.getItem("korvanta.sidebarW"))) === null, "the width is forgotten");
    },
  },
  {
    name: "along the route: NAVAREAs, the departure's pilot station, NAVTEX stations and their card",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      // Another tool closes the waypoint editor.
      await page.locator("#editBtn").click();
      await page.locator("#wpEditor").waitFor({ state: "visible", timeout: 20000 });
      await tool(page, "NAVAREA warnings").click();
      await page.locator("#wpEditor").waitFor({ state: "hidden", timeout: 5000 });
      const navareas = page.locator("#routeNavareas .pn-note");
      await page.waitForFunction(() => /→/.test(document.querySelector("#routeNavareas .pn-note")?.textContent ?? ""), null, { timeout: 15000 });
      // Through the Channel, Biscay and off Portugal, the Mediterranean, the Red Sea and Arabian Sea, the Indian Ocean to the Strait.
      t.expect((await navareas.innerText()) === "I → II → III → IX → VIII → XI", `NAVAREAs: ${await navareas.innerText()}`);
      const pilot = await page.locator("#routePilot .pn-note").innerText();
      t.expect(pilot === "No pilot boarding place for Rotterdam in the shipped list.", `pilot: ${pilot}`);
      await page.locator("#routeNavtex .rs-row").first().waitFor({ timeout: 15000 });
      const first = await page.locator("#routeNavtex .rs-row").first().innerText();
      t.expect(first.startsWith("Netherlands Coast Guard · NAVAREA I"), `first NAVTEX station: ${first}`);
      t.expect(first.includes("range not published in the shipped list"), `no invented range: ${first}`);
      t.expect((await page.locator("#routeNavtex .rs-row").count()) >= 10, "stations all along the route");

      // The layer is on with the warnings tool's memory; its legend line says no range is drawn.
      await page.locator("#layersButton").click();
      await page.locator('#layerLegend [data-group="warn"] .lg-expand').click();
      await page.locator('#layerLegend [data-group="warn"] input[data-key="navtex"]').check();
      await page.locator("#layersButton").click();
      await page.waitForFunction(() => /stations on the chart/.test(document.getElementById("navtexStatus")?.textContent ?? ""), null, { timeout: 15000 });
      const status = await page.locator("#navtexStatus").innerText();
      t.expect(/^\d+ stations on the chart · ranges not published in the shipped list/.test(status), `NAVTEX status: ${status}`);

      // A row flies to its station and opens the card (CROSS Corsen: no port within a few pixels).
      await page.locator("#routeNavtex .rs-row", { hasText: "CROSS Corsen" }).first().click();
      const card = page.locator(".nx-card");
      await card.waitFor({ timeout: 15000 });
      t.expect((await card.locator(".nx-title").innerText()) === "CROSS Corsen", "card title");
      const sub = await card.locator(".nx-sub").innerText();
      t.expect(sub === "NAVTEX · FR · NAVAREA II", `card subtitle: ${sub}`);
      t.expect((await card.locator(".nx-facts").first().innerText()).includes("Range not published in the shipped list"), "card says the range is not published");
      // A click on the station on the chart (now at the centre) opens the same card.
      await page.locator(".nx-popup .maplibregl-popup-close-button").click();
      await card.waitFor({ state: "detached", timeout: 5000 });
      const box = await page.locator("canvas.maplibregl-canvas").boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await card.waitFor({ timeout: 5000 });
      t.expect((await card.locator(".nx-title").innerText()) === "CROSS Corsen", "card from the chart");
    },
  },
  {
    name: "the port card of Rotterdam says it has no pilot boarding place on file",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await choosePort(page, departure(page), "Rotterdam");
      await page.waitForTimeout(1500);
      const box = await page.locator("canvas.maplibregl-canvas").boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.move(box.x + box.width / 2 + 1, box.y + box.height / 2);
      const name = page.locator(".pc-name");
      await name.waitFor({ timeout: 5000 });
      t.expect((await name.innerText()).startsWith("Rotterdam"), `card of ${await name.innerText()}`);
      const line = await page.locator(".pc-nopilot").innerText();
      t.expect(line === "Pilot boarding place not published in the shipped list.", `pilot line: ${line}`);
    },
  },
];

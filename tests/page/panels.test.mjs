// The side panels on the real page: the settings panel (saved fields, theme, Internet section)
// and the Chokepoints panel over a planned voyage (passages priced, blocking Suez re-plans).
import { importJet } from "./currents.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };

async function openSettings(page) {
  await page.locator("#settings-open").click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await dialog.waitFor({ timeout: 10000 });
  return dialog;
}

function stored(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem("korvanta.settings") ?? "null"));
}

// Plans Rotterdam → Singapore from the first-run card; resolves with the summary's distance text.
async function planRotterdamSingapore(page) {
  await page.getByRole("button", { name: /^Rotterdam.* → Singapore/ }).first().click();
  await page.locator("#avoidPanel:not([hidden])").waitFor({ timeout: 20000 });
}

async function total(page) {
  return page.evaluate(() => {
    const shown = document.querySelector("#voyageSummary");
    const m = /([\d,]+) nm/.exec(shown?.textContent ?? "");
    return m ? Number(m[1].replace(/,/g, "")) : null;
  });
}

// The distance once the summary has finished counting it up (the count runs for 600 ms).
async function settledTotal(page) {
  let last = await total(page);
  for (let i = 0; i < 20; i++) {
    await page.waitForTimeout(250);
    const now = await total(page);
    if (now === last) return now;
    last = now;
  }
  return last;
}

export default [
  {
    name: "settings are saved at once and the theme follows",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      const dialog = await openSettings(page);

      await dialog.getByLabel("Units").selectOption("km");
      let s = await stored(page);
      t.expect(s?.units === "km", `units saved: ${JSON.stringify(s?.units)}`);
      // The speed shows in km/h: 14 kn is 25.9 km/h.
      t.expect((await dialog.getByLabel("Speed").inputValue()) === "25.9", "speed shown in km/h");
      await dialog.getByLabel("Speed").fill("37.04");
      await dialog.getByLabel("Speed").press("Enter");
      s = await stored(page);
      t.expect(Math.abs(s.speedKn - 20) < 1e-6, `speed saved in knots: ${s.speedKn}`);

      // Theme: day gives the light marker class, night takes it away.
      await dialog.getByLabel("Theme").selectOption("day");
      t.expect(await page.evaluate(() => document.documentElement.classList.contains("light")), "light class for day");
      t.expect((await stored(page)).theme === "day", "theme saved");
      t.expect(await page.evaluate(() => localStorage.getItem("korvanta.theme")) === "light", "side key written");
      await dialog.getByLabel("Theme").selectOption("night");
      t.expect(!(await page.evaluate(() => document.documentElement.classList.contains("light"))), "no light class at night");

      // Coordinates format with its sample position.
      await dialog.getByLabel("Coordinates").selectOption("dec");
      const sample = await dialog.locator("#coordsSample").innerText();
      t.expect(sample.includes("01.2897° N 103.8501° E"), `decimal sample: ${sample}`);

      // A nested record: the MMSI keeps digits only, as the core normalises it.
      await dialog.getByLabel("MMSI").fill("24-5x6");
      await dialog.getByLabel("MMSI").press("Enter");
      t.expect((await stored(page)).vessel.mmsi === "2456", "mmsi normalised");
      t.expect((await dialog.getByLabel("MMSI").inputValue()) === "2456", "the field shows what was kept");

      // Data: counts and credits.
      const data = dialog.locator("#settingsData");
      t.expect(/[\d,]+ nodes, [\d,]+ edges/.test(await data.innerText()), "lane network counts");
      t.expect((await data.innerText()).includes("Ports: NGA World Port Index"), "ports credit");
      await page.screenshot({ path: `${t.out}/panels-settings.png` });

      // Still saved after a reload.
      await page.reload();
      await t.ready(page);
      s = await stored(page);
      t.expect(s.units === "km" && s.coords === "dec", "kept across a reload");
    },
  },
  {
    name: "the Internet section opens from the gear",
    async run(t) {
      t.installData();
      t.writeSetting({ online: false, asked: true, kind: "laptop" });
      const page = await t.open();
      await page.locator("#settings-open").click();
      await page.locator("#internetTab[data-variant]").waitFor({ timeout: 10000 });
      t.expect((await page.locator("#internetTab").getAttribute("data-variant")) === "offline", "offline variant");
      // Escape closes the panel and focus returns to the gear.
      await page.keyboard.press("Escape");
      t.expect((await page.locator("#settingsPanel").count()) === 0, "closed by Escape");
      t.expect(await page.evaluate(() => document.activeElement?.id === "settings-open"), "focus back on the gear");
    },
  },
  {
    name: "chokepoints: priced passages, blocking Suez re-plans",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const panel = page.locator("#avoidPanel");
      t.expect(await panel.getByRole("button", { name: "Suez Canal", exact: true }).isVisible(), "the Suez family is listed");
      // "On this route": priced in idle time, Suez first among the large detours.
      await page.waitForFunction(() => document.querySelector("#avoidOnRoute")?.getAttribute("aria-busy") === "false", null, { timeout: 30000 });
      const suezRow = panel.locator('#avoidOnRoute .pn-row[data-name*="Suez"]').first();
      t.expect(await suezRow.isVisible(), "Suez is on this route");
      const extra = await suezRow.locator(".pn-extra").innerText();
      t.expect(/^\+[\d,]+ nm$/.test(extra), `Suez extra: ${extra}`);
      // The passage locks are on (planning switched them on).
      t.expect((await page.locator("#avoidEye").getAttribute("aria-pressed")) === "true", "locks shown after planning");
      t.expect(
        (await page.locator("#avoidHint").innerText()) === "To avoid any other passage, zoom in and tap its lock on the chart.",
        "hint",
      );
      const before = await settledTotal(page);
      await page.screenshot({ path: `${t.out}/panels-chokepoints.png` });
      // The eye hides the locks, says so, and keeps it in the settings.
      await page.getByRole("button", { name: "Hide the passage locks on the chart" }).click();
      t.expect(
        (await page.locator("#avoidHint").innerText()) ===
          "Passage locks are hidden on the chart. Show them with the eye above to block any other passage.",
        "hint with the locks hidden",
      );
      t.expect((await stored(page)).layers.gates === false, "layer flag saved");
      await page.getByRole("button", { name: "Show the passage locks on the chart" }).click();

      // The Arctic passages are avoided by default, each with its reason.
      const byDefault = panel.locator("#avoidDefault");
      t.expect(await byDefault.locator('.pn-row[data-name="Northeast Passage"]').isVisible(), "Northeast Passage avoided by default");
      t.expect(/ice class/.test(await byDefault.innerText()), "with its reason");

      // Blocking Suez alone sends the voyage round the Cape of Good Hope.
      await suezRow.click();
      await page.waitForFunction((b) => {
        const m = /([\d,]+) nm/.exec(document.querySelector("#voyageSummary")?.textContent ?? "");
        return m && Number(m[1].replace(/,/g, "")) > b + 1000;
      }, before, { timeout: 20000 });
      const after = await settledTotal(page);
      t.expect(after > before + 1000, `longer without Suez: ${before} → ${after}`);
      const capeSummary = await page.locator("#voyageSummary").innerText();
      t.expect(after > 11000 && after < 12500, `round the Cape: ${after} nm`);
      t.expect(!/Suez|Bering|Panama/.test(capeSummary), `no canal or Arctic strait on the way: ${capeSummary}`);
      const badge = page.locator("#avoidBadge");
      t.expect((await badge.innerText()) === "1" && (await badge.getAttribute("class")).includes("pn-hot"), "badge counts the avoided");
      const avoided = panel.locator("#avoidAvoided");
      t.expect(await avoided.getByTitle(/^Stop avoiding .*Suez/).isVisible(), "avoided row");
      await page.locator("#avoidDelta").waitFor({ timeout: 10000 });
      t.expect(/^\+[\d,]+ nm$/.test(await page.locator("#avoidDelta").innerText()), "avoided delta");
      await page.screenshot({ path: `${t.out}/panels-avoided.png` });

      await page.screenshot({ path: `${t.out}/panels-cape.png` });

      // Allowing Arctic routes in the settings re-plans: with Suez blocked the Northern Sea Route
      // is shorter than the Cape, and nothing is avoided by default any more.
      const arcticDialog = await openSettings(page);
      await arcticDialog.getByLabel("Allow Arctic routes").check();
      t.expect((await stored(page)).allowArctic === true, "allowArctic saved");
      await page.keyboard.press("Escape");
      await page.waitForFunction((b) => {
        const m = /([\d,]+) nm/.exec(document.querySelector("#voyageSummary")?.textContent ?? "");
        return m && Number(m[1].replace(/,/g, "")) < b - 500;
      }, after, { timeout: 20000 });
      t.expect(/Bering/.test(await page.locator("#voyageSummary").innerText()), "the Arctic route once allowed");
      t.expect((await page.locator("#avoidDefault").count()) === 0, "nothing avoided by default once allowed");
      await page.screenshot({ path: `${t.out}/panels-arctic.png` });
      const back = await openSettings(page);
      await back.getByLabel("Allow Arctic routes").uncheck();
      await page.keyboard.press("Escape");
      await page.waitForFunction((b) => {
        const m = /([\d,]+) nm/.exec(document.querySelector("#voyageSummary")?.textContent ?? "");
        return m && Math.abs(Number(m[1].replace(/,/g, "")) - b) <= 1;
      }, after, { timeout: 20000 }).catch(async (e) => {
        const shown = await page.locator("#voyageSummary").innerText();
        throw new Error(`${e.message}; expected ${after} nm again, the summary shows: ${shown.replace(/\s+/g, " ")}`);
      });

      // The default set in the settings takes the current one.
      const dialog = await openSettings(page);
      await dialog.getByRole("button", { name: "Use current" }).click();
      await dialog.getByText("1 passage will be avoided in new sessions").waitFor({ timeout: 5000 });
      t.expect((await stored(page)).avoid.some((n) => n.includes("Suez")), "avoid saved");
      await page.keyboard.press("Escape");

      // Clear re-plans the short way.
      await panel.getByRole("button", { name: "Clear" }).click();
      await page.waitForFunction((b) => {
        const m = /([\d,]+) nm/.exec(document.querySelector("#voyageSummary")?.textContent ?? "");
        return m && Math.abs(Number(m[1].replace(/,/g, "")) - b) <= 1;
      }, before, { timeout: 20000 });
      t.expect((await page.locator("#avoidAvoided").count()) === 0, "nothing avoided after Clear");
    },
  },
  {
    name: "switching on current optimisation without data stays off",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const sw = page.getByRole("switch", { name: "Optimize for currents" });
      await sw.click();
      await page.getByText("Ocean-currents data unavailable").waitFor({ timeout: 10000 });
      t.expect((await sw.getAttribute("aria-checked")) === "false", "the switch stays off");
    },
  },
  {
    name: "switching on current optimisation with an imported climatology",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      importJet(t);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const sw = page.getByRole("switch", { name: "Optimize for currents" });
      // The present month's image comes from the install folder through the host.
      const month = String(new Date().getUTCMonth() + 1).padStart(2, "0");
      const image = page.waitForResponse((r) => r.url().endsWith(`/data/currents/${month}.png`), { timeout: 20000 });
      await sw.click();
      t.expect((await image).status() === 200, "the month image is served");
      // The core took the month: the switch turns on. (The jet lies off this voyage, so no
      // optimised/shortest pair is offered.)
      await page.waitForFunction(() => document.querySelector("#optSwitch")?.getAttribute("aria-checked") === "true", null, {
        timeout: 20000,
      });
      t.expect((await page.getByText("Ocean-currents data unavailable").count()) === 0, "no unavailable message");
      t.expect(!t.logs.some((l) => l.includes("currents")), `no currents warnings: ${t.logs.join(" / ")}`);
    },
  },
];

// Times on the page: ETD and ETA in UTC or in the ports' local time (Settings › Times), typed
// times read in the zone shown.
const ASKED = { online: false, asked: true, kind: "bridge" };

async function plan(page) {
  await page.getByRole("button", { name: /^Rotterdam.* → Singapore/ }).first().click();
  await page.waitForFunction(() => document.getElementById("hsDist")?.dataset.nm, null, { timeout: 20000 });
}

async function setTimes(page, label) {
  await page.locator("#settings-open").click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await dialog.waitFor({ timeout: 10000 });
  await dialog.getByLabel("Times").selectOption({ label });
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden", timeout: 5000 });
}

async function shown(page) {
  return {
    etd: await page.locator("#etd").inputValue(),
    eta: await page.locator("#eta").inputValue(),
    etdChip: await page.locator("#etdZone").innerText(),
    etaChip: await page.locator("#etaZone").innerText(),
  };
}

export default [
  {
    name: "switching Settings › Times to local changes every time shown",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await plan(page);
      await page.locator("#etd").fill("2027-03-27 12:00");
      await page.locator("#etd").press("Enter");
      const utc = await shown(page);
      t.expect(utc.etd === "Mar 27, 2027 · 12:00", `ETD in UTC: ${utc.etd}`);
      t.expect(utc.etdChip === "UTC" && utc.etaChip === "UTC", `UTC chips: ${utc.etdChip} ${utc.etaChip}`);
      const etaUtc = Date.parse(utc.eta.replace(" · ", " ") + " UTC");
      t.expect(Number.isFinite(etaUtc), `ETA reads: ${utc.eta}`);

      await setTimes(page, "Local time");
      const local = await shown(page);
      t.expect(local.etd === "Mar 27, 2027 · 13:00", `ETD in Rotterdam's time: ${local.etd}`);
      t.expect(local.etdChip === "UTC+1", `departure chip: ${local.etdChip}`);
      t.expect(local.etaChip === "UTC+8", `arrival chip is Singapore's own: ${local.etaChip}`);
      const etaLocal = Date.parse(local.eta.replace(" · ", " ") + " UTC");
      t.expect(etaLocal - etaUtc === 8 * 3600_000, `ETA shifted by 8 hours: ${utc.eta} → ${local.eta}`);
      await page.screenshot({ path: `${t.out}/times-local.png` });

      // A time typed in local mode is taken in the departure port's zone.
      await page.locator("#etd").fill("2027-07-01 10:00");
      await page.locator("#etd").press("Enter");
      const typed = await page.locator("#etd").inputValue();
      t.expect(typed === "Jul 1, 2027 · 10:00", `typed local time kept: ${typed}`);
      t.expect((await page.locator("#etdZone").innerText()) === "UTC+2", "summer time in July");
      await setTimes(page, "UTC");
      t.expect((await page.locator("#etd").inputValue()) === "Jul 1, 2027 · 08:00", "the same instant in UTC");
      t.expect((await page.locator("#etdZone").innerText()) === "UTC", "UTC chip again");

      t.expect(!t.logs.some((l) => l.startsWith("pageerror") || l.startsWith("error")), `no page errors: ${t.logs.join(" | ")}`);
    },
  },
];

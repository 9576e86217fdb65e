// Settings › Internet on the real page: the switch, the lock and their restarts.
import { existsSync, writeFileSync } from "node:fs";

async function openTab(page) {
  await page.locator("#settings-open").click();
  await page.locator("#internetTab[data-variant]").waitFor({ timeout: 10000 });
  return page.locator("#internetTab");
}

export default [
  {
    name: "switching online restarts the page",
    async run(t) {
      t.installData();
      t.writeSetting({ online: false, asked: true, kind: "laptop" });
      const page = await t.open();
      const tab = await openTab(page);
      t.expect((await tab.getAttribute("data-variant")) === "offline", "offline variant");
      t.expect(await tab.getByText("Whether Korvanta may use this PC's internet.", { exact: false }).isVisible(), "intro");
      const reloaded = page.waitForEvent("load", { timeout: 15000 });
      await tab.getByRole("button", { name: "Online" }).click();
      await tab.getByText("Online Mode on — restarting Korvanta…").waitFor({ timeout: 5000 });
      await reloaded;
      const s = t.readSetting();
      t.expect(s && s.online === true && s.kind === "laptop", `saved setting: ${JSON.stringify(s)}`);
    },
  },
  {
    name: "locking asks first, then locks for good",
    async run(t) {
      t.installData();
      t.writeSetting({ online: true, asked: true, kind: "laptop" });
      const page = await t.open();
      const tab = await openTab(page);
      await tab.getByRole("button", { name: "Lock this PC offline…" }).click();
      const confirm = page.getByText("Lock this PC offline for good?");
      await confirm.waitFor({ timeout: 5000 });
      await page.getByRole("button", { name: "Cancel" }).click();
      t.expect(!existsSync(`${t.install}/bridge.lock`), "Cancel locks nothing");
      await tab.getByRole("button", { name: "Lock this PC offline…" }).click();
      const reloaded = page.waitForEvent("load", { timeout: 15000 });
      await page.getByRole("button", { name: "Lock offline", exact: true }).click();
      await page.getByText("This PC is locked offline — restarting Korvanta…").waitFor({ timeout: 5000 });
      await reloaded;
      t.expect(existsSync(`${t.install}/bridge.lock`), "bridge.lock written");
      await t.ready(page);
      const again = await openTab(page);
      t.expect((await again.getAttribute("data-variant")) === "locked", "locked variant after the restart");
      t.expect(await again.getByText("Bridge PC · locked offline.").isVisible(), "locked banner");
      t.expect((await again.getByRole("button").count()) === 0, "nothing can be changed");
    },
  },
  {
    name: "a setting that cannot be saved shows the host's error",
    async run(t) {
      t.installData();
      t.writeSetting({ online: false, asked: true, kind: "laptop" });
      const page = await t.open();
      // A plain file where the settings folder's parent should be: the save fails.
      const { rmSync } = await import("node:fs");
      rmSync(`${t.home}/.config`, { recursive: true, force: true });
      writeFileSync(`${t.home}/.config`, "not a folder");
      const tab = await openTab(page);
      await tab.getByRole("button", { name: "Online" }).click();
      await tab.getByText(/^could not save the Internet setting: /).waitFor({ timeout: 5000 });
    },
  },
];

// The waypoint editor on the real page: Rotterdam → Singapore opened in "Edit waypoints", a
// waypoint dragged on the chart, waypoints added, deleted and pasted in the panel, every step
// undone and redone, a waypoint dragged onto land (the check shows; screenshot), a leg routed on
// the sea lanes, the edited route exported as RTZ (the moved waypoint read back) and the route
// reverted to Korvanta's own.
import { existsSync, readFileSync } from "node:fs";

import { planRotterdamSingapore } from "./planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };

// Decimal degrees of "51°58.12'N 004°03.50'E".
export function parseDM(text) {
  const m = /(\d+)°(\d+(?:\.\d+)?)'([NS])\s+(\d+)°(\d+(?:\.\d+)?)'([EW])/.exec(text);
  if (!m) return null;
  const lat = (Number(m[1]) + Number(m[2]) / 60) * (m[3] === "S" ? -1 : 1);
  const lon = (Number(m[4]) + Number(m[5]) / 60) * (m[6] === "W" ? -1 : 1);
  return { lat, lon };
}

// Opens the editor on the planned route; answers the number of waypoints.
export async function openEditor(page) {
  await page.locator("#editBtn").click();
  await page.locator("#wpEditor").waitFor({ state: "visible", timeout: 20000 });
  return page.locator("#wpeTable tbody tr").count();
}

// Selects row i (the chart centres on that waypoint) and drags its handle by (dx, dy) pixels.
export async function dragWaypoint(page, i, dx, dy, steps = 8) {
  await page.locator(`#wpeTable tr[data-i="${i}"]`).click();
  await page.waitForTimeout(400);
  const box = await page.locator("#map canvas, .maplibregl-canvas").first().boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let k = 1; k <= steps; k++) {
    await page.mouse.move(x + (dx * k) / steps, y + (dy * k) / steps);
    await page.waitForTimeout(30);
  }
  await page.mouse.up();
  await page.waitForTimeout(200);
}

const rows = (page) => page.locator("#wpeTable tbody tr");
const rowText = (page, i) => page.locator(`#wpeTable tr[data-i="${i}"]`).innerText();
// The card's distance once its count-up has settled.
const distNm = async (page) => {
  await page.waitForTimeout(800);
  return Number(await page.locator("#hsDist").getAttribute("data-nm"));
};

async function notice(page, text) {
  await page.locator(".kv-notice", { hasText: text }).first().waitFor({ timeout: 10000 });
}

export default [
  {
    name: "Edit waypoints: drag, insert, delete, paste, undo/redo, land check, sea lanes, export, revert",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const plannedNm = await distNm(page);
      const n0 = await openEditor(page);
      t.expect(n0 >= 5, `the route opens as waypoints (${n0})`);
      t.expect((await page.locator("#editBtn").innerText()) === "Editing waypoints", "the button reads Editing waypoints");
      t.expect((await page.locator("#wpeChanges").innerText()) === "No changes yet", "nothing changed yet");
      t.expect((await rowText(page, 0)).includes("Departure"), "the first row is the departure");
      // The waypoints' own distance (the thinned track differs a little from the planned line).
      const openNm = await distNm(page);
      t.expect(Math.abs(openNm - plannedNm) < plannedNm * 0.01, `about the planned distance (${openNm} of ${plannedNm})`);

      // Drag WP 4 on the chart: its row, the distance and the ETA change.
      const row3 = await rowText(page, 3);
      const eta0 = await page.locator("#eta").inputValue();
      await dragWaypoint(page, 3, 70, 50);
      const movedAt = parseDM(await page.locator("#wpePos").innerText());
      t.expect(movedAt !== null, "the selected waypoint's position is shown");
      t.expect((await rowText(page, 3)) !== row3, "the dragged waypoint's row changed");
      t.expect((await distNm(page)) !== openNm, "the distance changed");
      t.expect((await page.locator("#eta").inputValue()) !== eta0, "the ETA changed");
      t.expect((await page.locator("#wpeChanges").innerText()).startsWith("1 moved"), "one waypoint moved");
      t.expect((await page.locator("#wpeUndo").getAttribute("title")) === "Move WP 4", "the history names the move");

      // Insert after WP 3 and delete WP 2 in the panel.
      await page.locator('#wpeTable tr[data-i="2"]').click();
      await page.locator("#wpeAddNext").click();
      t.expect((await rows(page).count()) === n0 + 1, "a waypoint was added");
      await page.locator('#wpeTable tr[data-i="1"]').click();
      await page.keyboard.press("Delete");
      await notice(page, "Deleted WP 2");
      t.expect((await rows(page).count()) === n0, "a waypoint was deleted");

      // Paste one readable and one unreadable line after WP 3.
      await page.locator('#wpeTable tr[data-i="2"]').click();
      await page.locator("#wpePaste").fill("29 46.40N 032 35.00E\nnot a position");
      t.expect((await page.locator("#wpePasteInsert").innerText()) === "Insert after WP 3", "the insert button names its place");
      await page.locator("#wpePasteInsert").click();
      await notice(page, "1 position added; line 2 could not be read");
      t.expect((await rows(page).count()) === n0 + 1, "the pasted position was added");
      t.expect((await rowText(page, 3)).includes("WP 4"), "pasted as WP 4");

      // Undo every step, then redo every step.
      const counts = [n0, n0 + 1, n0, n0];
      const labels = ["Paste 1 position", "Delete WP 2", "Add a waypoint", "Move WP 4"];
      await page.locator("#wpeStatus").click(); // the keys go to the page, not to a field
      for (let k = 0; k < labels.length; k++) {
        await page.keyboard.press("Control+z");
        await notice(page, `Undone: ${labels[k]}`);
        t.expect((await rows(page).count()) === counts[k], `after undoing ${labels[k]}: ${counts[k]} rows`);
      }
      t.expect((await page.locator("#wpeChanges").innerText()) === "No changes yet", "all undone");
      t.expect(Math.abs((await distNm(page)) - openNm) < 0.01, "the distance is back");
      t.expect(await page.locator("#wpeUndo").isDisabled(), "nothing more to undo");
      for (let k = labels.length - 1; k >= 0; k--) {
        await page.keyboard.press("Control+y");
        await notice(page, `Redone: ${labels[k]}`);
      }
      t.expect((await rows(page).count()) === n0 + 1, "all redone");
      t.expect((await page.locator("#wpeChanges").innerText()).includes("1 moved"), "the move is back");

      // Drag the departure inland: the check shows.
      await dragWaypoint(page, 0, 220, -20);
      const checks = page.locator("#wpeChecks li");
      await checks.first().waitFor({ timeout: 10000 });
      const checkText = await page.locator("#wpeChecks").innerText();
      t.expect(/on land|crosses land/.test(checkText), `a land check shows (${checkText})`);
      t.expect(/problem/.test(await page.locator("#wpeStatus").innerText()), "the status counts the problem");
      await page.screenshot({ path: `${t.out}/editor-check.png` });
      await page.locator("#wpeStatus").click();
      await page.keyboard.press("Control+z");
      await notice(page, "Undone: Move Rotterdam");

      // Route the leg to the pasted waypoint (North Sea → Suez) on the sea lanes.
      const before = await rows(page).count();
      await page.locator('#wpeTable tr[data-i="3"]').click();
      t.expect((await page.locator("#wpeLane").innerText()) === "Route the leg to WP 4 on sea lanes", "the lane button names the leg");
      await page.locator("#wpeLane").click();
      await page.waitForFunction((n) => document.querySelectorAll("#wpeTable tbody tr").length > n, before, { timeout: 60000 });
      t.expect((await page.locator("#wpeUndo").getAttribute("title")) === "Route the leg to WP 4 on sea lanes", "the re-route is one step");
      t.expect((await page.locator("#hsEdited").innerText()).startsWith("Edited · "), "the card shows the edited tag");

      // Export as RTZ: waypoint for waypoint, the moved waypoint among them.
      const count = await rows(page).count();
      await page.locator("#exportBtn").click();
      await page.locator('[data-format="rtz"]').click();
      const saved = page.locator(".kv-notice", { hasText: "Saved to " });
      await saved.waitFor({ timeout: 20000 });
      const path = /Saved to (.*?\.rtz)/.exec(await saved.innerText())?.[1];
      t.expect(path && existsSync(path), `the file was saved (${path})`);
      const xml = readFileSync(path, "utf8");
      const positions = [...xml.matchAll(/<position lat="([-0-9.]+)" lon="([-0-9.]+)"/g)].map((m) => ({ lat: Number(m[1]), lon: Number(m[2]) }));
      t.expect(positions.length === count, `one RTZ waypoint per edited waypoint (${positions.length} of ${count})`);
      t.expect(
        positions.some((p) => Math.abs(p.lat - movedAt.lat) < 0.0002 && Math.abs(p.lon - movedAt.lon) < 0.0002),
        `the moved waypoint is in the file (${JSON.stringify(movedAt)})`,
      );

      // Back to Korvanta's route, asked first in the panel; "Keep editing" changes nothing.
      await page.locator("#wpeRevert").click();
      const ask = await page.locator("#wpeRevertAsk p").innerText();
      t.expect(ask === "Back to Korvanta's route? Your changes to these waypoints will be lost.", ask);
      await page.locator("#wpeKeepEditing").click();
      t.expect(await page.locator("#wpeRevertAsk").isHidden(), "the question went");
      t.expect((await rows(page).count()) === count, "keep editing keeps the waypoints");
      await page.locator("#wpeRevert").click();
      await page.locator("#wpeRevertYes").click();
      await notice(page, "Back to Korvanta's route");
      t.expect(await page.locator("#wpEditor").isHidden(), "the editor closed");
      t.expect(await page.locator("#hsEdited").isHidden(), "no longer edited");
      await page.waitForFunction((nm) => Math.abs(Number(document.getElementById("hsDist")?.getAttribute("data-nm")) - nm) < 1, plannedNm, { timeout: 30000 });
      t.expect((await page.locator("#editBtn").innerText()) === "Edit waypoints", "the button reads Edit waypoints again");
    },
  },
  {
    name: "Edit waypoints: locks and a locked ETA, the bulk card and the context menu",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const n0 = await openEditor(page);

      // A position lock: the badge shows, arrows and Delete are refused.
      await page.locator('#wpeTable tr[data-i="2"]').click();
      await page.locator("#wpe-posLock").check();
      await page.waitForFunction(() => document.querySelector('#wpeTable tr[data-i="2"]')?.textContent?.includes("Position locked"), null, { timeout: 5000 });
      t.expect((await page.locator("#wpeUndo").getAttribute("title")) === "Lock WP 3", "the lock is one step");
      await page.locator("#wpeStatus").click();
      await page.keyboard.press("ArrowUp");
      await notice(page, "This waypoint's position is locked");
      await page.keyboard.press("Delete");
      await notice(page, "Locked waypoints can't be deleted. Unlock them first.");
      t.expect((await rows(page).count()) === n0, "nothing deleted");

      // A locked ETA that would need more than 40 kn is refused and the field shows the time again;
      // a later one locks and the legs before it take the speed that meets it.
      const i = n0 - 2;
      const leg1 = await rowText(page, 1);
      await page.locator(`#wpeTable tr[data-i="${i}"]`).click();
      const at = await page.locator("#wpe-eta").inputValue();
      const atMs = Date.parse(`${at}:00Z`);
      const utc = (ms) => new Date(ms).toISOString().slice(0, 16);
      await page.locator("#wpe-eta").fill(utc(atMs - 20 * 86400000)); // fill fires "change"
      await notice(page, "too fast. Pick a later ETA.");
      t.expect((await page.locator("#wpeUndo").getAttribute("title")) === "Lock WP 3", "the refused ETA left no step");
      await page.waitForFunction((v) => document.getElementById("wpe-eta")?.value === v, at, { timeout: 5000 });
      const later = atMs + 24 * 3600000;
      await page.locator("#wpe-eta").fill(utc(later));
      await page.waitForFunction((k) => document.querySelector(`#wpeTable tr[data-i="${k}"]`)?.textContent?.includes("ETA locked"), i, { timeout: 5000 });
      t.expect((await page.locator("#wpeUndo").getAttribute("title")) === `ETA at WP ${i + 1}`, "the ETA is one step");
      t.expect((await page.locator("#wpe-eta").inputValue()) === utc(later), "the field shows the locked ETA");
      t.expect((await rowText(page, 1)) !== leg1, `the legs before it took a new speed: ${await rowText(page, 1)}`);

      // The bulk card for a range: what it changes, mixed values, a speed for all of them.
      await page.locator('#wpeTable tr[data-i="3"]').click();
      await page.locator('#wpeTable tr[data-i="6"]').click({ modifiers: ["Shift"] });
      await page.locator("#wpeBulk").waitFor({ state: "visible", timeout: 5000 });
      t.expect(await page.locator("#wpeBulk .wpe-bulk-explain").innerText() === "Changes the 4 legs arriving at these waypoints.", await page.locator("#wpeBulk .wpe-bulk-explain").innerText());
      await page.locator("#wpeb-xtdP").fill("0.5");
      await page.locator("#wpeb-xtdP").press("Enter");
      t.expect((await page.locator("#wpeUndo").getAttribute("title")) === "XTD port/starboard on 4 legs", `bulk XTD: ${await page.locator("#wpeUndo").getAttribute("title")}`);
      await page.screenshot({ path: `${t.out}/editor-bulk.png` });

      // The context menu on a waypoint: add one after it; on the locked one, Delete is disabled.
      await page.locator('#wpeTable tr[data-i="2"]').click();
      await page.waitForTimeout(400);
      const box = await page.locator("#map canvas, .maplibregl-canvas").first().boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: "right" });
      await page.locator("#wpeMenu").waitFor({ state: "visible", timeout: 5000 });
      const items = await page.locator("#wpeMenu .wpe-menu-item").allInnerTexts();
      t.expect(JSON.stringify(items) === JSON.stringify(["Edit this waypoint", "Add a waypoint before", "Add a waypoint after", "Route the next leg on sea lanes", "Unlock position", "Delete"]), `menu: ${items}`);
      t.expect(await page.locator("#wpeMenu .wpe-menu-item", { hasText: "Delete" }).isDisabled(), "a locked waypoint can't be deleted");
      await page.screenshot({ path: `${t.out}/editor-menu.png` });
      await page.locator("#wpeMenu .wpe-menu-item", { hasText: "Add a waypoint after" }).click();
      t.expect((await rows(page).count()) === n0 + 1, "added from the menu");
      t.expect(await page.locator("#wpeMenu").isHidden(), "the menu closed");
    },
  },
];

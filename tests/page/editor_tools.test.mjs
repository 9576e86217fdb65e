// The waypoint editor's finer tools on the real page: the readout while a waypoint is dragged,
// the tips that go once learned, the "Fewer" … "More" detail slider (off once the list is no
// longer Korvanta's own, a new history after it), the revert question with "Keep editing", a
// click on a turn's arc opening its radius, and the context menu from a long press on touch.
import { dragWaypoint, openEditor } from "./editor.test.mjs";
import { planRotterdamSingapore } from "./planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };

const rows = (page) => page.locator("#wpeTable tbody tr");

// The course of the leg that ends at row i ("123° · 45.6 nm · 12.0 kn"), in degrees.
async function courseTo(page, i) {
  const text = await page.locator(`#wpeTable tr[data-i="${i}"] .wpe-leg`).innerText();
  const m = /^(\d{3})°/.exec(text);
  return m ? Number(m[1]) : null;
}

async function canvasCentre(page) {
  const box = await page.locator(".maplibregl-canvas").first().boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

export default [
  {
    name: "readout while dragging, tips, the detail slider and the revert question",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const n0 = await openEditor(page);
      t.expect(n0 > 10, `waypoints: ${n0}`);

      // The first tip, until a waypoint has been moved.
      t.expect((await page.locator("#wpeTip span").innerText()) === "Drag a waypoint on the chart to move it.", "first tip");

      // The detail slider starts at the tolerance in use (1 nm: the sixth step) on Korvanta's own list.
      const slider = page.locator("#wpeDetail");
      t.expect((await slider.inputValue()) === "5", `slider at 1 nm: ${await slider.inputValue()}`);
      t.expect(!(await slider.isDisabled()), "slider on for Korvanta's route");
      t.expect((await page.locator("#wpeDetailCount").innerText()) === `${n0} waypoints`, "count");

      // Mid-drag: name and position, the legs in and out, the new total.
      await page.locator('#wpeTable tr[data-i="3"]').click();
      await page.waitForTimeout(400);
      const c = await canvasCentre(page);
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      for (let k = 1; k <= 6; k++) {
        await page.mouse.move(c.x + 8 * k, c.y + 5 * k);
        await page.waitForTimeout(40);
      }
      await page.locator("#wpeReadout").waitFor({ state: "visible", timeout: 5000 });
      const readout = (await page.locator("#wpeReadout div").allInnerTexts()).map((x) => x.trim());
      t.expect(readout.length === 4, `four readout lines: ${JSON.stringify(readout)}`);
      t.expect(/ · \d+°\d+\.\d+'[NS] \d+°\d+\.\d+'[EW]$/.test(readout[0]), `name and position: ${readout[0]}`);
      t.expect(/^In \d{3}° · [\d,.]+ nm$/.test(readout[1]), readout[1]);
      t.expect(/^Out \d{3}° · [\d,.]+ nm$/.test(readout[2]), readout[2]);
      t.expect(/^→ [\d,]+(\.\d)? nm total$/.test(readout[3]), readout[3]);
      await page.mouse.up();
      await page.waitForTimeout(300);
      t.expect(await page.locator("#wpeReadout").isHidden(), "readout gone after the drop");

      // Moved once: the next tip; the slider is off until undone back to Korvanta's list.
      t.expect((await page.locator("#wpeTip span").innerText()) === "Click a leg to add a waypoint there, or drag the leg.", "second tip");
      t.expect(await slider.isDisabled(), "slider off after a move");
      t.expect((await page.locator("#wpeDetailRow").getAttribute("title")) === "Fewer / More works on Korvanta's own route. Undo your changes, or start over.", "why");
      await page.locator("#wpeUndo").click();
      await page.waitForFunction(() => !document.getElementById("wpeDetail")?.disabled, null, { timeout: 5000 });

      // "Fewer": fewer waypoints, a new history (nothing to undo), every leg redrawn.
      await slider.fill("0");
      await page.waitForFunction((n) => document.querySelectorAll("#wpeTable tbody tr").length < n, n0, { timeout: 15000 });
      const fewer = await rows(page).count();
      t.expect((await page.locator("#wpeDetailCount").innerText()) === `${fewer} waypoints`, "count follows");
      t.expect(await page.locator("#wpeUndo").isDisabled(), "a new history starts");
      t.expect((await slider.inputValue()) === "0", "the slider stays at Fewer");
      await slider.fill("9");
      await page.waitForFunction((n) => document.querySelectorAll("#wpeTable tbody tr").length > n, n0, { timeout: 15000 });
      t.expect((await rows(page).count()) > n0, "More gives more waypoints than 1 nm");

      // The tips go for good with "Got it".
      await page.locator("#wpeTipClose").click();
      t.expect(await page.locator("#wpeTip").isHidden(), "tips put away");
      t.expect((Number(await page.evaluate(() => localStorage.getItem("korvanta.wpeLearned"))) & 17) === 17, "learned bits kept");
      await page.screenshot({ path: `${t.work}/editor-detail.png` });

      // Revert asks in the panel; "Keep editing" keeps the list.
      const before = await rows(page).count();
      await page.locator("#wpeRevert").click();
      t.expect((await page.locator("#wpeRevertAsk p").innerText()) === "Back to Korvanta's route? Your changes to these waypoints will be lost.", "question");
      t.expect((await page.locator("#wpeRevertYes").innerText()) === "Back to Korvanta's route", "the button says what it does");
      await page.locator("#wpeKeepEditing").click();
      t.expect((await rows(page).count()) === before && (await page.locator("#wpeRevertAsk").isHidden()), "kept");
    },
  },
  {
    name: "a click on a turn's arc opens its radius; a long press opens the context menu",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const n = await openEditor(page);
      // A waypoint turning 25° to 70° between legs long enough for a 30 nm turn.
      let wp = -1;
      let turn = 0;
      for (let i = 2; i < n - 2 && wp < 0; i++) {
        const cin = await courseTo(page, i);
        const cout = await courseTo(page, i + 1);
        const legs = await Promise.all([i, i + 1].map(async (k) => Number(/ · ([\d,.]+) nm/.exec(await page.locator(`#wpeTable tr[data-i="${k}"] .wpe-leg`).innerText())?.[1].replace(/,/g, ""))));
        const v = Math.abs(((cout - cin + 540) % 360) - 180);
        if (v >= 25 && v <= 70 && Math.min(...legs) > 60) (wp = i), (turn = v);
      }
      t.expect(wp > 0, "a turning waypoint");
      await page.locator(`#wpeTable tr[data-i="${wp}"]`).click();
      await page.locator("#wpe-radius").fill("30");
      await page.locator("#wpe-radius").press("Enter");
      // Closer in (two steps of the chart's "+" key from the editor's zoom of 6), the chart centred
      // on the waypoint.
      await page.locator(".maplibregl-canvas").first().focus();
      for (let k = 0; k < 2; k++) {
        await page.keyboard.press("Equal");
        await page.waitForTimeout(800);
      }
      await page.locator(`#wpeTable tr[data-i="${wp}"]`).click();
      await page.waitForTimeout(800);
      // The arc's end on the outgoing leg lies r·tan(v/2) from the waypoint along its course.
      const cout = await courseTo(page, wp + 1);
      const tNm = 30 * Math.tan(((turn / 2) * Math.PI) / 180);
      const zoom = 8;
      const pxPerNm = (512 * 2 ** zoom) / 21600 / Math.cos((Number((await page.locator("#wpePos").innerText()).match(/(\d+)°(\d+\.\d+)'([NS])/)?.[1] ?? 0) * Math.PI) / 180);
      const d = Math.max(14, 0.85 * tNm * pxPerNm);
      const c = await canvasCentre(page);
      const at = { x: c.x + Math.sin((cout * Math.PI) / 180) * d, y: c.y - Math.cos((cout * Math.PI) / 180) * d };
      // Nothing selected and nothing focused before the click.
      await page.locator("#wpEditor h2").click();
      await page.keyboard.press("Escape");
      t.expect((await page.locator("#wpeTable tr[aria-selected=true]").count()) === 0, "nothing selected");
      await page.mouse.click(at.x, at.y);
      await page.waitForFunction(() => document.activeElement?.id === "wpe-radius", null, { timeout: 5000 });
      t.expect((await page.locator(`#wpeTable tr[data-i="${wp}"]`).getAttribute("aria-selected")) === "true", "the turning waypoint is selected");
      t.expect((await page.locator("#wpe-radius").inputValue()) === "30", "its radius shows");

      // A long press on the waypoint (touch) opens its menu.
      await page.locator(`#wpeTable tr[data-i="${wp}"]`).click();
      await page.waitForTimeout(600);
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
      const p = await canvasCentre(page);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: p.x, y: p.y }] });
      await page.waitForTimeout(900);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      await page.waitForTimeout(300);
      t.expect(await page.locator("#wpeMenu").isVisible(), "the menu stays open after the finger lifts");
      const items = await page.locator("#wpeMenu .wpe-menu-item").allInnerTexts();
      t.expect(items[0] === "Edit this waypoint", `waypoint menu: ${JSON.stringify(items)}`);
    },
  },
];

// Saved voyages and the session record: open routes back after a reload, saving, labels,
// reopening and deleting, a damaged stored entry, the write window of the session record, and
// synchronisation with the account service (scripted here behind the host's command channel).
import { openEditor } from "./editor.test.mjs";
import { choosePort, planRotterdamSingapore } from "./planner.test.mjs";

const ASKED = { online: false, asked: true, kind: "bridge" };

// A second route, Rotterdam → Santos, planned from the form after the first.
async function planSantos(page) {
  await page.locator("#bpEdit").click();
  await page.locator(".pl-row").last().getByRole("button", { name: /^Clear arrival/ }).click();
  await choosePort(page, page.getByRole("combobox", { name: /^Arrival Port: search ports/ }), "Santos");
  await page.locator("#go").click();
  await page.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 2, null, { timeout: 15000 });
}

async function tabs(page) {
  return page.locator("#voyages [role=tab]").evaluateAll((ts) => ts.map((x) => ({ text: x.textContent, on: x.getAttribute("aria-selected") === "true" })));
}

// Runs one action of a row's menu ("sv-label", "sv-reverse", "sv-duplicate", "sv-delete").
export async function rowAction(page, cls, row = 0) {
  await page.locator("#savedList .sv-row").nth(row).locator(".sv-menu-btn").click();
  await page.locator(`#savedList .sv-row`).nth(row).locator(`.sv-menu .${cls}`).click();
}

async function savedNames(page) {
  return page.locator("#savedList .sv-name").allInnerTexts();
}

export async function waitSaved(page, count, timeout = 10000) {
  await page.waitForFunction((n) => document.querySelectorAll("#savedList .sv-row").length === n, count, { timeout });
}

export async function message(page, pattern, timeout = 10000) {
  await page.waitForFunction((p) => new RegExp(p).test(document.getElementById("savedMsg")?.textContent ?? ""), pattern.source, { timeout });
  return page.locator("#savedMsg").innerText();
}

function stored(page, key) {
  return page.evaluate((k) => localStorage.getItem(k), key);
}

// A fresh page with Rotterdam → Singapore planned and saved.
async function openPlanSave(t) {
  t.installData();
  t.writeSetting(ASKED);
  const page = await t.open();
  await planRotterdamSingapore(page);
  await page.locator("#hsSave").click();
  await waitSaved(page, 1);
  return page;
}

// The account service and the host's network side, scripted: every command the page sends to
// the host passes here; network state, desk session and the relay to "/api/voyages" are answered
// from `svc`, everything else goes to korvanta-serve.
function scriptedHost(svc) {
  const ok = (value) => ({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value }) });
  const fail = (error) => ({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: false, error }) });
  const answer = (status, doc) => ok({ status, content_type: "application/json", body: JSON.stringify(doc) });
  return async (route) => {
    const { cmd, args = {} } = route.request().postDataJSON();
    if (cmd === "net_state") return route.fulfill(ok({ online: svc.online, locked: false, asked: true, kind: "bridge" }));
    if (cmd === "desk_session") {
      svc.log.push("session");
      if (!svc.online) return route.fulfill(fail("Korvanta is offline"));
      if (svc.refuseSession) return route.fulfill(answer(401, { error: "unknown_credential" }));
      return route.fulfill(answer(200, { session: svc.token, email: "mate@example.org" }));
    }
    if (cmd !== "net_request" || args.host !== "auth" || !String(args.path).startsWith("/api/voyages")) return route.continue();
    if (!svc.online) return route.fulfill(fail("Korvanta is offline"));
    const id = String(args.path).slice("/api/voyages/".length);
    svc.log.push(`${args.method} ${id || "list"} ${args.bearer}`);
    if (args.bearer !== svc.token) return route.fulfill(answer(401, { error: "session" }));
    if (args.method === "GET" && !id) {
      const voyages = [...svc.voyages.values()].map(({ body, ...summary }) => summary);
      return route.fulfill(answer(200, { voyages, limit: svc.limit }));
    }
    if (args.method === "GET") {
      const v = svc.voyages.get(id);
      return route.fulfill(v ? answer(200, v) : answer(404, { error: "not_found" }));
    }
    if (args.method === "PUT") {
      if (!svc.voyages.has(id) && svc.voyages.size >= svc.limit) return route.fulfill(answer(409, { error: "full", limit: svc.limit }));
      const doc = JSON.parse(args.body);
      const v = { id, name: doc.name, meta: doc.meta, updatedAt: Math.floor(Date.now() / 1000), body: doc.body };
      svc.voyages.set(id, v);
      return route.fulfill(answer(200, { id, name: v.name, meta: v.meta, updatedAt: v.updatedAt }));
    }
    if (args.method === "DELETE") return route.fulfill(answer(svc.voyages.delete(id) ? 200 : 404, { id }));
    return route.fulfill(answer(405, {}));
  };
}

function service() {
  return { online: false, token: "t1", limit: 50, voyages: new Map(), log: [], refuseSession: false };
}

// Opens the page with the scripted host in front of korvanta-serve.
async function openScripted(t, svc) {
  const page = await t.open({ wait: "none" });
  await page.context().route("**/cmd", scriptedHost(svc));
  await page.reload();
  await t.ready(page);
  return page;
}

export default [
  {
    name: "two open routes come back after a reload with the same active tab",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      await planSantos(page);
      await page.locator("#voyages [role=tab]").nth(0).click();
      const before = await tabs(page);
      t.expect(before[0].on && !before[1].on, "the first tab is active");
      await page.waitForTimeout(600);
      await page.reload();
      await t.ready(page);
      await page.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 2, null, { timeout: 15000 });
      const after = await tabs(page);
      t.expect(JSON.stringify(after) === JSON.stringify(before), `tabs after reload: ${JSON.stringify(after)} (before ${JSON.stringify(before)})`);
      t.expect(/Singapore/.test(await page.locator("#voyageSummary .hs-to").innerText()), "the summary shows the active route");
    },
  },
  {
    name: "closing inside the write window loses at most the last change",
    async run(t) {
      const page = await openPlanSave(t);
      await page.waitForTimeout(600);
      const savedList = await stored(page, "korvanta.voyages");
      // The second plan, and what the stores hold at once, before 400 ms have passed; then the
      // renderer dies without the page being told (no pagehide, no write).
      // (Taken when the second tab appears, by the page itself.)
      await page.evaluate(() => {
        const watch = new MutationObserver(() => {
          if (document.querySelectorAll("#voyages .tab").length !== 2 || window.left) return;
          window.left = { session: sessionStorage.getItem("korvanta.session"), voyages: localStorage.getItem("korvanta.voyages") };
          watch.disconnect();
        });
        watch.observe(document.getElementById("voyages"), { childList: true, subtree: true });
      });
      await planSantos(page);
      const left = await page.evaluate(() => window.left);
      const cdp = await page.context().newCDPSession(page);
      await Promise.race([cdp.send("Page.crash").catch(() => {}), new Promise((r) => setTimeout(r, 1000))]);
      t.expect(JSON.parse(left.session).vs.length === 1, `the record still holds the first route only: ${left.session}`);
      t.expect(left.voyages === savedList, "the saved list is untouched");
      // A new window with what was left: the first route is back, the saved voyage is listed.
      const next = await page.context().newPage();
      await next.addInitScript((text) => {
        if (!sessionStorage.getItem("korvanta.session")) sessionStorage.setItem("korvanta.session", text);
      }, left.session);
      await next.goto(t.server.url);
      await t.ready(next);
      await next.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 1, null, { timeout: 15000 });
      await waitSaved(next, 1);
      t.expect((await next.locator("#hsSave").innerText()) === "Saved", "the route is linked to its saved voyage");
    },
  },
  {
    name: "save, label, reload, reopen and delete a voyage",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      t.expect((await page.locator("#savedCount").innerText()) === "None saved yet", "empty count");
      await planRotterdamSingapore(page);
      t.expect((await page.locator("#hsSave").innerText()) === "Save", "save button");
      await page.locator("#hsSave").click();
      t.expect((await message(page, /^Saved/)) === "Saved “Rotterdam → Singapore”", "saved message");
      await waitSaved(page, 1);
      t.expect((await page.locator("#hsSave").innerText()) === "Saved", "linked and unchanged");
      t.expect((await page.locator("#hsSave").getAttribute("aria-pressed")) === "true", "pressed");
      const line = await page.locator("#savedList .sv-line").innerText();
      t.expect(/^\d{1,2},\d{3} nm · via .+ · ETD \d{1,2} [A-Z][a-z]{2}$/.test(line), `row line: ${line}`);
      const id = (await stored(page, "korvanta.voyages")).match(/"id":"(v[0-9A-Za-z]{12})"/)?.[1];
      t.expect(!!id, "a v-and-12-characters id");

      // A speed change alone saves by itself after 1.5 s and leaves the route unchanged.
      await page.locator("#speedKn").fill("12");
      await page.locator("#speedKn").press("Enter");
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("korvanta.voyages")).items[0].body.s === 12, null, { timeout: 5000 });
      t.expect(await page.locator("#hsChanged").isHidden(), "no unsaved-changes panel after a speed change");

      // The label.
      await rowAction(page, "sv-label");
      await page.locator("#savedList .sv-label-in").fill("Office reco");
      await page.locator("#savedList .sv-label-in").press("Enter");
      await page.waitForFunction(() => document.querySelector("#savedList .sv-name")?.textContent === "Rotterdam → Singapore · Office reco", null, { timeout: 5000 });
      t.expect((await page.locator("#hsSave").getAttribute("title")) === "Saved as “Rotterdam → Singapore · Office reco”", "the open route takes the new name");

      // Reload: the list and the linked route are back; closing the route leaves the voyage.
      await page.waitForTimeout(600);
      await page.reload();
      await t.ready(page);
      await waitSaved(page, 1);
      t.expect((await savedNames(page))[0] === "Rotterdam → Singapore · Office reco", "name after reload");
      await page.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 1, null, { timeout: 15000 });
      await page.locator("#voyages .tab.active").getByRole("button", { name: "Close this route" }).click();
      t.expect((await page.locator("#voyages .tab").count()) === 0, "route closed");

      // Reopen: the stored track at the stored speed, linked; a second click selects it.
      await page.locator("#savedList .sv-open").click();
      await page.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 1, null, { timeout: 15000 });
      t.expect((await page.locator("#speedKn").inputValue()) === "12.0", `speed restored: ${await page.locator("#speedKn").inputValue()}`);
      t.expect((await page.locator("#hsSave").innerText()) === "Saved", "reopened route is linked");
      await page.locator("#savedList .sv-open").click();
      t.expect((await page.locator("#voyages .tab").count()) === 1, "opening it again selects the open route");

      // Delete, with its question.
      await rowAction(page, "sv-delete");
      const ask = await page.locator("#savedList .sv-ask p").innerText();
      t.expect(ask === "Delete Rotterdam → Singapore · Office reco? It goes from every device. Files you already exported are not touched.", ask);
      await page.locator("#savedList .sv-confirm").click();
      t.expect((await message(page, /^Deleted/)) === "Deleted “Rotterdam → Singapore · Office reco”", "deleted message");
      await waitSaved(page, 0);
      t.expect((await page.locator("#savedCount").innerText()) === "None saved yet", "empty again");
      t.expect((await page.locator("#hsSave").innerText()) === "Save", "the open route is unlinked");
      t.expect((await page.locator("#voyages .tab").count()) === 1, "the open route stays");
    },
  },
  {
    name: "an edited route comes back after a reload, and is saved and reopened as edited",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const n0 = await openEditor(page);
      await page.locator('#wpeTable tr[data-i="2"]').click();
      await page.keyboard.press("Delete");
      await page.waitForFunction((n) => document.querySelectorAll("#wpeTable tbody tr").length === n, n0 - 1, { timeout: 5000 });
      const rowsBefore = await page.locator("#wpeTable tbody tr").allInnerTexts();
      const tag = `Edited · ${n0 - 1} waypoints`;
      t.expect((await page.locator("#hsEdited").innerText()) === tag, "the card's tag");

      // Reload: the same waypoints, still edited, still counted against Korvanta's route.
      await page.waitForTimeout(600);
      await page.reload();
      await t.ready(page);
      await page.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 1, null, { timeout: 15000 });
      t.expect((await page.locator("#hsEdited").innerText()) === tag, `edited after the reload: ${await page.locator("#hsEdited").innerText()}`);
      await openEditor(page);
      const rowsAfter = await page.locator("#wpeTable tbody tr").allInnerTexts();
      t.expect(JSON.stringify(rowsAfter) === JSON.stringify(rowsBefore), `rows after the reload:\n${rowsAfter.join("\n")}\nbefore:\n${rowsBefore.join("\n")}`);
      t.expect(/^1 removed/.test(await page.locator("#wpeChanges").innerText()), await page.locator("#wpeChanges").innerText());
      t.expect((await page.locator("#wpeRevert").innerText()) === "Back to Korvanta's route", "the kept plan is still there to go back to");
      await page.locator("#wpeDone").click();

      // Saved as an edited voyage; closed; reopened with the same waypoints and linked.
      await page.locator("#hsSave").click();
      await waitSaved(page, 1);
      const item = JSON.parse(await stored(page, "korvanta.voyages")).items[0];
      t.expect(item.meta.edited === 1 && !item.body.c, `meta and body of an edited voyage: ${JSON.stringify(item.meta)}`);
      t.expect(item.body.w.length === n0 - 1 && item.body.x.w.length === n0 - 1 && item.body.e.f === "p" && item.body.ep.length === 2, "positions, document, edit record and kept plan");
      t.expect((await page.locator("#savedList .sv-status").innerText()) === "Edited", "listed as edited");
      await page.locator("#voyages .tab.active").getByRole("button", { name: "Close this route" }).click();
      await page.locator("#savedList .sv-open").click();
      await page.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 1, null, { timeout: 15000 });
      t.expect((await page.locator("#hsEdited").innerText()) === tag, "reopened as edited");
      t.expect((await page.locator("#hsSave").innerText()) === "Saved", "reopened and unchanged");
      await openEditor(page);
      const rowsReopened = await page.locator("#wpeTable tbody tr").allInnerTexts();
      t.expect(JSON.stringify(rowsReopened) === JSON.stringify(rowsBefore), "the same waypoints");
      // A change to the reopened waypoints is an unsaved change of the saved voyage.
      await page.locator('#wpeTable tr[data-i="1"]').click();
      await page.keyboard.press("Delete");
      await page.locator("#hsChanged").waitFor({ state: "visible", timeout: 5000 });

      // Its return leg is a fixed track too: the same waypoints the other way round.
      await page.locator("#wpeDone").click();
      await rowAction(page, "sv-reverse");
      t.expect((await message(page, /^Return/)) === "Return leg planned. Save it to keep it", "the return leg");
      await page.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 2, null, { timeout: 15000 });
      t.expect(/Singapore/.test(await page.locator("#voyageSummary .hs-from").innerText()), `from Singapore: ${await page.locator("#voyageSummary .hs-from").innerText()}`);
      await openEditor(page);
      t.expect((await page.locator("#wpeTable tbody tr").count()) === n0 - 1, "as many waypoints as saved");
    },
  },
  {
    name: "duplicate a voyage and plan its return leg from the row menu",
    async run(t) {
      const page = await openPlanSave(t);
      await rowAction(page, "sv-duplicate");
      t.expect((await message(page, /copy/)) === "Saved “Rotterdam → Singapore (copy)”", "duplicated");
      await waitSaved(page, 2);
      const rec = JSON.parse(await stored(page, "korvanta.voyages"));
      t.expect(rec.items[0].id !== rec.items[1].id && JSON.stringify(rec.items[0].body) === JSON.stringify(rec.items[1].body), "a new id, the same body");
      // A second copy of the same voyage takes a name of its own (the ETD's month first).
      await rowAction(page, "sv-duplicate", 1);
      await waitSaved(page, 3);
      const names = await savedNames(page);
      t.expect(new Set(names).size === 3 && /^Rotterdam → Singapore \(copy\) (· [A-Z][a-z]{2} \d{4}|\(2\))$/.test(names[0]), `names: ${names}`);

      // The return leg: the form takes the stops the other way round and plans them.
      await rowAction(page, "sv-reverse", 2);
      t.expect((await message(page, /^Return/)) === "Return leg planned. Save it to keep it", "the return leg");
      await page.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 2, null, { timeout: 15000 });
      t.expect(/Rotterdam/.test(await page.locator("#voyageSummary .hs-to").innerText()), "it ends in Rotterdam");
      t.expect((await page.locator("#hsSave").innerText()) === "Save", "not saved yet");
    },
  },
  {
    name: "a stored track that Korvanta would plan differently today says so until kept",
    async run(t) {
      const page = await openPlanSave(t);
      // The stored track is 50 nm longer than today's plan of the same stops.
      await page.locator("#voyages .tab.active").getByRole("button", { name: "Close this route" }).click();
      await page.waitForTimeout(600);
      await page.evaluate(() => {
        const rec = JSON.parse(localStorage.getItem("korvanta.voyages"));
        rec.items[0].body.c.totalNm += 50;
        localStorage.setItem("korvanta.voyages", JSON.stringify(rec));
      });
      await page.reload();
      await t.ready(page);
      await waitSaved(page, 1);
      await page.locator("#savedList .sv-open").click();
      await page.locator("#hsFixedNote").waitFor({ state: "visible", timeout: 15000 });
      const text = await page.locator("#hsFixedNote p").innerText();
      t.expect(/^Korvanta's routes have changed since this voyage was saved\. Planned today, it would be 50 nm shorter\. Your saved track has not changed\.$/.test(text), text);
      t.expect((await page.locator("#hsSave").innerText()) === "Saved", "the stored track is shown as stored");
      await page.locator("#hsCompare").click();
      t.expect((await page.locator("#hsCompare").innerText()) === "Hide the comparison", "comparing");
      await page.locator("#hsKeepMine").click();
      t.expect(await page.locator("#hsFixedNote").isHidden(), "kept");
      t.expect(/^\["v[0-9A-Za-z]{12}:\d+"\]$/.test(await stored(page, "korvanta.fixedSeen")), await stored(page, "korvanta.fixedSeen"));
      // Opened again: the note stays away for that distance.
      await page.locator("#voyages .tab.active").getByRole("button", { name: "Close this route" }).click();
      await page.locator("#savedList .sv-open").click();
      await page.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 1, null, { timeout: 15000 });
      await page.waitForTimeout(500);
      t.expect(await page.locator("#hsFixedNote").isHidden(), "not shown again");
    },
  },
  {
    name: "a damaged stored entry leaves the others usable and is reported once",
    async run(t) {
      const page = await openPlanSave(t);
      await page.evaluate(() => {
        const rec = JSON.parse(localStorage.getItem("korvanta.voyages"));
        rec.items.push({ id: "vBROKENBROKEN", name: 7, body: "???" }, "not a voyage");
        localStorage.setItem("korvanta.voyages", JSON.stringify(rec));
      });
      await page.reload();
      await t.ready(page);
      await waitSaved(page, 1);
      const notice = "2 saved voyages could not be read and are left out of the list. The others are unaffected.";
      t.expect((await message(page, /could not be read/)) === notice, "the notice");
      // The good voyage opens and saves by itself after a speed change; the notice is not
      // repeated and the damaged entries are still stored as they were.
      for (let i = await page.locator("#voyages .tab").count(); i > 0; i--) {
        await page.locator("#voyages .tab").first().getByRole("button", { name: "Close this route" }).click();
      }
      await page.locator("#savedList .sv-open").click();
      await page.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 1, null, { timeout: 15000 });
      t.expect((await page.locator("#hsSave").innerText()) === "Saved", "opened and linked");
      await page.locator("#speedKn").fill("11");
      await page.locator("#speedKn").press("Enter");
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("korvanta.voyages")).items[0].body.s === 11, null, { timeout: 5000 });
      await page.waitForTimeout(300);
      const shown = await page.locator("#notices .kv-notice").allInnerTexts();
      t.expect(shown.filter((x) => x === notice).length <= 1, `notice shown once: ${JSON.stringify(shown)}`);
      const rec = JSON.parse(await stored(page, "korvanta.voyages"));
      t.expect(rec.items.length === 3 && rec.items.includes("not a voyage"), `damaged entries kept: ${rec.items.length}`);
    },
  },
  {
    name: "sync: an offline save goes out when online",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const svc = service();
      const page = await openScripted(t, svc);
      await planRotterdamSingapore(page);
      await page.locator("#hsSave").click();
      t.expect((await message(page, /^Saved/)) === "Saved “Rotterdam → Singapore”", "saved on this PC");
      t.expect(svc.voyages.size === 0, "nothing reached the service offline");
      svc.online = true;
      await page.reload();
      await t.ready(page);
      await page.waitForFunction(() => document.querySelector("#savedVoyages .sv-foot")?.textContent === "On all your devices", null, { timeout: 10000 });
      t.expect(svc.voyages.size === 1, `the service holds it: ${JSON.stringify(svc.log)}`);
      t.expect([...svc.voyages.values()][0].name === "Rotterdam → Singapore", "its name");
      t.expect((await page.locator("#savedList .sv-waiting").count()) === 0, "not waiting any more");
      t.expect(JSON.parse(await stored(page, "korvanta.voyages")).items.length === 0, "the outbox is empty");
    },
  },
  {
    name: "sync: a 401 renews the session once; a refused renewal drops it and keeps the save",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const svc = service();
      svc.online = true;
      const page = await openScripted(t, svc);
      await page.waitForFunction(() => localStorage.getItem("korvanta.deskSession") !== null, null, { timeout: 10000 });
      await planRotterdamSingapore(page);
      svc.token = "t2"; // the cached session is no longer valid
      svc.log.length = 0;
      await page.locator("#hsSave").click();
      t.expect((await message(page, /^Saved/)) === "Saved “Rotterdam → Singapore” · on all your devices", "saved to the account");
      const puts = svc.log.filter((l) => l.startsWith("PUT"));
      t.expect(puts.length === 2 && puts[0].endsWith(" t1") && puts[1].endsWith(" t2"), `one retry with the new session: ${JSON.stringify(svc.log)}`);
      t.expect(svc.log.filter((l) => l === "session").length === 1, "one renewal");

      // Now the renewal itself is refused: the session goes, the save waits in the outbox.
      svc.token = "t3";
      svc.refuseSession = true;
      svc.log.length = 0;
      await planSantos(page);
      await page.locator("#hsSave").click();
      await message(page, /Santos/);
      t.expect((await stored(page, "korvanta.deskSession")) === null, "the session is dropped");
      t.expect(svc.log.filter((l) => l.startsWith("PUT")).length === 1, `no second try without a session: ${JSON.stringify(svc.log)}`);
      const outbox = JSON.parse(await stored(page, "korvanta.voyages")).items;
      t.expect(outbox.length === 1 && /Santos/.test(outbox[0].name), "the save waits in the outbox");
      t.expect((await page.locator("#savedList .sv-waiting").count()) === 1, "listed as not sent yet");
    },
  },
  {
    name: "sync: a full account refuses the save and the entry leaves the outbox",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const svc = service();
      svc.online = true;
      svc.limit = 0;
      const page = await openScripted(t, svc);
      await planRotterdamSingapore(page);
      await page.locator("#hsSave").click();
      t.expect((await message(page, /^Not saved/)) === "Not saved: your account holds the most voyages it can. Delete some to save more", "full");
      t.expect(JSON.parse(await stored(page, "korvanta.voyages")).items.length === 0, "dropped from the outbox");
      t.expect((await page.locator("#hsSave").innerText()) === "Save", "the route is not linked");
    },
  },
];

// Saved voyages on the page: the store (device-only on a locked PC, otherwise synchronised with
// the account), the "Saved voyages" list with its actions, the summary card's save button and
// unsaved-changes panel, automatic saving after a speed or ETD change, the outbox timer and the
// session record. Rules and texts come from the core.
import type { App } from "../app";
import * as calls from "../planner/calls";
import { fitRoute, setAltLine } from "../planner/chart_layers";
import { arcticAllowed, plan, selectRoute } from "../planner/routes";
import { activeRoute, change, emptyRow, onRefresh, planner, refresh, type OpenRoute, type PlannerState } from "../planner/store";
import { settings } from "../settings";
import { el } from "../ui/dialog";
import { notify } from "../ui/notice";
import { fillText } from "../ui/text";
import { compactRoute, compactStops, decodeStops, fixedParts, fixedRoute, readRoute, signatureOf, textList } from "./codec";
import { installSessionWriter, restoreSession, sessionChanged } from "./session";
import {
  browserStorage,
  DeviceStore,
  OUTBOX_EVERY_MS,
  SyncedStore,
  type Rules,
  type Summary,
  type VoyageBody,
  type VoyageListing,
  type VoyageMeta,
  type VoyageStore,
} from "./stores";

export const AUTO_SAVE_DELAY_MS = 1500;
const OPEN_KEY = "korvanta.savedOpen";
const FIRST_ROWS = 6;
const RELOAD_AFTER_MS = 60_000;

let store: VoyageStore;
let appRef: App;
let listing: VoyageListing = { voyages: [], limit: null, stale: false, notice: "" };
let loadedAt = 0;
let noticeShown = false;
let saving = false;
let showAll = false;
let texts: Record<string, string> = {};

function rules(): Rules {
  return {
    readVoyages: (stored) => calls.call("readVoyages", { stored }),
    voyagesText: (items, kept) => calls.call("voyagesText", { items, kept }),
    readVoyage: (item) => calls.call("readVoyage", { item }),
    sendOutcome: (method, status) => calls.call("sendOutcome", { method, status }),
    mergedVoyages: (outbox, copy, gone, account) => calls.call("mergedVoyages", { outbox, copy, gone, account }),
    summaries: (answer) => calls.call("summaries", { answer }),
  };
}

// A new id from random bytes of the platform.
function newId(): string {
  for (;;) {
    const id = calls.call<string | null>("voyageId", { bytes: [...appRef.platform.randomBytes(48)] });
    if (id) return id;
  }
}

function say(text: string): void {
  const line = document.getElementById("savedMsg");
  if (line) {
    line.textContent = text;
    line.hidden = text === "";
  }
  if (text) notify(text, { wrap: true, ms: 6000 });
}

// ---- what is saved ----

function ends(r: OpenRoute): { from: string; to: string } {
  const a = r.ports[0];
  const b = r.ports[r.ports.length - 1];
  return { from: a ? calls.stopFace(a).title : "", to: b ? calls.stopFace(b).title : "" };
}

function metaOf(r: OpenRoute, s: Readonly<PlannerState>): VoyageMeta {
  const { from, to } = ends(r);
  const timing = calls.routeTiming(r.computed.totalNm, r.computed.totalHours, s.speedKn, s.etdMs);
  const via = calls.passagePills(r.computed.passages, 0).filter((p) => p.startsWith("Via "));
  const args: Record<string, unknown> = { from, to, totalNm: r.computed.totalNm, passages: via, avoided: r.blocked };
  if (r.edit) args.kind = "edited";
  else if (r.imported) args.kind = "imported";
  if (s.etdMs !== null) args.etdMs = s.etdMs;
  if (timing.hours !== null) args.hours = timing.hours;
  return calls.call<VoyageMeta>("voyageMeta", args);
}

function bodyOf(r: OpenRoute, s: Readonly<PlannerState>): VoyageBody {
  const body: VoyageBody = { v: 1, p: compactStops(r.ports), s: Math.round(s.speedKn * 100) / 100 };
  if (s.etdMs !== null) body.t = s.etdMs;
  const fixed = fixedParts(r);
  if (fixed) return { ...body, ...fixed };
  if (r.blocked.length) body.b = r.blocked;
  if (r.opt) body.o = 1;
  body.c = compactRoute(r.computed);
  return body;
}

function takenNames(except?: string): string[] {
  return listing.voyages.filter((v) => v.id !== except).map((v) => v.name);
}

function linkRoute(r: OpenRoute, id: string, name: string, s: Readonly<PlannerState>): void {
  r.acct = { id, name, sig: signatureOf(r), s: s.speedKn, t: s.etdMs };
}

async function afterSave(result: string, name: string, id: string, updated: boolean): Promise<void> {
  await loadList();
  const waiting = listing.voyages.some((v) => v.id === id && v.waiting === true);
  say(calls.call<string>("voyageMessage", { kind: "save", result, where: store.where(), waiting, updated, name }));
}

// Saves the active route: as a new voyage, as a copy of its linked one, or over it.
async function saveActive(mode: "new" | "update" | "copy"): Promise<void> {
  const s = planner();
  const r = activeRoute(s);
  if (!r || saving) return;
  const { from, to } = ends(r);
  let id: string;
  let name: string;
  if (mode === "update" && r.acct) {
    id = r.acct.id;
    const label = calls.call<{ label: string }>("voyageLabel", { name: r.acct.name, from, to }).label;
    name = calls.call<string>("labelledName", { from, to, label });
  } else {
    id = newId();
    const args: Record<string, unknown> = { from, to, taken: takenNames() };
    if (mode === "copy" && r.acct) args.name = `${r.acct.name} (new)`;
    if (s.etdMs !== null) args.etdMs = s.etdMs;
    name = calls.call<{ name: string }>("voyageName", args).name;
  }
  saving = true;
  refresh();
  let result: string;
  try {
    result = await store.save(id, name, metaOf(r, s), bodyOf(r, s));
  } finally {
    saving = false;
  }
  if (result === "ok") {
    change((st) => {
      linkRoute(r, id, name, st);
      for (const other of st.routes) if (other.acct?.id === id && other !== r) other.acct.name = name;
    });
  } else refresh();
  await afterSave(result, name, id, mode === "update");
}

// ---- automatic saving of speed and ETD ----

let autoTimer: ReturnType<typeof setTimeout> | null = null;
let lastSeen: { id: number | null; speed: number; etd: number | null } = { id: null, speed: 0, etd: null };

function watchTimes(s: Readonly<PlannerState>): void {
  const seen = { id: s.activeId, speed: s.speedKn, etd: s.etdMs };
  const was = lastSeen;
  lastSeen = seen;
  if (was.id !== seen.id || (was.speed === seen.speed && was.etd === seen.etd)) return;
  const r = activeRoute(s);
  if (!r?.acct || signatureOf(r) !== r.acct.sig) return;
  r.acct.s = s.speedKn;
  r.acct.t = s.etdMs;
  if (autoTimer !== null) clearTimeout(autoTimer);
  autoTimer = setTimeout(() => {
    autoTimer = null;
    void autoSave(r);
  }, AUTO_SAVE_DELAY_MS);
}

async function autoSave(r: OpenRoute): Promise<void> {
  const s = planner();
  if (!r.acct || !s.routes.includes(r) || signatureOf(r) !== r.acct.sig) return;
  const at = { ...s, speedKn: r.acct.s, etdMs: r.acct.t };
  const result = await store.save(r.acct.id, r.acct.name, metaOf(r, at), bodyOf(r, at));
  if (result !== "ok") say(calls.call<string>("voyageMessage", { kind: "save", result, where: store.where(), name: r.acct.name }));
  await loadList();
}

// ---- opening, labels, deleting ----

async function openVoyage(v: Summary): Promise<void> {
  const open = planner().routes.find((r) => r.acct?.id === v.id);
  if (open) {
    selectRoute(open.id);
    return;
  }
  say(texts.opening ?? "");
  const got = await store.get(v.id);
  if (!got) {
    say(texts.noBody ?? "");
    return;
  }
  const b = got.body;
  const speed = typeof b.s === "number" && Number.isFinite(b.s) ? Math.min(40, Math.max(1, b.s)) : planner().speedKn;
  const etd = typeof b.t === "number" && Number.isFinite(b.t) ? b.t : null;
  const fixed = b.v === 1 && Array.isArray(b.w) ? fixedRoute(b, speed) : null;
  if (fixed) {
    fixed.acct = { id: v.id, name: got.summary.name, sig: signatureOf(fixed), s: speed, t: etd };
    showOpened(fixed, speed, etd);
    return;
  }
  const stops = b.v === 1 ? decodeStops(b.p) : null;
  if (!stops) {
    say(texts.unreadable ?? "");
    return;
  }
  const blocked = textList(b.b).sort();
  let computed = readRoute(b.c);
  if (!computed) {
    try {
      computed = calls.voyage(stops, { blocked, allowArctic: arcticAllowed(), optimise: false, month: null, speedKn: speed }, "auto");
    } catch {
      computed = null;
    }
  }
  if (!computed) {
    say(texts.unreadable ?? "");
    return;
  }
  const st = planner();
  const route: OpenRoute = { id: st.nextRouteId++, ports: stops, computed, blocked, opt: b.o === 1 };
  route.acct = { id: v.id, name: got.summary.name, sig: signatureOf(route), s: speed, t: etd };
  showOpened(route, speed, etd);
  if (!route.opt) checkFixedTrack(v.id, route, speed);
}

// ---- the fixed-track note ----

const SEEN_KEY = "korvanta.fixedSeen";
let fixedNote: { routeId: number; text: string; key: string; today: OpenRoute["computed"]; comparing: boolean } | null = null;

function seenKeys(): string[] {
  try {
    const v: unknown = JSON.parse(browserStorage.get(SEEN_KEY) ?? "[]");
    return textList(v);
  } catch {
    return [];
  }
}

// A reopened planned voyage keeps its stored track; when Korvanta would plan it differently
// today, the summary card says so once per distance.
function checkFixedTrack(id: string, route: OpenRoute, speed: number): void {
  let today: OpenRoute["computed"] | null = null;
  try {
    today = calls.voyage(route.ports, { blocked: route.blocked, allowArctic: arcticAllowed(), optimise: false, month: null, speedKn: speed }, "dist");
  } catch (e) {
    console.warn("fixed track", e);
  }
  if (!today) return;
  const note = calls.call<{ text: string; key: string } | null>("fixedTrackNote", {
    id,
    storedNm: route.computed.totalNm,
    todayNm: today.totalNm,
    seen: seenKeys(),
  });
  fixedNote = note ? { routeId: route.id, ...note, today, comparing: false } : null;
  refresh();
}

let noteBox: HTMLElement;
let noteText: HTMLElement;
let compareBtn: HTMLButtonElement;

function buildFixedNote(card: HTMLElement): void {
  noteText = el("p", {});
  compareBtn = el("button", { type: "button", id: "hsCompare" });
  compareBtn.addEventListener("click", () => {
    if (!fixedNote) return;
    fixedNote.comparing = !fixedNote.comparing;
    setAltLine(fixedNote.comparing ? fixedNote.today.coords : null);
    refresh();
  });
  const keep = el("button", { type: "button", id: "hsKeepMine" }, texts.keepMine ?? "");
  keep.addEventListener("click", () => {
    if (!fixedNote) return;
    browserStorage.set(SEEN_KEY, JSON.stringify(calls.call<string[]>("rememberSeen", { seen: seenKeys(), key: fixedNote.key })));
    if (fixedNote.comparing) setAltLine(null);
    fixedNote = null;
    refresh();
  });
  noteBox = el("div", { id: "hsFixedNote", class: "hs-changed", hidden: true }, noteText, compareBtn, keep);
  card.append(noteBox);
}

function renderFixedNote(s: Readonly<PlannerState>): void {
  if (!noteBox) return;
  if (fixedNote && !s.routes.some((r) => r.id === fixedNote?.routeId)) fixedNote = null;
  const shown = !!fixedNote && fixedNote.routeId === s.activeId;
  noteBox.hidden = !shown;
  if (!fixedNote || !shown) return;
  noteText.textContent = fixedNote.text;
  compareBtn.textContent = (fixedNote.comparing ? texts.hideCompare : texts.compare) ?? "";
}

// A reopened voyage joins the open routes and becomes the active one with its speed and ETD.
function showOpened(route: OpenRoute, speed: number, etd: number | null): void {
  change((x) => {
    x.routes.push(route);
    x.activeId = route.id;
    x.speedKn = speed;
    x.etdMs = etd;
    x.avoid = [...route.blocked];
    x.summaryClosed = false;
    x.display = "opt";
  });
  say("");
  fitRoute(route.computed.coords, 700);
}

async function setLabel(v: Summary, label: string): Promise<void> {
  const from = String(v.meta.from ?? "");
  const to = String(v.meta.to ?? "");
  const name = calls.call<string>("labelledName", { from, to, label });
  const got = await store.get(v.id);
  if (!got) {
    say(texts.noBody ?? "");
    return;
  }
  const result = await store.save(v.id, name, got.summary.meta, got.body);
  if (result === "ok") {
    change((s) => {
      for (const r of s.routes) if (r.acct?.id === v.id) r.acct.name = name;
    });
  }
  await afterSave(result, name, v.id, true);
}

async function deleteVoyage(v: Summary): Promise<void> {
  const result = await store.remove(v.id);
  if (result === "ok") {
    change((s) => {
      for (const r of s.routes) if (r.acct?.id === v.id) delete r.acct;
    });
  }
  await loadList();
  say(calls.call<string>("voyageMessage", { kind: "delete", result, name: v.name }));
}

// A copy under a new id, named "<name> (copy)" made unique, with the same meta and body.
async function duplicateVoyage(v: Summary): Promise<void> {
  const got = await store.get(v.id);
  if (!got) {
    say(texts.noBody ?? "");
    return;
  }
  const args: Record<string, unknown> = { from: String(v.meta.from ?? ""), to: String(v.meta.to ?? ""), name: `${v.name} (copy)`, taken: takenNames() };
  if (typeof v.meta.etd === "number") args.etdMs = v.meta.etd;
  const name = calls.call<{ name: string }>("voyageName", args).name;
  const id = newId();
  const result = await store.save(id, name, got.summary.meta, got.body);
  await afterSave(result, name, id, false);
}

// The return leg: an imported or edited route comes back reversed as a new imported route; a
// planned one fills the form with its stops reversed and its avoid list, and is planned.
async function reverseVoyage(v: Summary): Promise<void> {
  const got = await store.get(v.id);
  if (!got) {
    say(texts.reverseNoBody ?? "");
    return;
  }
  const b = got.body;
  const speed = typeof b.s === "number" && Number.isFinite(b.s) ? Math.min(40, Math.max(1, b.s)) : planner().speedKn;
  if (Array.isArray(b.w)) {
    const back = calls.call<Record<string, unknown> | null>("reverseFixed", { w: b.w, n: b.n, x: b.x, speedKn: speed, settings: settings() });
    const route = back ? fixedRoute(back, speed) : null;
    if (!route) {
      say(texts.unreadable ?? "");
      return;
    }
    showOpened(route, speed, planner().etdMs);
    say(texts.reversed ?? "");
    return;
  }
  const stops = b.v === 1 ? decodeStops(b.p) : null;
  if (!stops) {
    say(texts.unreadable ?? "");
    return;
  }
  const before = planner().routes.length;
  change((s) => {
    s.rows = [...stops].reverse().map((p, i, all) => {
      const row = emptyRow(/^wp:/.test(p.id) && (i === 0 || i === all.length - 1) ? "coord" : "port");
      row.port = p;
      return row;
    });
    s.avoid = textList(b.b).sort();
  });
  await plan();
  if (planner().routes.length > before) say(texts.reversed ?? "");
}

// ---- the list ----

let panel: HTMLElement;
let body: HTMLElement;
let countEl: HTMLElement;
let listEl: HTMLElement;
let footEl: HTMLElement;
let editing: { id: string; kind: "label" | "delete" } | null = null;
let menuFor: string | null = null; // the row whose menu is unfolded

async function loadList(): Promise<void> {
  try {
    listing = await store.list();
  } catch (e) {
    console.warn("saved voyages", e);
  }
  loadedAt = Date.now();
  if (listing.notice && !noticeShown) {
    noticeShown = true;
    say(listing.notice);
  }
  renderList();
}

function rowFor(v: Summary): HTMLElement {
  const from = String(v.meta.from ?? "");
  const to = String(v.meta.to ?? "");
  const open = el("button", { type: "button", class: "sv-open", title: v.name }, el("span", { class: "sv-name" }, v.name));
  open.addEventListener("click", () => void openVoyage(v));
  const status = v.meta.edited ? texts.edited : v.meta.imported ? texts.imported : null;
  const line = calls.call<string>("voyageRowLine", { meta: v.meta });
  const info = el(
    "div",
    { class: "sv-info" },
    status ? el("span", { class: "sv-status" }, status) : null,
    v.waiting ? el("span", { class: "sv-waiting", title: texts.waitingTitle ?? "" }, texts.waiting ?? "") : null,
    line ? el("span", { class: "sv-line" }, line) : null,
  );
  const label = calls.call<{ label: string; room: number }>("voyageLabel", { name: v.name, from, to });
  const action = (cls: string, text: string, act: () => void) => {
    const b = el("button", { type: "button", class: cls, role: "menuitem" }, text);
    b.addEventListener("click", () => {
      menuFor = null;
      act();
    });
    return b;
  };
  const menuBtn = el(
    "button",
    { type: "button", class: "sv-menu-btn", title: texts.menu ?? "", "aria-label": texts.menu ?? "", "aria-haspopup": "menu", "aria-expanded": String(menuFor === v.id) },
    "⋯",
  );
  menuBtn.addEventListener("click", () => {
    menuFor = menuFor === v.id ? null : v.id;
    renderList();
  });
  const menu =
    menuFor === v.id
      ? el(
          "div",
          { class: "sv-menu", role: "menu" },
          action("sv-label", label.label ? (texts.editLabel ?? "") : (texts.addLabel ?? ""), () => {
            editing = { id: v.id, kind: "label" };
            renderList();
          }),
          action("sv-reverse", texts.reverse ?? "", () => void reverseVoyage(v)),
          action("sv-duplicate", texts.duplicate ?? "", () => void duplicateVoyage(v)),
          action("sv-delete", texts.delete ?? "", () => {
            editing = { id: v.id, kind: "delete" };
            renderList();
          }),
        )
      : null;
  const row = el("li", { class: "sv-row", "data-id": v.id }, open, info, el("div", { class: "sv-actions" }, menuBtn, menu));
  if (editing?.id === v.id && editing.kind === "label") {
    const input = el("input", { class: "sv-label-in", placeholder: texts.labelPlaceholder ?? "", maxlength: String(label.room) });
    input.value = label.label;
    input.addEventListener("keydown", (e) => {
      if (e.key === "Enter") {
        editing = null;
        void setLabel(v, input.value);
      } else if (e.key === "Escape") {
        editing = null;
        renderList();
      }
    });
    row.append(input);
    queueMicrotask(() => input.focus());
  } else if (editing?.id === v.id && editing.kind === "delete") {
    const yes = el("button", { type: "button", class: "sv-confirm" }, texts.delete ?? "");
    const no = el("button", { type: "button", class: "sv-cancel" }, texts.cancel ?? "");
    yes.addEventListener("click", () => {
      editing = null;
      void deleteVoyage(v);
    });
    no.addEventListener("click", () => {
      editing = null;
      renderList();
    });
    row.append(el("div", { class: "sv-ask", role: "alertdialog" }, el("p", {}, calls.call<string>("voyageMessage", { kind: "ask", name: v.name })), yes, no));
  }
  return row;
}

function renderList(): void {
  const account = store.where() === "account";
  const t = calls.call<{ count: string; empty: string; footer: string }>("savedListTexts", {
    count: listing.voyages.length,
    account,
    stale: listing.stale,
  });
  countEl.textContent = t.count;
  const shown = showAll ? listing.voyages : listing.voyages.slice(0, FIRST_ROWS);
  const rows: HTMLElement[] = shown.map(rowFor);
  if (!listing.voyages.length) rows.push(el("li", { class: "sv-empty" }, t.empty));
  listEl.replaceChildren(...rows);
  if (listing.voyages.length > FIRST_ROWS) {
    const more = el(
      "button",
      { type: "button", class: "sv-more" },
      showAll ? (texts.showFewer ?? "") : fillText(texts.showAll ?? "", { n: listing.voyages.length }),
    );
    more.addEventListener("click", () => {
      showAll = !showAll;
      renderList();
    });
    listEl.append(more);
  }
  footEl.textContent = t.footer;
}

function buildPanel(): void {
  const open = browserStorage.get(OPEN_KEY) !== "0";
  const head = el("button", { type: "button", class: "sv-head", "aria-expanded": open ? "true" : "false" }, el("b", {}, texts.title ?? ""));
  countEl = el("span", { class: "sv-count", id: "savedCount" });
  head.append(" ", countEl);
  listEl = el("ul", { class: "sv-list", id: "savedList" });
  footEl = el("p", { class: "sv-foot" });
  const msg = el("p", { class: "sv-msg", id: "savedMsg", role: "status", hidden: true });
  body = el("div", { class: "sv-body", hidden: !open }, msg, listEl, footEl);
  head.addEventListener("click", () => {
    body.hidden = !body.hidden;
    head.setAttribute("aria-expanded", body.hidden ? "false" : "true");
    browserStorage.set(OPEN_KEY, body.hidden ? "0" : "1");
  });
  panel = el("section", { id: "savedVoyages", class: "bp sv", "aria-label": texts.title ?? "" }, head, body);
  const anchor = document.getElementById("panels");
  if (anchor?.parentElement) anchor.parentElement.insertBefore(panel, anchor);
  else document.getElementById("sidebar")?.append(panel);
}

// ---- the summary card's button and the unsaved-changes panel ----

let saveBtn: HTMLButtonElement;
let changedBox: HTMLElement;

function buildSaveControls(): void {
  const card = document.getElementById("voyageSummary");
  if (!card) return;
  saveBtn = el("button", { type: "button", id: "hsSave", class: "hs-save" });
  saveBtn.addEventListener("click", () => {
    const r = activeRoute(planner());
    if (!r?.acct) void saveActive("new");
  });
  const update = el("button", { type: "button", id: "hsUpdate" }, texts.update ?? "");
  update.addEventListener("click", () => void saveActive("update"));
  const asNew = el("button", { type: "button", id: "hsSaveNew" }, texts.saveAsNew ?? "");
  asNew.addEventListener("click", () => void saveActive("copy"));
  changedBox = el("div", { id: "hsChanged", class: "hs-changed", hidden: true }, el("p", {}, texts.unsaved ?? ""), update, asNew);
  card.append(el("div", { class: "hs-saverow" }, saveBtn), changedBox);
  buildFixedNote(card);
}

function renderSaveControls(s: Readonly<PlannerState>): void {
  if (!saveBtn) return;
  const r = activeRoute(s);
  const linked = !!r?.acct;
  const changed = !!r?.acct && signatureOf(r) !== r.acct.sig;
  const face = calls.call<{ text: string; title: string; pressed: boolean }>("saveButton", {
    saving,
    linked,
    changed,
    name: r?.acct?.name ?? "",
  });
  saveBtn.textContent = face.text;
  saveBtn.title = face.title;
  saveBtn.setAttribute("aria-pressed", face.pressed ? "true" : "false");
  saveBtn.disabled = saving || !r;
  changedBox.hidden = !changed;
}

// ---- start ----

export function startVoyages(app: App): void {
  appRef = app;
  texts = calls.call<Record<string, string>>("savedPanelTexts");
  const locked = app.platform.netState?.locked === true;
  store = locked ? new DeviceStore(browserStorage, rules()) : new SyncedStore(browserStorage, rules(), app.platform.remoteVoyages);
  buildPanel();
  buildSaveControls();
  restoreSession();
  lastSeen = { id: planner().activeId, speed: planner().speedKn, etd: planner().etdMs };
  onRefresh((s) => renderSaveControls(s));
  onRefresh((s) => renderFixedNote(s));
  onRefresh((s) => watchTimes(s));
  onRefresh(() => sessionChanged());
  installSessionWriter();
  void loadList();
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible" && Date.now() - loadedAt > RELOAD_AFTER_MS) void loadList();
  });
  if (app.platform.onlineAtStart) {
    setInterval(() => {
      if (store.pending()) void store.sendOutbox().then(() => loadList());
    }, OUTBOX_EVERY_MS);
  }
}

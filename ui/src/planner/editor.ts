// The waypoint editor ("Edit waypoints" on the summary card): the waypoint table, the selected
// waypoint's fields, paste of positions, undo/redo, sea-lane re-routing of a leg, revert, keys,
// and the waypoints on the chart (handles, drag, click to add). The core does every rule and text
// ("editConvert", "editView", "editOp", "editChecks", "editSolveLocks"); the editor state lives
// in the planner's store (`PlannerState.editor`, `OpenRoute.edit`) and the views re-derive from it.
import type { GeoJSONSource, LayerSpecification, Map as ChartMap, MapLayerMouseEvent, MapMouseEvent, MapTouchEvent } from "maplibre-gl";
import { CoreError } from "../core";
import { ensureCoastline, type App } from "../app";
import { settings } from "../settings";
import { el } from "../ui/dialog";
import { notify } from "../ui/notice";
import { fillText } from "../ui/text";
import { call, unit } from "./calls";
import { recomputeActive } from "./routes";
import { activeRoute, change, planner, refresh, type ComputedRoute, type OpenRoute, type PlannerState } from "./store";

export interface EditWaypoint {
  name: string;
  lat: number;
  lon: number;
  radiusNm: number;
  xtdP: number;
  xtdS: number;
  speedKn: number;
  gc: boolean;
  lock: number;
  k: number;
  eta?: number;
  smin?: number;
  smax?: number;
}

interface Origin {
  pts: [number, number][];
  gc: boolean[];
  nm: number;
  hours: number;
}

// What an edited route keeps: its waypoints, where the edit started and what to go back to.
export interface RouteEdit {
  from: "plan" | "file";
  wpts: EditWaypoint[];
  orig: Origin;
  base: { computed: ComputedRoute; imported?: boolean; importedRoute?: unknown };
  // The thinning the list came from, while it is still Korvanta's own route at that detail.
  detail?: { tolNm: number; sig: string };
}

interface Check {
  kind: string;
  wp: number;
  severity: "bad" | "warn";
  text: string;
  fix?: string;
}

interface EditView {
  rows: { num: string; name: string; position: string; leg: string; time: string; badges: string[]; atMs?: number }[];
  legs: [number, number][][];
  arcs: [number, number][][];
  arcAt?: number[];
  corridors?: [number, number][][];
  labels?: { leg: number; text: string; at: [number, number]; rotate: number; minZoom: number }[];
  pts: [number, number][];
  track: ComputedRoute;
  changes?: string;
  checks?: Check[];
  status?: string;
}

interface Step {
  wpts: EditWaypoint[];
  label: string;
}

export interface EditorState {
  routeId: number;
  undo: Step[];
  redo: Step[];
  selected: number[];
  anchor: number | null;
  view: EditView | null;
  selectMode: boolean; // "Select": clicks toggle
  xtdApart: boolean; // XTD port and starboard set apart
  ghost: boolean; // "Show original"
  glow: number[]; // legs changed by the last commit
  menu: { x: number; y: number; wp: number | null; leg: number | null; at: { lat: number; lon: number } | null } | null;
  identity: string; // of the edit record the history belongs to
  asking: boolean; // the revert question is showing
}

function newEditor(routeId: number): EditorState {
  return {
    routeId,
    undo: [],
    redo: [],
    selected: [],
    anchor: null,
    view: null,
    selectMode: false,
    xtdApart: false,
    ghost: true,
    glow: [],
    menu: null,
    identity: "",
    asking: false,
  };
}

interface CommandAnswer {
  wpts: EditWaypoint[];
  label: string;
  message: string;
}

const HISTORY_MAX = 200;
const CENTRE_ZOOM = 6; // a waypoint chosen in the list is shown at least this close
const DRAG_START_PX = 4;
const LONG_PRESS_MS = 550;
const LEG_COLOUR = "#e8590c";
const BAD_COLOUR = "#d62828";
const LOCKED_COLOUR = "#8a8a8a";
const SEL_COLOUR = "#1c7ed6";
const GLOW_MS = 1800; // changed legs glow this long, then fade
const GLOW_FADE_MS = 700;

let appRef: App | null = null;
let editor: EditorState | null = null;
let viewKey = "";
// The panel's texts, from the core ("{wp}", "{n}", "{what}" filled in here).
type TextKey =
  | "title"
  | "editing"
  | "editedTag"
  | "loadFailed"
  | "revertPlan"
  | "revertFile"
  | "revertedPlan"
  | "revertedFile"
  | "revertAsk"
  | "keepEditing"
  | "replanFailed"
  | "laneFailed"
  | "undo"
  | "redo"
  | "done"
  | "select"
  | "selecting"
  | "showOriginal"
  | "reverse"
  | "routeLeg"
  | "routeLegTo"
  | "addNext"
  | "addPrior"
  | "delete"
  | "autoRoute"
  | "name"
  | "speed"
  | "xtd"
  | "xtdPort"
  | "xtdStbd"
  | "xtdLinked"
  | "xtdApart"
  | "radius"
  | "eta"
  | "unlockEta"
  | "positionLocked"
  | "speedLocked"
  | "greatCircleLeg"
  | "greatCircleLegs"
  | "pastePlaceholder"
  | "insert"
  | "replaceAll"
  | "colNum"
  | "colName"
  | "colLeg"
  | "colTime"
  | "menuEdit"
  | "menuAddBefore"
  | "menuAddAfter"
  | "menuRouteNext"
  | "menuLock"
  | "menuUnlock"
  | "menuAddHere"
  | "menuRouteLeg"
  | "detail"
  | "fewer"
  | "more"
  | "detailOff"
  | "detailFailed"
  | "tipMove"
  | "tipAdd"
  | "tipMenu"
  | "tipSelect"
  | "tipClose";
let T = {} as Record<TextKey, string>;

// Tips shown one at a time until the user has done what each says; the bits are kept under
// "korvanta.wpeLearned" (16: the tips were put away).
const LEARNED_KEY = "korvanta.wpeLearned";
export const LEARNED = { moved: 1, added: 2, menu: 4, several: 8, dismissed: 16 } as const;
const TIPS: [number, TextKey][] = [
  [LEARNED.moved, "tipMove"],
  [LEARNED.added, "tipAdd"],
  [LEARNED.menu, "tipMenu"],
  [LEARNED.several, "tipSelect"],
];

function learnedBits(): number {
  try {
    return Number(localStorage.getItem(LEARNED_KEY)) | 0;
  } catch {
    return 0;
  }
}

function learn(bit: number): void {
  const was = learnedBits();
  if (was & bit) return;
  try {
    localStorage.setItem(LEARNED_KEY, String(was | bit));
  } catch {
    // storage full or refused: the tip shows again next time
  }
}

// What makes the history belong to an edit: where it came from and the original route's shape.
function identityOf(edit: RouteEdit): string {
  const o = edit.orig;
  return JSON.stringify([edit.from, o.pts.length, o.nm, o.pts[0] ?? null, o.pts.at(-1) ?? null]);
}

// The list as compared for the detail slider: every field that an edit can change.
function listSig(wpts: EditWaypoint[]): string {
  return JSON.stringify(wpts.map((w) => [w.name, w.lat, w.lon, w.radiusNm, w.xtdP, w.xtdS, w.speedKn, w.gc, w.lock, w.eta ?? 0]));
}

function tolSetting(): number {
  const tol = (settings().rtz as { tolNm?: number } | undefined)?.tolNm;
  return typeof tol === "number" && tol > 0 ? tol : 1;
}

function edited(r: OpenRoute | null): RouteEdit | null {
  return r && r.edit ? (r.edit as RouteEdit) : null;
}

function editedRoute(): { route: OpenRoute; edit: RouteEdit } | null {
  if (!editor) return null;
  const route = planner().routes.find((r) => r.id === editor?.routeId) ?? null;
  const edit = edited(route);
  return route && edit ? { route, edit } : null;
}

function toast(text: string): void {
  if (text) notify(text, { wrap: true, ms: 6000 });
}

function viewOf(edit: RouteEdit, checks: boolean): EditView {
  const s = planner();
  return call<EditView>("editView", {
    wpts: edit.wpts,
    orig: edit.orig,
    from: edit.from,
    unit: unit(),
    checks,
    bearing: appRef?.map.getBearing() ?? 0,
    ...(s.etdMs !== null ? { etdMs: s.etdMs } : {}),
  });
}

// The legs whose ends differ between two lists (by position, kind or speed), to glow.
function changedLegs(before: EditWaypoint[], after: EditWaypoint[]): number[] {
  const key = (w: EditWaypoint | undefined) => (w ? `${w.lat},${w.lon},${w.gc},${w.speedKn},${w.xtdP},${w.xtdS}` : "");
  const was = new Set(before.map((w, i) => `${key(before[i - 1])}|${key(w)}`));
  const out: number[] = [];
  for (let i = 1; i < after.length; i++) if (!was.has(`${key(after[i - 1])}|${key(after[i])}`)) out.push(i);
  return out;
}

let glowTimer: ReturnType<typeof setTimeout> | null = null;

function glowLegs(legs: number[]): void {
  if (!editor || !appRef) return;
  editor.glow = legs;
  const m = appRef.map;
  if (m.getLayer("wpe-glow")) {
    m.setPaintProperty("wpe-glow", "line-opacity-transition", { duration: 0, delay: 0 });
    m.setPaintProperty("wpe-glow", "line-opacity", 0.5);
  }
  if (glowTimer !== null) clearTimeout(glowTimer);
  glowTimer = setTimeout(() => {
    if (!m.getLayer("wpe-glow")) return;
    m.setPaintProperty("wpe-glow", "line-opacity-transition", { duration: GLOW_FADE_MS, delay: 0 });
    m.setPaintProperty("wpe-glow", "line-opacity", 0);
  }, GLOW_MS);
}

// Stores a list in the open route and shows it (with its checks).
function show(route: OpenRoute, edit: RouteEdit, wpts: EditWaypoint[]): void {
  edit.wpts = wpts;
  const view = viewOf(edit, true);
  change(() => {
    route.computed = view.track;
    if (editor) editor.view = view;
  });
}

// Every change goes through here: locked ETAs solved (an error keeps the previous speeds; with
// `strict`, as for a typed ETA, it refuses the change), the previous list onto the undo stack.
function commit(answer: CommandAnswer, strict = false): boolean {
  const e = editedRoute();
  if (!e || !editor || answer.wpts.length < 2) return false;
  let wpts = answer.wpts;
  if (wpts.some((w) => w.lock & 4)) {
    const s = planner();
    const solved = call<{ wpts: EditWaypoint[]; error: string | null }>("editSolveLocks", { wpts, ...(s.etdMs !== null ? { etdMs: s.etdMs } : {}) });
    if (solved.error) {
      toast(solved.error);
      if (strict) {
        refresh();
        return false;
      }
    } else wpts = solved.wpts;
  }
  editor.undo.push({ wpts: e.edit.wpts, label: answer.label });
  if (editor.undo.length > HISTORY_MAX) editor.undo.shift();
  editor.redo = [];
  editor.selected = editor.selected.filter((i) => i < wpts.length);
  const legs = changedLegs(e.edit.wpts, wpts);
  editor.glow = legs;
  show(e.route, e.edit, wpts);
  glowLegs(legs);
  toast(answer.message);
  return true;
}

// Runs one editor command; a refusal is shown and changes nothing.
function run(op: string, args: Record<string, unknown> = {}, strict = false): boolean {
  const e = editedRoute();
  if (!e) return false;
  try {
    const s = planner();
    const done = commit(call<CommandAnswer>("editOp", { op, wpts: e.edit.wpts, settings: settings(), speedKn: s.speedKn, unit: unit(), ...args }), strict);
    if (done && (op === "move" || op === "nudge")) learn(LEARNED.moved);
    if (done && (op === "insert" || op === "insertMid" || op === "insertNear" || op === "paste")) learn(LEARNED.added);
    return done;
  } catch (err) {
    toast(err instanceof CoreError ? err.message : String(err));
    refresh();
    return false;
  }
}

function history(redo: boolean): void {
  const e = editedRoute();
  if (!e || !editor) return;
  const from = redo ? editor.redo : editor.undo;
  const to = redo ? editor.undo : editor.redo;
  const step = from.pop();
  if (!step) return;
  to.push({ wpts: e.edit.wpts, label: step.label });
  editor.selected = editor.selected.filter((i) => i < step.wpts.length);
  show(e.route, e.edit, step.wpts);
  toast(call<{ message: string }>("editOp", { op: "history", kind: redo ? "redo" : "undo", label: step.label }).message);
}

// ---- Opening, closing, revert ----

function open(): void {
  const s = planner();
  const route = activeRoute(s);
  if (!route) return;
  // The land test thins the route and checks the legs: read the coastline now if start-up has
  // not yet.
  ensureCoastline();
  if (!edited(route)) {
    let wpts: EditWaypoint[];
    let orig: Origin;
    const imported = route.importedRoute as { wpts?: EditWaypoint[] } | undefined;
    try {
      if (route.imported && imported?.wpts && imported.wpts.length >= 2) {
        wpts = imported.wpts;
        orig = { pts: wpts.map((w) => [w.lat, w.lon]), gc: wpts.map((w) => w.gc), nm: route.computed.totalNm, hours: route.computed.totalHours ?? 0 };
      } else {
        const stops = route.ports.map((p, i) => {
          const at = route.computed.legPts[i];
          return { id: p.id, name: p.name, lat: at ? at[1] : p.lat, lon: at ? at[0] : p.lon };
        });
        const c = convertPlan(route, tolSetting());
        wpts = c.wpts;
        orig = c.orig;
      }
    } catch (err) {
      toast(err instanceof CoreError ? err.message : T.loadFailed);
      return;
    }
    route.edit = {
      from: route.imported ? "file" : "plan",
      wpts,
      orig,
      base: { computed: route.computed, imported: route.imported, importedRoute: route.importedRoute },
      ...(route.imported ? {} : { detail: { tolNm: tolSetting(), sig: listSig(wpts) } }),
    } satisfies RouteEdit;
  }
  if (!editor || editor.routeId !== route.id) editor = newEditor(route.id);
  const edit = edited(route);
  if (edit) show(route, edit, edit.wpts);
}

// The planned route's waypoints at a thinning tolerance (as opening the editor makes them).
function convertPlan(route: OpenRoute, tolNm: number): { wpts: EditWaypoint[]; orig: Origin } {
  const s = planner();
  const computed = (edited(route)?.base.computed ?? route.computed) as ComputedRoute;
  const stops = route.ports.map((p, i) => {
    const at = computed.legPts[i];
    return { id: p.id, name: p.name, lat: at ? at[1] : p.lat, lon: at ? at[0] : p.lon };
  });
  return call<{ wpts: EditWaypoint[]; orig: Origin }>("editConvert", {
    coords: computed.coords,
    stops,
    speedKn: s.speedKn,
    settings: settings(),
    tolNm,
    ...(s.etdMs !== null ? { etdMs: s.etdMs } : {}),
  });
}

function close(): void {
  editor = null;
  refresh();
}

// Revert asks first, in the panel: go back, or "Keep editing".
function askRevert(): void {
  if (!editor) return;
  editor.asking = true;
  refresh();
  revertYes.focus();
}

function revert(): void {
  const e = editedRoute();
  if (!e) return;
  const { route, edit } = e;
  editor = null;
  change(() => {
    route.edit = undefined;
    route.computed = edit.base.computed;
    route.imported = edit.base.imported;
    route.importedRoute = edit.base.importedRoute;
  });
  if (edit.from === "plan") void recomputeActive();
  toast(edit.from === "plan" ? T.revertedPlan : T.revertedFile);
}

// The lane route between two waypoints: a two-stop plan, thinned as an export is; null when
// none is found. Throws when the request itself fails.
function laneRoute(a: EditWaypoint, b: EditWaypoint): [number, number][] | null {
  const s = planner();
  const stops = [
    { id: "wp:lane-a", name: "", lat: a.lat, lon: a.lon },
    { id: "wp:lane-b", name: "", lat: b.lat, lon: b.lon },
  ];
  const r = call<ComputedRoute | null>("voyage", { stops, blocked: [...s.avoid].sort() });
  if (!r) return null;
  const c = call<{ wpts: EditWaypoint[] }>("editConvert", { coords: r.coords, stops, speedKn: s.speedKn, settings: settings() });
  return c.wpts.map((w) => [w.lat, w.lon]);
}


// Sea-lane route of the leg arriving at `leg`.
function routeLeg(leg: number): void {
  const e = editedRoute();
  const a = e?.edit.wpts[leg - 1];
  const b = e?.edit.wpts[leg];
  if (!e || !a || !b) return;
  let lane: [number, number][] | null;
  try {
    lane = laneRoute(a, b);
  } catch (err) {
    console.warn("lane route", err);
    toast(T.laneFailed);
    return;
  }
  run("laneLeg", { leg, lane });
}

// "Auto-route": the selected waypoints (and the position-locked ones between them) joined on the
// sea lanes, each stretch in turn.
function autoRoute(): void {
  const e = editedRoute();
  if (!e || !editor) return;
  const wpts = e.edit.wpts;
  const { anchors } = call<{ anchors: number[] }>("editOp", { op: "autoRouteAnchors", wpts, indices: editor.selected });
  const lanes: ([number, number][] | null)[] = [];
  try {
    for (let j = 0; j + 1 < anchors.length; j++) {
      const a = wpts[anchors[j] ?? -1];
      const b = wpts[anchors[j + 1] ?? -1];
      lanes.push(a && b ? laneRoute(a, b) : null);
    }
  } catch (err) {
    console.warn("lane route", err);
    toast(T.laneFailed);
    return;
  }
  if (editedRoute()?.edit.wpts !== wpts) return; // the route changed meanwhile
  if (run("autoRoute", { anchors, lanes })) editor.selected = [];
  refresh();
}

// ---- Selection ----

function select(i: number, how: "one" | "toggle" | "range" = "one"): void {
  if (!editor) return;
  if (how === "one" && editor.selectMode) how = "toggle";
  if (how === "toggle") {
    editor.selected = editor.selected.includes(i) ? editor.selected.filter((x) => x !== i) : [...editor.selected, i];
  } else if (how === "range" && editor.anchor !== null) {
    const [lo, hi] = [Math.min(editor.anchor, i), Math.max(editor.anchor, i)];
    editor.selected = Array.from({ length: hi - lo + 1 }, (_, k) => lo + k);
  } else {
    editor.selected = [i];
  }
  if (how !== "range") editor.anchor = i;
  if (editor.selected.length >= 2) learn(LEARNED.several);
  refresh();
}

function centreOn(i: number): void {
  const w = editedRoute()?.edit.wpts[i];
  if (w && appRef) appRef.map.jumpTo({ center: [w.lon, w.lat], zoom: Math.max(appRef.map.getZoom(), CENTRE_ZOOM) });
}

function single(): number | null {
  return editor && editor.selected.length === 1 ? (editor.selected[0] ?? null) : null;
}

// ---- The panel ----

let panel: HTMLElement;
let editBtn: HTMLButtonElement;
let tagEl: HTMLElement;
let statusEl: HTMLElement;
let changesEl: HTMLElement;
let checksEl: HTMLElement;
let tableBody: HTMLElement;
let fieldsEl: HTMLElement;
let posEl: HTMLElement;
let undoBtn: HTMLButtonElement;
let redoBtn: HTMLButtonElement;
let laneBtn: HTMLButtonElement;
let revertBtn: HTMLButtonElement;
let pasteBox: HTMLTextAreaElement;
let pasteInsert: HTMLButtonElement;
let selectBtn: HTMLButtonElement;
let ghostBtn: HTMLButtonElement;
let xtdLinkBtn: HTMLButtonElement;
let etaIn: HTMLInputElement;
let etaUnlock: HTMLButtonElement;
let bulkEl: HTMLElement;
let bulkExplain: HTMLElement;
let menuEl: HTMLElement;
let revertAskEl: HTMLElement;
let revertAskText: HTMLElement;
let revertYes: HTMLButtonElement;
let detailEl: HTMLElement;
let detailIn: HTMLInputElement;
let detailCount: HTMLElement;
let tipEl: HTMLElement;
let tipText: HTMLElement;
let readoutEl: HTMLElement;
const inputs: Record<string, HTMLInputElement> = {};
const checks: Record<string, HTMLInputElement> = {};
const bulkInputs: Record<string, HTMLInputElement> = {};
const bulkChecks: Record<string, HTMLInputElement> = {};


function button(id: string, text: string, onClick: () => void): HTMLButtonElement {
  const b = el("button", { type: "button", id, class: "wpe-btn" }, text);
  b.addEventListener("click", onClick);
  return b;
}

function fieldInput(field: string, label: string, into = inputs, prefix = "wpe-"): HTMLElement {
  const input = el("input", { id: `${prefix}${field}`, class: "wpe-in", autocomplete: "off" });
  into[field] = input;
  input.addEventListener("keydown", (ev) => {
    if (ev.key !== "Enter") return;
    ev.preventDefault();
    if (editor && editor.selected.length > 0) run("field", { indices: editor.selected, field, value: input.value });
  });
  return el("label", { class: "wpe-field" }, el("span", {}, label), input);
}

// A lock or kind switch on the selected waypoints ("1" on, "0" off).
function fieldCheck(field: string, label: string, into = checks, prefix = "wpe-"): HTMLElement {
  const input = el("input", { id: `${prefix}${field}`, type: "checkbox" });
  into[field] = input;
  input.addEventListener("change", () => {
    if (editor && editor.selected.length > 0) run("field", { indices: editor.selected, field, value: input.checked ? "1" : "0" });
  });
  return el("label", { class: "wpe-check-field" }, input, el("span", {}, ` ${label}`));
}

// The ETA field: a UTC date and time; a typed ETA locks it (refused with the solver's sentence
// when the legs cannot make it, and the field shows the time again).
function etaField(): HTMLElement {
  etaIn = el("input", { id: "wpe-eta", class: "wpe-in", type: "datetime-local", step: "60" });
  etaIn.addEventListener("change", () => {
    const i = single();
    const ms = Date.parse(`${etaIn.value}:00Z`);
    if (i === null || !Number.isFinite(ms)) return;
    // Refused: the field shows the waypoint's time again.
    if (!run("field", { indices: [i], field: "eta", value: String(ms) }, true)) etaIn.value = utcInput(editor?.view?.rows[i]?.atMs);
  });
  etaUnlock = button("wpeEtaUnlock", T.unlockEta, () => {
    const i = single();
    if (i !== null) run("field", { indices: [i], field: "eta", value: "" });
  });
  return el("label", { class: "wpe-field" }, el("span", {}, T.eta), etaIn, etaUnlock);
}

function utcInput(ms: number | undefined): string {
  return ms === undefined ? "" : new Date(ms).toISOString().slice(0, 16);
}

function buildBulk(): HTMLElement {
  bulkExplain = el("p", { id: "wpeBulkExplain", class: "wpe-bulk-explain" });
  const autoBtn = button("wpeAutoRoute", T.autoRoute, autoRoute);
  const del = button("wpeBulkDelete", T.delete, () => editor && run("delete", { indices: editor.selected }));
  return el(
    "div",
    { id: "wpeBulk", class: "wpe-fields wpe-bulk", hidden: true },
    bulkExplain,
    fieldCheck("gc", T.greatCircleLegs, bulkChecks, "wpeb-"),
    fieldCheck("speedLock", T.speedLocked, bulkChecks, "wpeb-"),
    fieldInput("speed", T.speed, bulkInputs, "wpeb-"),
    fieldInput("radius", T.radius, bulkInputs, "wpeb-"),
    fieldInput("xtdP", T.xtdPort, bulkInputs, "wpeb-"),
    fieldInput("xtdS", T.xtdStbd, bulkInputs, "wpeb-"),
    el("div", { class: "wpe-row" }, autoBtn, del),
  );
}

// "Fewer" … "More": the planned route re-thinned at ten tolerances, previewed while the slider
// moves and applied when it is let go.
function buildDetail(): HTMLElement {
  const steps = call<{ steps: number[] }>("editDetail", {}).steps;
  detailIn = el("input", { id: "wpeDetail", type: "range", min: "0", max: String(steps.length - 1), step: "1", "aria-label": T.detail });
  detailCount = el("span", { id: "wpeDetailCount", class: "wpe-detail-count" });
  const preview = (): { wpts: EditWaypoint[]; orig: Origin } | null => {
    const e = editedRoute();
    const tol = steps[Number(detailIn.value)];
    if (!e || tol === undefined) return null;
    try {
      return convertPlan(e.route, tol);
    } catch {
      return null;
    }
  };
  detailIn.addEventListener("input", () => {
    const p = preview();
    detailCount.textContent = p ? call<{ count: string }>("editDetail", { count: p.wpts.length }).count : "";
    setData("wpe-prop", p ? { type: "FeatureCollection", features: [line(p.wpts.map((w) => [w.lon, w.lat]))] } : EMPTY);
  });
  detailIn.addEventListener("change", () => {
    const e = editedRoute();
    const tol = steps[Number(detailIn.value)];
    setData("wpe-prop", EMPTY);
    if (!e || !editor || tol === undefined) return;
    const p = preview();
    if (!p || p.wpts.length < 2) {
      toast(T.detailFailed);
      refresh();
      return;
    }
    // A new edit record: the history starts again from it and every leg glows.
    e.edit.orig = p.orig;
    e.edit.detail = { tolNm: tol, sig: listSig(p.wpts) };
    editor.undo = [];
    editor.redo = [];
    editor.selected = [];
    editor.identity = identityOf(e.edit);
    const legs = p.wpts.slice(1).map((_, k) => k + 1);
    editor.glow = legs;
    show(e.route, e.edit, p.wpts);
    glowLegs(legs);
  });
  return el(
    "div",
    { id: "wpeDetailRow", class: "wpe-detail" },
    el("span", { class: "wpe-detail-label" }, T.detail),
    el("span", {}, T.fewer),
    detailIn,
    el("span", {}, T.more),
    detailCount,
  );
}

function buildPanel(): HTMLElement {
  statusEl = el("p", { id: "wpeStatus", class: "wpe-status", role: "status" });
  changesEl = el("p", { id: "wpeChanges", class: "wpe-changes" });
  checksEl = el("ul", { id: "wpeChecks", class: "wpe-checks" });
  tableBody = el("tbody", {});
  undoBtn = button("wpeUndo", T.undo, () => history(false));
  redoBtn = button("wpeRedo", T.redo, () => history(true));
  laneBtn = button("wpeLane", T.routeLeg, () => {
    const i = single();
    if (i !== null && i > 0) routeLeg(i);
  });
  revertBtn = button("wpeRevert", T.revertPlan, askRevert);
  const del = button("wpeDelete", T.delete, () => editor && run("delete", { indices: editor.selected }));
  const addNext = button("wpeAddNext", T.addNext, () => {
    const i = single();
    const n = editedRoute()?.edit.wpts.length ?? 0;
    if (i !== null) run("insertMid", { leg: i + 1 < n ? i + 1 : i });
  });
  const addPrior = button("wpeAddPrior", T.addPrior, () => {
    const i = single();
    if (i !== null) run("insertMid", { leg: Math.max(1, i) });
  });
  xtdLinkBtn = button("wpeXtdLink", "⇔", () => {
    if (!editor) return;
    editor.xtdApart = !editor.xtdApart;
    refresh();
  });
  posEl = el("p", { id: "wpePos", class: "wpe-pos" });
  fieldsEl = el(
    "div",
    { class: "wpe-fields" },
    posEl,
    fieldInput("name", T.name),
    fieldInput("speed", T.speed),
    el("div", { class: "wpe-xtd" }, fieldInput("xtd", T.xtd), fieldInput("xtdP", T.xtdPort), fieldInput("xtdS", T.xtdStbd), xtdLinkBtn),
    fieldInput("radius", T.radius),
    etaField(),
    fieldCheck("posLock", T.positionLocked),
    fieldCheck("speedLock", T.speedLocked),
    fieldCheck("gc", T.greatCircleLeg),
    el("div", { class: "wpe-row" }, addPrior, addNext, del, laneBtn),
  );
  bulkEl = buildBulk();
  pasteBox = el("textarea", { id: "wpePaste", class: "wpe-paste", rows: "3", placeholder: T.pastePlaceholder });
  pasteBox.addEventListener("input", previewPaste);
  pasteInsert = button("wpePasteInsert", T.insert, () => {
    const e = editedRoute();
    if (!e) return;
    const t = call<{ at: number }>("editOp", { op: "pasteTarget", wpts: e.edit.wpts, selected: single() ?? -1 });
    if (run("paste", { text: pasteBox.value, at: t.at })) pasteBox.value = "";
    previewPaste();
  });
  const pasteReplace = button("wpePasteReplace", T.replaceAll, () => {
    if (run("paste", { text: pasteBox.value, at: 0, replace: true })) pasteBox.value = "";
    previewPaste();
  });
  const done = button("wpeDone", T.done, close);
  selectBtn = button("wpeSelect", T.select, () => {
    if (!editor) return;
    editor.selectMode = !editor.selectMode;
    refresh();
  });
  ghostBtn = button("wpeGhost", T.showOriginal, () => {
    if (!editor) return;
    editor.ghost = !editor.ghost;
    refresh();
  });
  const reverse = button("wpeReverse", T.reverse, () => run("reverse"));
  revertAskText = el("p", {});
  revertYes = button("wpeRevertYes", T.revertPlan, () => {
    if (editor) editor.asking = false;
    revert();
  });
  const keep = button("wpeKeepEditing", T.keepEditing, () => {
    if (!editor) return;
    editor.asking = false;
    refresh();
    revertBtn.focus();
  });
  revertAskEl = el("div", { id: "wpeRevertAsk", class: "wpe-ask", role: "alertdialog", hidden: true }, revertAskText, el("div", { class: "wpe-row" }, revertYes, keep));
  tipText = el("span", {});
  tipEl = el(
    "p",
    { id: "wpeTip", class: "wpe-tip", hidden: true },
    tipText,
    button("wpeTipClose", T.tipClose, () => {
      learn(LEARNED.dismissed);
      refresh();
    }),
  );
  detailEl = buildDetail();
  const table = el(
    "table",
    { id: "wpeTable", class: "wpe-table" },
    el("thead", {}, el("tr", {}, el("th", {}, T.colNum), el("th", {}, T.colName), el("th", {}, T.colLeg), el("th", {}, T.colTime))),
    tableBody,
  );
  return el(
    "aside",
    { id: "wpEditor", class: "wpe-panel", "aria-label": T.title, hidden: true },
    el("div", { class: "wpe-head" }, el("h2", {}, T.title), done),
    el("div", { class: "wpe-row" }, undoBtn, redoBtn, revertBtn),
    revertAskEl,
    el("div", { class: "wpe-row" }, selectBtn, ghostBtn, reverse),
    tipEl,
    detailEl,
    statusEl,
    checksEl,
    changesEl,
    fieldsEl,
    bulkEl,
    el("div", { class: "wpe-pastebox" }, pasteBox, el("div", { class: "wpe-row" }, pasteInsert, pasteReplace)),
    el("div", { class: "wpe-scroll" }, table),
  );
}

function renderPanel(s: Readonly<PlannerState>): void {
  const r = activeRoute(s);
  const e = edited(r);
  editBtn.hidden = !r || (r.imported === true && !(r.importedRoute as { wpts?: unknown[] } | undefined)?.wpts);
  const isOpen = editor !== null && r !== null && editor.routeId === r.id;
  if (editor && !isOpen) editor = null;
  editBtn.textContent = isOpen ? T.editing : T.title;
  editBtn.setAttribute("aria-pressed", String(isOpen));
  tagEl.hidden = !e;
  if (e) tagEl.textContent = fillText(T.editedTag, { n: e.wpts.length });
  panel.hidden = !isOpen;
  setChartVisible(isOpen);
  if (!isOpen || !editor || !e) {
    drawLayers(null, null);
    return;
  }
  // A different edit record (reverted and edited again, a new detail, another file) starts a
  // new history.
  const identity = identityOf(e);
  if (editor.identity !== identity) {
    if (editor.identity !== "") {
      editor.undo = [];
      editor.redo = [];
      editor.selected = [];
    }
    editor.identity = identity;
  }
  // The times and units shown follow the ETD and the settings.
  const key = `${s.etdMs}|${unit()}`;
  if (!editor.view || key !== viewKey) editor.view = viewOf(e, true);
  viewKey = key;
  const view = editor.view;
  statusEl.textContent = view.status ?? "";
  changesEl.textContent = view.changes ?? "";
  checksEl.replaceChildren(
    ...(view.checks ?? []).slice(0, 12).map((c) => el("li", { class: `wpe-check wpe-${c.severity}` }, c.text, ...(c.fix ? [el("span", { class: "wpe-fix" }, ` · ${c.fix}`)] : []))),
  );
  undoBtn.disabled = editor.undo.length === 0;
  redoBtn.disabled = editor.redo.length === 0;
  undoBtn.title = editor.undo.at(-1)?.label ?? "";
  redoBtn.title = editor.redo.at(-1)?.label ?? "";
  revertBtn.textContent = e.from === "plan" ? T.revertPlan : T.revertFile;
  revertAskEl.hidden = !editor.asking;
  revertAskText.textContent = fillText(T.revertAsk, { what: revertBtn.textContent });
  revertYes.textContent = revertBtn.textContent;
  const bits = learnedBits();
  const tip = bits & LEARNED.dismissed ? undefined : TIPS.find(([bit]) => !(bits & bit));
  tipEl.hidden = !tip;
  tipText.textContent = tip ? T[tip[1]] : "";
  renderDetail(e);
  const sel = new Set(editor.selected);
  const bad = new Set((view.checks ?? []).filter((c) => c.severity === "bad").map((c) => c.wp));
  tableBody.replaceChildren(
    ...view.rows.map((row, i) => {
      const tr = el(
        "tr",
        { class: `wpe-tr${sel.has(i) ? " wpe-sel" : ""}${bad.has(i) ? " wpe-badrow" : ""}`, "data-i": String(i), "aria-selected": String(sel.has(i)) },
        el("td", {}, row.num),
        el("td", { class: "wpe-name" }, row.name, ...row.badges.map((b) => el("span", { class: "wpe-badge" }, ` ${b}`))),
        el("td", { class: "wpe-leg" }, row.leg),
        el("td", { class: "wpe-time" }, row.time),
      );
      tr.addEventListener("click", (ev) => {
        select(i, ev.shiftKey ? "range" : ev.ctrlKey || ev.metaKey ? "toggle" : "one");
        if (!ev.shiftKey && !ev.ctrlKey && !ev.metaKey) centreOn(i);
      });
      return tr;
    }),
  );
  const one = single();
  const w = one !== null ? e.wpts[one] : undefined;
  laneBtn.disabled = one === null || one === 0;
  laneBtn.textContent = one !== null && one > 0 ? fillText(T.routeLegTo, { wp: view.rows[one]?.name ?? "" }) : T.routeLeg;
  for (const [field, input] of Object.entries(inputs)) {
    if (document.activeElement === input) continue;
    if (!w) input.value = "";
    else if (field === "name") input.value = w.name;
    else if (field === "speed") input.value = String(Number((unit() === "km" ? w.speedKn * 1.852 : w.speedKn).toFixed(2)));
    else if (field === "xtd" || field === "xtdP") input.value = String(w.xtdP);
    else if (field === "xtdS") input.value = String(w.xtdS);
    else input.value = String(w.radiusNm);
  }
  const lock = w?.lock ?? 0;
  if (checks.posLock) checks.posLock.checked = (lock & 1) === 1;
  if (checks.speedLock) checks.speedLock.checked = (lock & 2) === 2;
  if (checks.gc) checks.gc.checked = w?.gc === true;
  const legFields = one !== null && one > 0;
  for (const f of ["speed", "xtd", "xtdP", "xtdS"]) inputs[f]?.closest("label")?.toggleAttribute("hidden", !legFields);
  for (const f of ["speedLock", "gc"]) checks[f]?.closest("label")?.toggleAttribute("hidden", !legFields);
  inputs.xtd?.closest("label")?.toggleAttribute("hidden", !legFields || editor.xtdApart);
  inputs.xtdP?.closest("label")?.toggleAttribute("hidden", !legFields || !editor.xtdApart);
  inputs.xtdS?.closest("label")?.toggleAttribute("hidden", !legFields || !editor.xtdApart);
  xtdLinkBtn.hidden = !legFields;
  xtdLinkBtn.title = editor.xtdApart ? T.xtdApart : T.xtdLinked;
  xtdLinkBtn.setAttribute("aria-pressed", String(!editor.xtdApart));
  const row = one !== null ? view.rows[one] : undefined;
  if (document.activeElement !== etaIn) etaIn.value = utcInput(row?.atMs);
  etaIn.disabled = one === null || one === 0 || s.etdMs === null;
  etaUnlock.hidden = (lock & 4) === 0;
  fieldsEl.hidden = editor.selected.length !== 1;
  renderBulk(e);
  selectBtn.textContent = editor.selectMode ? T.selecting : T.select;
  selectBtn.setAttribute("aria-pressed", String(editor.selectMode));
  ghostBtn.setAttribute("aria-pressed", String(editor.ghost));
  renderMenu(e);
  posEl.textContent = one !== null ? `${view.rows[one]?.name ?? ""} · ${view.rows[one]?.position ?? ""}` : "";
  pasteInsert.textContent = call<{ label: string }>("editOp", { op: "pasteTarget", wpts: e.wpts, selected: one ?? -1 }).label;
  drawLayers(view, editor);
}

// The slider works on Korvanta's own route only: a plan whose list is still the thinning it
// came from.
function renderDetail(e: RouteEdit): void {
  detailEl.hidden = e.from !== "plan";
  const own = !!e.detail && listSig(e.wpts) === e.detail.sig;
  detailIn.disabled = !own;
  detailEl.title = own ? "" : T.detailOff;
  if (document.activeElement !== detailIn) {
    const d = call<{ start: number; count: string }>("editDetail", { tolNm: e.detail?.tolNm ?? tolSetting(), count: e.wpts.length });
    detailIn.value = String(d.start);
    detailCount.textContent = d.count;
  }
}

interface Bulk {
  explain: string;
  legs: number;
  speed: string;
  xtdP: string;
  xtdS: string;
  radius: string;
  gc: string;
  speedLock: string;
}

// With two or more selected: what the bulk card changes and the common values ("mixed" where
// they differ).
function renderBulk(e: RouteEdit): void {
  const many = !!editor && editor.selected.length >= 2;
  bulkEl.hidden = !many;
  if (!many || !editor) return;
  const b = call<Bulk>("editOp", { op: "bulk", wpts: e.wpts, indices: editor.selected, unit: unit() });
  bulkExplain.textContent = b.explain;
  for (const [field, input] of Object.entries(bulkInputs)) {
    if (document.activeElement === input) continue;
    const v = (b as unknown as Record<string, string>)[field] ?? "";
    input.value = v === "mixed" ? "" : v;
    input.placeholder = v === "mixed" ? "mixed" : "";
    input.closest("label")?.toggleAttribute("hidden", field === "radius" ? v === "" : b.legs === 0);
  }
  for (const [field, box] of Object.entries(bulkChecks)) {
    const v = (b as unknown as Record<string, string>)[field] ?? "0";
    box.checked = v === "1";
    box.indeterminate = v === "mixed";
    box.closest("label")?.toggleAttribute("hidden", b.legs === 0);
  }
}

// ---- The context menu ----

function closeMenu(): void {
  if (editor?.menu) {
    editor.menu = null;
    refresh();
  }
}

function menuItem(text: string, act: () => void, disabled = false): HTMLElement {
  const b = el("button", { type: "button", class: "wpe-menu-item", role: "menuitem" }, text);
  b.disabled = disabled;
  b.addEventListener("click", () => {
    if (editor) editor.menu = null;
    act();
    refresh();
  });
  return b;
}

function renderMenu(e: RouteEdit): void {
  const m = editor?.menu;
  menuEl.hidden = !m;
  if (!m) return;
  const n = e.wpts.length;
  const items: HTMLElement[] = [];
  if (m.wp !== null) {
    const i = m.wp;
    const w = e.wpts[i];
    const locked = ((w?.lock ?? 0) & 1) === 1;
    items.push(
      menuItem(T.menuEdit, () => select(i)),
      menuItem(T.menuAddBefore, () => run("insertMid", { leg: Math.max(1, i) }), i === 0),
      menuItem(T.menuAddAfter, () => run("insertMid", { leg: i + 1 }), i + 1 >= n),
      menuItem(T.menuRouteNext, () => routeLeg(i + 1), i + 1 >= n),
      menuItem(locked ? T.menuUnlock : T.menuLock, () => run("field", { indices: [i], field: "posLock", value: locked ? "0" : "1" })),
      menuItem(T.delete, () => run("delete", { indices: [i] }), locked || n <= 2),
    );
  } else if (m.leg !== null) {
    const leg = m.leg;
    const at = m.at;
    items.push(
      menuItem(T.menuAddHere, () => at && run("insert", { i: leg, lat: at.lat, lon: at.lon })),
      menuItem(T.menuRouteLeg, () => routeLeg(leg)),
    );
  }
  menuEl.replaceChildren(...items);
  menuEl.style.left = `${m.x}px`;
  menuEl.style.top = `${m.y}px`;
}

// ---- The chart ----

const SOURCES = ["wpe-xtd", "wpe-ghost", "wpe-selleg", "wpe-legs", "wpe-corner", "wpe-labels", "wpe-prop", "wpe-pts"];
const PLANNER_LAYERS = ["route-casing", "route", "route-night", "route-hit", "legpts", "routes-alt"];
const TEXT_IMAGE = "wpe-t:"; // images of chart texts (the style has no glyphs): "wpe-t:<text>"
type FC = GeoJSON.FeatureCollection;

// A text drawn on a canvas for the chart: light halo, dark ink, one line per "\n".
function textImage(text: string): ImageData | null {
  const lines = text.split("\n");
  const ratio = 2;
  const font = "600 11px system-ui, sans-serif";
  const probe = document.createElement("canvas").getContext("2d");
  if (!probe) return null;
  probe.font = font;
  const w = Math.ceil(Math.max(...lines.map((l) => probe.measureText(l).width))) + 6;
  const h = lines.length * 13 + 4;
  const canvas = document.createElement("canvas");
  canvas.width = w * ratio;
  canvas.height = h * ratio;
  const g = canvas.getContext("2d");
  if (!g) return null;
  g.scale(ratio, ratio);
  g.font = font;
  g.textAlign = "center";
  g.textBaseline = "top";
  g.lineWidth = 3;
  g.strokeStyle = "rgba(255, 255, 255, 0.9)";
  g.fillStyle = "#17324d";
  lines.forEach((l, k) => {
    g.strokeText(l, w / 2, 2 + k * 13);
    g.fillText(l, w / 2, 2 + k * 13);
  });
  return g.getImageData(0, 0, canvas.width, canvas.height);
}

function installEditorLayers(m: ChartMap): void {
  for (const id of SOURCES) if (!m.getSource(id)) m.addSource(id, { type: "geojson", data: { type: "FeatureCollection", features: [] } });
  // Texts are drawn when the renderer first asks for them; other images are left to the
  // "styleimagemissing" listeners.
  m.setMissingStyleImageResolver((id) => {
    if (!id.startsWith(TEXT_IMAGE) || m.hasImage(id)) return;
    const img = textImage(id.slice(TEXT_IMAGE.length));
    if (img) m.addImage(id, img, { pixelRatio: 2 });
  });
  const layers: LayerSpecification[] = [
    { id: "wpe-xtd-fill", type: "fill", source: "wpe-xtd", paint: { "fill-color": LEG_COLOUR, "fill-opacity": 0.08 } },
    { id: "wpe-xtd-line", type: "line", source: "wpe-xtd", paint: { "line-color": LEG_COLOUR, "line-opacity": 0.35, "line-width": 1 } },
    { id: "wpe-ghost", type: "line", source: "wpe-ghost", paint: { "line-color": "#6d7f91", "line-width": 1.5, "line-dasharray": [2, 2] } },
    { id: "wpe-selleg", type: "line", source: "wpe-selleg", paint: { "line-color": SEL_COLOUR, "line-width": 8, "line-opacity": 0.45 } },
    {
      id: "wpe-glow",
      type: "line",
      source: "wpe-legs",
      filter: ["==", ["get", "glow"], true],
      paint: { "line-color": "#ffd43b", "line-width": 10, "line-opacity": 0, "line-blur": 3 },
    },
    { id: "wpe-legs", type: "line", source: "wpe-legs", paint: { "line-color": LEG_COLOUR, "line-width": 3 } },
    { id: "wpe-bad", type: "line", source: "wpe-legs", filter: ["==", ["get", "bad"], true], paint: { "line-color": BAD_COLOUR, "line-width": 6 } },
    { id: "wpe-corner", type: "line", source: "wpe-corner", minzoom: 8, paint: { "line-color": SEL_COLOUR, "line-width": 1, "line-dasharray": [3, 2] } },
    { id: "wpe-hit", type: "line", source: "wpe-legs", paint: { "line-color": "#000", "line-opacity": 0, "line-width": 18 } },
    {
      id: "wpe-labels",
      type: "symbol",
      source: "wpe-labels",
      minzoom: 3,
      filter: [">=", ["zoom"], ["get", "minZoom"]],
      layout: {
        "icon-image": ["get", "img"],
        "icon-rotate": ["get", "rotate"],
        "icon-rotation-alignment": "map",
        "icon-allow-overlap": false,
        "symbol-sort-key": ["-", 0, ["get", "nm"]],
      },
    },
    { id: "wpe-prop", type: "line", source: "wpe-prop", paint: { "line-color": SEL_COLOUR, "line-width": 2, "line-dasharray": [1, 1.5] } },
    {
      id: "wpe-prop-pts",
      type: "circle",
      source: "wpe-prop",
      filter: ["==", ["geometry-type"], "Point"],
      paint: { "circle-radius": 4, "circle-color": SEL_COLOUR },
    },
    {
      id: "wpe-pts-sel",
      type: "circle",
      source: "wpe-pts",
      filter: ["==", ["get", "sel"], true],
      paint: { "circle-radius": 10, "circle-color": SEL_COLOUR, "circle-opacity": 0.35 },
    },
    {
      id: "wpe-pts",
      type: "circle",
      source: "wpe-pts",
      paint: {
        "circle-radius": 5,
        "circle-color": "#ffffff",
        "circle-stroke-width": 2.5,
        "circle-stroke-color": ["case", ["get", "bad"], BAD_COLOUR, ["get", "locked"], LOCKED_COLOUR, LEG_COLOUR],
      },
    },
    {
      id: "wpe-nums",
      type: "symbol",
      source: "wpe-pts",
      minzoom: 3.5,
      layout: { "icon-image": ["get", "num"], "icon-offset": [0, -14], "icon-allow-overlap": false },
    },
  ];
  for (const layer of layers) if (!m.getLayer(layer.id)) m.addLayer(layer);
}

function setChartVisible(editing: boolean): void {
  const m = appRef?.map;
  if (!m) return;
  for (const id of PLANNER_LAYERS) if (m.getLayer(id)) m.setLayoutProperty(id, "visibility", editing ? "none" : "visible");
}

function setData(id: string, data: FC): void {
  (appRef?.map.getSource(id) as GeoJSONSource | undefined)?.setData(data);
}

const EMPTY: FC = { type: "FeatureCollection", features: [] };

function line(coordinates: [number, number][], properties: Record<string, unknown> = {}): GeoJSON.Feature {
  return { type: "Feature", properties, geometry: { type: "LineString", coordinates } };
}

function drawLayers(view: EditView | null, st: EditorState | null): void {
  if (!view || !st) {
    for (const id of SOURCES) setData(id, EMPTY);
    return;
  }
  const bad = new Set((view.checks ?? []).filter((c) => c.severity === "bad").map((c) => c.wp));
  const wpts = editedRoute()?.edit.wpts ?? [];
  const orig = editedRoute()?.edit.orig;
  const glow = new Set(st.glow);
  setData("wpe-legs", {
    type: "FeatureCollection",
    features: [...view.legs.map((c, k) => line(c, { leg: k + 1, bad: bad.has(k + 1), glow: glow.has(k + 1) })), ...view.arcs.map((c, k) => line(c, { arc: true, turn: view.arcAt?.[k] ?? -1 }))],
  });
  setData("wpe-ghost", { type: "FeatureCollection", features: orig && st.ghost ? [line(orig.pts.map(([la, lo]) => [lo, la]))] : [] });
  const sel = new Set(st.selected);
  setData("wpe-selleg", { type: "FeatureCollection", features: view.legs.flatMap((c, k) => (sel.has(k + 1) ? [line(c)] : [])) });
  if (view.corridors) {
    setData("wpe-xtd", {
      type: "FeatureCollection",
      features: view.corridors.filter((r) => r.length >= 4).map((ring) => ({ type: "Feature", properties: {}, geometry: { type: "Polygon", coordinates: [ring] } })),
    });
  }
  // The selected turn's tangent lines: from the arc's ends to the waypoint.
  const corners: GeoJSON.Feature[] = [];
  (view.arcAt ?? []).forEach((i, k) => {
    const arc = view.arcs[k];
    const p = view.pts[i];
    if (sel.has(i) && arc && p && arc.length >= 2) corners.push(line([arc[0] as [number, number], p, arc[arc.length - 1] as [number, number]]));
  });
  setData("wpe-corner", { type: "FeatureCollection", features: corners });
  if (view.labels) {
    setData("wpe-labels", {
      type: "FeatureCollection",
      features: view.labels.map((l) => ({
        type: "Feature",
        properties: { img: TEXT_IMAGE + l.text, rotate: l.rotate, minZoom: l.minZoom, nm: Number(/([\d.]+)\s*(nm|km)$/.exec(l.text)?.[1] ?? 0) },
        geometry: { type: "Point", coordinates: l.at },
      })),
    });
  }
  setData("wpe-pts", {
    type: "FeatureCollection",
    features: view.pts.map((p, i) => ({
      type: "Feature",
      properties: { i, sel: sel.has(i), bad: bad.has(i), locked: ((wpts[i]?.lock ?? 0) & 1) === 1, num: `${TEXT_IMAGE}${i + 1}` },
      geometry: { type: "Point", coordinates: p },
    })),
  });
}

// The pasted positions as they would go in, shown on the chart while the box holds them.
function previewPaste(): void {
  const e = editedRoute();
  if (!e || !pasteBox.value.trim()) {
    setData("wpe-prop", EMPTY);
    return;
  }
  const { pts } = call<{ pts: [number, number][] }>("editOp", { op: "pastePreview", wpts: e.edit.wpts, text: pasteBox.value });
  const lonLat = pts.map(([la, lo]) => [lo, la] as [number, number]);
  setData("wpe-prop", {
    type: "FeatureCollection",
    features: [
      ...(lonLat.length >= 2 ? [line(lonLat)] : []),
      ...lonLat.map((c) => ({ type: "Feature" as const, properties: {}, geometry: { type: "Point" as const, coordinates: c } })),
    ],
  });
}

// Drag of a handle (or of a leg, which inserts a waypoint there) on animation frames; the drop
// is one "Move" (or "Add a waypoint") on the history.
interface Press {
  i: number;
  leg: boolean;
  arc: boolean; // a turn's arc: a click edits its radius
  screen: { x: number; y: number }; // the pointer in the window, for the readout
  x: number;
  y: number;
  dragging: boolean;
  at: { lat: number; lon: number } | null;
  frame: number;
  base: EditWaypoint[];
}
let press: Press | null = null;

function dragFrame(p: Press): void {
  const e = editedRoute();
  if (!e || !editor || !p.at) return;
  performance.mark("wpe:drag-step");
  const s = planner();
  const op = p.leg ? { op: "insert", i: p.i } : { op: "move", i: p.i };
  let moved: CommandAnswer;
  try {
    moved = call<CommandAnswer>("editOp", { ...op, wpts: p.base, lat: p.at.lat, lon: p.at.lon, settings: settings(), speedKn: s.speedKn });
  } catch {
    return;
  }
  const lines = call<Pick<EditView, "legs" | "arcs" | "pts"> & { totalNm: number; readout?: string[] }>("editView", {
    wpts: moved.wpts,
    drag: true,
    at: p.i,
    unit: unit(),
  });
  drawLayers({ ...lines, rows: [], track: editor.view?.track ?? e.route.computed, checks: editor.view?.checks ?? [] }, editor);
  const prev = document.getElementById("hsPreview");
  if (prev) {
    prev.textContent = `→ ${call<string>("distanceText", { nm: lines.totalNm, unit: unit() })} total`;
    prev.hidden = false;
  }
  if (lines.readout) {
    readoutEl.replaceChildren(...lines.readout.map((t) => el("div", {}, t)));
    readoutEl.style.left = `${p.screen.x + 16}px`;
    readoutEl.style.top = `${p.screen.y + 16}px`;
    readoutEl.hidden = false;
  }
  performance.mark("wpe:drawn");
  appRef?.map.once("render", () => performance.mark("wpe:rendered"));
}

// The waypoint under the pointer: a selected one first, else the nearest of those hit.
function handleAt(map: ChartMap, ev: MapLayerMouseEvent): number {
  const hit = (ev.features ?? []).map((f) => Number(f.properties?.i)).filter((i) => Number.isInteger(i));
  const sel = hit.find((i) => editor?.selected.includes(i));
  if (sel !== undefined) return sel;
  const wpts = editedRoute()?.edit.wpts ?? [];
  let best = Number.NaN;
  let bestPx = Infinity;
  for (const i of hit) {
    const w = wpts[i];
    if (!w) continue;
    const p = map.project([w.lon, w.lat]);
    const px = Math.hypot(p.x - ev.point.x, p.y - ev.point.y);
    if (px < bestPx) (bestPx = px), (best = i);
  }
  return best;
}

function wireChart(app: App): void {
  const map = app.map;
  installEditorLayers(map);
  const begin = (leg: boolean, ev: MapLayerMouseEvent) => {
    const e = editedRoute();
    if (!e || ev.originalEvent.button !== 0) return;
    if (leg && map.queryRenderedFeatures(ev.point, { layers: ["wpe-pts"] }).length > 0) return;
    const turn = leg ? Number(ev.features?.find((f) => f.properties?.arc)?.properties?.turn) : Number.NaN;
    const arc = Number.isInteger(turn) && turn > 0;
    const i = arc ? turn : leg ? Number(ev.features?.find((f) => Number.isInteger(Number(f.properties?.leg)))?.properties?.leg) : handleAt(map, ev);
    if (!Number.isInteger(i)) return;
    if (!leg && (e.edit.wpts[i]?.lock ?? 0) & 1) return;
    ev.preventDefault();
    const screen = { x: ev.originalEvent.clientX, y: ev.originalEvent.clientY };
    press = { i, leg: leg && !arc, arc, screen, x: ev.point.x, y: ev.point.y, dragging: false, at: null, frame: 0, base: e.edit.wpts };
  };
  map.on("mousedown", "wpe-pts", (ev: MapLayerMouseEvent) => begin(false, ev));
  map.on("mousedown", "wpe-hit", (ev: MapLayerMouseEvent) => begin(true, ev));
  // The context menu at a point of the chart: on a waypoint, else on a leg; false on neither.
  const menuAt = (ev: Pick<MapMouseEvent, "point" | "lngLat">): boolean => {
    const e = editedRoute();
    if (!e || !editor) return false;
    const hitPts = map.queryRenderedFeatures(ev.point, { layers: ["wpe-pts"] });
    const hitLeg = map.queryRenderedFeatures(ev.point, { layers: ["wpe-hit"] }).find((f) => Number.isInteger(Number(f.properties?.leg)));
    const box = map.getContainer().getBoundingClientRect();
    const at = { lat: ev.lngLat.lat, lon: app.core.wrapLon(ev.lngLat.lng) };
    const place = { x: box.left + ev.point.x, y: box.top + ev.point.y };
    if (hitPts.length > 0) {
      const i = handleAt(map, { ...ev, features: hitPts } as unknown as MapLayerMouseEvent);
      if (!Number.isInteger(i)) return false;
      editor.menu = { ...place, wp: i, leg: null, at };
    } else if (hitLeg) {
      editor.menu = { ...place, wp: null, leg: Number(hitLeg.properties?.leg), at };
    } else return false;
    learn(LEARNED.menu);
    refresh();
    return true;
  };
  map.on("contextmenu", (ev: MapMouseEvent) => {
    if (!menuAt(ev)) return;
    ev.preventDefault();
    ev.originalEvent.preventDefault();
  });
  // A long press on touch opens the same menu, unless the finger moves first. The lift that
  // ends it must not reach the page as a click (which would close the menu again).
  let longPress: { timer: ReturnType<typeof setTimeout>; x: number; y: number } | null = null;
  let pressOpenedMenu = false;
  const cancelLongPress = () => {
    if (longPress) clearTimeout(longPress.timer);
    longPress = null;
  };
  map.on("touchstart", (ev: MapTouchEvent) => {
    cancelLongPress();
    pressOpenedMenu = false;
    if (!editedRoute() || ev.points.length !== 1) return;
    const { point, lngLat } = ev;
    const timer = setTimeout(() => {
      longPress = null;
      pressOpenedMenu = menuAt({ point, lngLat });
    }, LONG_PRESS_MS);
    longPress = { x: point.x, y: point.y, timer };
  });
  map.on("touchmove", (ev: MapTouchEvent) => {
    if (longPress && Math.hypot(ev.point.x - longPress.x, ev.point.y - longPress.y) > DRAG_START_PX) cancelLongPress();
  });
  map.on("touchend", (ev: MapTouchEvent) => {
    cancelLongPress();
    if (pressOpenedMenu) ev.originalEvent.preventDefault();
    pressOpenedMenu = false;
  });
  map.on("touchcancel", cancelLongPress);
  map.on("mouseenter", "wpe-pts", () => (map.getCanvas().style.cursor = "grab"));
  map.on("mouseleave", "wpe-pts", () => (map.getCanvas().style.cursor = ""));
  map.on("mousemove", (ev: MapMouseEvent) => {
    const p = press;
    if (!p) return;
    if (!p.dragging && Math.hypot(ev.point.x - p.x, ev.point.y - p.y) <= DRAG_START_PX) return;
    if (p.arc) return; // an arc is clicked, never dragged
    p.dragging = true;
    map.getCanvas().style.cursor = "grabbing";
    p.at = { lat: ev.lngLat.lat, lon: app.core.wrapLon(ev.lngLat.lng) };
    p.screen = { x: ev.originalEvent.clientX, y: ev.originalEvent.clientY };
    if (p.frame) return;
    p.frame = requestAnimationFrame(() => {
      p.frame = 0;
      if (press === p) dragFrame(p);
    });
  });
  const end = (ev: MouseEvent | null, at: { lat: number; lon: number } | null) => {
    const p = press;
    press = null;
    if (!p) return;
    if (p.frame) cancelAnimationFrame(p.frame);
    map.getCanvas().style.cursor = "";
    const prev = document.getElementById("hsPreview");
    if (prev) prev.hidden = true;
    readoutEl.hidden = true;
    if (!p.dragging) {
      // A click: a waypoint is selected, a leg gets a waypoint at the clicked point, an arc
      // opens its waypoint's turn radius.
      if (p.arc) {
        if (editor) editor.selectMode = false;
        select(p.i);
        inputs.radius?.focus();
        inputs.radius?.select();
      } else if (!p.leg) select(p.i, ev?.shiftKey ? "range" : ev && (ev.ctrlKey || ev.metaKey) ? "toggle" : "one");
      else if (at) run("insert", { i: p.i, lat: at.lat, lon: at.lon });
      return;
    }
    const to = p.at;
    if (!to) return;
    if (p.leg) run("insert", { i: p.i, lat: to.lat, lon: to.lon });
    else run("move", { i: p.i, lat: to.lat, lon: to.lon });
    if (editor && !p.leg) editor.selected = [p.i];
    refresh();
  };
  map.on("mouseup", (ev: MapMouseEvent) => end(ev.originalEvent, { lat: ev.lngLat.lat, lon: app.core.wrapLon(ev.lngLat.lng) }));
  window.addEventListener("mouseup", () => {
    if (press) end(null, null);
  });
}

// ---- Keys ----

function onKey(ev: KeyboardEvent): void {
  if (!editor || !editedRoute()) return;
  if (editor.menu && ev.key === "Escape") {
    closeMenu();
    ev.preventDefault();
    return;
  }
  const t = ev.target as HTMLElement | null;
  if (t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.isContentEditable)) return;
  const mod = ev.ctrlKey || ev.metaKey;
  const n = editedRoute()?.edit.wpts.length ?? 0;
  const one = single();
  const key = ev.key.toLowerCase();
  if (mod && key === "z") history(ev.shiftKey);
  else if (mod && key === "y") history(true);
  else if (mod && key === "a") {
    editor.selected = Array.from({ length: n }, (_, i) => i);
    refresh();
  } else if (ev.key === "Delete" || ev.key === "Backspace") run("delete", { indices: editor.selected });
  else if (ev.key === "Escape") {
    editor.selected = [];
    refresh();
  } else if (ev.key === "Tab") {
    const from = one ?? (ev.shiftKey ? n : -1);
    const i = Math.min(n - 1, Math.max(0, from + (ev.shiftKey ? -1 : 1)));
    select(i);
    centreOn(i);
  } else if (ev.key.startsWith("Arrow") && one !== null) {
    const north = ev.key === "ArrowUp" ? 1 : ev.key === "ArrowDown" ? -1 : 0;
    const east = ev.key === "ArrowRight" ? 1 : ev.key === "ArrowLeft" ? -1 : 0;
    run("nudge", { i: one, north, east, big: ev.shiftKey });
  } else return;
  ev.preventDefault();
}

export function wireEditor(app: App, card: HTMLElement, onView: (view: (s: Readonly<PlannerState>) => void) => void): void {
  appRef = app;
  T = call<Record<TextKey, string>>("editPanelTexts");
  editBtn = el("button", { type: "button", id: "editBtn", class: "hs-edit", "aria-pressed": "false" }, T.title);
  editBtn.addEventListener("click", () => (editor ? close() : open()));
  tagEl = el("span", { id: "hsEdited", class: "hs-edited", hidden: true });
  card.append(el("div", { class: "hs-edit-wrap" }, editBtn, tagEl));
  panel = buildPanel();
  menuEl = el("div", { id: "wpeMenu", class: "wpe-menu", role: "menu", hidden: true });
  readoutEl = el("div", { id: "wpeReadout", class: "wpe-readout", role: "status", hidden: true });
  document.body.append(panel, menuEl, readoutEl);
  document.addEventListener("mousedown", (ev) => {
    if (editor?.menu && !menuEl.contains(ev.target as Node)) closeMenu();
  });
  wireChart(app);
  document.addEventListener("keydown", onKey);
  onView((s) => renderPanel(s));
}

// Closes the waypoint editor (another sidebar tool opened), keeping the edits made.
export function closeEditor(): void {
  if (editor) close();
}

// The edited waypoints of a route, for the export pipeline (none for a route not edited).
export function editedWaypoints(r: OpenRoute | null): EditWaypoint[] | null {
  return edited(r)?.wpts ?? null;
}

// The waypoint editor ("Edit waypoints" on the summary card): the waypoint table, the selected
// waypoint's fields, paste of positions, undo/redo, sea-lane re-routing of a leg, revert, keys,
// and the waypoints on the chart (handles, drag, click to add). The core does every rule and text
// ("editConvert", "editView", "editOp", "editChecks", "editSolveLocks"); the editor state lives
// in the planner's store (`PlannerState.editor`, `OpenRoute.edit`) and the views re-derive from it.
import type { GeoJSONSource, LayerSpecification, Map as ChartMap, MapLayerMouseEvent, MapMouseEvent } from "maplibre-gl";
import { CoreError } from "../core";
import type { App } from "../main";
import { settings } from "../settings";
import { el } from "../ui/dialog";
import { notify } from "../ui/notice";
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
}

interface Check {
  kind: string;
  wp: number;
  severity: "bad" | "warn";
  text: string;
  fix?: string;
}

interface EditView {
  rows: { num: string; name: string; position: string; leg: string; time: string; badges: string[] }[];
  legs: [number, number][][];
  arcs: [number, number][][];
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
}

interface CommandAnswer {
  wpts: EditWaypoint[];
  label: string;
  message: string;
}

const HISTORY_MAX = 200;
const CENTRE_ZOOM = 6; // a waypoint chosen in the list is shown at least this close
const DRAG_START_PX = 4;
const LEG_COLOUR = "#e8590c";
const BAD_COLOUR = "#d62828";
const LOCKED_COLOUR = "#8a8a8a";
const SEL_COLOUR = "#1c7ed6";

let appRef: App | null = null;
let editor: EditorState | null = null;
let viewKey = "";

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
    ...(s.etdMs !== null ? { etdMs: s.etdMs } : {}),
  });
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

// Every change goes through here: locked ETAs solved, the previous list onto the undo stack.
function commit(answer: CommandAnswer): void {
  const e = editedRoute();
  if (!e || !editor || answer.wpts.length < 2) return;
  let wpts = answer.wpts;
  if (wpts.some((w) => w.lock & 4)) {
    const s = planner();
    const solved = call<{ wpts: EditWaypoint[]; error: string | null }>("editSolveLocks", { wpts, ...(s.etdMs !== null ? { etdMs: s.etdMs } : {}) });
    if (solved.error) toast(solved.error);
    else wpts = solved.wpts;
  }
  editor.undo.push({ wpts: e.edit.wpts, label: answer.label });
  if (editor.undo.length > HISTORY_MAX) editor.undo.shift();
  editor.redo = [];
  editor.selected = editor.selected.filter((i) => i < wpts.length);
  show(e.route, e.edit, wpts);
  toast(answer.message);
}

// Runs one editor command; a refusal is shown and changes nothing.
function run(op: string, args: Record<string, unknown> = {}): boolean {
  const e = editedRoute();
  if (!e) return false;
  try {
    const s = planner();
    commit(call<CommandAnswer>("editOp", { op, wpts: e.edit.wpts, settings: settings(), speedKn: s.speedKn, unit: unit(), ...args }));
    return true;
  } catch (err) {
    toast(err instanceof CoreError ? err.message : String(err));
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
        const c = call<{ wpts: EditWaypoint[]; orig: Origin }>("editConvert", {
          coords: route.computed.coords,
          stops,
          speedKn: s.speedKn,
          settings: settings(),
          ...(s.etdMs !== null ? { etdMs: s.etdMs } : {}),
        });
        wpts = c.wpts;
        orig = c.orig;
      }
    } catch (err) {
      toast(err instanceof CoreError ? err.message : "The waypoint editor could not load. Check the connection and try again.");
      return;
    }
    route.edit = {
      from: route.imported ? "file" : "plan",
      wpts,
      orig,
      base: { computed: route.computed, imported: route.imported, importedRoute: route.importedRoute },
    } satisfies RouteEdit;
  }
  if (!editor || editor.routeId !== route.id) editor = { routeId: route.id, undo: [], redo: [], selected: [], anchor: null, view: null };
  const edit = edited(route);
  if (edit) show(route, edit, edit.wpts);
}

function close(): void {
  editor = null;
  refresh();
}

function revert(): void {
  const e = editedRoute();
  if (!e) return;
  const text = e.edit.from === "plan" ? "Back to Korvanta's route" : "Back to the file as opened";
  if (!window.confirm(`${text}? Your changes to these waypoints will be lost.`)) return;
  const { route, edit } = e;
  editor = null;
  change(() => {
    route.edit = undefined;
    route.computed = edit.base.computed;
    route.imported = edit.base.imported;
    route.importedRoute = edit.base.importedRoute;
  });
  if (edit.from === "plan") void recomputeActive();
  toast(edit.from === "plan" ? "Back to Korvanta's route" : "Back to the route file as opened");
}

// Sea-lane route of the leg arriving at `leg`: a two-stop plan, thinned as an export is.
function routeLeg(leg: number): void {
  const e = editedRoute();
  const a = e?.edit.wpts[leg - 1];
  const b = e?.edit.wpts[leg];
  if (!e || !a || !b) return;
  const s = planner();
  let lane: [number, number][] | null = null;
  try {
    const stops = [
      { id: "wp:lane-a", name: "", lat: a.lat, lon: a.lon },
      { id: "wp:lane-b", name: "", lat: b.lat, lon: b.lon },
    ];
    const r = call<ComputedRoute | null>("voyage", { stops, blocked: [...s.avoid].sort() });
    if (r) {
      const c = call<{ wpts: EditWaypoint[] }>("editConvert", { coords: r.coords, stops, speedKn: s.speedKn, settings: settings() });
      lane = c.wpts.map((w) => [w.lat, w.lon]);
    }
  } catch (err) {
    console.warn("lane route", err);
    toast("The sea-lane route could not be found. Check the connection and try again.");
    return;
  }
  run("laneLeg", { leg, lane });
}

// ---- Selection ----

function select(i: number, how: "one" | "toggle" | "range" = "one"): void {
  if (!editor) return;
  if (how === "toggle") {
    editor.selected = editor.selected.includes(i) ? editor.selected.filter((x) => x !== i) : [...editor.selected, i];
  } else if (how === "range" && editor.anchor !== null) {
    const [lo, hi] = [Math.min(editor.anchor, i), Math.max(editor.anchor, i)];
    editor.selected = Array.from({ length: hi - lo + 1 }, (_, k) => lo + k);
  } else {
    editor.selected = [i];
  }
  if (how !== "range") editor.anchor = i;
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
const inputs: Record<string, HTMLInputElement> = {};

function button(id: string, text: string, onClick: () => void): HTMLButtonElement {
  const b = el("button", { type: "button", id, class: "wpe-btn" }, text);
  b.addEventListener("click", onClick);
  return b;
}

function fieldInput(field: string, label: string): HTMLElement {
  const input = el("input", { id: `wpe-${field}`, class: "wpe-in", autocomplete: "off" });
  inputs[field] = input;
  input.addEventListener("keydown", (ev) => {
    if (ev.key !== "Enter") return;
    ev.preventDefault();
    if (editor && editor.selected.length > 0) run("field", { indices: editor.selected, field, value: input.value });
  });
  return el("label", { class: "wpe-field" }, el("span", {}, label), input);
}

function buildPanel(): HTMLElement {
  statusEl = el("p", { id: "wpeStatus", class: "wpe-status", role: "status" });
  changesEl = el("p", { id: "wpeChanges", class: "wpe-changes" });
  checksEl = el("ul", { id: "wpeChecks", class: "wpe-checks" });
  tableBody = el("tbody", {});
  undoBtn = button("wpeUndo", "Undo", () => history(false));
  redoBtn = button("wpeRedo", "Redo", () => history(true));
  laneBtn = button("wpeLane", "Route the leg on sea lanes", () => {
    const i = single();
    if (i !== null && i > 0) routeLeg(i);
  });
  revertBtn = button("wpeRevert", "Back to Korvanta's route", revert);
  const del = button("wpeDelete", "Delete", () => editor && run("delete", { indices: editor.selected }));
  const addNext = button("wpeAddNext", "Add next waypoint", () => {
    const i = single();
    const n = editedRoute()?.edit.wpts.length ?? 0;
    if (i !== null) run("insertMid", { leg: i + 1 < n ? i + 1 : i });
  });
  posEl = el("p", { id: "wpePos", class: "wpe-pos" });
  fieldsEl = el(
    "div",
    { class: "wpe-fields" },
    posEl,
    fieldInput("name", "Name"),
    fieldInput("speed", "Speed"),
    fieldInput("xtd", "XTD"),
    fieldInput("radius", "Turn radius"),
    el("div", { class: "wpe-row" }, addNext, del, laneBtn),
  );
  pasteBox = el("textarea", { id: "wpePaste", class: "wpe-paste", rows: "3", placeholder: "Paste positions, one on each line" });
  pasteInsert = button("wpePasteInsert", "Insert", () => {
    const e = editedRoute();
    if (!e) return;
    const t = call<{ at: number }>("editOp", { op: "pasteTarget", wpts: e.edit.wpts, selected: single() ?? -1 });
    if (run("paste", { text: pasteBox.value, at: t.at })) pasteBox.value = "";
  });
  const pasteReplace = button("wpePasteReplace", "Replace all waypoints", () => {
    if (run("paste", { text: pasteBox.value, at: 0, replace: true })) pasteBox.value = "";
  });
  const done = button("wpeDone", "Done", close);
  const table = el(
    "table",
    { id: "wpeTable", class: "wpe-table" },
    el("thead", {}, el("tr", {}, el("th", {}, "#"), el("th", {}, "Name"), el("th", {}, "Leg"), el("th", {}, "Time"))),
    tableBody,
  );
  return el(
    "aside",
    { id: "wpEditor", class: "wpe-panel", "aria-label": "Edit waypoints", hidden: true },
    el("div", { class: "wpe-head" }, el("h2", {}, "Edit waypoints"), done),
    el("div", { class: "wpe-row" }, undoBtn, redoBtn, revertBtn),
    statusEl,
    checksEl,
    changesEl,
    fieldsEl,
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
  editBtn.textContent = isOpen ? "Editing waypoints" : "Edit waypoints";
  editBtn.setAttribute("aria-pressed", String(isOpen));
  tagEl.hidden = !e;
  if (e) tagEl.textContent = `Edited · ${e.wpts.length} waypoints`;
  panel.hidden = !isOpen;
  setChartVisible(isOpen);
  if (!isOpen || !editor || !e) {
    drawLayers(null, null);
    return;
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
  revertBtn.textContent = e.from === "plan" ? "Back to Korvanta's route" : "Back to the file as opened";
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
  laneBtn.textContent = one !== null && one > 0 ? `Route the leg to ${view.rows[one]?.name ?? ""} on sea lanes` : "Route the leg on sea lanes";
  for (const [field, input] of Object.entries(inputs)) {
    if (document.activeElement === input) continue;
    if (!w) input.value = "";
    else if (field === "name") input.value = w.name;
    else if (field === "speed") input.value = String(Number((unit() === "km" ? w.speedKn * 1.852 : w.speedKn).toFixed(2)));
    else if (field === "xtd") input.value = String(w.xtdP);
    else input.value = String(w.radiusNm);
  }
  fieldsEl.hidden = editor.selected.length === 0;
  posEl.textContent = one !== null ? `${view.rows[one]?.name ?? ""} · ${view.rows[one]?.position ?? ""}` : "";
  pasteInsert.textContent = call<{ label: string }>("editOp", { op: "pasteTarget", wpts: e.wpts, selected: one ?? -1 }).label;
  drawLayers(view, editor);
}

// ---- The chart ----

const SOURCES = ["wpe-ghost", "wpe-legs", "wpe-pts"];
const PLANNER_LAYERS = ["route-casing", "route", "route-night", "route-hit", "legpts", "routes-alt"];
type FC = GeoJSON.FeatureCollection;

function installEditorLayers(m: ChartMap): void {
  for (const id of SOURCES) if (!m.getSource(id)) m.addSource(id, { type: "geojson", data: { type: "FeatureCollection", features: [] } });
  const layers: LayerSpecification[] = [
    { id: "wpe-ghost", type: "line", source: "wpe-ghost", paint: { "line-color": "#6d7f91", "line-width": 1.5, "line-dasharray": [2, 2] } },
    { id: "wpe-legs", type: "line", source: "wpe-legs", paint: { "line-color": LEG_COLOUR, "line-width": 3 } },
    { id: "wpe-bad", type: "line", source: "wpe-legs", filter: ["==", ["get", "bad"], true], paint: { "line-color": BAD_COLOUR, "line-width": 6 } },
    { id: "wpe-hit", type: "line", source: "wpe-legs", paint: { "line-color": "#000", "line-opacity": 0, "line-width": 18 } },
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

function drawLayers(view: EditView | null, st: EditorState | null): void {
  if (!view || !st) {
    for (const id of SOURCES) setData(id, { type: "FeatureCollection", features: [] });
    return;
  }
  const bad = new Set((view.checks ?? []).filter((c) => c.severity === "bad").map((c) => c.wp));
  const wpts = editedRoute()?.edit.wpts ?? [];
  const orig = editedRoute()?.edit.orig;
  const line = (coordinates: [number, number][], properties: Record<string, unknown> = {}): GeoJSON.Feature => ({
    type: "Feature",
    properties,
    geometry: { type: "LineString", coordinates },
  });
  setData("wpe-legs", {
    type: "FeatureCollection",
    features: [...view.legs.map((c, k) => line(c, { leg: k + 1, bad: bad.has(k + 1) })), ...view.arcs.map((c) => line(c, { arc: true }))],
  });
  setData("wpe-ghost", { type: "FeatureCollection", features: orig ? [line(orig.pts.map(([la, lo]) => [lo, la]))] : [] });
  const sel = new Set(st.selected);
  setData("wpe-pts", {
    type: "FeatureCollection",
    features: view.pts.map((p, i) => ({
      type: "Feature",
      properties: { i, sel: sel.has(i), bad: bad.has(i), locked: ((wpts[i]?.lock ?? 0) & 1) === 1 },
      geometry: { type: "Point", coordinates: p },
    })),
  });
}

// Drag of a handle (or of a leg, which inserts a waypoint there) on animation frames; the drop
// is one "Move" (or "Add a waypoint") on the history.
interface Press {
  i: number;
  leg: boolean;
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
  const lines = call<Pick<EditView, "legs" | "arcs" | "pts"> & { totalNm: number }>("editView", { wpts: moved.wpts, drag: true });
  drawLayers({ ...lines, rows: [], track: editor.view?.track ?? e.route.computed, checks: editor.view?.checks ?? [] }, editor);
  const prev = document.getElementById("hsPreview");
  if (prev) {
    prev.textContent = `→ ${call<string>("distanceText", { nm: lines.totalNm, unit: unit() })} total`;
    prev.hidden = false;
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
    const i = leg ? Number(ev.features?.[0]?.properties?.leg) : handleAt(map, ev);
    if (!Number.isInteger(i)) return;
    if (!leg && (e.edit.wpts[i]?.lock ?? 0) & 1) return;
    ev.preventDefault();
    press = { i, leg, x: ev.point.x, y: ev.point.y, dragging: false, at: null, frame: 0, base: e.edit.wpts };
  };
  map.on("mousedown", "wpe-pts", (ev: MapLayerMouseEvent) => begin(false, ev));
  map.on("mousedown", "wpe-hit", (ev: MapLayerMouseEvent) => begin(true, ev));
  map.on("mouseenter", "wpe-pts", () => (map.getCanvas().style.cursor = "grab"));
  map.on("mouseleave", "wpe-pts", () => (map.getCanvas().style.cursor = ""));
  map.on("mousemove", (ev: MapMouseEvent) => {
    const p = press;
    if (!p) return;
    if (!p.dragging && Math.hypot(ev.point.x - p.x, ev.point.y - p.y) <= DRAG_START_PX) return;
    p.dragging = true;
    map.getCanvas().style.cursor = "grabbing";
    p.at = { lat: ev.lngLat.lat, lon: app.core.wrapLon(ev.lngLat.lng) };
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
    if (!p.dragging) {
      // A click: a waypoint is selected, a leg gets a waypoint at the clicked point.
      if (!p.leg) select(p.i, ev?.shiftKey ? "range" : ev && (ev.ctrlKey || ev.metaKey) ? "toggle" : "one");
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
  editBtn = el("button", { type: "button", id: "editBtn", class: "hs-edit", "aria-pressed": "false" }, "Edit waypoints");
  editBtn.addEventListener("click", () => (editor ? close() : open()));
  tagEl = el("span", { id: "hsEdited", class: "hs-edited", hidden: true });
  card.append(el("div", { class: "hs-edit-wrap" }, editBtn, tagEl));
  panel = buildPanel();
  document.body.append(panel);
  wireChart(app);
  document.addEventListener("keydown", onKey);
  onView((s) => renderPanel(s));
}

// The edited waypoints of a route, for the export pipeline (none for a route not edited).
export function editedWaypoints(r: OpenRoute | null): EditWaypoint[] | null {
  return edited(r)?.wpts ?? null;
}

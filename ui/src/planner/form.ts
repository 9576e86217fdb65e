// The stop builder: departure, via and arrival rows (port search or coordinates), add and remove
// via rows, reorder by the grip, clear, chart picks, port clicks on the chart, "Go", and the
// first-run card with the ready voyages.
import type { MapLayerMouseEvent, MapMouseEvent } from "maplibre-gl";
import { ensureCoastline } from "../app";
import { settings } from "../settings";
import { el } from "../ui/dialog";
import * as calls from "./calls";
import { flyToStop } from "./chart_layers";
import { CoordView, newEntry } from "./coord_entry";
import { app, current, plan, stopsChanged } from "./routes";
import { PortSearch, type SearchChoice } from "./search";
import { change, emptyRow, planner, refresh, type PlannerState, type Stop, type StopRow } from "./store";

const PLANNED_KEY = "korvanta.planned";
const DISMISSED_KEY = "korvanta.firstRunDismissed";
const PICK_MOVE_PX = 5;

function stored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

// ---- Making stops ----

type FacilityArg = { id: string; name: string; lat: number; lon: number; pilot?: boolean };

function facilitiesOf(portId: string): FacilityArg[] {
  const card = calls.portCard(portId);
  if (!card) return [];
  return [
    ...card.pilots.entries.map((f) => ({ id: f.id, name: f.name, lat: f.lat, lon: f.lon, pilot: true })),
    ...card.terminals.entries.map((f) => ({ id: f.id, name: f.name, lat: f.lat, lon: f.lon })),
  ];
}

// The stop for a chosen port, with the pilot default applied when the setting asks for it.
export function stopForPort(portId: string): Stop | null {
  const p = calls.port(portId);
  if (!p) return null;
  const s = planner();
  const pilotDefault = settings().pilotDefault !== false;
  const facilities = pilotDefault ? facilitiesOf(p.id) : [];
  const pilot = facilities.find((f) => f.pilot);
  const node = pilot && !p.laneEnd ? calls.snapNode(pilot.lat, pilot.lon) : (p.node ?? "");
  const stop = calls.portStop(p, facilities, pilotDefault, s.nextTerm, node);
  if (stop.id.startsWith("term:")) s.nextTerm++;
  return stop;
}

export function stopForFacility(portId: string, facilityId: string): Stop | null {
  const p = calls.port(portId);
  if (!p) return null;
  const f = facilitiesOf(portId).find((x) => x.id === facilityId);
  if (!f) return null;
  const s = planner();
  const node = p.laneEnd ? (p.node ?? "") : calls.snapNode(f.lat, f.lon);
  const stop = calls.facilityStop(p, f, s.nextTerm, node);
  s.nextTerm++;
  return stop;
}

// ---- Row edits ----

function setRowStop(s: PlannerState, row: StopRow, stop: Stop | null): void {
  row.port = stop;
  row.note = "";
  stopsChanged(s);
}

// Normalises the rows after a change of order or count: only the first and last rows keep a mode.
function normaliseRows(s: PlannerState): void {
  const last = s.rows.length - 1;
  s.rows.forEach((r, i) => {
    if (i !== 0 && i !== last && r.mode === "coord") {
      r.mode = "port";
      r.coord = null;
      r.keep = null;
    }
  });
}

// Fills the first empty row with the stop, else inserts it before the arrival.
export function addStopToForm(stop: Stop): void {
  change((s) => {
    const empty = s.rows.find((r) => !r.port);
    if (empty) {
      if (empty.mode === "coord") {
        empty.mode = "port";
        empty.coord = null;
      }
      setRowStop(s, empty, stop);
    } else {
      const row = emptyRow();
      row.port = stop;
      s.rows.splice(s.rows.length - 1, 0, row);
      stopsChanged(s);
    }
  });
  flyToStop(stop);
}

// A typed or picked position for a coordinate row: checked first; inland and cut-off positions
// are refused in the row, land positions keep a note.
function acceptPosition(row: StopRow, lat: number, lon: number, typed: boolean): void {
  const s = planner();
  const n = s.nextWp++;
  const rounded = typed ? { lat: Math.round(lat * 1e4) / 1e4, lon: Math.round(lon * 1e4) / 1e4 } : { lat, lon };
  const stop = calls.waypointStop(lat, lon, n, typed, calls.snapNode(rounded.lat, rounded.lon));
  ensureCoastline();
  let check: calls.PositionCheck | null = null;
  try {
    check = calls.positionCheck(stop.lat, stop.lon);
  } catch (e) {
    console.warn("position check", e);
  }
  flyToStop(stop);
  change((st) => {
    if (check && (check.kind === "inland" || check.kind === "cutoff")) {
      const entry = row.coord ?? newEntry();
      entry.error = check.refusal ?? "";
      entry.field = "";
      row.coord = entry;
      setRowStop(st, row, null);
      return;
    }
    setRowStop(st, row, stop);
    row.coord = null;
    row.note = check?.note ?? "";
  });
}

// ---- Chart picks ----

interface Pick {
  row: StopRow;
  banner: HTMLElement;
  down: { x: number; y: number } | null;
}

let picking: Pick | null = null;
let pickEvent: Event | null = null; // the click that set a picked position (no port click too)

function isTouch(): boolean {
  return typeof matchMedia === "function" && matchMedia("(pointer: coarse)").matches;
}

function armPick(row: StopRow): void {
  cancelPick();
  const s = planner();
  const which = s.rows.indexOf(row) === 0 ? "departure" : "arrival";
  const text = isTouch() ? `Tap the chart to set the ${which} position` : `Click the chart to set the ${which} position · Esc to cancel`;
  const banner = el("div", { id: "pickPrompt", class: "pl-pick-prompt", role: "status" }, text);
  document.body.append(banner);
  picking = { row, banner, down: null };
  app().map.getCanvas().style.cursor = "crosshair";
  document.getElementById("portForm")?.classList.add("picking");
}

export function cancelPick(): boolean {
  if (!picking) return false;
  picking.banner.remove();
  picking = null;
  app().map.getCanvas().style.cursor = "";
  document.getElementById("portForm")?.classList.remove("picking");
  return true;
}

function wireChart(): void {
  const map = app().map;
  map.on("mousedown", (e: MapMouseEvent) => {
    if (picking) picking.down = { x: e.point.x, y: e.point.y };
  });
  map.on("click", (e: MapMouseEvent) => {
    if (!picking) return;
    const p = picking;
    if (p.down && Math.hypot(e.point.x - p.down.x, e.point.y - p.down.y) > PICK_MOVE_PX) return;
    const row = p.row;
    pickEvent = e.originalEvent;
    cancelPick();
    if (!planner().rows.includes(row)) return;
    acceptPosition(row, e.lngLat.lat, app().core.wrapLon(e.lngLat.lng), false);
  });
  // A mouse click on a port adds it to the voyage, with the pilot default.
  map.on("click", "ports", (e: MapLayerMouseEvent) => {
    // On touch screens a tap opens the port card, which has its own "Add to voyage".
    if (picking || isTouch() || e.originalEvent === pickEvent) return;
    const id = e.features?.[0]?.properties?.id;
    if (typeof id !== "string") return;
    const stop = stopForPort(id);
    if (stop) addStopToForm(stop);
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && picking) {
      e.preventDefault();
      cancelPick();
    }
  });
}

// ---- Row views ----

class RowView {
  readonly root: HTMLLIElement;
  private readonly label: HTMLSpanElement;
  private readonly grip: HTMLSpanElement;
  private readonly modeBox: HTMLDivElement;
  private readonly portMode: HTMLButtonElement;
  private readonly coordMode: HTMLButtonElement;
  private readonly portBox: HTMLDivElement;
  readonly input: HTMLInputElement;
  private readonly search: PortSearch;
  private readonly sub: HTMLDivElement;
  private readonly clear: HTMLButtonElement;
  private readonly coord: CoordView;
  private readonly leg: HTMLSpanElement;
  private readonly note: HTMLParagraphElement;
  private row: StopRow;
  private shownText = "";

  constructor(row: StopRow, input: HTMLInputElement | null) {
    this.row = row;
    this.label = el("span", { class: "pl-row-label" });
    this.grip = el("span", { class: "pl-grip", title: "Drag to reorder", "aria-label": "Drag to reorder", role: "button", tabindex: "-1" }, "⋮⋮");
    this.portMode = el("button", { type: "button", "aria-pressed": "true" }, "Port");
    this.coordMode = el("button", { type: "button", "aria-pressed": "false" }, "Coordinates");
    this.modeBox = el("div", { class: "pl-mode", role: "group", "aria-label": "Stop given as" }, this.portMode, this.coordMode);
    this.input = input ?? el("input", { type: "search" });
    this.input.removeAttribute("id");
    this.input.className = "pl-search";
    this.input.type = "search";
    this.search = new PortSearch(this.input, (c) => this.choose(c), (t) => this.leave(t));
    this.sub = el("div", { class: "pl-sub" });
    this.clear = el("button", { type: "button", class: "pl-icon pl-clear" }, "✕");
    this.leg = el("span", { class: "pl-leg", title: "Distance of the leg to this stop" });
    this.portBox = el("div", { class: "pl-portbox" }, el("div", { class: "pl-field" }, this.input, this.clear), this.search.list);
    this.coord = new CoordView(
      {
        commit: (r, lat, lon) => acceptPosition(r, lat, lon, true),
        clear: (r) => this.clearRow(r),
        changed: () => refresh(),
        pick: (r) => armPick(r),
        cancelPick: () => cancelPick(),
        clearTitle: () => this.clear.title,
      },
    );
    this.note = el("p", { class: "pl-note" });
    this.root = el(
      "li",
      { class: "pl-row" },
      el("div", { class: "pl-row-head" }, this.grip, this.label, this.modeBox),
      this.portBox,
      this.coord.root,
      el("div", { class: "pl-subline" }, this.sub, this.leg),
      this.note,
    );
    this.portMode.addEventListener("click", () => this.switchMode("port"));
    this.coordMode.addEventListener("click", () => this.switchMode("coord"));
    this.clear.addEventListener("click", () => this.clearRow(this.row));
    this.grip.addEventListener("pointerdown", (e) => startRowDrag(e, this.row));
  }

  private index(): number {
    return planner().rows.indexOf(this.row);
  }

  private choose(c: SearchChoice): void {
    const stop = c.kind === "port" ? stopForPort(c.id) : stopForFacility(c.port, c.id);
    if (!stop) return;
    const row = this.row;
    change((s) => setRowStop(s, row, stop));
    flyToStop(stop);
    // On to the next empty row.
    const s = planner();
    const next = s.rows.find((r) => !r.port && r.mode === "port");
    if (next) views.get(next)?.input.focus();
  }

  private leave(text: string): void {
    const row = this.row;
    if (!planner().rows.includes(row)) return;
    if (text.trim() === "" && row.port) {
      change((s) => setRowStop(s, row, null));
      return;
    }
    this.input.value = row.port ? row.port.name : text;
  }

  private clearRow(row: StopRow): void {
    change((s) => {
      const i = s.rows.indexOf(row);
      if (i < 0) return;
      if (i !== 0 && i !== s.rows.length - 1) {
        s.rows.splice(i, 1);
        stopsChanged(s);
        return;
      }
      setRowStop(s, row, null);
      row.coord = row.mode === "coord" ? newEntry() : null;
    });
    if (this.row.mode === "port") this.input.focus();
  }

  private switchMode(mode: "port" | "coord"): void {
    const row = this.row;
    if (row.mode === mode) return;
    cancelPick();
    change((s) => {
      const keep = row.keep;
      row.keep = row.port;
      row.port = keep;
      row.mode = mode;
      row.note = "";
      row.coord = null;
      stopsChanged(s);
    });
    if (mode === "coord") this.coord.focusFirst();
    else this.input.focus();
  }

  update(row: StopRow, i: number, count: number): void {
    this.row = row;
    const endRow = i === 0 || i === count - 1;
    const portMode = row.mode === "port" || !endRow;
    const label = calls.rowLabel(i, count, portMode);
    this.label.textContent = label.label;
    this.root.dataset.role = i === 0 ? "departure" : i === count - 1 ? "arrival" : "via";
    this.modeBox.hidden = !endRow;
    this.portMode.setAttribute("aria-pressed", portMode ? "true" : "false");
    this.coordMode.setAttribute("aria-pressed", portMode ? "false" : "true");
    this.portBox.hidden = !portMode;
    this.coord.root.hidden = portMode;
    const clearTitle = endRow ? label.clearTitle : "Remove stop";
    this.clear.title = clearTitle;
    this.clear.setAttribute("aria-label", clearTitle);
    this.clear.hidden = endRow && !row.port;
    this.grip.hidden = count < 3 && !row.port;
    this.input.setAttribute("aria-label", `${label.label}: search ports`);
    this.input.placeholder = i === 0 ? "e.g. Cebu" : i === count - 1 ? "e.g. Rio De Janeiro" : app().portPlaceholder;
    this.input.id = i === 0 ? "port-search" : "";
    if (!this.input.id) this.input.removeAttribute("id");
    if (portMode) {
      const text = row.port ? row.port.name : "";
      if (document.activeElement !== this.input && (this.input.value !== text || this.shownText !== text)) this.input.value = text;
      this.shownText = text;
      if (row.port) {
        const face = calls.stopFace(row.port);
        this.sub.textContent = [face.sub, face.code].filter((x) => x).join(" · ");
        this.sub.title = row.port.name;
      } else this.sub.textContent = "";
    } else {
      this.coord.update(row, i === 0 ? "Departure" : "Arrival");
      this.sub.textContent = "";
    }
    const nm = current().legNm.get(i);
    this.leg.textContent = nm !== undefined ? calls.distanceText(nm) : "";
    this.leg.hidden = nm === undefined;
    this.note.textContent = row.note;
    this.note.hidden = row.note === "";
  }
}

const views = new WeakMap<StopRow, RowView>();
let rowList: HTMLOListElement;
let adopted: HTMLInputElement | null = null;

function viewOf(row: StopRow): RowView {
  let v = views.get(row);
  if (!v) {
    v = new RowView(row, adopted);
    adopted = null;
    views.set(row, v);
  }
  return v;
}

// ---- Reordering by the grip ----

function startRowDrag(e: PointerEvent, row: StopRow): void {
  if (e.button !== 0) return;
  e.preventDefault();
  const s = planner();
  const from = s.rows.indexOf(row);
  if (from < 0) return;
  const li = viewOf(row).root;
  const grip = e.target as HTMLElement;
  grip.setPointerCapture(e.pointerId);
  li.classList.add("dragging");
  let to = from;
  const move = (ev: PointerEvent) => {
    const items = Array.from(rowList.children) as HTMLElement[];
    to = items.length - 1;
    for (let i = 0; i < items.length; i++) {
      const r = (items[i] as HTMLElement).getBoundingClientRect();
      if (ev.clientY < r.top + r.height / 2) {
        to = i;
        break;
      }
    }
    items.forEach((it, i) => it.classList.toggle("drop-before", i === to && to !== from && to <= from));
    items.forEach((it, i) => it.classList.toggle("drop-after", i === to && to !== from && to > from));
  };
  const up = () => {
    grip.removeEventListener("pointermove", move);
    grip.removeEventListener("pointerup", up);
    grip.removeEventListener("pointercancel", up);
    li.classList.remove("dragging");
    for (const it of Array.from(rowList.children)) it.classList.remove("drop-before", "drop-after");
    if (to === from) return;
    change((st) => {
      const i = st.rows.indexOf(row);
      if (i < 0) return;
      st.rows.splice(i, 1);
      st.rows.splice(Math.min(to, st.rows.length), 0, row);
      normaliseRows(st);
      stopsChanged(st);
    });
  };
  grip.addEventListener("pointermove", move);
  grip.addEventListener("pointerup", up);
  grip.addEventListener("pointercancel", up);
}

// ---- The builder ----

const READY_VOYAGES: [string[], string[]][] = [
  [["NLRTM"], ["SGSIN"]],
  [["CNSHA", "CNSGH", "CNSHG"], ["USLAX"]],
  [["BRSSZ"], ["NLRTM"]],
];

function firstPort(locodes: string[]): calls.PortRecord | null {
  for (const c of locodes) {
    const p = calls.portByLocode(c);
    if (p) return p;
  }
  return null;
}

function buildFirstRun(): HTMLElement {
  const voyages = el("div", { class: "pl-ready" });
  for (const [a, b] of READY_VOYAGES) {
    const from = firstPort(a);
    const to = firstPort(b);
    if (!from || !to) continue;
    const button = el("button", { type: "button", class: "pl-ready-voyage" }, `${from.name} → ${to.name}`);
    button.addEventListener("click", () => {
      const x = stopForPort(from.id);
      const y = stopForPort(to.id);
      if (!x || !y) return;
      change((s) => {
        const r0 = emptyRow();
        const r1 = emptyRow();
        r0.port = x;
        r1.port = y;
        s.rows = [r0, r1];
        stopsChanged(s);
      });
      void plan();
    });
    voyages.append(button);
  }
  const hide = el("button", { type: "button", class: "pl-link" }, "Hide these steps");
  const card = el(
    "section",
    { id: "howItWorks", class: "pl-firstrun", "aria-labelledby": "howItWorksTitle" },
    el("h2", { id: "howItWorksTitle" }, "How it works"),
    el(
      "ol",
      { class: "pl-steps" },
      el("li", {}, el("b", {}, "Pick two ports")),
      el("li", {}, el("b", {}, "Read the plan"), el("span", {}, "Distance, ETA and the canals you cross")),
      el("li", {}, el("b", {}, "Export it"), el("span", {}, "To your ECDIS or chartplotter")),
    ),
    voyages.childElementCount > 0 ? voyages : null,
    hide,
  );
  hide.addEventListener("click", () => {
    try {
      localStorage.setItem(DISMISSED_KEY, "1");
    } catch {
      // hidden for this run only
    }
    refresh();
  });
  return card;
}

let goButton: HTMLButtonElement;
let messageLine: HTMLParagraphElement;
let firstRun: HTMLElement | null = null;
let foldBar: HTMLDivElement;
let foldText: HTMLSpanElement;
let form: HTMLElement;
let foldButton: HTMLButtonElement;

export function buildForm(root: HTMLElement): void {
  form = root;
  adopted = root.querySelector<HTMLInputElement>("#port-search");
  adopted?.remove();
  rowList = el("ol", { class: "pl-rows", "aria-label": "Stops" });
  const add = el("button", { type: "button", id: "addPort", class: "pl-add" }, "+ Add via");
  add.title = "Add a stop before the arrival";
  goButton = el("button", { type: "button", id: "go", class: "pl-go" }, "Go");
  messageLine = el("p", { id: "planMessage", class: "pl-message", role: "alert" });
  const close = el("button", { type: "button", id: "bpClose", class: "pl-icon", title: "Fold the stops", "aria-label": "Fold the stops" }, "▴");
  foldButton = close;
  foldText = el("span", { class: "pl-fold-text" });
  const edit = el("button", { type: "button", id: "bpEdit", class: "pl-link" }, "Edit");
  foldBar = el("div", { class: "pl-fold" }, foldText, edit);
  const head = el("div", { class: "pl-head" }, el("h2", {}, "Voyage"), close);
  root.replaceChildren(head, foldBar, rowList, el("div", { class: "pl-actions" }, add, goButton), messageLine);
  add.addEventListener("click", () => {
    const row = emptyRow();
    change((s) => {
      s.rows.splice(s.rows.length - 1, 0, row);
    });
    viewOf(row).input.focus();
  });
  goButton.addEventListener("click", () => void plan());
  edit.addEventListener("click", () => change((s) => void (s.builderOpen = true)));
  close.addEventListener("click", () => change((s) => void (s.builderOpen = false)));
  wireChart();
}

function showFirstRun(s: Readonly<PlannerState>): boolean {
  return s.routes.length === 0 && stored(PLANNED_KEY) !== "1" && stored(DISMISSED_KEY) !== "1";
}

export function renderForm(s: PlannerState): void {
  // Rows in order, keeping the elements (and the focus) of rows that stay.
  const wanted = s.rows.map((r) => viewOf(r).root);
  const have = Array.from(rowList.children);
  if (wanted.length !== have.length || wanted.some((w, i) => w !== have[i])) rowList.replaceChildren(...wanted);
  s.rows.forEach((r, i) => viewOf(r).update(r, i, s.rows.length));

  const busy = s.planning;
  goButton.classList.toggle("busy", busy);
  goButton.setAttribute("aria-busy", busy ? "true" : "false");
  messageLine.textContent = s.message?.text ?? "";
  messageLine.hidden = !s.message;
  messageLine.className = `pl-message ${s.message?.level ?? ""}`;

  const folded = current().formMatchesDisplayed && !s.builderOpen;
  form.classList.toggle("bp-folded", folded);
  foldButton.hidden = folded || !current().formMatchesDisplayed;
  const d = current().displayed;
  foldText.textContent = folded && d ? `${d.stops[0]?.name ?? ""} → ${d.stops[d.stops.length - 1]?.name ?? ""}` : "";

  const wantCard = showFirstRun(s);
  if (wantCard && !firstRun) {
    firstRun = buildFirstRun();
    form.append(firstRun);
  } else if (!wantCard && firstRun) {
    firstRun.remove();
    firstRun = null;
  }
}

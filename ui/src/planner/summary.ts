// The summary card of the displayed route ("voyageSummary"): departure and arrival, the distance
// counted up, duration, the passage pills, lane and draft notes, and the speed, ETD and ETA
// fields. Also the route tabs ("voyages" in "routesPanel").
import { settings } from "../settings";
import { el, prefersReducedMotion } from "../ui/dialog";
import * as calls from "./calls";
import { closeRoute, current, optActive, recomputeActive, selectRoute } from "./routes";
import { change, formStops, planner, type Displayed, type OpenRoute, type PlannerState, type Stop } from "./store";

const COUNT_MS = 600;
const HOUR_MS = 3_600_000;

// ---- Times: UTC or the ports' local time (Settings › Times) ----

// The ETD and ETA fields as the core shows them; kept so that typed values are read in the zone
// they were shown in.
let fields: calls.TimeFields | null = null;
// The departure and arrival stops the fields were shown for (their zones read typed times).
let fieldEnds: { from: Stop | null; to: Stop | null } = { from: null, to: null };

function timeHint(): string {
  return fields?.hint ?? "Type a date and time in UTC, e.g. Mar 14, 2025 · 08:00";
}

export function nextWholeHour(now = Date.now()): number {
  return Math.floor(now / HOUR_MS) * HOUR_MS + HOUR_MS;
}

// ---- The card ----

let card: HTMLElement;
let fromEl: HTMLElement;
let toEl: HTMLElement;
let distEl: HTMLElement;
let durEl: HTMLElement;
let pillsEl: HTMLElement;
let laneEl: HTMLElement;
let draftEl: HTMLElement;
let speedIn: HTMLInputElement;
let speedUnit: HTMLElement;
let etdIn: HTMLInputElement;
let etaIn: HTMLInputElement;
let timeNote: HTMLElement;
let etdChip: HTMLElement;
let etaChip: HTMLElement;
export let previewCard: HTMLElement;

let shownNm = 0; // the distance on the card now
let countTarget: number | null = null;
let countFrame = 0;

function countTo(nm: number): void {
  if (countTarget === nm) return;
  cancelAnimationFrame(countFrame);
  countTarget = nm;
  const from = shownNm;
  if (prefersReducedMotion() || from === nm) {
    shownNm = nm;
    distEl.textContent = calls.distanceText(nm);
    return;
  }
  const start = performance.now();
  const step = () => {
    const t = Math.min(1, (performance.now() - start) / COUNT_MS);
    const eased = 1 - (1 - t) ** 3;
    shownNm = from + (nm - from) * eased;
    distEl.textContent = calls.distanceText(shownNm);
    if (t < 1) countFrame = requestAnimationFrame(step);
    else distEl.dataset.nm = String(nm);
  };
  countFrame = requestAnimationFrame(step);
}

function figure(label: string, value: HTMLElement): HTMLElement {
  return el("div", { class: "hs-fig" }, el("span", { class: "hs-k" }, label), value);
}

function displayedTiming(s: Readonly<PlannerState>, d: Displayed | null): calls.Timing | null {
  if (!d) return null;
  return calls.routeTiming(d.computed.totalNm, d.computed.totalHours, s.speedKn, s.etdMs);
}

function setTimeMessage(text: string): void {
  timeNote.textContent = text;
  timeNote.hidden = text === "";
}

// With current optimisation on, a new speed or ETD re-plans the active route once the changes
// have stopped for a moment.
const REPLAN_MS = 350;
let replanTimer: ReturnType<typeof setTimeout> | null = null;

function replanSoon(): void {
  if (!optActive(planner())) return;
  if (replanTimer !== null) clearTimeout(replanTimer);
  replanTimer = setTimeout(() => {
    replanTimer = null;
    void recomputeActive();
  }, REPLAN_MS);
}

function commitSpeed(): void {
  const parsed = calls.parseSpeed(speedIn.value);
  if (!parsed) {
    speedIn.value = calls.speedText(planner().speedKn).field;
    return;
  }
  change((s) => {
    s.speedKn = parsed.kn;
  });
  speedIn.value = calls.speedText(parsed.kn).field;
  replanSoon();
}

function commitEtd(): void {
  const text = etdIn.value.trim();
  if (text === "") {
    setTimeMessage("");
    change((s) => {
      s.etdMs = null;
    });
    replanSoon();
    return;
  }
  const ms = calls.parseTimeField(text, fields?.etd.offMin ?? 0, settings().timeLocal === true ? fieldEnds.from : null);
  if (ms === null) {
    setTimeMessage(timeHint());
    return;
  }
  setTimeMessage("");
  change((s) => {
    s.etdMs = ms;
  });
  replanSoon();
}

function commitEta(): void {
  const s = planner();
  const d = current().displayed;
  const text = etaIn.value.trim();
  const restore = () => {
    etaIn.value = fields?.eta?.text ?? "";
  };
  if (s.etdMs === null || !d) return restore();
  const ms = calls.parseTimeField(text, fields?.etaOffMin ?? 0, settings().timeLocal === true ? fieldEnds.to : null);
  if (ms === null) {
    if (text !== "") setTimeMessage(timeHint());
    return restore();
  }
  setTimeMessage("");
  const speed = calls.speedForEta(d.computed.totalNm, s.etdMs, ms);
  if (!speed) return restore();
  change((x) => {
    x.speedKn = speed.kn;
  });
  replanSoon();
}

function onCommit(input: HTMLInputElement, commit: () => void): void {
  input.addEventListener("change", commit);
  input.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      input.blur();
    }
  });
}

// The zone chip beside a time: its offset label, marked when daylight saving is in force.
function showChip(chip: HTMLElement, f: { chip: string; dst: boolean }): void {
  chip.textContent = f.chip;
  chip.classList.toggle("dst", f.dst);
  chip.title = f.dst ? `${f.chip}, daylight saving time` : f.chip === "UTC" ? "Coordinated Universal Time" : `${f.chip}, local time`;
}

export function buildSummary(root: HTMLElement): void {
  card = root;
  fromEl = el("span", { class: "hs-from" });
  toEl = el("span", { class: "hs-to" });
  distEl = el("b", { id: "hsDist" });
  durEl = el("b", { id: "hsDuration" });
  pillsEl = el("div", { class: "hs-pills", role: "list", "aria-label": "Passages" });
  laneEl = el("div", { class: "hs-lane" });
  draftEl = el("div", { class: "hs-draft" });
  previewCard = el("div", { id: "hsPreview", class: "hs-preview", hidden: true, role: "status" });
  speedIn = el("input", { id: "speedKn", class: "hs-in", inputmode: "decimal", autocomplete: "off" });
  speedUnit = el("span", { class: "hs-unit" });
  etdIn = el("input", { id: "etd", class: "hs-in hs-time", placeholder: "Set departure", autocomplete: "off" });
  etaIn = el("input", { id: "eta", class: "hs-in hs-time", placeholder: "—", autocomplete: "off" });
  timeNote = el("p", { class: "hs-time-note", role: "alert", hidden: true });
  etdChip = el("span", { id: "etdZone", class: "hs-chip" }, "UTC");
  etaChip = el("span", { id: "etaZone", class: "hs-chip" }, "UTC");
  const close = el("button", { type: "button", id: "hsClose", class: "pl-icon", title: "Close the summary", "aria-label": "Close the summary" }, "✕");
  close.addEventListener("click", () =>
    change((s) => {
      s.summaryClosed = true;
      s.builderOpen = true;
    }),
  );
  const label = (text: string, input: HTMLInputElement, ...after: HTMLElement[]) =>
    el("label", { class: "hs-field" }, el("span", { class: "hs-k" }, text), el("span", { class: "hs-inrow" }, input, ...after));
  root.replaceChildren(
    el("div", { class: "hs-head" }, el("div", { class: "hs-ends" }, fromEl, el("span", { class: "hs-arrow", "aria-hidden": "true" }, "→"), toEl), close),
    el("div", { class: "hs-figs" }, figure("Distance", distEl), figure("Duration", durEl)),
    pillsEl,
    previewCard,
    el(
      "div",
      { class: "hs-times" },
      label("Speed", speedIn, speedUnit),
      label("ETD", etdIn, etdChip),
      label("ETA", etaIn, etaChip),
    ),
    timeNote,
    laneEl,
    draftEl,
  );
  onCommit(speedIn, commitSpeed);
  onCommit(etdIn, commitEtd);
  onCommit(etaIn, commitEta);
}

export function renderSummary(s: PlannerState): void {
  const d = current().displayed;
  card.hidden = !d || s.summaryClosed;
  // The speed field shows the set speed wherever the card is.
  if (document.activeElement !== speedIn) speedIn.value = calls.speedText(s.speedKn).field;
  speedUnit.textContent = settings().units === "km" ? "km/h" : "kn";
  speedIn.setAttribute("aria-label", `Speed in ${settings().units === "km" ? "km/h" : "knots"}`);
  const timing = displayedTiming(s, d);
  const ends = d ? d.stops : formStops(s);
  fieldEnds = { from: ends[0] ?? null, to: ends.length > 1 ? (ends[ends.length - 1] ?? null) : null };
  fields = calls.timeFields(fieldEnds.from, fieldEnds.to, s.etdMs, s.etdMs !== null ? (timing?.etaMs ?? null) : null);
  if (document.activeElement !== etdIn) etdIn.value = fields.etd.text;
  showChip(etdChip, fields.etd);
  showChip(etaChip, fields.eta ?? { chip: fields.etd.chip === "UTC" ? "UTC" : calls.offsetLabel(fields.etaOffMin), dst: false });
  if (!d) {
    countTarget = null;
    shownNm = 0;
    etaIn.disabled = true;
    etaIn.value = "";
    return;
  }
  const first = d.stops[0];
  const last = d.stops[d.stops.length - 1];
  if (first && last) {
    const a = calls.stopFace(first);
    const b = calls.stopFace(last);
    fromEl.textContent = a.title;
    fromEl.title = first.name;
    toEl.textContent = b.title;
    toEl.title = last.name;
  }
  countTo(d.computed.totalNm);
  durEl.textContent = timing?.duration ?? "—";
  etaIn.disabled = s.etdMs === null;
  if (document.activeElement !== etaIn) etaIn.value = fields.eta?.text ?? "";
  const pills = calls.passagePills(d.computed.passages, Math.max(0, d.stops.length - 2));
  pillsEl.replaceChildren(...pills.map((p) => el("span", { class: "hs-pill", role: "listitem" }, p)));
  pillsEl.hidden = pills.length === 0;
  const lanes = calls.laneNotes(d.stops);
  // An Arctic route outside the navigation season, by the departure month (UTC; now without an ETD).
  const season = calls.seasonCaution(d.computed.passages, new Date(s.etdMs ?? Date.now()).getUTCMonth() + 1);
  if (season) lanes.push(season);
  laneEl.replaceChildren(...lanes.map((t) => el("p", { class: t === season ? "hs-season" : "" }, t)));
  laneEl.hidden = lanes.length === 0;
  const vessel = settings().vessel as { draftM?: number } | undefined;
  const draft = calls.draftNotes(d.stops, Number(vessel?.draftM ?? 0));
  draftEl.replaceChildren(...draft.lines.map((t) => el("p", {}, t)));
  draftEl.className = `hs-draft ${draft.level ?? ""}`;
  draftEl.hidden = draft.lines.length === 0;
}

// ---- Route tabs ----

let tabsPanel: HTMLElement;
let tabsList: HTMLElement;

export function buildTabs(panel: HTMLElement, list: HTMLElement): void {
  tabsPanel = panel;
  tabsList = list;
}

function face(f: calls.Face, cls: string): HTMLElement {
  return el("span", { class: `tab-face ${cls}` }, el("b", {}, f.title), f.code ? el("span", { class: "tab-code" }, f.code) : null);
}

function tabFor(r: OpenRoute, active: boolean, variant: "opt" | "cur" | null, pairShown: boolean): HTMLElement {
  const s = planner();
  const d = current().displayed;
  const computed = variant === "cur" && d?.twin ? d.twin : r.computed;
  const badge = r.imported ? "imported" : r.edit ? "edited" : variant === "cur" ? "twin" : r.opt && (pairShown || variant === "opt") ? "opt" : undefined;
  const args: Parameters<typeof calls.routeTab>[0] = { stops: r.ports, blocked: r.blocked, passages: computed.passages };
  if (badge) args.badge = badge;
  if (r.savedHours !== undefined) args.savedHours = r.savedHours;
  if (badge === "edited" || badge === "imported") args.waypoints = computed.wpts.length;
  const t = calls.routeTab(args);
  const selected = active && (variant === null || variant === s.display);
  const button = el(
    "button",
    { type: "button", class: "tab-main", role: "tab", "aria-selected": selected ? "true" : "false", title: t.title },
    el("span", { class: "tab-title" }, face(t.from, "tab-from"), el("span", { class: "tab-arrow", "aria-hidden": "true" }, "→"), face(t.to, "tab-to")),
    el("span", { class: "tab-line" }, el("span", { class: "tab-dist" }, calls.distanceText(computed.totalNm)), t.context ? el("span", { class: "tab-context" }, ` · ${t.context}`) : null),
    t.badge ? el("span", { class: `tab-badge tab-badge-${badge ?? ""}`, title: t.badge.title }, t.badge.text, t.badge.sub ? el("span", { class: "tab-badge-sub" }, ` ${t.badge.sub}`) : null) : null,
  );
  button.addEventListener("click", () => selectRoute(r.id, variant ?? "opt"));
  const close = el("button", { type: "button", class: "tab-close", title: "Close this route", "aria-label": "Close this route" }, "✕");
  close.addEventListener("click", () => closeRoute(r.id));
  return el("div", { class: `tab${selected ? " active" : ""}`, role: "presentation", "data-route": String(r.id) }, button, close);
}

export function renderTabs(s: PlannerState): void {
  tabsPanel.hidden = s.routes.length === 0;
  const d = current().displayed;
  const tabs: HTMLElement[] = [];
  for (const r of s.routes) {
    const active = r.id === s.activeId;
    if (active && d?.twin) {
      tabs.push(tabFor(r, true, "opt", true), tabFor(r, true, "cur", true));
    } else tabs.push(tabFor(r, active, null, false));
  }
  tabsList.replaceChildren(...tabs);
}

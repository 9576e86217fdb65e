// Planning: the engine gateway (a synchronous peek and an asynchronous ask), plan ("Go"),
// recompute of the active route, select, close, and what the views derive from the state in each
// refresh: the displayed route (with its non-optimised twin) and the preview of the form's stops.
import { CoreError } from "../core";
import type { App } from "../app";
import { setSetting, settings } from "../settings";
import * as calls from "./calls";
import { animateNewRoute, bringIntoView, fitRoute, setAltLine } from "./chart_layers";
import {
  activeRoute,
  change,
  formStops,
  planner,
  refresh,
  type ComputedRoute,
  type Derived,
  type Displayed,
  type OpenRoute,
  type PlannerState,
  type Stop,
} from "./store";

export const PLAN_FAILED = "The route could not be planned. Please try again.";
const PLANNED_KEY = "korvanta.planned";
const CACHE_LIMIT = 64;

// ---- The gateway ----

// Current optimisation is in effect: the switch is on and a month is loaded.
export function optActive(s: Readonly<PlannerState>): boolean {
  return s.optOn && s.month !== null;
}

function options(s: Readonly<PlannerState>, blocked: string[] = s.avoid): calls.QueryOptions {
  return { blocked: [...blocked].sort(), allowArctic: arcticAllowed(), optimise: s.optOn, month: s.month, speedKn: s.speedKn };
}

// The "Allow Arctic routes" setting (off by default).
export function arcticAllowed(): boolean {
  return settings().allowArctic === true;
}

// The route at once (previews, the twin of an optimised route).
export function peek(stops: Stop[], o: calls.QueryOptions, mode: "auto" | "dist"): ComputedRoute | null {
  return calls.voyage(stops, o, mode);
}

// The route after the page has drawn its busy state; the desktop engine itself is synchronous.
export async function ask(stops: Stop[], o: calls.QueryOptions, mode: "auto" | "dist"): Promise<ComputedRoute | null> {
  await new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return calls.voyage(stops, o, mode);
}

// Bounded caches, emptied whole when full.
class RouteCache {
  private map = new Map<string, ComputedRoute | null>();
  get(key: string): ComputedRoute | null | undefined {
    return this.map.get(key);
  }
  set(key: string, value: ComputedRoute | null): void {
    if (this.map.size >= CACHE_LIMIT) this.map.clear();
    this.map.set(key, value);
  }
}

const previewCache = new RouteCache();
const twinCache = new RouteCache();

function impactKey(avoid: readonly string[]): string {
  return [...avoid].sort().join("|");
}

// Answers of both modes for a stop list: "auto", and "dist" when optimisation is in effect.
interface Answer {
  auto: ComputedRoute | null;
  dist: ComputedRoute | null;
}

async function askBoth(stops: Stop[], o: calls.QueryOptions, withDist: boolean): Promise<Answer> {
  const auto = await ask(stops, o, "auto");
  const dist = withDist ? await ask(stops, o, "dist") : null;
  return { auto, dist };
}

function savedHoursOf(a: Answer): number | undefined {
  if (!a.dist || !a.auto) return undefined;
  return calls.savedHours(a.dist.totalHours, a.auto.totalHours) ?? undefined;
}

// Writes a recomputed answer into an open route.
function storeAnswer(r: OpenRoute, next: ComputedRoute, avoid: readonly string[], withDist: boolean, answer: Answer): void {
  r.computed = next;
  r.blocked = [...avoid].sort();
  r.opt = withDist;
  const saved = savedHoursOf(answer);
  if (saved !== undefined) r.savedHours = saved;
  else delete r.savedHours;
}

function failureText(e: unknown): string {
  if (!(e instanceof CoreError)) console.error("plan", e);
  else console.warn(`plan: ${e.message}`);
  return PLAN_FAILED;
}

// ---- Derived views ----

let derived: Derived = { displayed: null, preview: null, formMatchesDisplayed: false, legNm: new Map() };

export function current(): Derived {
  return derived;
}

function twinOf(r: OpenRoute, s: PlannerState): ComputedRoute | null {
  const o: calls.QueryOptions = { ...options(s, r.blocked), optimise: false };
  const key = `${calls.signature(r.ports, o)}#dist`;
  let twin = twinCache.get(key);
  if (twin === undefined) {
    try {
      twin = peek(r.ports, o, "dist");
    } catch (e) {
      console.warn("twin", e);
      twin = null;
    }
    twinCache.set(key, twin);
  }
  return twin;
}

function displayedOf(s: PlannerState): Displayed | null {
  const r = activeRoute(s);
  if (!r) return null;
  if (r.opt && optActive(s) && !r.imported && !r.edit) {
    const twin = twinOf(r, s);
    const own = r.computed;
    if (twin && twin.totalHours !== undefined && own.totalHours !== undefined && Math.abs(twin.totalNm - own.totalNm) > 1) {
      const cur = s.display === "cur";
      return { route: r, computed: cur ? twin : own, stops: r.ports, variant: cur ? "cur" : "opt", twin };
    }
  }
  s.display = "opt";
  return { route: r, computed: r.computed, stops: r.ports, variant: "opt", twin: null };
}

function previewOf(s: PlannerState, stops: Stop[], shown: Displayed | null): { route: ComputedRoute | null; same: boolean } {
  if (shown && calls.sameStops(shown.stops, stops)) return { route: shown.computed, same: true };
  if (stops.length < 2 || stops.some((p) => p.cutoff)) return { route: null, same: false };
  const o = options(s);
  const key = calls.signature(stops, o);
  let route = previewCache.get(key);
  if (route === undefined) {
    try {
      route = peek(stops, o, "auto");
    } catch (e) {
      console.warn("preview", e);
      route = null;
    }
    previewCache.set(key, route);
  }
  return { route, same: false };
}

// The first view of every refresh: works out what the others show.
export function derive(s: PlannerState): void {
  const displayed = displayedOf(s);
  const stops = formStops(s);
  const { route: preview, same } = previewOf(s, stops, displayed);
  const legNm = new Map<number, number>();
  if (preview && preview.legNm.length > 1) {
    let filled = 0;
    s.rows.forEach((row, i) => {
      if (!row.port) return;
      if (filled > 0) {
        const nm = preview.legNm[filled - 1];
        if (nm !== undefined) legNm.set(i, nm);
      }
      filled++;
    });
  }
  derived = { displayed, preview, formMatchesDisplayed: same, legNm };
}

// The route as displayed, with its stops (null when no route is open).
export function displayedRoute(): { computed: ComputedRoute; stops: Stop[]; route: OpenRoute; variant: "opt" | "cur" } | null {
  const d = derived.displayed;
  return d ? { computed: d.computed, stops: d.stops, route: d.route, variant: d.variant } : null;
}

// ---- Operations ----

let appRef: App | null = null;

export function bindRoutes(app: App): void {
  appRef = app;
}

function setMessage(text: string | null, level: "error" | "info" = "error"): void {
  change((s) => {
    s.message = text === null ? null : { text, level };
  });
}

function markPlanned(): void {
  try {
    localStorage.setItem(PLANNED_KEY, "1");
  } catch {
    // nothing to remember with no store
  }
}

function gatesOn(): void {
  const layers = settings().layers as Record<string, boolean> | undefined;
  if (layers && layers.gates === false) setSetting("layers", { ...layers, gates: true });
}

// "Go": plans the form's stops (or the active route's when fewer than two rows are filled) and
// opens the result as a new route.
export async function plan(): Promise<void> {
  const s = planner();
  performance.mark("plan:go");
  let stops = formStops(s);
  if (stops.length < 2) stops = activeRoute(s)?.ports ?? [];
  if (stops.length < 2) return;
  const cut = stops.find((p) => p.cutoff);
  if (cut) {
    setMessage(calls.laneMessage(cut)?.text ?? PLAN_FAILED);
    return;
  }
  const arctic = calls.arcticRefusal(stops, arcticAllowed());
  if (arctic) {
    setMessage(arctic);
    return;
  }
  if (s.planning) return;
  const avoid = [...s.avoid];
  const withDist = optActive(s);
  const seq = ++s.planSeq;
  const planStops = stops.map((p) => ({ ...p }));
  change((st) => {
    st.planning = true;
    st.message = null;
  });
  let answer: Answer;
  try {
    answer = await askBoth(planStops, options(s, avoid), withDist);
  } catch (e) {
    const text = failureText(e);
    change((st) => {
      st.planning = false;
      st.message = { text, level: "error" };
    });
    return;
  }
  const st = planner();
  if (seq !== st.planSeq) return; // a newer plan has started
  if (!answer.auto) {
    change((x) => {
      x.planning = false;
    });
    return;
  }
  performance.mark("plan:routed");
  if (impactKey(st.avoid) === impactKey(avoid) && !withDist) st.impactCache.set(impactKey(avoid), answer.auto.totalNm);
  const route: OpenRoute = {
    id: st.nextRouteId++,
    ports: planStops,
    computed: answer.auto,
    blocked: [...avoid].sort(),
    opt: withDist,
  };
  const saved = savedHoursOf(answer);
  if (saved !== undefined) route.savedHours = saved;
  gatesOn();
  markPlanned();
  change((x) => {
    x.planning = false;
    x.routes.push(route);
    x.activeId = route.id;
    x.display = "opt";
    x.builderOpen = false;
    x.summaryClosed = false;
  });
  animateNewRoute(route.computed.coords, () => performance.mark("plan:drawn"));
  fitRoute(route.computed.coords, 700);
}

// Recomputes the active route with the current options (avoid set, optimisation).
export async function recomputeActive(): Promise<void> {
  const s = planner();
  const r = activeRoute(s);
  if (!r || r.imported || r.edit) {
    refresh();
    return;
  }
  const seq = ++s.recomputeSeq;
  const avoid = [...s.avoid];
  const withDist = optActive(s);
  let answer: Answer;
  try {
    answer = await askBoth(r.ports, options(s, avoid), withDist);
  } catch (e) {
    const text = failureText(e);
    if (seq === planner().recomputeSeq) setMessage(text);
    return;
  }
  const st = planner();
  if (seq !== st.recomputeSeq || st.activeId !== r.id || !st.routes.includes(r) || !answer.auto) return;
  if (impactKey(st.avoid) === impactKey(avoid) && !withDist && calls.sameStops(r.ports, formStops(st))) {
    st.impactCache.set(impactKey(avoid), answer.auto.totalNm);
  }
  const before = r.computed.totalNm;
  const next = answer.auto;
  change(() => storeAnswer(r, next, avoid, withDist, answer));
  if (Math.abs(next.totalNm - before) > 1) bringIntoView(next.coords);
}

// Makes an open route active (and, for a pair, picks which of the two is displayed).
export function selectRoute(id: number, display: "opt" | "cur" = "opt"): void {
  const s = planner();
  const r = s.routes.find((x) => x.id === id);
  if (!r) return;
  const same = s.activeId === id;
  change((x) => {
    x.activeId = id;
    x.display = display;
    x.avoid = [...r.blocked].sort();
    x.optOn = r.opt;
    x.summaryClosed = false;
  });
  if (!same) fitRoute(r.computed.coords, 700);
}

// Removes an open route; the one before it (or the first) becomes active.
export function closeRoute(id: number): void {
  change((s) => {
    const i = s.routes.findIndex((r) => r.id === id);
    if (i < 0) return;
    s.routes.splice(i, 1);
    if (s.activeId === id) {
      const next = s.routes[Math.max(0, i - 1)];
      s.activeId = next ? next.id : null;
      s.display = "opt";
    }
  });
}

// The stop list changed: the impact distances no longer hold.
export function stopsChanged(s: PlannerState): void {
  s.impactCache.clear();
  s.message = null;
}

// ---- Detour preview ----

let detourTimer: ReturnType<typeof setTimeout> | null = null;
const DETOUR_DELAY_MS = 120;

// Previews the displayed route with passage `name` added to the avoid set (after 120 ms, into
// "routes-alt"); null ends the preview.
export function previewDetour(name: string | null): void {
  if (detourTimer !== null) clearTimeout(detourTimer);
  detourTimer = null;
  const s = planner();
  if (name === null) {
    if (s.previewAvoid !== null) {
      s.previewAvoid = null;
      setAltLine(null);
      refresh();
    }
    return;
  }
  detourTimer = setTimeout(() => {
    detourTimer = null;
    const st = planner();
    const d = derived.displayed;
    if (!d) return;
    const avoid = st.avoid.includes(name) ? st.avoid : [...st.avoid, name];
    let route: ComputedRoute | null = null;
    try {
      route = peek(d.stops, options(st, avoid), "auto");
    } catch (e) {
      console.warn("detour", e);
    }
    st.previewAvoid = name;
    setAltLine(route ? route.coords : null);
    refresh();
  }, DETOUR_DELAY_MS);
}

export function app(): App {
  if (!appRef) throw new Error("the planner starts after start-up");
  return appRef;
}

// A new stop list from dragging on the chart: it replaces the form rows and, with a route active,
// is planned and written into that route in place.
export async function replaceStops(stops: Stop[]): Promise<void> {
  change((s) => {
    s.rows = stops.map((p) => ({ port: p, mode: "port" as const, keep: null, coord: null, note: "" }));
    const last = s.rows[s.rows.length - 1];
    if (s.rows[0] && /^wp:/.test(s.rows[0].port?.id ?? "")) s.rows[0].mode = "coord";
    if (last && /^wp:/.test(last.port?.id ?? "")) last.mode = "coord";
    stopsChanged(s);
  });
  const s = planner();
  const r = activeRoute(s);
  if (!r || r.imported || r.edit) return;
  const seq = ++s.recomputeSeq;
  const avoid = [...s.avoid];
  const withDist = optActive(s);
  let answer: Answer;
  try {
    answer = await askBoth(stops, options(s, avoid), withDist);
  } catch (e) {
    setMessage(failureText(e));
    return;
  }
  const st = planner();
  if (seq !== st.recomputeSeq || st.activeId !== r.id || !st.routes.includes(r) || !answer.auto) return;
  const next = answer.auto;
  change(() => {
    r.ports = stops;
    storeAnswer(r, next, avoid, withDist, answer);
  });
}

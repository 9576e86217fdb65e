// The planner's state, held once: the stop rows of the form, the open routes, the active route
// and the shared voyage options. Every change goes through `change`, which ends in the single
// refresh step: each view registered with `onRefresh` re-derives what it shows from the state.
import type { App } from "../app";

export type LatLon = [number, number];
export type LonLat = [number, number];

// A stop as the core describes it (see the core's "portStop", "facilityStop", "waypointStop").
export interface Stop {
  id: string;
  name: string;
  lat: number;
  lon: number;
  node: string;
  laneEnd?: LatLon;
  cutoff?: string;
  tz?: string;
  locode?: string;
  country?: string;
  poi?: boolean;
  size?: string;
  depthM?: number;
  maxVessel?: string;
  restrict?: string;
  source?: string;
  portName?: string;
  facilityName?: string;
  pilot?: boolean;
  [field: string]: unknown;
}

// The engine's answer for a voyage.
export interface ComputedRoute {
  totalNm: number;
  legNm: number[];
  coords: LonLat[];
  legPts: LonLat[];
  passages: string[];
  legPassages: string[][];
  wpts: LatLon[];
  legHours?: number[];
  totalHours?: number;
  families?: string[];
}

// Typed degrees-and-minutes entry of a coordinate row (the form's own business).
export interface CoordEntry {
  parts: Record<string, string>;
  error: string;
  field: string;
}

export interface StopRow {
  port: Stop | null;
  mode: "port" | "coord";
  keep: Stop | null;
  coord: CoordEntry | null;
  note: string; // the position check's note under the row (a "land" result)
}

export interface OpenRoute {
  id: number;
  ports: Stop[];
  computed: ComputedRoute;
  blocked: string[];
  opt: boolean;
  savedHours?: number;
  imported?: boolean;
  importedRoute?: unknown; // what the file held (format, name, waypoints, ETD), kept for export and the editor
  edit?: unknown;
  acct?: VoyageLink; // the saved voyage this route was saved as or opened from
}

// The link of an open route to a saved voyage: its id and name, the route's signature when last
// saved or opened, and the speed and ETD saved with it.
export interface VoyageLink {
  id: string;
  name: string;
  sig: string;
  s: number;
  t: number | null;
}

export interface PlannerState {
  rows: StopRow[];
  routes: OpenRoute[];
  activeId: number | null;
  display: "opt" | "cur";
  avoid: string[]; // sorted in plain character order
  optOn: boolean; // the current-optimisation switch
  month: string | null; // the loaded currents month
  speedKn: number;
  etdMs: number | null;
  planning: boolean; // a plan is running ("Go" busy)
  planSeq: number; // counters that let stale answers be dropped
  recomputeSeq: number;
  nextRouteId: number;
  nextWp: number; // running numbers of the stop ids
  nextTerm: number;
  // total nm per avoid set (key: sorted names joined by "|") for the stops of the form
  impactCache: Map<string, number>;
  previewAvoid: string | null; // the passage whose detour is being previewed
  message: { text: string; level: "error" | "info" } | null;
  builderOpen: boolean; // the user unfolded the builder while it matches the active route
  summaryClosed: boolean; // the summary card was put away ("hsClose")
}

export function emptyRow(mode: "port" | "coord" = "port"): StopRow {
  return { port: null, mode, keep: null, coord: null, note: "" };
}

export function initialState(speedKn: number, avoid: string[]): PlannerState {
  return {
    rows: [emptyRow(), emptyRow()],
    routes: [],
    activeId: null,
    display: "opt",
    avoid: [...avoid].sort(),
    optOn: false,
    month: null,
    speedKn,
    etdMs: null,
    planning: false,
    planSeq: 0,
    recomputeSeq: 0,
    nextRouteId: 1,
    nextWp: 1,
    nextTerm: 1,
    impactCache: new Map(),
    previewAvoid: null,
    message: null,
    builderOpen: false,
    summaryClosed: false,
  };
}

export type View = (state: Readonly<PlannerState>, app: App) => void;

const views: View[] = [];
let current: PlannerState | null = null;
let appRef: App | null = null;
let refreshQueued = false;

export function startPlanner(app: App, state: PlannerState): void {
  appRef = app;
  current = state;
  refresh();
}

export function planner(): PlannerState {
  if (!current) throw new Error("the planner starts after start-up");
  return current;
}

export function onRefresh(view: View): void {
  views.push(view);
  if (current && appRef) view(current, appRef);
}

// Applies a change to the state and refreshes every view once.
export function change(mutate: (s: PlannerState) => void): void {
  mutate(planner());
  refresh();
}

// The one refresh step. Views run in registration order; one failing view does not stop others.
export function refresh(): void {
  if (!current || !appRef) return;
  for (const v of views) {
    try {
      v(current, appRef);
    } catch (e) {
      console.error("refresh", e);
    }
  }
}

// A refresh at the next frame, for bursts of changes (typing, dragging).
export function refreshSoon(): void {
  if (refreshQueued) return;
  refreshQueued = true;
  requestAnimationFrame(() => {
    refreshQueued = false;
    refresh();
  });
}

export function activeRoute(s: Readonly<PlannerState>): OpenRoute | null {
  return s.routes.find((r) => r.id === s.activeId) ?? null;
}

// The filled rows' stops, in order.
export function formStops(s: Readonly<PlannerState>): Stop[] {
  return s.rows.flatMap((r) => (r.port ? [r.port] : []));
}

// The views derived from the state (routes.ts keeps the current one).
export interface Displayed {
  route: OpenRoute;
  computed: ComputedRoute;
  stops: Stop[];
  variant: "opt" | "cur";
  twin: ComputedRoute | null; // the non-optimised route of a shown pair
}

export interface Derived {
  displayed: Displayed | null;
  preview: ComputedRoute | null; // the route of the form's stops (the displayed one when equal)
  formMatchesDisplayed: boolean;
  legNm: Map<number, number>; // row index → distance of the leg that ends at it
}

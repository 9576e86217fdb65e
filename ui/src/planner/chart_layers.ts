// The planner's layers on the chart: the displayed route and its stops, the other open routes
// dimmed, the form's stops by role, the dashed gaps to the lane ends, previews ("routes-alt"),
// the wide hit line for dragging and the night segments. Also the drawing animation of a new
// route and fitting the chart to a route.
import * as maplibregl from "maplibre-gl";
import type { GeoJSONSource, Map as ChartMap } from "maplibre-gl";
import { prefersReducedMotion } from "../ui/dialog";
import * as calls from "./calls";
import type { ComputedRoute, Derived, LonLat, PlannerState, Stop } from "./store";

export const ROLE_COLOURS = { departure: "#1faa5f", via: "#f5c518", arrival: "#e5484d" } as const;
const ROUTE_COLOUR = "#e8590c";
const DIM_COLOUR = "#6d7f91";
const ALT_COLOUR = "#b5179e";

const DRAW_MS = 850;
const DEFER_AFTER_MS = 50;
const DEFER_CHECK_MS = 200;
const FIT_PADDING = 60;
const FIT_MAX_ZOOM = 6;
const VIEW_MS = 1200;

type FC = GeoJSON.FeatureCollection;
const EMPTY: FC = { type: "FeatureCollection", features: [] };

let map: ChartMap | null = null;

const SOURCES = ["routes-dim", "routes-dim-pts", "routes-alt", "route-gap", "route", "route-night", "legpts", "endpts"];

export function installLayers(m: ChartMap): void {
  map = m;
  for (const id of SOURCES) if (!m.getSource(id)) m.addSource(id, { type: "geojson", data: EMPTY });
  const add = (layer: maplibregl.LayerSpecification) => {
    if (!m.getLayer(layer.id)) m.addLayer(layer);
  };
  add({
    id: "routes-dim",
    type: "line",
    source: "routes-dim",
    layout: { "line-join": "round", "line-cap": "round" },
    paint: { "line-color": DIM_COLOUR, "line-width": 2.5, "line-opacity": 0.75 },
  });
  add({
    id: "routes-dim-pts",
    type: "circle",
    source: "routes-dim-pts",
    paint: { "circle-color": "#ffffff", "circle-radius": 3, "circle-stroke-color": DIM_COLOUR, "circle-stroke-width": 1.5 },
  });
  add({
    id: "routes-alt",
    type: "line",
    source: "routes-alt",
    layout: { "line-join": "round", "line-cap": "round" },
    paint: { "line-color": ALT_COLOUR, "line-width": 3, "line-dasharray": [2, 1.5], "line-opacity": 0.9 },
  });
  add({
    id: "route-gap",
    type: "line",
    source: "route-gap",
    paint: { "line-color": ROUTE_COLOUR, "line-width": 2, "line-dasharray": [1.5, 1.5] },
  });
  add({
    id: "route-casing",
    type: "line",
    source: "route",
    layout: { "line-join": "round", "line-cap": "round" },
    paint: { "line-color": "#ffffff", "line-width": 6, "line-opacity": 0.7 },
  });
  add({
    id: "route",
    type: "line",
    source: "route",
    layout: { "line-join": "round", "line-cap": "round" },
    paint: { "line-color": ROUTE_COLOUR, "line-width": 3.2 },
  });
  add({
    id: "route-night",
    type: "line",
    source: "route-night",
    layout: { "line-join": "round", "line-cap": "round" },
    paint: { "line-color": "#1b2a49", "line-width": 3.2, "line-opacity": 0.8 },
  });
  add({
    id: "route-hit",
    type: "line",
    source: "route",
    layout: { "line-join": "round", "line-cap": "round" },
    paint: { "line-color": "#000000", "line-width": 16, "line-opacity": 0 },
  });
  add({
    id: "legpts",
    type: "circle",
    source: "legpts",
    paint: { "circle-color": "#ffffff", "circle-radius": 4.5, "circle-stroke-color": ROUTE_COLOUR, "circle-stroke-width": 2 },
  });
  add({
    id: "endpts",
    type: "circle",
    source: "endpts",
    paint: {
      "circle-color": ["match", ["get", "role"], "departure", ROLE_COLOURS.departure, "arrival", ROLE_COLOURS.arrival, ROLE_COLOURS.via],
      "circle-radius": 6,
      "circle-stroke-color": "#ffffff",
      "circle-stroke-width": 2,
    },
  });
}

function source(id: string): GeoJSONSource | null {
  return (map?.getSource(id) as GeoJSONSource | undefined) ?? null;
}

function line(coords: LonLat[], properties: Record<string, unknown> = {}): GeoJSON.Feature {
  return { type: "Feature", properties, geometry: { type: "LineString", coordinates: coords } };
}

function point(c: LonLat, properties: Record<string, unknown> = {}): GeoJSON.Feature {
  return { type: "Feature", properties, geometry: { type: "Point", coordinates: c } };
}

function set(id: string, features: GeoJSON.Feature[]): void {
  source(id)?.setData({ type: "FeatureCollection", features });
}

// ---- Drawing animation ----

let animating = false;
let animEnd = 0;
let pending: (() => void) | null = null;
let deferTimer: ReturnType<typeof setInterval> | null = null;

function runDeferred(): void {
  if (deferTimer !== null) return;
  deferTimer = setInterval(() => {
    if (animating || performance.now() - animEnd < DEFER_AFTER_MS) return;
    if (deferTimer !== null) clearInterval(deferTimer);
    deferTimer = null;
    const p = pending;
    pending = null;
    p?.();
  }, DEFER_CHECK_MS);
}

// Planar length along the line (degrees), for growing it evenly.
function cumulative(coords: LonLat[]): number[] {
  const out = [0];
  for (let i = 1; i < coords.length; i++) {
    const a = coords[i - 1] as LonLat;
    const b = coords[i] as LonLat;
    out.push((out[i - 1] as number) + Math.hypot(b[0] - a[0], b[1] - a[1]));
  }
  return out;
}

function partial(coords: LonLat[], cum: number[], length: number): LonLat[] {
  const out: LonLat[] = [];
  for (let i = 0; i < coords.length; i++) {
    const c = coords[i] as LonLat;
    const at = cum[i] as number;
    if (at <= length) {
      out.push(c);
      continue;
    }
    const prev = coords[i - 1];
    const before = cum[i - 1];
    if (prev && before !== undefined && at > before) {
      const f = (length - before) / (at - before);
      out.push([prev[0] + (c[0] - prev[0]) * f, prev[1] + (c[1] - prev[1]) * f]);
    }
    break;
  }
  return out;
}

// Grows the new route along its length (850 ms, cubic ease-out); `done` runs when it is whole.
export function animateNewRoute(coords: LonLat[], done: () => void): void {
  if (!map || coords.length < 2 || prefersReducedMotion()) {
    done();
    return;
  }
  const cum = cumulative(coords);
  const total = cum[cum.length - 1] as number;
  const start = performance.now();
  animating = true;
  const frame = () => {
    const t = Math.min(1, (performance.now() - start) / DRAW_MS);
    const eased = 1 - (1 - t) ** 3;
    const shown = partial(coords, cum, total * eased);
    set("route", shown.length >= 2 ? [line(shown)] : []);
    if (t < 1) {
      requestAnimationFrame(frame);
      return;
    }
    animating = false;
    animEnd = performance.now();
    set("route", [line(coords)]);
    done();
    if (pending) runDeferred();
  };
  set("route", []);
  requestAnimationFrame(frame);
}

// ---- Fitting ----

function bounds(coords: LonLat[]): maplibregl.LngLatBoundsLike | null {
  if (coords.length === 0) return null;
  let w = Infinity;
  let s = Infinity;
  let e = -Infinity;
  let n = -Infinity;
  for (const [lon, lat] of coords) {
    w = Math.min(w, lon);
    e = Math.max(e, lon);
    s = Math.min(s, lat);
    n = Math.max(n, lat);
  }
  return [
    [w, s],
    [e, n],
  ];
}

// The padding of a fit: 60 px from the chart's edges, and from the sidebar that lies over it.
function padding(): maplibregl.PaddingOptions {
  const side = document.getElementById("sidebar");
  const left = side && side.getClientRects().length > 0 ? side.getBoundingClientRect().right : 0;
  return { top: FIT_PADDING, bottom: FIT_PADDING, right: FIT_PADDING, left: left + FIT_PADDING };
}

export function fitRoute(coords: LonLat[], duration: number): void {
  const b = bounds(coords);
  if (!map || !b) return;
  map.fitBounds(b, { padding: padding(), maxZoom: FIT_MAX_ZOOM, duration: prefersReducedMotion() ? 0 : duration });
}

// Brings a recomputed route into view unless it already lies inside the view shrunk by 5%.
export function bringIntoView(coords: LonLat[]): void {
  if (!map || coords.length === 0) return;
  const canvas = map.getCanvas();
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  const inside = coords.every(([lon, lat]) => {
    const p = map!.project([lon, lat]);
    return p.x >= w * 0.05 && p.x <= w * 0.95 && p.y >= h * 0.05 && p.y <= h * 0.95;
  });
  if (inside) return;
  const b = bounds(coords);
  if (!b) return;
  map.fitBounds(b, {
    padding: padding(),
    maxZoom: FIT_MAX_ZOOM,
    duration: prefersReducedMotion() ? 0 : VIEW_MS,
    easing: (t) => (t < 0.5 ? 4 * t * t * t : 1 - (-2 * t + 2) ** 3 / 2),
  });
}

export function flyToStop(stop: Stop): void {
  if (!map) return;
  map.flyTo({ center: [stop.lon, stop.lat], zoom: Math.max(4, map.getZoom()), duration: prefersReducedMotion() ? 0 : 900 });
}

// ---- Previews ----

let altLine: LonLat[] | null = null;

export function setAltLine(coords: LonLat[] | null): void {
  altLine = coords;
  set("routes-alt", coords && coords.length >= 2 ? [line(coords)] : []);
}

export function hasAltLine(): boolean {
  return altLine !== null;
}

// ---- The chart view of the state ----

function roleOf(index: number, count: number): "departure" | "via" | "arrival" {
  if (index === 0) return "departure";
  return index === count - 1 ? "arrival" : "via";
}

let lastDraw: { s: Readonly<PlannerState>; d: Derived } | null = null;

// The night stretches of the displayed route, kept until the route, the ETD or the speed changes.
// Without an ETD the route is timed from the moment it was first drawn.
let night: { coords: LonLat[]; etdMs: number | null; speedKn: number; lines: LonLat[][] } | null = null;
let drawnAt: { coords: LonLat[]; ms: number } | null = null;

function nightLines(s: Readonly<PlannerState>, computed: ComputedRoute): LonLat[][] {
  const coords = computed.coords;
  const speedKn = computed.totalHours ? computed.totalNm / computed.totalHours : s.speedKn;
  if (night && night.coords === coords && night.etdMs === s.etdMs && night.speedKn === speedKn) return night.lines;
  if (!drawnAt || drawnAt.coords !== coords) drawnAt = { coords, ms: Date.now() };
  const lines = coords.length >= 2 && speedKn > 0 ? calls.nightStretches(coords, s.etdMs ?? drawnAt.ms, speedKn).lines : [];
  night = { coords, etdMs: s.etdMs, speedKn, lines };
  return lines;
}

function draw(s: Readonly<PlannerState>, d: Derived): void {
  const shown = d.displayed;
  if (!animating) set("route", shown ? [line(shown.computed.coords)] : []);
  set("route-night", shown && !animating ? nightLines(s, shown.computed).map((l) => line(l)) : []);
  set("legpts", shown ? shown.stops.map((p, i) => point([p.lon, p.lat], { i })) : []);
  const others = s.routes.filter((r) => !shown || r.id !== shown.route.id);
  const dim: GeoJSON.Feature[] = others.map((r) => line(r.computed.coords, { id: r.id }));
  if (shown?.twin) dim.push(line(shown.variant === "opt" ? shown.twin.coords : shown.route.computed.coords, { id: shown.route.id }));
  set("routes-dim", dim);
  set(
    "routes-dim-pts",
    others.flatMap((r) => r.ports.map((p, i) => point([p.lon, p.lat], { id: r.id, i }))),
  );
  const filled = s.rows.map((r, i) => ({ stop: r.port, i })).filter((x): x is { stop: Stop; i: number } => x.stop !== null);
  set(
    "endpts",
    filled.map(({ stop, i }) => point([stop.lon, stop.lat], { role: roleOf(i, s.rows.length), id: stop.id })),
  );
  set(
    "route-gap",
    (shown?.stops ?? []).flatMap((p) => (p.laneEnd ? [line([[p.lon, p.lat], [p.laneEnd[1], p.laneEnd[0]]])] : [])),
  );
}

export function drawChart(s: Readonly<PlannerState>, d: Derived): void {
  lastDraw = { s, d };
  if (animating || performance.now() - animEnd < DEFER_AFTER_MS) {
    pending = () => lastDraw && draw(lastDraw.s, lastDraw.d);
    if (!animating) runDeferred();
    // The parts other than the growing line may be drawn at once.
    if (animating) draw(s, d);
    return;
  }
  draw(s, d);
}

// ---- Pair tags ----

const tagMarkers: maplibregl.Marker[] = [];

// Tags "Optimized route" and "Current route" on a displayed pair; hidden during a detour preview.
export function drawTags(places: { opt: LonLat; cur: LonLat } | null): void {
  for (const m of tagMarkers.splice(0)) m.remove();
  if (!map || !places) return;
  for (const [text, at, cls] of [
    ["Optimized route", places.opt, "pl-tag-opt"],
    ["Current route", places.cur, "pl-tag-cur"],
  ] as const) {
    const node = document.createElement("div");
    node.className = `pl-tag ${cls}`;
    node.textContent = text;
    tagMarkers.push(new maplibregl.Marker({ element: node }).setLngLat(at).addTo(map));
  }
}

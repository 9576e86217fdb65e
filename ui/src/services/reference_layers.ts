// The static reference overlays: NAVAREA limits (with the area card on a click), country borders
// and names, and the pilot stations (from zoom 4, with their card). Each file is read the first
// time it is needed; a failed read leaves the layer empty and is tried again the next time.
import * as maplibregl from "maplibre-gl";
import type { GeoJSONSource, MapLayerMouseEvent } from "maplibre-gl";
import type { App } from "../app";
import { call } from "../planner/calls";
import { onRefresh } from "../planner/store";
import { settings } from "../settings";
import { el } from "../ui/dialog";

const NAVAREA_FILLS = ["#4f8fd6", "#d98a3d", "#5bb08a", "#b07ad1", "#c9b54a"];

interface NavareaFile {
  areas: { id: string; coordinator: string; c: number; at: [number, number]; polys: number[][][][] }[];
  limits: number[][][];
}

interface CountriesFile {
  borders: number[][][];
  labels: { n: string; lon: number; lat: number; r: number }[];
}

export interface PilotStation {
  n?: string;
  la: number;
  lo: number;
  t: string;
  c: string;
  k: string;
  rd?: number;
  r?: number[][];
  i?: string;
  a: number;
  z?: number;
  o?: number;
}

interface PilotsFile {
  attribution: { text: string; licence: string }[];
  stations: PilotStation[];
}

interface Card {
  title: string;
  sub: string;
  rows: { label: string; value: string }[];
  foot: string[];
}

function flag(key: string): boolean {
  const layers = settings().layers as Record<string, unknown> | undefined;
  return layers?.[key] === true;
}

function setSource(map: maplibregl.Map, id: string, data: GeoJSON.FeatureCollection): void {
  const src = map.getSource(id) as GeoJSONSource | undefined;
  if (src) src.setData(data);
  else map.addSource(id, { type: "geojson", data });
}

function visibility(map: maplibregl.Map, ids: string[], on: boolean): void {
  for (const id of ids) if (map.getLayer(id)) map.setLayoutProperty(id, "visibility", on ? "visible" : "none");
}

// Reads a data file once; a failure is logged under `what` and forgotten so that the next need
// tries again.
function loader<T>(app: App, file: string, what: string, use: (doc: T, bytes: Uint8Array) => void): () => void {
  let state: "none" | "loading" | "loaded" = "none";
  return () => {
    if (state !== "none") return;
    state = "loading";
    void (async () => {
      try {
        const r = await fetch(app.platform.assetUrl(file));
        if (!r.ok) throw new Error(`failed to load ${file}: ${r.status}`);
        const bytes = new Uint8Array(await r.arrayBuffer());
        use(JSON.parse(new TextDecoder().decode(bytes)) as T, bytes);
        state = "loaded";
      } catch (e) {
        console.warn(what, e);
        state = "none";
      }
    })();
  };
}

export function cardElement(card: Card, cls: string): HTMLElement {
  return el(
    "div",
    { class: `rf-card ${cls}`, role: "dialog", "aria-label": card.title },
    el("b", { class: "rf-title" }, card.title),
    el("div", { class: "rf-sub" }, card.sub),
    el("dl", { class: "rf-rows" }, ...card.rows.flatMap((r) => [el("dt", {}, r.label), el("dd", {}, r.value)])),
    ...card.foot.map((f) => el("p", { class: "rf-foot" }, f)),
  );
}

// The NAVAREA limits: filled areas, their outlines and numerals; the core holds the areas too,
// for the lists along the route.
export function startNavareaLayer(app: App, onLoaded: () => void): () => void {
  const map = app.map;
  const ids = ["navarea-fill", "navarea-lines", "navarea-labels"];
  const popup = new maplibregl.Popup({ closeButton: true, closeOnClick: true, className: "rf-popup", offset: 6 });
  const load = loader<NavareaFile>(app, "navareas.json", "NAVAREA overlay data unavailable:", (doc, bytes) => {
    app.core.load("navareas", bytes);
    setSource(map, "navareas", {
      type: "FeatureCollection",
      features: doc.areas.map((a) => ({
        type: "Feature",
        properties: { id: a.id, fill: NAVAREA_FILLS[((a.c % 5) + 5) % 5] },
        geometry: { type: "MultiPolygon", coordinates: a.polys },
      })),
    });
    setSource(map, "navarea-limits", {
      type: "FeatureCollection",
      features: [{ type: "Feature", properties: {}, geometry: { type: "MultiLineString", coordinates: doc.limits } }],
    });
    setSource(map, "navarea-points", {
      type: "FeatureCollection",
      features: doc.areas.map((a) => ({ type: "Feature", properties: { id: a.id }, geometry: { type: "Point", coordinates: a.at } })),
    });
    map.addLayer({ id: "navarea-fill", type: "fill", source: "navareas", paint: { "fill-color": ["get", "fill"], "fill-opacity": 0.12 } });
    map.addLayer({ id: "navarea-lines", type: "line", source: "navarea-limits", paint: { "line-color": "#7fa6cc", "line-width": 1, "line-dasharray": [4, 2] } });
    map.addLayer({
      id: "navarea-labels",
      type: "symbol",
      source: "navarea-points",
      layout: { "text-field": ["get", "id"], "text-size": 14 },
      paint: { "text-color": "#a9c6e3", "text-halo-color": "#0b1220", "text-halo-width": 1 },
    });
    visibility(map, ids, flag("navarea"));
    onLoaded();
  });
  map.on("click", "navarea-fill", (e: MapLayerMouseEvent) => {
    // A station or port under the pointer answers the click itself.
    const above = ["navtex-points", "dsc-points", "pilot-points-5", "pilot-points-6", "pilot-points-8", "ports"].filter((l) => map.getLayer(l));
    if (above.length && map.queryRenderedFeatures(e.point, { layers: above }).length) return;
    const id = e.features?.[0]?.properties?.id as string | undefined;
    if (!id) return;
    const card = call<{ title: string; coordinator: string } | null>("navareaCard", { id });
    if (!card) return;
    popup
      .setLngLat(e.lngLat)
      .setDOMContent(el("div", { class: "rf-card", role: "dialog", "aria-label": card.title }, el("b", { class: "rf-title" }, card.title), el("div", { class: "rf-sub" }, card.coordinator)))
      .addTo(map);
  });
  onRefresh(() => {
    const on = flag("navarea");
    if (on) load();
    visibility(map, ids, on);
  });
  return load;
}

export function startCountriesLayer(app: App): void {
  const map = app.map;
  const ids = ["countries-borders", "countries-labels"];
  const load = loader<CountriesFile>(app, "countries.json", "countries overlay data unavailable:", (doc) => {
    setSource(map, "countries-borders", {
      type: "FeatureCollection",
      features: [{ type: "Feature", properties: {}, geometry: { type: "MultiLineString", coordinates: doc.borders } }],
    });
    setSource(map, "countries-labels", {
      type: "FeatureCollection",
      features: doc.labels.map((l) => ({ type: "Feature", properties: { n: l.n, r: l.r }, geometry: { type: "Point", coordinates: [l.lon, l.lat] } })),
    });
    map.addLayer({ id: "countries-borders", type: "line", source: "countries-borders", paint: { "line-color": "#8ca3b8", "line-width": 0.8 } });
    map.addLayer({
      id: "countries-labels",
      type: "symbol",
      source: "countries-labels",
      layout: { "text-field": ["get", "n"], "text-size": 11, "symbol-sort-key": ["get", "r"] },
      paint: { "text-color": "#c7d5e2", "text-halo-color": "#0b1220", "text-halo-width": 1 },
    });
    visibility(map, ids, flag("countries"));
  });
  onRefresh(() => {
    const on = flag("countries");
    if (on) load();
    visibility(map, ids, on);
  });
}

// A circle of `rd` nautical miles as a 48-sided outline (direct great-circle formula).
function circle(lat: number, lon: number, rd: number): number[][] {
  const d = rd / 3440.065;
  const la = (lat * Math.PI) / 180;
  const lo = (lon * Math.PI) / 180;
  const out: number[][] = [];
  for (let k = 0; k <= 48; k++) {
    const b = (2 * Math.PI * (k % 48)) / 48;
    const la2 = Math.asin(Math.sin(la) * Math.cos(d) + Math.cos(la) * Math.sin(d) * Math.cos(b));
    const lo2 = lo + Math.atan2(Math.sin(b) * Math.sin(d) * Math.cos(la), Math.cos(d) - Math.sin(la) * Math.sin(la2));
    out.push([(lo2 * 180) / Math.PI, (la2 * 180) / Math.PI]);
  }
  return out;
}

export interface PilotLayer {
  credits(): string;
}

// The pilot stations: drawn from zoom 5, 6 or 8 by their zoom class, outlines from zoom 7; the file
// is read once the chart is zoomed to 4 or more.
export function startPilotLayer(app: App): PilotLayer {
  const map = app.map;
  let credits = "";
  let stations: PilotStation[] = [];
  const popup = new maplibregl.Popup({ closeButton: true, closeOnClick: true, className: "rf-popup", offset: 6 });
  const load = loader<PilotsFile>(app, "pilots.json", "pilot station data unavailable:", (doc) => {
    stations = doc.stations;
    credits = call<string>("pilotCredits", { attribution: doc.attribution, uses: stations.map((s) => s.a) });
    const minzoom = (z?: number) => (z === 1 ? 5 : z === 2 ? 6 : 8);
    setSource(map, "pilots", {
      type: "FeatureCollection",
      features: stations.map((s, i) => ({
        type: "Feature",
        properties: { i, minz: minzoom(s.z), o: s.o ?? 999 },
        geometry: { type: "Point", coordinates: [s.lo, s.la] },
      })),
    });
    const outlines: GeoJSON.Feature[] = [];
    stations.forEach((s, i) => {
      const ring = s.k === "circle" && s.rd ? circle(s.la, s.lo, s.rd) : s.k === "polygon" && s.r ? s.r : null;
      if (ring && ring.length >= 4) outlines.push({ type: "Feature", properties: { i }, geometry: { type: "LineString", coordinates: ring } });
    });
    setSource(map, "pilot-areas", { type: "FeatureCollection", features: outlines });
    map.addLayer({ id: "pilot-areas", type: "line", source: "pilot-areas", minzoom: 7, paint: { "line-color": "#f0b429", "line-width": 1, "line-dasharray": [2, 2] } });
    for (const z of [5, 6, 8])
      map.addLayer({
        id: `pilot-points-${z}`,
        type: "circle",
        source: "pilots",
        minzoom: z,
        filter: ["==", ["get", "minz"], z],
        layout: { "circle-sort-key": ["get", "o"] },
        paint: { "circle-radius": 4.5, "circle-color": "#f0b429", "circle-stroke-color": "#0b1220", "circle-stroke-width": 1 },
      });
  });
  const onClick = (e: MapLayerMouseEvent) => {
    const i = e.features?.[0]?.properties?.i as number | undefined;
    if (i === undefined || !stations[i]) return;
    e.preventDefault();
    const card = call<Card>("pilotCard", { station: stations[i], coords: settings().coords });
    popup.setLngLat([stations[i].lo, stations[i].la]).setDOMContent(cardElement(card, "pl-card")).addTo(map);
  };
  for (const z of [5, 6, 8]) map.on("click", `pilot-points-${z}`, onClick);
  const check = () => {
    if (map.getZoom() >= 4) load();
  };
  map.on("zoomend", check);
  check();
  return { credits: () => credits };
}

// The chart: MapLibre over an offline base style drawn from the land polygons.
//
// Nothing here reaches the internet: the style has no glyphs, no sprite and no remote sources;
// every source is GeoJSON handed over in memory.
import * as maplibregl from "maplibre-gl";
import type { StyleSpecification } from "maplibre-gl";

export const ATTRIBUTION =
  "Land: Natural Earth · Ports: World Port Index (NGA) · Lanes: MARNET · Time zones: timezone-boundary-builder (ODbL)";

export interface ChartColours {
  sea: string;
  land: string;
  coast: string;
  graticule: string;
  port: string;
  portGlow: string;
}

export const DAY: ChartColours = {
  sea: "#b9d3e6",
  land: "#efe9dc",
  coast: "#8a9aa6",
  graticule: "rgba(60, 90, 120, 0.22)",
  port: "#1f5f8b",
  portGlow: "#ffb347",
};

export const NIGHT: ChartColours = {
  sea: "#0f2539",
  land: "#26323d",
  coast: "#4f6577",
  graticule: "rgba(150, 190, 230, 0.14)",
  port: "#7fc4ff",
  portGlow: "#ffb347",
};

// Chart themes by name; an unknown name draws the day chart.
export const CHART_THEMES: Record<string, ChartColours> = { day: DAY, night: NIGHT };

export function chartColours(theme: string | null): ChartColours {
  return (theme && CHART_THEMES[theme]) || DAY;
}

// Marks the page with the chart theme in use.
export function applyChartTheme(theme: string | null): void {
  document.documentElement.dataset.chartTheme = theme && CHART_THEMES[theme] ? theme : "day";
}

// Meridians and parallels every `step` degrees, densified so that they bend properly.
export function graticule(step = 15): GeoJSON.FeatureCollection<GeoJSON.LineString> {
  const features: GeoJSON.Feature<GeoJSON.LineString>[] = [];
  const line = (coords: [number, number][]) =>
    features.push({ type: "Feature", properties: {}, geometry: { type: "LineString", coordinates: coords } });
  for (let lon = -180; lon <= 180; lon += step) {
    const c: [number, number][] = [];
    for (let lat = -85; lat <= 85; lat += 5) c.push([lon, lat]);
    line(c);
  }
  for (let lat = -75; lat <= 75; lat += step) {
    const c: [number, number][] = [];
    for (let lon = -180; lon <= 180; lon += 5) c.push([lon, lat]);
    line(c);
  }
  return { type: "FeatureCollection", features };
}

const EMPTY: GeoJSON.FeatureCollection = { type: "FeatureCollection", features: [] };

// Addresses handed to the chart's worker must be absolute.
function absolute(url: string): string {
  return new URL(url, location.href).href;
}

// Zoom from which the detailed coastline replaces the small-scale one.
export const DETAIL_ZOOM = 4;

// The base style: sea, graticule, the small-scale land (the world view; the detailed coastline
// joins once the chart is up, see addDetailedLand) and the ports.
export function baseStyle(overviewUrl: string, c: ChartColours = DAY): StyleSpecification {
  return {
    version: 8,
    name: "korvanta-offline",
    sources: {
      "land-overview": { type: "geojson", data: absolute(overviewUrl), attribution: ATTRIBUTION, tolerance: 0.5 },
      graticule: { type: "geojson", data: graticule() },
      ports: { type: "geojson", data: EMPTY },
    },
    layers: [
      { id: "sea", type: "background", paint: { "background-color": c.sea } },
      { id: "graticule", type: "line", source: "graticule", paint: { "line-color": c.graticule, "line-width": 0.6 } },
      { id: "land-overview", type: "fill", source: "land-overview", paint: { "fill-color": c.land, "fill-antialias": true } },
      { id: "coastline-overview", type: "line", source: "land-overview", paint: { "line-color": c.coast, "line-width": 0.6 } },
      {
        id: "ports-glow",
        type: "circle",
        source: "ports",
        paint: {
          "circle-color": c.portGlow,
          "circle-blur": 0.8,
          "circle-radius": ["case", ["boolean", ["feature-state", "hover"], false], 10, 0],
          "circle-opacity": 0.8,
        },
      },
      {
        id: "ports",
        type: "circle",
        source: "ports",
        minzoom: 3,
        paint: {
          "circle-color": c.port,
          "circle-radius": ["interpolate", ["linear"], ["zoom"], 3, 1.5, 8, 4],
          "circle-stroke-color": "#ffffff",
          "circle-stroke-width": ["interpolate", ["linear"], ["zoom"], 3, 0, 8, 1],
        },
      },
    ],
  };
}

// The chart's worker is started from a blob of its script: the desktop's web view does not start
// workers straight from the page's own scheme.
export async function prepareChartWorker(url: string): Promise<void> {
  const r = await fetch(url);
  if (!r.ok) throw new Error(`failed to load ${url}: ${r.status}`);
  const blob = new Blob([await r.arrayBuffer()], { type: "text/javascript" });
  maplibregl.setWorkerUrl(URL.createObjectURL(blob));
}

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 12;

// Throws when the renderer cannot be created (WebGL unavailable).
export function createChart(container: string, overviewUrl: string, theme: string | null): maplibregl.Map {
  const colours = chartColours(theme);
  const map = new maplibregl.Map({
    container,
    style: baseStyle(overviewUrl, colours),
    center: [10, 30],
    zoom: 1.6,
    minZoom: MIN_ZOOM,
    maxZoom: MAX_ZOOM,
    attributionControl: false,
    renderWorldCopies: true,
    dragRotate: false,
    pitchWithRotate: false,
  });
  map.touchZoomRotate.disableRotation();
  map.addControl(new maplibregl.AttributionControl({ compact: true }), "bottom-left");
  chartTheme.set(map, colours);
  return map;
}

const chartTheme = new WeakMap<maplibregl.Map, ChartColours>();

// Adds the detailed coastline (read and tiled by the chart's worker) and, once it is in, hands
// the larger scales over to it.
export function addDetailedLand(map: maplibregl.Map, landUrl: string): void {
  const c = chartTheme.get(map) ?? DAY;
  map.addSource("land", { type: "geojson", data: absolute(landUrl), tolerance: 0.4 });
  map.addLayer(
    { id: "land", type: "fill", source: "land", minzoom: DETAIL_ZOOM, paint: { "fill-color": c.land, "fill-antialias": true } },
    "ports-glow",
  );
  map.addLayer(
    { id: "coastline", type: "line", source: "land", minzoom: DETAIL_ZOOM, paint: { "line-color": c.coast, "line-width": 0.6 } },
    "ports-glow",
  );
  const handOver = (e: maplibregl.MapSourceDataEvent) => {
    if (e.sourceId !== "land" || !e.isSourceLoaded) return;
    map.off("sourcedata", handOver);
    map.setLayerZoomRange("land-overview", 0, DETAIL_ZOOM);
    map.setLayerZoomRange("coastline-overview", 0, DETAIL_ZOOM);
  };
  map.on("sourcedata", handOver);
}

export function wireZoomButtons(map: maplibregl.Map, zoomIn: HTMLButtonElement, zoomOut: HTMLButtonElement): void {
  const update = () => {
    const z = map.getZoom();
    zoomIn.disabled = z >= map.getMaxZoom() - 1e-6;
    zoomOut.disabled = z <= map.getMinZoom() + 1e-6;
  };
  zoomIn.addEventListener("click", () => map.zoomIn());
  zoomOut.addEventListener("click", () => map.zoomOut());
  map.on("zoom", update);
  update();
}

// A port on the chart as the core lists it: [lon, lat, id, name, size].
export type PortPoint = [number, number, string, string, string];

// Fills the ports layer and lights a port under the pointer.
export function showPorts(map: maplibregl.Map, ports: readonly PortPoint[]): void {
  const src = map.getSource("ports") as maplibregl.GeoJSONSource | undefined;
  if (!src) return;
  src.setData({
    type: "FeatureCollection",
    features: ports.map(([lon, lat, id, name, size], i) => ({
      type: "Feature",
      id: i,
      properties: { id, name, size },
      geometry: { type: "Point", coordinates: [lon, lat] },
    })),
  });
  let hovered: number | string | undefined;
  const clear = () => {
    if (hovered !== undefined) map.setFeatureState({ source: "ports", id: hovered }, { hover: false });
    hovered = undefined;
  };
  map.on("mousemove", "ports", (e: maplibregl.MapLayerMouseEvent) => {
    const f = e.features?.[0];
    if (!f || f.id === undefined) return;
    if (f.id !== hovered) {
      clear();
      hovered = f.id;
      map.setFeatureState({ source: "ports", id: hovered }, { hover: true });
    }
    map.getCanvas().style.cursor = "pointer";
  });
  map.on("mouseleave", "ports", () => {
    clear();
    map.getCanvas().style.cursor = "";
  });
}

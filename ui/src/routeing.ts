// The routeing overlay and lane holding: "routeing_merged.json" is read once after start-up in an
// idle moment (within 10 s). The core builds the routeing and lane indices from it (the room of
// a leg is the core's); the chart draws the measures from zoom 5 with the sources' credit.
// Damaged or missing data: the chart goes without the overlay and the console says so once.
import type * as maplibregl from "maplibre-gl";

const INK_DAY = "#a958a2";
const FILL_DAY = "#c1a3c8";
const INK_NIGHT = "#c98fd0";
const FILL_NIGHT = "#5a3f63";

interface Measure {
  kind?: string;
  geometry?: GeoJSON.Geometry;
  directed?: boolean;
  name?: string;
  source?: string;
  fill?: boolean;
}

const SEPARATION = new Set(["zone", "zone_buffered", "separation_line"]);
const LIMIT_LINE_KINDS = new Set(["boundary", "itz", "lane", "flow", "dw_route", "two_way"]);
const RESTRICTED = new Set(["atba", "no_anchoring"]);

// One treatment per measure, as the chart draws it.
function treatment(m: Measure): string {
  const area = m.geometry?.type === "Polygon" || m.geometry?.type === "MultiPolygon";
  const kind = m.kind ?? "";
  if (area) {
    if (kind === "roundabout" || kind === "crossing" || kind === "precautionary") return "hatched";
    if (SEPARATION.has(kind)) return "tinted";
    if (RESTRICTED.has(kind)) return "restricted";
    return "limit";
  }
  if (SEPARATION.has(kind)) return "band";
  if (m.directed && (kind === "lane" || kind === "two_way" || kind === "flow")) return "directed";
  return LIMIT_LINE_KINDS.has(kind) ? "limit" : "limit";
}

export function overlayFeatures(doc: unknown): GeoJSON.FeatureCollection {
  const features: GeoJSON.Feature[] = [];
  const list = (doc as { features?: Measure[] }).features ?? [];
  for (const m of list) {
    if (!m.geometry) continue;
    features.push({
      type: "Feature",
      geometry: m.geometry,
      properties: { kind: m.kind ?? "", name: m.name ?? "", source: m.source ?? "", treatment: treatment(m) },
    });
  }
  return { type: "FeatureCollection", features };
}

export function addRouteingOverlay(map: maplibregl.Map, doc: unknown, credit: string, night: boolean): void {
  const ink = night ? INK_NIGHT : INK_DAY;
  const fill = night ? FILL_NIGHT : FILL_DAY;
  map.addSource("routeing", { type: "geojson", data: overlayFeatures(doc), attribution: credit });
  const before = map.getLayer("ports-glow") ? "ports-glow" : undefined;
  const width = (a: number, b: number, c: number): maplibregl.ExpressionSpecification =>
    ["interpolate", ["linear"], ["zoom"], 5, a, 8, b, 12, c];
  map.addLayer({ id: "routeing-tint", type: "fill", source: "routeing", minzoom: 5,
    filter: ["in", ["get", "treatment"], ["literal", ["tinted", "hatched"]]],
    paint: { "fill-color": fill, "fill-opacity": ["match", ["get", "treatment"], "tinted", 0.82, 0.5] } }, before);
  map.addLayer({ id: "routeing-bands", type: "line", source: "routeing", minzoom: 5,
    filter: ["==", ["get", "treatment"], "band"],
    paint: { "line-color": fill, "line-opacity": 0.75, "line-width": width(1, 3, 9) } }, before);
  map.addLayer({ id: "routeing-limits", type: "line", source: "routeing", minzoom: 5,
    filter: ["in", ["get", "treatment"], ["literal", ["limit", "tinted", "hatched"]]],
    paint: { "line-color": ink, "line-opacity": 0.95, "line-width": width(0.7, 1.2, 2.1), "line-dasharray": [6, 3] } }, before);
  map.addLayer({ id: "routeing-restricted", type: "line", source: "routeing", minzoom: 5,
    filter: ["==", ["get", "treatment"], "restricted"],
    paint: { "line-color": ink, "line-opacity": 0.5, "line-width": 1 } }, before);
  map.addLayer({ id: "routeing-lanes", type: "line", source: "routeing", minzoom: 5,
    filter: ["==", ["get", "treatment"], "directed"],
    paint: { "line-color": ink, "line-opacity": 0.6, "line-width": width(0.7, 1.2, 2.1) } }, before);
}

export interface RouteingLoader {
  fetchBytes(): Promise<Uint8Array>;
  load(bytes: Uint8Array): { credit?: string; measures?: number; laneEdges?: number };
  // Resolves in the page's next idle moment: the core's indices and the chart's overlay are
  // built in separate tasks, so that neither holds the page for both.
  idle(): Promise<void>;
}

// Reads the data into the core and draws the overlay; on any failure says so once and goes on.
export async function startRouteing(map: maplibregl.Map, loader: RouteingLoader, night: boolean): Promise<boolean> {
  try {
    const bytes = await loader.fetchBytes();
    await loader.idle();
    const info = loader.load(bytes);
    await loader.idle();
    const doc: unknown = JSON.parse(new TextDecoder().decode(bytes));
    await loader.idle();
    addRouteingOverlay(map, doc, info.credit ?? "", night);
    console.info(`routeing overlay: ${info.measures ?? 0} measures · lane index ${info.laneEdges ?? 0} edges`);
    return true;
  } catch (e) {
    console.warn(`routeing overlay unavailable: ${e instanceof Error ? e.message : String(e)}`);
    return false;
  }
}

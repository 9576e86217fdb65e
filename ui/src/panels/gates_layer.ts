// The passage locks on the chart (layer "gates"): one lock per passage of the lane graph, drawn
// blocked when it is avoided and on-route when the active route crosses it. After every move the
// locks inside the view are shown; below zoom 4 only those on the route or blocked. Lock size
// follows the zoom (0.55 at 1.5 up to full size at 5); below zoom 3 locks are dots. A click
// toggles the passage.
//
// The chart's style has no glyphs or sprite: the lock pictures are drawn on a canvas and added
// as images.
import type { GeoJSONSource, Map as ChartMap, MapLayerMouseEvent } from "maplibre-gl";

export interface Gate {
  name: string;
  lat: number;
  lon: number;
}

export type GateState = "blocked" | "route" | "plain";

export const GATES_LAYER = "gates";
const SOURCE = "gates";
export const ROUTE_ONLY_BELOW_ZOOM = 4;
const DOT_BELOW_ZOOM = 3;
const PIXEL_RATIO = 2;

const COLOURS: Record<GateState, { fill: string; ring: string }> = {
  blocked: { fill: "#e5484d", ring: "#ffffff" },
  route: { fill: "#f5a524", ring: "#ffffff" },
  plain: { fill: "#51697f", ring: "#e8eef4" },
};

export function gateTitle(name: string): string {
  return `${name} — click to block / unblock`;
}

// A square drawing surface of `css` pixels at the images' pixel ratio.
function surface(css: number): CanvasRenderingContext2D {
  const c = document.createElement("canvas");
  c.width = c.height = css * PIXEL_RATIO;
  const g = c.getContext("2d") as CanvasRenderingContext2D;
  g.scale(PIXEL_RATIO, PIXEL_RATIO);
  return g;
}

// A padlock: a rounded body and a shackle, closed when blocked, open otherwise.
function lockImage(state: GateState): ImageData {
  const size = 26 * PIXEL_RATIO;
  const g = surface(26);
  const { fill, ring } = COLOURS[state];
  // round badge
  g.beginPath();
  g.arc(13, 13, 12, 0, Math.PI * 2);
  g.fillStyle = fill;
  g.fill();
  g.lineWidth = 1.5;
  g.strokeStyle = ring;
  g.stroke();
  // shackle
  g.beginPath();
  g.lineWidth = 2;
  g.strokeStyle = "#ffffff";
  const open = state !== "blocked";
  g.moveTo(9.5, 12);
  g.lineTo(9.5, 9);
  g.arc(13, 9, 3.5, Math.PI, 0);
  g.lineTo(16.5, open ? 8 : 12);
  g.stroke();
  // body
  g.fillStyle = "#ffffff";
  g.beginPath();
  g.roundRect(7.5, 12, 11, 8, 1.5);
  g.fill();
  g.fillStyle = fill;
  g.fillRect(12.25, 14.5, 1.5, 3);
  return g.getImageData(0, 0, size, size);
}

function dotImage(state: GateState): ImageData {
  const size = 10 * PIXEL_RATIO;
  const g = surface(10);
  const { fill, ring } = COLOURS[state];
  g.beginPath();
  g.arc(5, 5, 4, 0, Math.PI * 2);
  g.fillStyle = fill;
  g.fill();
  g.lineWidth = 1.2;
  g.strokeStyle = ring;
  g.stroke();
  return g.getImageData(0, 0, size, size);
}

// Whether a gate lies in the view (longitudes of the view may run past ±180° on world copies).
export function inView(lon: number, lat: number, west: number, south: number, east: number, north: number): boolean {
  if (lat < south || lat > north) return false;
  if (east - west >= 360) return true;
  const shifted = ((((lon - west) % 360) + 360) % 360) + west;
  return shifted <= east;
}

// The gates to show for a view: inside it, and below zoom 4 only blocked or on-route ones.
export function visibleGates(
  gates: readonly Gate[],
  view: { west: number; south: number; east: number; north: number; zoom: number },
  stateOf: (name: string) => GateState,
): { gate: Gate; state: GateState }[] {
  const out: { gate: Gate; state: GateState }[] = [];
  for (const gate of gates) {
    if (!inView(gate.lon, gate.lat, view.west, view.south, view.east, view.north)) continue;
    const state = stateOf(gate.name);
    if (view.zoom < ROUTE_ONLY_BELOW_ZOOM && state === "plain") continue;
    out.push({ gate, state });
  }
  return out;
}

export class GatesLayer {
  private shown = false;
  private blocked = new Set<string>();
  private onRoute = new Set<string>();
  private lastData = "";

  constructor(
    private readonly map: ChartMap,
    private readonly gates: readonly Gate[],
    private readonly toggle: (name: string) => void,
  ) {
    for (const state of ["blocked", "route", "plain"] as GateState[]) {
      if (!map.hasImage(`gate-lock-${state}`)) map.addImage(`gate-lock-${state}`, lockImage(state), { pixelRatio: PIXEL_RATIO });
      if (!map.hasImage(`gate-dot-${state}`)) map.addImage(`gate-dot-${state}`, dotImage(state), { pixelRatio: PIXEL_RATIO });
    }
    map.addSource(SOURCE, { type: "geojson", data: { type: "FeatureCollection", features: [] } });
    map.addLayer({
      id: GATES_LAYER,
      type: "symbol",
      source: SOURCE,
      layout: {
        visibility: "none",
        "icon-image": [
          "step",
          ["zoom"],
          ["concat", "gate-dot-", ["get", "state"]],
          DOT_BELOW_ZOOM,
          ["concat", "gate-lock-", ["get", "state"]],
        ],
        // 0.55 + 0.45 · clamp((zoom − 1.5) / 3.5, 0, 1)
        "icon-size": ["interpolate", ["linear"], ["zoom"], 1.5, 0.55, 5, 1],
        "icon-allow-overlap": true,
        "icon-ignore-placement": true,
        "symbol-sort-key": ["get", "rank"],
      },
    });
    map.on("moveend", () => this.update());
    // A click that sets a picked position on the chart is not a lock's.
    let picking = false;
    const press = () => {
      picking = document.getElementById("portForm")?.classList.contains("picking") ?? false;
    };
    map.on("mousedown", press);
    map.on("touchstart", press);
    map.on("click", GATES_LAYER, (e: MapLayerMouseEvent) => {
      const name = e.features?.[0]?.properties?.name;
      if (typeof name !== "string" || picking) return;
      e.preventDefault();
      this.toggle(name);
    });
    const canvas = map.getCanvas();
    map.on("mousemove", GATES_LAYER, (e: MapLayerMouseEvent) => {
      const name = e.features?.[0]?.properties?.name;
      if (typeof name !== "string") return;
      canvas.style.cursor = "pointer";
      canvas.title = gateTitle(name);
    });
    map.on("mouseleave", GATES_LAYER, () => {
      canvas.style.cursor = "";
      canvas.removeAttribute("title");
    });
  }

  // The state the chart shows: whether the layer is on, the blocked set and the route's passages.
  set(shown: boolean, blocked: readonly string[], onRoute: readonly string[]): void {
    this.blocked = new Set(blocked);
    this.onRoute = new Set(onRoute);
    if (shown !== this.shown) {
      this.shown = shown;
      this.map.setLayoutProperty(GATES_LAYER, "visibility", shown ? "visible" : "none");
    }
    this.update();
  }

  stateOf(name: string): GateState {
    if (this.blocked.has(name)) return "blocked";
    return this.onRoute.has(name) ? "route" : "plain";
  }

  private update(): void {
    if (!this.shown) return;
    const b = this.map.getBounds();
    const view = { west: b.getWest(), south: b.getSouth(), east: b.getEast(), north: b.getNorth(), zoom: this.map.getZoom() };
    const rank: Record<GateState, number> = { plain: 0, route: 1, blocked: 2 };
    const features: GeoJSON.Feature[] = visibleGates(this.gates, view, (n) => this.stateOf(n)).map(({ gate, state }) => ({
      type: "Feature",
      properties: { name: gate.name, state, rank: rank[state] },
      geometry: { type: "Point", coordinates: [gate.lon, gate.lat] },
    }));
    const data: GeoJSON.FeatureCollection = { type: "FeatureCollection", features };
    const text = JSON.stringify(features);
    if (text === this.lastData) return;
    this.lastData = text;
    (this.map.getSource(SOURCE) as GeoJSONSource | undefined)?.setData(data);
  }
}

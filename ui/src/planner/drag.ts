// Dragging the displayed route on the chart: the line ("route-hit") adds a waypoint stop in the
// leg under the pointer, a stop point ("legpts") moves that stop. While dragging, the re-routed
// stretch is previewed into "routes-alt" and the card "hsPreview" shows the new total.
import type { MapLayerMouseEvent, MapMouseEvent } from "maplibre-gl";
import type { App } from "../app";
import * as calls from "./calls";
import { setAltLine } from "./chart_layers";
import { arcticAllowed, current, optActive, peek, replaceStops } from "./routes";
import { planner, type Stop } from "./store";
import { previewCard } from "./summary";

const START_PX = 4;

interface Press {
  kind: "line" | "stop";
  index: number; // the leg (line) or the stop (stop)
  x: number;
  y: number;
  dragging: boolean;
  at: { lat: number; lon: number } | null;
  frame: number;
}

let press: Press | null = null;

function draggable(): { stops: Stop[]; totalNm: number; legNm: number[] } | null {
  const d = current().displayed;
  if (!d || d.route.imported || d.route.edit || document.getElementById("pickPrompt")) return null;
  return { stops: d.stops, totalNm: d.computed.totalNm, legNm: d.computed.legNm };
}

function pointStop(lat: number, lon: number, node: string): Stop {
  // A provisional stop for previews; the real one gets its running number on release.
  return { id: "wp:drag", name: "", lat, lon, node };
}

export function wireRouteDrag(app: App): void {
  const map = app.map;
  const begin = (kind: "line" | "stop", e: MapLayerMouseEvent) => {
    if (e.originalEvent.button !== 0 || !draggable()) return;
    const on = map.queryRenderedFeatures(e.point, { layers: ["legpts", "endpts", "ports"].filter((l) => map.getLayer(l)) });
    let index: number;
    if (kind === "line") {
      if (on.length > 0) return; // a port or a stop point is under the pointer
      const d = draggable();
      const leg = d ? calls.splitLeg(d.stops, e.lngLat.lat, app.core.wrapLon(e.lngLat.lng)) : null;
      if (leg === null) return;
      index = leg;
    } else {
      const i = e.features?.[0]?.properties?.i;
      if (typeof i !== "number") return;
      index = i;
    }
    e.preventDefault();
    press = { kind, index, x: e.point.x, y: e.point.y, dragging: false, at: null, frame: 0 };
  };
  map.on("mousedown", "route-hit", (e: MapLayerMouseEvent) => begin("line", e));
  map.on("mousedown", "legpts", (e: MapLayerMouseEvent) => begin("stop", e));
  map.on("mouseenter", "legpts", () => (map.getCanvas().style.cursor = "grab"));
  map.on("mouseleave", "legpts", () => (map.getCanvas().style.cursor = ""));

  map.on("mousemove", (e: MapMouseEvent) => {
    const p = press;
    if (!p) return;
    if (!p.dragging && Math.hypot(e.point.x - p.x, e.point.y - p.y) <= START_PX) return;
    p.dragging = true;
    map.getCanvas().style.cursor = "grabbing";
    p.at = { lat: e.lngLat.lat, lon: app.core.wrapLon(e.lngLat.lng) };
    if (p.frame) return;
    p.frame = requestAnimationFrame(() => {
      p.frame = 0;
      if (press !== p || !p.at) return;
      preview(p);
    });
  });
  const end = () => {
    const p = press;
    press = null;
    if (!p) return;
    if (p.frame) cancelAnimationFrame(p.frame);
    map.getCanvas().style.cursor = "";
    setAltLine(null);
    previewCard.hidden = true;
    if (!p.dragging || !p.at) return;
    const d = draggable();
    if (!d) return;
    const s = planner();
    const stop = calls.waypointStop(p.at.lat, p.at.lon, s.nextWp++, false, calls.snapNode(p.at.lat, p.at.lon));
    const stops = [...d.stops];
    if (p.kind === "line") stops.splice(p.index + 1, 0, stop);
    else stops[p.index] = stop;
    void replaceStops(stops);
  };
  map.on("mouseup", end);
  window.addEventListener("mouseup", () => {
    if (press) end();
  });
}

function preview(p: Press): void {
  const d = draggable();
  if (!d || !p.at) return;
  const s = planner();
  const at = pointStop(p.at.lat, p.at.lon, calls.snapNode(p.at.lat, p.at.lon));
  let part: Stop[];
  let replaced = 0;
  if (p.kind === "line") {
    const a = d.stops[p.index];
    const b = d.stops[p.index + 1];
    if (!a || !b) return;
    part = [a, at, b];
    replaced = d.legNm[p.index] ?? 0;
  } else {
    const before = d.stops[p.index - 1];
    const after = d.stops[p.index + 1];
    part = [...(before ? [before] : []), at, ...(after ? [after] : [])];
    if (before) replaced += d.legNm[p.index - 1] ?? 0;
    if (after) replaced += d.legNm[p.index] ?? 0;
  }
  let route = null;
  try {
    route = peek(part, { blocked: [...s.avoid].sort(), allowArctic: arcticAllowed(), optimise: s.optOn, month: s.month, speedKn: s.speedKn }, optActive(s) ? "auto" : "dist");
  } catch (e) {
    console.warn("drag preview", e);
  }
  if (!route) return;
  setAltLine(route.coords);
  previewCard.textContent = `New total ${calls.distanceText(d.totalNm - replaced + route.totalNm)}`;
  previewCard.hidden = false;
}

// The "Load lines" layer: the load-line zones and seasonal areas filled in their category colour,
// with a hover card naming the zone and, for a seasonal zone, the period in force at the voyage's
// departure time. The file is read the first time the layer is on; a failure leaves the layer
// empty and is tried again the next time the layer is needed.
import * as maplibregl from "maplibre-gl";
import type { GeoJSONSource } from "maplibre-gl";
import type { App } from "../app";
import { call } from "../planner/calls";
import { onRefresh, type PlannerState } from "../planner/store";
import { settings } from "../settings";
import { el } from "../ui/dialog";

const SOURCE = "loadline";
const FILL = "loadline-fill";
const LINE = "loadline-line";
// Layers whose features take the pointer before a load-line zone.
const ABOVE = ["ports", "legpts", "endpts", "route-hit", "navwarn-fill"];

interface LoadLineZone {
  id: string;
  label: string;
  category: string;
  polys: number[][][][];
}

interface Card {
  label: string;
  color: string;
  now: string | null;
}

function layerOn(): boolean {
  const layers = settings().layers as Record<string, unknown> | undefined;
  return layers?.loadline === true;
}

export function startLoadLineLayer(app: App): void {
  const map = app.map;
  let state: "none" | "loading" | "loaded" = "none";
  let departMs: number | null = null;
  const popup = new maplibregl.Popup({ closeButton: false, closeOnClick: false, className: "ll-popup", offset: 8 });

  const install = (zones: LoadLineZone[]) => {
    const features: GeoJSON.Feature[] = zones.map((z) => ({
      type: "Feature",
      properties: { id: z.id, label: z.label, category: z.category, color: call<Card | null>("loadlineCard", { id: z.id, atMs: 0 })?.color ?? "#8496ad" },
      geometry: { type: "MultiPolygon", coordinates: z.polys },
    }));
    const data: GeoJSON.FeatureCollection = { type: "FeatureCollection", features };
    const existing = map.getSource(SOURCE) as GeoJSONSource | undefined;
    if (existing) existing.setData(data);
    else map.addSource(SOURCE, { type: "geojson", data });
    // Beneath the route and the stops.
    const before = map.getLayer("routes-dim") ? "routes-dim" : undefined;
    if (!map.getLayer(FILL)) map.addLayer({ id: FILL, type: "fill", source: SOURCE, paint: { "fill-color": ["get", "color"], "fill-opacity": 0.18 } }, before);
    if (!map.getLayer(LINE)) map.addLayer({ id: LINE, type: "line", source: SOURCE, paint: { "line-color": ["get", "color"], "line-width": 1, "line-opacity": 0.8 } }, before);
  };

  const load = async () => {
    state = "loading";
    try {
      const doc = await app.platform.loadAsset<{ zones: LoadLineZone[] }>("loadline.json");
      app.core.load("loadline", new TextEncoder().encode(JSON.stringify(doc)));
      install(doc.zones);
      state = "loaded";
      show(layerOn());
    } catch (e) {
      console.warn("load-line zones unavailable", e);
      state = "none";
    }
  };

  const show = (on: boolean) => {
    for (const id of [FILL, LINE]) if (map.getLayer(id)) map.setLayoutProperty(id, "visibility", on ? "visible" : "none");
    if (!on) popup.remove();
  };

  map.on("mousemove", (e) => {
    if (state !== "loaded" || !layerOn() || !map.getLayer(FILL)) return;
    const above = ABOVE.filter((l) => map.getLayer(l));
    if (above.length > 0 && map.queryRenderedFeatures(e.point, { layers: above }).length > 0) {
      popup.remove();
      return;
    }
    const hit = map.queryRenderedFeatures(e.point, { layers: [FILL] })[0];
    const id = hit?.properties?.id as string | undefined;
    if (!id) {
      popup.remove();
      return;
    }
    const card = call<Card | null>("loadlineCard", { id, atMs: departMs ?? Date.now() });
    if (!card) return;
    const body = el(
      "div",
      { class: "ll-card" },
      el("div", { class: "ll-title" }, el("span", { class: "ll-dot", style: `background:${card.color}` }), card.label),
      card.now ? el("div", { class: "ll-now" }, card.now) : null,
    );
    popup.setLngLat(e.lngLat).setDOMContent(body).addTo(map);
  });
  map.on("mouseout", () => popup.remove());

  onRefresh((s: Readonly<PlannerState>) => {
    departMs = s.etdMs;
    const on = layerOn();
    if (on && state === "none") void load();
    if (state === "loaded") show(on);
  });
}

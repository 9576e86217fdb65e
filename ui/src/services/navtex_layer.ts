// The NAVTEX stations layer: the station symbols in their colours with their B1 letters, the
// declared-range rings where the list has them, and the station card on a click. The list is read
// the first time the layer is on; a failed read leaves the layer empty and is tried again the
// next time it is needed. Every rule and text comes from the core.
import * as maplibregl from "maplibre-gl";
import type { GeoJSONSource } from "maplibre-gl";
import type { App } from "../app";
import { call } from "../planner/calls";
import { onRefresh } from "../planner/store";
import { isLight, settings } from "../settings";
import { el } from "../ui/dialog";

const SOURCE = "navtex";
const RING_SOURCE = "navtex-rings";
const POINTS = "navtex-points";
const LABELS = "navtex-labels";
const RINGS = "navtex-rings";

interface LayerAnswer {
  stations: { i: number; lon: number; lat: number; color: string; live: boolean; label: string; name: string }[];
  rings: { i: number; f: number; coords: number[][]; color: string }[];
  credits: string;
  summary: string;
}

interface CardAnswer {
  title: string;
  sub: string;
  services: { freq: string; status: string; facts: string[]; times: string; note: string }[];
  source: string;
  caution: string;
}

function layerOn(): boolean {
  const layers = settings().layers as Record<string, unknown> | undefined;
  return layers?.navtex === true;
}

function band(): string {
  const b = settings().navtexBand;
  return b === "intl" || b === "local" ? b : "both";
}

function cardContent(card: CardAnswer): HTMLElement {
  return el(
    "div",
    { class: "nx-card", role: "dialog", "aria-label": card.title },
    el("b", { class: "nx-title" }, card.title),
    el("div", { class: "nx-sub" }, card.sub),
    ...card.services.map((s) =>
      el(
        "section",
        { class: "nx-service" },
        el("div", { class: "nx-freq" }, s.freq),
        el("div", { class: "nx-status" }, s.status),
        el("div", { class: "nx-facts" }, s.facts.join(" · ")),
        el("div", { class: "nx-times" }, s.times),
        s.note ? el("div", { class: "nx-note" }, s.note) : null,
      ),
    ),
    el("p", { class: "nx-source" }, card.source),
    el("p", { class: "nx-caution" }, card.caution),
  );
}

export interface NavtexLayer {
  // Reads the list now when it is not read yet (for the lists along the route).
  ensure(): void;
  // Flies to a station and opens its card.
  show(i: number): void;
  // What the layer shows (stations and drawn ranges) and the data credits.
  status: HTMLElement;
}

// `onLoaded` runs once the list is in.
export function startNavtexLayer(app: App, onLoaded?: () => void): NavtexLayer {
  const status = el("p", { class: "pn-note", id: "navtexStatus" });
  const map = app.map;
  let state: "none" | "loading" | "loaded" = "none";
  let drawn = "";
  const popup = new maplibregl.Popup({ closeButton: true, closeOnClick: true, maxWidth: "300px", className: "nx-popup", offset: 8 });

  const draw = () => {
    const light = isLight(settings());
    const key = `${band()}:${light}`;
    if (key === drawn) return;
    const answer = call<LayerAnswer | null>("navtexLayer", { band: band(), light });
    if (!answer) return;
    drawn = key;
    status.replaceChildren(answer.summary, el("br"), answer.credits);
    const points: GeoJSON.FeatureCollection = {
      type: "FeatureCollection",
      features: answer.stations.map((s) => ({
        type: "Feature",
        properties: { i: s.i, color: s.color, live: s.live, label: s.label, name: s.name },
        geometry: { type: "Point", coordinates: [s.lon, s.lat] },
      })),
    };
    const rings: GeoJSON.FeatureCollection = {
      type: "FeatureCollection",
      features: answer.rings.map((r) => ({
        type: "Feature",
        properties: { i: r.i, f: r.f, color: r.color },
        geometry: { type: "LineString", coordinates: r.coords },
      })),
    };
    const src = map.getSource(SOURCE) as GeoJSONSource | undefined;
    if (src) src.setData(points);
    else map.addSource(SOURCE, { type: "geojson", data: points });
    const ringSrc = map.getSource(RING_SOURCE) as GeoJSONSource | undefined;
    if (ringSrc) ringSrc.setData(rings);
    else map.addSource(RING_SOURCE, { type: "geojson", data: rings });
    if (!map.getLayer(RINGS))
      map.addLayer({
        id: RINGS,
        type: "line",
        source: RING_SOURCE,
        paint: {
          "line-color": ["get", "color"],
          "line-width": 1.2,
          "line-dasharray": ["match", ["get", "f"], 518, ["literal", [1, 0]], 490, ["literal", [4, 3]], ["literal", [1, 2]]],
        },
      });
    if (!map.getLayer(POINTS))
      map.addLayer({
        id: POINTS,
        type: "circle",
        source: SOURCE,
        paint: {
          "circle-radius": 5,
          "circle-color": ["get", "color"],
          "circle-opacity": ["case", ["get", "live"], 1, 0.6],
          "circle-stroke-width": 1,
          "circle-stroke-color": "#0b1220",
        },
      });
    if (!map.getLayer(LABELS))
      map.addLayer({
        id: LABELS,
        type: "symbol",
        source: SOURCE,
        minzoom: 4,
        layout: { "text-field": ["get", "label"], "text-size": 11, "text-offset": [0, 1.1], "text-anchor": "top" },
        paint: { "text-color": ["get", "color"], "text-halo-color": "#0b1220", "text-halo-width": 1 },
      });
  };

  const show = (on: boolean) => {
    for (const id of [RINGS, POINTS, LABELS]) if (map.getLayer(id)) map.setLayoutProperty(id, "visibility", on ? "visible" : "none");
    if (!on) popup.remove();
  };

  const load = async () => {
    state = "loading";
    try {
      const r = await fetch(app.platform.assetUrl("navtex.json"));
      if (!r.ok) throw new Error(`failed to load navtex.json: ${r.status}`);
      const info = app.core.load("navtex", new Uint8Array(await r.arrayBuffer()));
      state = "loaded";
      console.info(`NAVTEX stations: ${String(info.count)}`);
      draw();
      show(layerOn());
      onLoaded?.();
    } catch (e) {
      console.warn("NAVTEX station data unavailable:", e);
      state = "none";
    }
  };

  const openCard = (i: number, at: [number, number]) => {
    const card = call<CardAnswer | null>("navtexCard", { i, band: band() });
    if (!card) return;
    popup.setLngLat(at).setDOMContent(cardContent(card)).addTo(map);
  };
  map.on("click", POINTS, (e) => {
    const f = e.features?.[0];
    const i = f?.properties?.i as number | undefined;
    if (i === undefined || f?.geometry.type !== "Point") return;
    openCard(i, f.geometry.coordinates as [number, number]);
  });

  onRefresh(() => {
    const on = layerOn();
    if (on && state === "none") void load();
    if (state === "loaded") {
      if (on) draw();
      show(on);
    }
  });
  return {
    ensure: () => {
      if (state === "none") void load();
    },
    show: (i) => {
      const layer = call<LayerAnswer | null>("navtexLayer", { band: band(), light: isLight(settings()) });
      const s = layer?.stations.find((x) => x.i === i);
      if (!s) return;
      map.once("moveend", () => openCard(i, [s.lon, s.lat]));
      map.flyTo({ center: [s.lon, s.lat], zoom: Math.max(5, map.getZoom()) });
    },
    status,
  };
}

// The MF/HF DSC coast stations: the stations on the chart coloured by how reliably they answer a
// test call (grey where the list has no measurement), the station card on a click, and the DSC
// tool's pane: statistics, the stations in view most likely to answer, the measuring note. The
// list is read when the layer is first on or the tool opens; a failed read shows the failure row
// and is tried again when the tool reopens.
import * as maplibregl from "maplibre-gl";
import type { GeoJSONSource, MapLayerMouseEvent } from "maplibre-gl";
import type { App } from "../app";
import { call } from "../planner/calls";
import { onRefresh } from "../planner/store";
import { settings } from "../settings";
import { el } from "../ui/dialog";

interface LayerAnswer {
  stations: { i: number; lon: number; lat: number; color: string; name: string }[];
  credits: string;
}

interface CardAnswer {
  title: string;
  description: string;
  rows: { label: string; value: string }[];
  test: { words: string; color: string };
  foot: string;
}

interface PanelAnswer {
  stats: string[];
  rows: { i: number; name: string; detail: string; share: string; color: string }[];
  empty: string;
  note: string;
}

export interface DscTool {
  body: HTMLElement;
  open(): void;
  credits(): string;
}

function layerOn(): boolean {
  const layers = settings().layers as Record<string, unknown> | undefined;
  return layers?.dsc === true;
}

export function startDscLayer(app: App): DscTool {
  const map = app.map;
  let state: "none" | "loading" | "loaded" | "failed" = "none";
  let answer: LayerAnswer | null = null;
  const popup = new maplibregl.Popup({ closeButton: true, closeOnClick: true, maxWidth: "300px", className: "rf-popup", offset: 8 });
  const body = el("div", { class: "dsc-pane", id: "dscPane" });

  const show = (on: boolean) => {
    if (map.getLayer("dsc-points")) map.setLayoutProperty("dsc-points", "visibility", on ? "visible" : "none");
    if (!on) popup.remove();
  };

  const openCard = (i: number) => {
    const card = call<CardAnswer | null>("dscCard", { i });
    const s = answer?.stations.find((x) => x.i === i);
    if (!card || !s) return;
    const content = el(
      "div",
      { class: "rf-card dsc-card", role: "dialog", "aria-label": card.title },
      el("b", { class: "rf-title" }, card.title),
      el("div", { class: "rf-sub" }, card.description),
      el("dl", { class: "rf-rows" }, ...card.rows.flatMap((r) => [el("dt", {}, r.label), el("dd", {}, r.value)]), el("dt", {}, "Test Call"), el("dd", { class: "dsc-test" }, card.test.words)),
      el("p", { class: "rf-foot" }, card.foot),
    );
    (content.querySelector(".dsc-test") as HTMLElement).style.color = card.test.color;
    popup.setLngLat([s.lon, s.lat]).setDOMContent(content).addTo(map);
  };

  const renderPane = () => {
    if (state === "loading" || state === "none") {
      body.replaceChildren(el("p", { class: "pn-note" }, "Loading the stations…"));
      return;
    }
    if (state === "failed") {
      body.replaceChildren(el("p", { class: "pn-note" }, "Couldn't load the stations. Close and reopen this panel to try again."));
      return;
    }
    const b = map.getBounds();
    const panel = call<PanelAnswer | null>("dscPanel", { west: b.getWest(), south: b.getSouth(), east: b.getEast(), north: b.getNorth() });
    if (!panel) return;
    const rows = panel.rows.map((r) => {
      const btn = el("button", { type: "button", class: "dsc-row" }, el("b", {}, r.name), el("span", {}, r.detail), el("span", { class: "dsc-share" }, r.share));
      btn.addEventListener("click", () => {
        const s = answer?.stations.find((x) => x.i === r.i);
        if (!s) return;
        map.flyTo({ center: [s.lon, s.lat], zoom: Math.max(5, map.getZoom()) });
        openCard(r.i);
      });
      return el("li", {}, btn);
    });
    const parts: HTMLElement[] = [
      el("div", { class: "dsc-stats" }, ...panel.stats.map((t) => el("span", {}, t))),
      el("h3", {}, "Most likely to answer"),
      rows.length ? el("ul", { class: "dsc-list" }, ...rows) : el("p", { class: "pn-note dsc-empty" }, panel.empty),
      el("p", { class: "pn-note" }, panel.note),
    ];
    if (answer?.credits) parts.push(el("p", { class: "pn-note" }, answer.credits));
    body.replaceChildren(...parts);
  };

  const draw = () => {
    answer = call<LayerAnswer | null>("dscLayer");
    if (!answer) return;
    const data: GeoJSON.FeatureCollection = {
      type: "FeatureCollection",
      features: answer.stations.map((s) => ({ type: "Feature", properties: { i: s.i, color: s.color, name: s.name }, geometry: { type: "Point", coordinates: [s.lon, s.lat] } })),
    };
    const src = map.getSource("dsc") as GeoJSONSource | undefined;
    if (src) src.setData(data);
    else map.addSource("dsc", { type: "geojson", data });
    if (!map.getLayer("dsc-points"))
      map.addLayer({
        id: "dsc-points",
        type: "circle",
        source: "dsc",
        paint: { "circle-radius": 4.5, "circle-color": ["get", "color"], "circle-stroke-color": "#0b1220", "circle-stroke-width": 1 },
      });
  };

  const load = async () => {
    if (state === "loading" || state === "loaded") return;
    state = "loading";
    renderPane();
    try {
      const r = await fetch(app.platform.assetUrl("dsc.json"));
      if (!r.ok) throw new Error(`failed to load dsc.json: ${r.status}`);
      app.core.load("dsc", new Uint8Array(await r.arrayBuffer()));
      state = "loaded";
      draw();
      show(layerOn());
    } catch (e) {
      console.warn("DSC coast station data unavailable:", e);
      state = "failed";
    }
    renderPane();
  };

  map.on("click", "dsc-points", (e: MapLayerMouseEvent) => {
    const i = e.features?.[0]?.properties?.i as number | undefined;
    if (i !== undefined) openCard(i);
  });
  map.on("moveend", () => {
    if (state === "loaded" && body.isConnected && body.closest("[hidden]") === null) renderPane();
  });
  onRefresh(() => {
    const on = layerOn();
    if (on && (state === "none" || state === "failed")) void load();
    if (state === "loaded") show(on);
  });
  return {
    body,
    open: () => {
      if (state === "failed") state = "none";
      if (state === "none") void load();
      else renderPane();
    },
    credits: () => answer?.credits ?? "",
  };
}

// The marine forecast on the page: the "Marine forecast" panel of the Weather tool, the wash on
// the chart for a chosen time (forecast_layer.ts), and the along-route check — the weather the
// ship meets at each waypoint when it gets there, and the rough stretches, drawn orange on the
// route. The core decodes the run's images, samples them and words every text
// ("forecastRoute", "forecastFrame"); this module fetches, holds the state and draws.
//
// Offline the adapter has no live services: nothing is ever requested.
import type { GeoJSONSource } from "maplibre-gl";
import type { App } from "../app";
import { current } from "../planner/routes";
import { onRefresh, planner } from "../planner/store";
import { isLight, setSetting, settings } from "../settings";
import { el } from "../ui/dialog";
import { ForecastLayer, type Frame } from "./forecast_layer";
import { overlaySwitchedOn, registerOverlay } from "./overlay_switch";

const KEY_ON = "korvanta.weather";
const KEY_VAR = "korvanta.wxVariable";
const KEY_OPACITY = "korvanta.wxOpacity.";
const KEY_ISOBARS = "korvanta.wxIsobars";
const KEY_COMB = "korvanta.wxComb";
const ROUGH_SOURCE = "wx-rough";
const ROUGH_LINE = "wx-rough-line";
const SETTLE_MS = 600;

type Variable = "wave" | "wind" | "gust" | "rain";
const DEFAULT_OPACITY: Record<Variable, number> = { wind: 1, gust: 1, wave: 0.85, rain: 0.9 };

interface ClientTexts {
  manifestMs: number;
  credit: string;
  texts: {
    panel: string;
    variables: { id: Variable; label: string }[];
    roughFor: string;
    sizes: { m: number; label: string }[];
    wash: string;
    isobars: string;
    isobarsNote: string;
    swell: string;
    swellNote: string;
    tileEta: string;
    tileOff: string;
    unavailableHead: string;
    unavailable: string;
    unavailableNote: string;
    retry: string;
  };
}

interface RouteWeather {
  eyebrow: string;
  summary: string;
  beyond: string | null;
  badge: { count: number; alert: boolean };
  rough: { name: string; start: string; duration: string; wind: string | null; lon: number; lat: number }[];
  waypoints: { name: string; time: string | null; weather: string }[];
  orange: GeoJSON.Feature;
  texts: { waypointsHead: string; waypointsSub: string; roughHead: string; roughSub: string };
}

interface FrameAnswer extends Partial<Frame> {
  tile: string;
  held?: boolean;
  legend?: { name: string; unit: string; ticks: { at: number; label: string }[]; marks: { at: number; label: string; threshold?: boolean }[]; foot: string; held: string | null };
}

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // no store: kept for this run only
  }
}

function variableOf(): Variable {
  const v = read(KEY_VAR);
  return v === "wind" || v === "gust" || v === "rain" ? v : "wave";
}

function opacityOf(v: Variable): number {
  const n = Number(read(KEY_OPACITY + v));
  return Number.isFinite(n) && n >= 0.2 && n <= 1 && read(KEY_OPACITY + v) !== null ? n : DEFAULT_OPACITY[v];
}

export interface ForecastPanel {
  body: HTMLElement;
  // The overlay's switch (the Weather group's "weather" item).
  isOn(): boolean;
  setOn(on: boolean): void;
}

export function startForecast(app: App): ForecastPanel {
  const core = app.core;
  const map = app.map;
  const live = app.platform.live;
  const client = core.callRaw("forecastClient", {}) as ClientTexts;
  const t = client.texts;

  let state: "offline" | "idle" | "loading" | "failed" | "ready" = live ? "idle" : "offline";
  let handedManifest = "";
  let on = read(KEY_ON) === "1" && live !== null;
  let variable = variableOf();
  let shownMs = Date.now();
  let frameTile = t.tileOff;
  let result: RouteWeather | null = null;
  let checkTimer: ReturnType<typeof setTimeout> | null = null;
  let checks = 0;
  let frames = 0;
  const layer = new ForecastLayer();
  layer.onDrawn = () => {
    panel.dataset.drawn = layer.drawnWith;
  };

  const panel = el("section", { id: "forecastPanel", class: "wx-panel", "aria-label": t.panel, "data-state": state });
  const legendBox = el("div", { id: "forecastLegend", class: "wx-legend" });
  const routeBox = el("div", { id: "forecastRoute", class: "wx-route" });
  const tile = el("p", { id: "forecastTile", class: "wx-tile" });

  // ---- the run ----
  const manifest = async (): Promise<boolean> => {
    if (!live) return false;
    if (state !== "ready") state = "loading";
    render();
    const m = await live.weather.manifest();
    if (!m) {
      state = "failed";
      result = null;
      drawRough();
      console.warn(`forecast unavailable: no forecast run`);
      render();
      return false;
    }
    if (m.text !== handedManifest) {
      try {
        core.load("forecast", m.bytes);
        handedManifest = m.text;
      } catch (e) {
        state = "failed";
        result = null;
        drawRough();
        console.warn(`forecast unavailable: ${e instanceof Error ? e.message : String(e)}`);
        render();
        return false;
      }
    }
    if (state !== "ready") {
      state = "ready";
      render();
    }
    return true;
  };

  // ---- the along-route check ----
  const routeArgs = () => {
    const d = current().displayed;
    if (!d || d.computed.coords.length < 2) return null;
    const s = planner();
    const etdMs = s.etdMs ?? Date.now();
    const stops = d.stops.map((stop, i) => {
      const at = d.computed.legPts[i];
      return { name: stop.name, lon: at ? at[0] : stop.lon, lat: at ? at[1] : stop.lat };
    });
    return { coords: d.computed.coords, etdMs, speedKn: s.speedKn, stops };
  };

  const check = async () => {
    const mine = ++checks;
    const r = routeArgs();
    if (!r || !live) {
      result = null;
      drawRough();
      render();
      return;
    }
    if (!(await manifest()) || mine !== checks) return;
    try {
      // The window's step images: the last step at or before departure through the first at or after arrival.
      const end = r.etdMs + 384 * 3600e3;
      const needs = core.callRaw("forecastNeeds", { fromMs: Math.floor(r.etdMs / 3600e3) * 3600e3, toMs: end }) as { files: string[] };
      for (const f of needs.files) {
        const bytes = await live.weather.step(f);
        if (mine !== checks) return;
        core.load(`forecast/${f}`, bytes);
      }
    } catch (e) {
      console.warn(`forecast field unavailable: ${e instanceof Error ? e.message : String(e)}`);
    }
    if (mine !== checks) return;
    result = core.callRaw("forecastRoute", { ...r, thresholdM: roughM(), wind: windUnit(), clock24: settings().clock24 === true }) as RouteWeather;
    drawRough();
    render();
  };

  const scheduleCheck = (now = false) => {
    if (checkTimer) clearTimeout(checkTimer);
    checkTimer = setTimeout(() => void check(), now ? 0 : SETTLE_MS);
  };

  const roughM = () => Number((settings().vessel as { roughM?: number } | undefined)?.roughM) || 4;
  const windUnit = () => (settings().wind === "ms" || settings().wind === "bft" ? settings().wind : "kn") as string;

  const drawRough = () => {
    const data: GeoJSON.FeatureCollection = { type: "FeatureCollection", features: result && on ? [result.orange] : [] };
    const src = map.getSource(ROUGH_SOURCE) as GeoJSONSource | undefined;
    if (src) src.setData(data);
    else map.addSource(ROUGH_SOURCE, { type: "geojson", data });
    if (!map.getLayer(ROUGH_LINE))
      map.addLayer({ id: ROUGH_LINE, type: "line", source: ROUGH_SOURCE, paint: { "line-color": "#f97316", "line-width": 4, "line-opacity": 0.95 } });
    const coords = result?.orange.geometry.type === "MultiLineString" ? result.orange.geometry.coordinates : [];
    routeBox.dataset.orange = on ? String(coords.length) : "0";
  };

  // ---- the overlay ----
  const showFrame = async () => {
    if (!on || !live || state !== "ready") return;
    const mine = ++frames;
    const f = core.callRaw("forecastFrame", { variable, timeMs: shownMs, wind: windUnit(), thresholdM: roughM(), clock24: settings().clock24 === true }) as FrameAnswer;
    frameTile = f.tile;
    renderLegend(f);
    if (!f.a || !f.b) return;
    try {
      for (const file of new Set([f.a, f.b])) {
        if (layer.has(file)) continue;
        const bytes = await live.weather.step(file);
        const bitmap = await createImageBitmap(new Blob([bytes as BlobPart], { type: "image/png" }), { premultiplyAlpha: "none", colorSpaceConversion: "none" });
        if (mine !== frames) return;
        layer.upload(file, bitmap);
      }
    } catch (e) {
      // The previous pair stays on the chart.
      console.warn(`forecast overlay step unavailable: ${e instanceof Error ? e.message : String(e)}`);
      return;
    }
    if (mine !== frames) return;
    // The isobars' pressure images: a failure leaves the isobars out.
    layer.isobars = read(KEY_ISOBARS) === "1";
    if (layer.isobars && f.isobars) {
      try {
        for (const file of new Set([f.isobars.a, f.isobars.b])) {
          if (layer.has(file)) continue;
          const bytes = await live.weather.step(file);
          const bitmap = await createImageBitmap(new Blob([bytes as BlobPart], { type: "image/png" }), { premultiplyAlpha: "none", colorSpaceConversion: "none" });
          if (mine !== frames) return;
          layer.upload(file, bitmap);
        }
      } catch (e) {
        console.warn(`isobar field unavailable: ${e instanceof Error ? e.message : String(e)}`);
      }
    }
    if (mine !== frames) return;
    layer.opacity = opacityOf(variable);
    layer.light = isLight(settings());
    layer.show(f as Frame);
    // The steps either side of the shown pair are fetched ahead in idle time.
    const ahead = (f as FrameAnswer & { around?: string[] }).around ?? [];
    if (ahead.length) {
      const idle = window.requestIdleCallback ?? ((cb: () => void) => setTimeout(cb, 200));
      idle(() => {
        for (const file of ahead) void live.weather.step(file).catch(() => {});
      });
    }
    panel.dataset.frame = `${f.a}|${f.b}|${(f.f ?? 0).toFixed(3)}`;
    tile.textContent = frameTile;
  };

  const addLayer = () => {
    if (!map.getLayer(layer.id)) map.addLayer(layer, map.getLayer(ROUGH_LINE) ? ROUGH_LINE : undefined);
  };

  const setOn = (value: boolean) => {
    if (value && !live) return;
    if (value === on) return;
    on = value;
    write(KEY_ON, on ? "1" : "0");
    if (on) {
      overlaySwitchedOn("weather");
      addLayer();
      void manifest().then((ok) => {
        if (ok) void showFrame();
      });
      scheduleCheck(true);
    } else if (map.getLayer(layer.id)) {
      map.removeLayer(layer.id);
    }
    drawRough();
    render();
  };
  registerOverlay("weather", () => setOn(false));

  // ---- the panel ----
  const renderLegend = (f: FrameAnswer) => {
    const lg = f.legend;
    if (!lg) {
      legendBox.replaceChildren();
      return;
    }
    const bar = el("div", { class: "wx-bar" });
    const stops = (f.ramp ?? []).map(([, r, g, b], i, all) => `rgb(${Math.round(r * 255)},${Math.round(g * 255)},${Math.round(b * 255)}) ${((i / Math.max(1, all.length - 1)) * 100).toFixed(1)}%`);
    bar.style.background = `linear-gradient(to right, ${stops.join(", ")})`;
    for (const tk of lg.ticks) {
      const s = el("span", { class: "wx-tick" }, tk.label);
      s.style.left = `${(tk.at * 100).toFixed(1)}%`;
      bar.append(s);
    }
    for (const mk of lg.marks) {
      const s = el("span", { class: `wx-mark${mk.threshold ? " wx-threshold" : ""}` }, mk.label);
      s.style.left = `${(mk.at * 100).toFixed(1)}%`;
      bar.append(s);
    }
    legendBox.replaceChildren(
      ...([
        el("div", { class: "wx-legend-head" }, el("b", {}, lg.name), " ", el("small", {}, lg.unit)),
        bar,
        el("p", { class: "wx-foot", id: "forecastFoot" }, lg.foot),
        lg.held ? el("p", { class: "pn-note", id: "forecastHeld" }, lg.held) : null,
      ] as (HTMLElement | null)[]).filter((x): x is HTMLElement => x !== null),
    );
  };

  const renderRoute = () => {
    const r = result;
    if (!r || state !== "ready") {
      routeBox.replaceChildren();
      return;
    }
    const parts: (HTMLElement | null)[] = [
      el("p", { class: "wx-eyebrow" }, r.eyebrow),
      el("p", { class: "wx-summary", id: "forecastSummary" }, r.summary),
      r.beyond ? el("p", { class: "pn-note", id: "forecastBeyond" }, r.beyond) : null,
      el("h5", {}, r.texts.waypointsHead, " ", el("small", {}, r.texts.waypointsSub)),
      el(
        "ol",
        { class: "wx-rows", id: "forecastWaypoints" },
        ...r.waypoints.map((w) => el("li", { class: "wx-row" }, el("b", {}, w.name), " ", el("span", { class: "wx-time" }, w.time ?? ""), " ", el("span", { class: "wx-weather" }, w.weather))),
      ),
      el("h5", {}, r.texts.roughHead, " ", el("small", {}, r.texts.roughSub)),
      el(
        "ol",
        { class: "wx-rows", id: "forecastRough" },
        ...r.rough.map((s) => {
          const b = el("button", { type: "button", class: "wx-rough" }, el("b", {}, s.name), " ", el("span", {}, `${s.start} · ${s.duration}`), s.wind ? el("span", {}, ` · ${s.wind}`) : null);
          b.addEventListener("click", () => map.flyTo({ center: [s.lon, s.lat], zoom: Math.max(map.getZoom(), 5) }));
          return el("li", {}, b);
        }),
      ),
    ];
    routeBox.replaceChildren(...parts.filter((x): x is HTMLElement => x !== null));
    routeBox.dataset.rough = String(r.badge.count);
  };

  const render = () => {
    panel.dataset.state = state === "idle" ? "loading" : state;
    panel.dataset.on = on ? "1" : "0";
    tile.textContent = state === "failed" || state === "offline" ? t.tileOff : on ? frameTile : t.tileEta;
    if (state === "failed") {
      const retry = el("button", { type: "button", id: "forecastRetry" }, t.retry);
      retry.addEventListener("click", () => {
        state = "idle";
        void manifest().then((ok) => {
          if (ok) {
            void showFrame();
            scheduleCheck(true);
          }
        });
      });
      panel.replaceChildren(
        el("h4", {}, t.panel),
        tile,
        el("p", { class: "wx-unavailable", id: "forecastUnavailable" }, el("b", {}, t.unavailableHead)),
        el("p", {}, t.unavailable),
        el("p", { class: "pn-note" }, t.unavailableNote),
        retry,
      );
      return;
    }
    const sw = el(
      "button",
      { type: "button", role: "switch", id: "forecastSwitch", class: "pn-switch", "aria-checked": String(on) },
      el("span", { class: "pn-switch-track", "aria-hidden": "true" }, el("i")),
      ` ${t.panel}`,
    );
    sw.addEventListener("click", () => setOn(!on));
    const vars = el("div", { class: "wx-vars", role: "group" });
    for (const v of t.variables) {
      const b = el("button", { type: "button", class: "wx-var", "data-var": v.id, "aria-pressed": String(v.id === variable) }, v.label);
      b.addEventListener("click", () => {
        variable = v.id;
        write(KEY_VAR, v.id);
        void showFrame();
        render();
      });
      vars.append(b);
    }
    const wash = el("input", { type: "range", id: "forecastWash", min: "20", max: "100", step: "5", "aria-label": t.wash });
    wash.value = String(Math.round(opacityOf(variable) * 100));
    wash.addEventListener("change", () => {
      write(KEY_OPACITY + variable, String(Number(wash.value) / 100));
      layer.opacity = opacityOf(variable);
      map.triggerRepaint();
    });
    const time = el("input", { type: "range", id: "forecastTime", min: "0", max: "384", step: "3", "aria-label": "Shown time" });
    time.value = String(Math.round((shownMs - Date.now()) / 3600e3));
    time.addEventListener("change", () => {
      shownMs = Date.now() + Number(time.value) * 3600e3;
      void showFrame();
    });
    const isobars = el("label", { class: "wx-check" }, el("input", { type: "checkbox", id: "forecastIsobars" }), ` ${t.isobars} `, el("small", {}, t.isobarsNote));
    (isobars.firstChild as HTMLInputElement).checked = read(KEY_ISOBARS) === "1";
    isobars.addEventListener("change", () => {
      write(KEY_ISOBARS, (isobars.firstChild as HTMLInputElement).checked ? "1" : "0");
      void showFrame();
    });
    const comb = el("label", { class: "wx-check" }, el("input", { type: "checkbox", id: "forecastComb" }), ` ${t.swell} `, el("small", {}, t.swellNote));
    (comb.firstChild as HTMLInputElement).checked = read(KEY_COMB) !== "0";
    comb.addEventListener("change", () => write(KEY_COMB, (comb.firstChild as HTMLInputElement).checked ? "1" : "0"));
    const sizes = el("select", { id: "forecastRoughFor", "aria-label": t.roughFor });
    for (const s of t.sizes) sizes.append(el("option", { value: String(s.m) }, s.label));
    sizes.value = String(roughM());
    sizes.addEventListener("change", () => {
      setSetting("vessel", { ...(settings().vessel ?? {}), roughM: Number(sizes.value) });
      void showFrame();
      scheduleCheck(true);
    });
    panel.replaceChildren(
      sw,
      tile,
      vars,
      el("label", { class: "wx-field" }, `${t.roughFor} `, sizes),
      el("label", { class: "wx-field" }, `${t.wash} `, wash),
      el("label", { class: "wx-field" }, time),
      isobars,
      comb,
      legendBox,
      routeBox,
      el("p", { class: "pn-note wx-source" }, (live?.weather.attribution ?? client.credit).replace(/^Forecast: /, "")),
    );
    renderRoute();
  };

  onRefresh(() => {
    if (live && (on || current().displayed)) scheduleCheck();
  });
  if (on) {
    on = false;
    setOn(true);
  } else {
    render();
  }
  return { body: panel, isOn: () => on, setOn };
}

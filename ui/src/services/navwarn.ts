// The live NAVAREA warnings on the page: the feed's text as the warnings client last gave it, the
// chart layer, the Warnings tool's panel (briefing, scopes, list near the route with timing) and
// the voyage card's line. The feed is loaded on first need (the layer, the tool, a shown route,
// the passage pack) and reloaded every 30 minutes while the layer is on. Every rule and text is
// the core's ("navwarnView"); this module holds the state and draws.
//
// Offline the adapter has no live services: nothing is ever requested, and the panel says so.
import type { FilterSpecification, GeoJSONSource, LngLatBoundsLike } from "maplibre-gl";
import type { App } from "../app";
import { current } from "../planner/routes";
import { onRefresh, planner, refresh } from "../planner/store";
import { isLight, setSetting, settings } from "../settings";
import { el } from "../ui/dialog";
import { WarningsExportCard } from "./navwarn_export";
import { setFeedRules } from "./service_fetch";

const FEED = "kv://auth/navwarn";
const SOURCE = "navwarn";
const FILL = "navwarn-fill";
const LINE = "navwarn-line";
const POINT = "navwarn-point";

type Scope = "all" | "view" | "route" | "nopos";
type State = "offline" | "idle" | "loading" | "failed" | "ready";

interface Row {
  i: number;
  id: string;
  area: string;
  title: string;
  short: string;
  subtitle: string;
  tag: string | null;
  nm: string | null;
  over: boolean;
  eta?: string;
}

interface View {
  status: string;
  briefing: { head: string; lines: string[]; figures: { id: string; value: string; label: string }[] };
  scopes: { id: Scope; label: string; count: number }[];
  groups: { area: string; head: string; sub: string; count: number }[];
  rows: Row[];
  empty: string | null;
  layer: GeoJSON.FeatureCollection;
  colours: string[];
  halo: string;
  summary: { text: string | null; chip: string | null; head: string | null; rows: { i: number; id: string; title: string; subtitle: string; nm: string; tag: string | null }[] };
  counts: { inForce: number; route: number; over: number; noPos: number };
  attribution: string | null;
  corridor: number;
  corridorDefault: string | null;
  allHidden: boolean;
  areas: { a: string; label: string; search: string; hidden: boolean }[];
  allAreas: string;
  area: string;
  areaSwitch: { label: string; hide: boolean };
  texts: { corridorUnit: string; corridorLabel: string; search: string; showAll: string; hideAll: string };
  detail: {
    i: number;
    id: string;
    heading: string;
    title: string;
    subtitle: string;
    facts: { label: string; value: string }[];
    relayed: string | null;
    text: string;
    step: string | null;
    prev: string | null;
    next: string | null;
  } | null;
}

interface ClientRules {
  due: boolean;
  cacheMs: number;
  reloadMs: number;
  log: string;
}


let feed: string | null = null;
let state: State = "idle";
let refreshFailed = false;
let scope: Scope = "all";
let query = "";
// The NAVAREA chosen in the area picker ("" for all).
let area = "";
let visitNm: number | null = null;
// The warning open in the detail pane, by id (it survives a refresh of the feed).
let selected: string | null = null;
let credit: string | null = null;
let loadNow: () => Promise<void> = async () => {};
let redraw: () => void = () => {};
// Every NAVAREA numeral, as the area picker lists them.
let allNumerals: string[] = [];
// The ids of the warnings in the list as last drawn.
let listed: string[] = [];

// The feed's text (null until loaded) and where its loading stands, for the passage pack.
export function warningsFeed(): { feed: string | null; state: "offline" | "loading" | "failed" | "ready" } {
  return { feed, state: state === "idle" ? "loading" : state };
}

// The warnings' data credit ("NAVAREA warnings: …") once the feed is loaded.
export function warningsCredit(): string | null {
  return credit;
}

// Loads the feed now unless a load is under way or the page is offline.
export function needWarnings(): Promise<void> {
  return loadNow();
}

// What the Warnings tool shows now: the NAVAREA picked ("" for all), the distance from the track
// that counts as near, and the ids of the warnings in its list.
export function warningsShown(): { area: string; corridorNm: number; list: string[] } {
  return { area, corridorNm: visitNm ?? (Number(settings().navwarnNm) || 50), list: listed };
}

// Picks one NAVAREA ("" for all) in the Warnings tool, with `only` hiding every other area, and
// loads the feed when it is not loaded yet; answers the feed's text, null when it could not load.
export async function pickNavarea(numeral: string, only: boolean): Promise<string | null> {
  area = numeral;
  scope = "all";
  if (only) setSetting("navwarnHidden", numeral ? allNumerals.filter((x) => x !== numeral) : []);
  else if (numeral && hidden().includes(numeral)) setSetting("navwarnHidden", hidden().filter((x) => x !== numeral));
  if (!feed) await loadNow();
  redraw();
  return feed;
}

function layerOn(): boolean {
  const layers = settings().layers as Record<string, unknown> | undefined;
  return layers?.navwarn === true;
}

function hidden(): string[] {
  const h = settings().navwarnHidden;
  return Array.isArray(h) ? h.filter((x): x is string => typeof x === "string") : [];
}

// The displayed route as the near-route test takes it.
function routeArgs(): Record<string, unknown> | null {
  const d = current().displayed;
  if (!d || d.stops.length < 2) return null;
  const s = planner();
  const hours = d.computed.totalHours ?? (s.speedKn > 0 ? d.computed.totalNm / s.speedKn : 0);
  return { coords: d.computed.coords, totalNm: d.computed.totalNm, totalHours: hours, ...(s.etdMs !== null ? { etdMs: s.etdMs } : {}) };
}

export interface WarningsTool {
  body: HTMLElement;
  onOpen(): void;
}

export function startWarnings(app: App): WarningsTool {
  const core = app.core;
  const map = app.map;
  const live = app.platform.live;
  const rules = (startedMs: number | null, nowMs: number) =>
    core.callRaw("navwarnClient", { ...(startedMs !== null ? { startedMs } : {}), nowMs }) as ClientRules;
  const timing = rules(null, Date.now());
  setFeedRules(FEED, {
    due: (startedMs, nowMs) => rules(startedMs, nowMs).due,
    check: (status, body) => core.callRaw("navwarnLoad", { status, body }) as { ok: true } | { ok: false; error: string; reason: string | null },
    log: timing.log,
  });
  if (!live) state = "offline";

  const panel = el("section", { id: "navwarnPanel", class: "nw-panel", "aria-label": "NAVAREA warnings", "data-state": state });
  const summaryBox = el("div", { id: "hsWarn", class: "hs-warn", hidden: true });
  document.getElementById("voyageSummary")?.append(summaryBox);
  let summaryOpen = false;
  const exportCard = new WarningsExportCard(app, () => feed);
  // Kept across redraws so that typing keeps its place.
  const search = el("input", { type: "search", id: "navwarnSearch" });
  search.addEventListener("input", () => {
    query = search.value;
    redraw();
  });
  let loads = 0;

  // A load under way is shared: a second caller waits for the same answer.
  let pending: Promise<void> | null = null;
  loadNow = () => {
    if (!live) return Promise.resolve();
    pending ??= load().finally(() => {
      pending = null;
    });
    return pending;
  };
  const load = async () => {
    if (!live) return;
    if (!feed) state = "loading";
    redraw();
    const mine = ++loads;
    const text = await live.navwarn.latest();
    if (mine !== loads) return;
    if (text !== null) {
      feed = text;
      state = "ready";
      refreshFailed = false;
    } else if (feed) {
      state = "ready";
      refreshFailed = true;
    } else {
      state = "failed";
    }
    redraw();
    refresh();
  };

  // The visible area as [west, south, east, north]; the whole width when the world is in view.
  const viewBounds = (): number[] => {
    const [[w = -180, south = -90] = [], [e = 180, north = 90] = []] = map.getBounds().toArray();
    return e - w >= 360 ? [-180, south, 180, north] : [w, south, e, north];
  };

  const view = (): View =>
    core.callRaw("navwarnView", {
      feed,
      state: state === "idle" ? "loading" : state,
      refreshFailed,
      route: routeArgs(),
      corridorNm: Number(settings().navwarnNm) || 50,
      ...(visitNm !== null ? { visitNm } : {}),
      hidden: hidden(),
      scope,
      query,
      area,
      ...(scope === "view" ? { bounds: viewBounds() } : {}),
      ...(selected !== null ? { selected } : {}),
      light: isLight(settings()),
      nowMs: Date.now(),
    }) as View;

  const drawLayer = (v: View) => {
    const colour = ["match", ["get", "h"], ...v.colours.flatMap((c, i) => [i, c]), v.colours[0] ?? "#e76f51"] as unknown as string;
    const src = map.getSource(SOURCE) as GeoJSONSource | undefined;
    if (src) src.setData(v.layer);
    else map.addSource(SOURCE, { type: "geojson", data: v.layer });
    const polygons: FilterSpecification = ["==", ["geometry-type"], "Polygon"];
    if (!map.getLayer(FILL)) map.addLayer({ id: FILL, type: "fill", source: SOURCE, filter: polygons, paint: { "fill-opacity": 0.22 } });
    if (!map.getLayer(LINE))
      map.addLayer({ id: LINE, type: "line", source: SOURCE, filter: ["!=", ["geometry-type"], "Point"], paint: { "line-width": 1.5 } });
    if (!map.getLayer(POINT))
      map.addLayer({
        id: POINT,
        type: "symbol",
        source: SOURCE,
        filter: ["==", ["geometry-type"], "Point"],
        layout: {
          "icon-image": ["concat", "navwarn-point-", ["to-string", ["get", "h"]], ["case", ["==", ["get", "on"], 1], "", "-o"]],
          "icon-allow-overlap": true,
        },
      });
    map.setPaintProperty(FILL, "fill-color", colour);
    const chosen = v.detail ? v.detail.i : -1;
    map.setPaintProperty(FILL, "fill-opacity", ["case", ["==", ["get", "i"], chosen], 0.44, ["==", ["get", "on"], 1], 0.22, 0.08]);
    map.setPaintProperty(LINE, "line-color", colour);
    map.setPaintProperty(LINE, "line-opacity", ["case", ["==", ["get", "on"], 1], 1, 0.4]);
    const on = layerOn();
    for (const id of [FILL, LINE, POINT]) map.setLayoutProperty(id, "visibility", on ? "visible" : "none");
    panel.dataset.features = on ? String(v.layer.features.length) : "0";
  };

  // Flies the chart to a warning's charted features.
  const show = (v: View, i: number) => {
    const points: number[][] = [];
    for (const f of v.layer.features) {
      if ((f.properties as { i?: number } | null)?.i !== i) continue;
      const g = f.geometry;
      if (g.type === "Point") points.push(g.coordinates);
      else if (g.type === "LineString") points.push(...g.coordinates);
      else if (g.type === "Polygon") points.push(...(g.coordinates[0] ?? []));
    }
    if (!points.length) return;
    const lons = points.map((p) => p[0] ?? 0);
    const lats = points.map((p) => p[1] ?? 0);
    const bounds: LngLatBoundsLike = [Math.min(...lons), Math.min(...lats), Math.max(...lons), Math.max(...lats)];
    map.fitBounds(bounds, { maxZoom: 8, padding: 60, duration: 600 });
  };

  const rowEl = (v: View, r: Row) => {
    const b = el(
      "button",
      { type: "button", class: `nw-row${r.over ? " nw-over" : ""}`, "data-id": r.id },
      el("b", { class: "nw-title" }, r.title),
      el("span", { class: "nw-sub" }, r.subtitle),
      r.tag ? el("span", { class: "nw-tag" }, r.tag) : null,
      r.nm ? el("span", { class: "nw-nm" }, r.nm) : null,
    );
    b.addEventListener("click", () => {
      selected = r.id;
      show(v, r.i);
      redraw();
    });
    return el("li", {}, b);
  };

  const detailEl = (v: View): HTMLElement | null => {
    const d = v.detail;
    if (!d) return null;
    const close = el("button", { type: "button", class: "nw-detail-close", "aria-label": "Close" }, "×");
    close.addEventListener("click", () => {
      selected = null;
      redraw();
    });
    const step = (id: string | null, label: string, sign: string) => {
      const b = el("button", { type: "button", class: "nw-step", "aria-label": label }, sign);
      b.disabled = id === null;
      b.addEventListener("click", () => {
        if (id === null) return;
        selected = id;
        redraw();
        const next = (view() as View).detail;
        if (next) show(v, next.i);
      });
      return b;
    };
    return el(
      "section",
      { class: "nw-detail", id: "navwarnDetail", "aria-label": d.heading, "data-id": d.id },
      el("div", { class: "nw-detail-head" }, el("h4", {}, d.heading), close),
      el("b", { class: "nw-title" }, d.title),
      el("p", { class: "nw-sub" }, d.subtitle),
      el("dl", { class: "nw-facts" }, ...d.facts.flatMap((f) => [el("dt", {}, f.label), el("dd", {}, f.value)])),
      d.relayed ? el("p", { class: "pn-note" }, d.relayed) : null,
      el("pre", { class: "nw-text" }, d.text),
      d.step ? el("div", { class: "nw-steps" }, step(d.prev, "Previous", "‹"), el("span", { class: "nw-step-at" }, d.step), step(d.next, "Next", "›")) : null,
    );
  };

  const renderPanel = (v: View) => {
    panel.dataset.state = state === "idle" ? "loading" : state;
    const status = el("p", { class: "nw-status", id: "navwarnStatus", role: "status" }, v.status);
    status.hidden = !v.status;
    const briefing = el(
      "div",
      { class: "nw-briefing", id: "navwarnBriefing" },
      ...v.briefing.figures.map((f) =>
        el("span", { class: "nw-figure", "data-figure": f.id }, el("b", {}, f.value), f.label ? el("small", {}, " ", f.label) : null),
      ),
      el("p", { class: "nw-head" }, v.briefing.head),
      ...v.briefing.lines.map((l) => el("p", { class: "pn-note" }, l)),
    );
    const parts: HTMLElement[] = [status, briefing];
    if (feed) {
      const scopes = el("div", { class: "nw-scopes", role: "group", "aria-label": "Which warnings" });
      for (const s of v.scopes) {
        const b = el("button", { type: "button", class: "nw-scope", "data-scope": s.id, "aria-pressed": String(s.id === scope) }, `${s.label} ${s.count}`);
        b.addEventListener("click", () => {
          scope = s.id;
          redraw();
        });
        scopes.append(b);
      }
      search.placeholder = v.texts.search;
      search.setAttribute("aria-label", v.texts.search);
      const picker = el("select", { id: "navwarnArea", "aria-label": v.allAreas }, el("option", { value: "" }, v.allAreas));
      for (const a of v.areas) picker.append(el("option", { value: a.a }, a.label));
      picker.value = v.area;
      picker.addEventListener("change", () => {
        area = picker.value;
        redraw();
      });
      const toggle = el("button", { type: "button", id: "navwarnAreas", class: "nw-areas" }, v.areaSwitch.label);
      toggle.addEventListener("click", () => {
        const now = hidden();
        if (!v.area) setSetting("navwarnHidden", v.areaSwitch.hide ? v.areas.map((a) => a.a) : []);
        else setSetting("navwarnHidden", v.areaSwitch.hide ? [...now, v.area] : now.filter((x) => x !== v.area));
        redraw();
      });
      parts.push(scopes, el("div", { class: "nw-tools" }, search), el("div", { class: "nw-tools" }, picker, toggle));
      if (scope === "route") {
        const nm = el("input", { type: "number", id: "navwarnNm", min: "1", max: "500", step: "5", "aria-label": v.texts.corridorLabel });
        nm.value = String(v.corridor);
        nm.addEventListener("change", () => {
          const n = Number(nm.value);
          visitNm = Number.isFinite(n) ? n : null;
          redraw();
          refresh();
        });
        const corridor = el("label", { class: "nw-corridor" }, nm, ` ${v.texts.corridorUnit} ${v.texts.corridorLabel}`);
        if (v.corridorDefault) {
          const reset = el("button", { type: "button", id: "navwarnNmDefault" }, v.corridorDefault);
          reset.addEventListener("click", () => {
            visitNm = null;
            redraw();
            refresh();
          });
          corridor.append(" ", reset);
        }
        parts.push(corridor);
      }
    }
    const detail = detailEl(v);
    if (detail) parts.push(detail);
    const list = el("div", { id: "navwarnList", class: "nw-list" });
    if (v.groups.length) {
      for (const g of v.groups) {
        const rows = v.rows.filter((r) => r.area === g.area);
        const group = el(
          "details",
          { class: "nw-group", "data-area": g.area },
          el("summary", {}, el("b", {}, g.head), " ", el("small", {}, g.sub), " ", el("span", { class: "nw-count" }, String(g.count))),
          el("ol", { class: "nw-rows" }, ...rows.map((r) => rowEl(v, r))),
        );
        list.append(group);
      }
    } else if (v.rows.length) {
      list.append(el("ol", { class: "nw-rows" }, ...v.rows.map((r) => rowEl(v, r))));
    }
    parts.push(list);
    if (v.empty) parts.push(el("p", { class: "pn-empty", id: "navwarnEmpty" }, v.empty));
    if (feed) parts.push(exportCard.button, exportCard.root);
    if (v.attribution) parts.push(el("p", { class: "pn-note nw-credit" }, v.attribution));
    panel.replaceChildren(...parts);
    exportCard.update();
  };

  const renderSummary = (v: View) => {
    const s = v.summary;
    summaryBox.hidden = !s.text && !s.chip;
    if (s.text) {
      summaryBox.replaceChildren(el("p", { class: "hs-warn-text" }, s.text));
      return;
    }
    if (!s.chip) {
      summaryBox.replaceChildren();
      return;
    }
    const chip = el("button", { type: "button", class: "hs-chip hs-warn-chip", id: "hsWarnChip", "aria-expanded": String(summaryOpen) }, s.chip);
    chip.addEventListener("click", () => {
      summaryOpen = !summaryOpen;
      redraw();
    });
    summaryBox.replaceChildren(chip);
    if (summaryOpen) {
      summaryBox.append(
        el("p", { class: "hs-warn-head" }, s.head ?? ""),
        el(
          "ol",
          { class: "hs-warn-rows" },
          ...s.rows.map((r) => {
            const b = el("button", { type: "button", class: "nw-row", "data-id": r.id }, el("b", {}, r.title), " ", el("span", {}, r.subtitle), " ", el("span", { class: "nw-nm" }, r.nm), r.tag ? el("span", { class: "nw-tag" }, r.tag) : null);
            b.addEventListener("click", () => show(v, r.i));
            return el("li", {}, b);
          }),
        ),
      );
    }
  };

  let last: unknown[] = [];
  const same = (key: unknown[]) => key.length === last.length && key.every((k, i) => k === last[i]);
  redraw = () => {
    last = [];
    update();
  };
  const update = () => {
    const d = current().displayed;
    const s = planner();
    const key: unknown[] = [feed, state, refreshFailed, d?.computed, s.etdMs, s.speedKn, settings().navwarnNm, visitNm, hidden().join(), scope, query, area, selected, isLight(settings()), layerOn(), summaryOpen];
    if (same(key)) return;
    last = key;
    let v: View;
    try {
      v = view();
    } catch (e) {
      console.warn(`${timing.log}: ${e instanceof Error ? e.message : String(e)}`);
      return;
    }
    credit = v.attribution;
    allNumerals = v.areas.map((x) => x.a);
    listed = v.rows.map((r) => r.id);
    drawLayer(v);
    renderPanel(v);
    renderSummary(v);
  };

  // The view scope follows the chart.
  map.on("moveend", () => {
    if (scope === "view") redraw();
  });
  onRefresh(() => {
    // First need: the layer, or a shown route.
    if (state === "idle" && (layerOn() || current().displayed)) void loadNow();
    update();
  });
  // Every 30 minutes while the layer is on (the client's cache makes nearer calls free).
  if (live) {
    setInterval(() => {
      if (layerOn()) void loadNow();
    }, timing.reloadMs);
  }
  update();
  return {
    body: panel,
    onOpen: () => {
      if (state !== "loading") void loadNow();
      redraw();
    },
  };
}

// Risk and environmental zones: the "risk-zones" chart source with its fill and line layers, the
// zone panel (along-the-route tiles, the two groups with their category chips, sentences and
// lists for the chosen scope) and the hover card. Everything the panel says comes from the core
// (riskZoneInfo, routeZones, zoneGroups, zoneCard); this module only draws it. The table is read
// 2.5 s after start in idle time, or at once when a category is first shown.
import * as maplibregl from "maplibre-gl";
import type { FilterSpecification, GeoJSONSource } from "maplibre-gl";
import type { App } from "../app";
import { nextIdle, whenIdle } from "../idle";
import { panelHost } from "../panels";
import { call, unit } from "../planner/calls";
import { activeRoute, onRefresh, refresh, type OpenRoute, type PlannerState } from "../planner/store";
import { el } from "../ui/dialog";
import { CATS_KEY, readCats, readStored, registerZoneCategories, zoneCategoriesChanged } from "./zone_categories";
import { ZoneExportCard, type ZoneSelection } from "./zone_export";

const SOURCE = "risk-zones";
const FILL = "zones-fill";
const SOLID = "zones-line-solid";
const DASH = "zones-line-dash";
// Layers whose features take the pointer before a zone.
const ABOVE = ["ports", "legpts", "endpts", "route-hit"];

interface Category {
  id: string;
  group: "env" | "sec";
  chip: string;
  full: string;
  color: string;
}
interface Info {
  zones: number;
  listed: number;
  credit: string;
  checkedAt: string;
  categories: Category[];
}
interface Annex {
  code: string;
  label: string;
}
interface Row {
  id: string;
  label: string;
  full: string;
  color: string;
  annexes: Annex[];
  dist?: string;
  aria: string;
}
interface Group {
  count: number;
  sentence: string;
  rows: Row[];
}
interface Tile {
  count: number;
  text: string;
  tone: string;
}
interface RouteAnswer {
  totalNm: number;
  ecaNm: number;
  sec: Group;
  env: Group;
  tiles: { sec: Tile; env: Tile };
}
interface Card {
  id: string;
  label: string;
  color: string;
  annexes: Annex[];
  note: string;
}

type Scope = "route" | "view" | "point" | "world";
const HEADINGS: Record<Scope, string> = { route: "Areas crossed", view: "Areas in view", point: "Areas at this spot", world: "All areas" };

export function startRiskZones(app: App): void {
  const map = app.map;
  let state: "none" | "loading" | "loaded" = "none";
  let info: Info | null = null;
  let visible: string[] = [];
  let selected = "";
  let scope: Scope | null = null; // null: route when a route is shown, else view
  let spot: { lat: number; lon: number } | null = null;
  let routeCache: { route: OpenRoute; answer: RouteAnswer; unit: string } | null = null;
  const expanded = new Set<string>();
  // The "Export as user chart" card of each group, kept over redraws.
  let exportTexts: { button: string } | null = null;
  const exportCards = {
    env: new ZoneExportCard(app, () => render()),
    sec: new ZoneExportCard(app, () => render()),
  };
  const popup = new maplibregl.Popup({ closeButton: false, closeOnClick: false, className: "rz-popup", offset: 8 });

  const tiles = el("div", { class: "rz-tiles", id: "zoneTiles", role: "list", "aria-label": "Along the route", hidden: true });
  const body = el("div", { class: "rz-body" });
  const credit = el("p", { class: "pn-note rz-credit", id: "zoneCredit" });
  const scopeSel = el("select", { id: "zoneScope", "aria-label": "Zone list scope" }) as HTMLSelectElement;
  const root = el(
    "section",
    { class: "pn-panel rz-panel", id: "zonePanel", "aria-label": "Zones" },
    el("div", { class: "rz-head" }, el("h2", { class: "rz-title" }, "Zones"), scopeSel),
    tiles,
    body,
    credit,
  );
  panelHost().append(root);
  scopeSel.addEventListener("change", () => {
    scope = scopeSel.value as Scope;
    render();
  });

  const applyFilter = () => {
    if (!map.getLayer(FILL)) return;
    const shown: FilterSpecification = ["any", ["in", ["get", "category"], ["literal", visible]], ["==", ["get", "id"], selected]];
    map.setFilter(FILL, shown);
    map.setFilter(SOLID, ["all", ["==", ["get", "solid"], true], shown]);
    map.setFilter(DASH, ["all", ["==", ["get", "solid"], false], shown]);
    map.setPaintProperty(FILL, "fill-opacity", ["+", ["get", "baseFill"], ["case", ["==", ["get", "id"], selected], 0.14, 0]]);
    for (const l of [SOLID, DASH]) map.setPaintProperty(l, "line-width", ["+", ["get", "lineW"], ["case", ["==", ["get", "id"], selected], 1, 0]]);
  };

  const install = () => {
    const data = call<GeoJSON.FeatureCollection>("riskZoneFeatures");
    const existing = map.getSource(SOURCE) as GeoJSONSource | undefined;
    if (existing) existing.setData(data);
    else map.addSource(SOURCE, { type: "geojson", data });
    const before = map.getLayer("routes-dim") ? "routes-dim" : undefined;
    if (!map.getLayer(FILL)) map.addLayer({ id: FILL, type: "fill", source: SOURCE, paint: { "fill-color": ["get", "color"], "fill-opacity": ["get", "baseFill"] } }, before);
    if (!map.getLayer(SOLID)) map.addLayer({ id: SOLID, type: "line", source: SOURCE, paint: { "line-color": ["get", "color"], "line-width": ["get", "lineW"], "line-opacity": 0.7 } }, before);
    if (!map.getLayer(DASH))
      map.addLayer({ id: DASH, type: "line", source: SOURCE, paint: { "line-color": ["get", "color"], "line-width": ["get", "lineW"], "line-opacity": 0.7, "line-dasharray": [3, 2] } }, before);
    applyFilter();
  };

  const load = async () => {
    if (state !== "none") return;
    state = "loading";
    try {
      const r = await fetch(app.platform.assetUrl("zones.json"));
      if (!r.ok) throw new Error(`failed to load zones.json: ${r.status}`);
      const bytes = new Uint8Array(await r.arrayBuffer());
      // Reading the zones and drawing them are separate tasks, so that neither holds the page
      // for both.
      await nextIdle();
      const answer = app.core.load("zones", bytes);
      if (typeof answer.error === "string") throw new Error(answer.error);
      info = call<Info>("riskZoneInfo");
      await nextIdle();
      // The drawn categories as stored now: the layer groups may have switched some while the
      // zones were being read.
      visible = readCats(new Set(info.categories.map((c) => c.id)));
      if (map.isStyleLoaded()) install();
      else map.once("idle", install);
      state = "loaded";
      routeCache = null;
      refresh();
    } catch (e) {
      console.warn("risk zones unavailable", e);
      state = "none";
    }
  };

  const toggleCat = (id: string) => {
    visible = visible.includes(id) ? visible.filter((c) => c !== id) : [...visible, id];
    localStorage.setItem(CATS_KEY, JSON.stringify(visible));
    applyFilter();
    render();
    zoneCategoriesChanged();
  };

  const fitZone = (id: string) => {
    if (selected === id) {
      selected = "";
    } else {
      selected = id;
      const box = call<[[number, number], [number, number]] | null>("zoneBox", { id });
      if (box) map.fitBounds(box, { padding: 80, maxZoom: 6, duration: 900 });
    }
    applyFilter();
    render();
  };

  const routeAnswer = (route: OpenRoute): RouteAnswer => {
    if (!routeCache || routeCache.route !== route || routeCache.unit !== unit()) {
      routeCache = { route, unit: unit(), answer: call<RouteAnswer>("routeZones", { coords: route.computed.coords, unit: unit() }) };
    }
    return routeCache.answer;
  };

  const annexBadges = (annexes: Annex[]) => annexes.map((a) => el("span", { class: "rz-annex", title: a.label }, a.code));

  const rowEl = (r: Row) => {
    const b = el(
      "button",
      { type: "button", class: `rz-row${r.id === selected ? " rz-sel" : ""}`, "aria-label": r.aria, "data-zone": r.id },
      el("span", { class: "rz-dot", style: `background:${r.color}` }),
      el("span", { class: "rz-label" }, r.label, el("small", {}, r.full, ...annexBadges(r.annexes))),
      r.dist !== undefined ? el("span", { class: "rz-dist" }, r.dist) : null,
    );
    b.addEventListener("click", () => fitZone(r.id));
    return b;
  };

  const groupEl = (key: "sec" | "env", title: string, g: Group, s: Scope, answer: RouteAnswer | null, onRoute: RouteAnswer | null, route: OpenRoute | null) => {
    const cats = (info?.categories ?? []).filter((c) => c.group === key);
    const chips = cats.map((c) => {
      const on = visible.includes(c.id);
      const chip = el("button", { type: "button", class: `rz-chip${on ? " on" : ""}`, "aria-pressed": String(on), "data-cat": c.id, style: `--rz:${c.color}` }, c.chip);
      chip.addEventListener("click", () => toggleCat(c.id));
      return chip;
    });
    const list = el("div", { class: "rz-list", role: "list", "aria-label": HEADINGS[s] });
    const open = expanded.has(key);
    if (s === "route") {
      for (const r of g.rows.length > 5 && !open ? g.rows.slice(0, 4) : g.rows) list.append(rowEl(r));
    } else {
      // Other scopes: the rows under a collapsible header per category.
      for (const c of cats) {
        const of = g.rows.filter((r) => r.full === c.full);
        if (of.length > 0) list.append(el("details", { class: "rz-cat", open: true }, el("summary", {}, `${c.full} (${of.length})`), ...of.map(rowEl)));
      }
    }
    if (s === "route" && g.rows.length > 5) {
      const more = el("button", { type: "button", class: "rz-more" }, open ? "Show fewer" : `${g.rows.length - 4} more on this route`);
      more.addEventListener("click", () => {
        if (open) expanded.delete(key);
        else expanded.add(key);
        render();
      });
      list.append(more);
    }
    const parts: (HTMLElement | null)[] = [
      // The badge counts the group's zones on the route, whatever the scope of the list.
      el("h3", { class: "rz-group-title" }, title, onRoute ? el("span", { class: "rz-badge", "data-group": key }, String(onRoute[key].count)) : null),
      el("div", { class: "rz-chips" }, ...chips),
      el("p", { class: "rz-sentence", "data-group": key }, g.sentence),
    ];
    if (key === "env" && s === "route" && answer && answer.ecaNm >= 1) {
      const share = Math.min(100, (100 * answer.ecaNm) / Math.max(answer.totalNm, 1e-9));
      parts.push(
        el(
          "div",
          { class: "rz-bar", role: "img", "aria-label": "Share of the voyage inside ECAs" },
          el("span", { class: "rz-bar-fill", style: `width:${share.toFixed(1)}%` }),
          el("span", { class: "rz-bar-a" }, `${call<string>("distanceText", { nm: answer.ecaNm, unit: unit() })} in ECAs`),
          el("span", { class: "rz-bar-b" }, `${call<string>("distanceText", { nm: answer.totalNm, unit: unit() })} voyage`),
        ),
      );
    }
    if (key === "env" && s !== "world" && g.count > 0) {
      const all = el("button", { type: "button", class: "rz-more", id: "zoneSeeAll" }, `See ${g.count} area${g.count === 1 ? "" : "s"}`);
      all.addEventListener("click", () => {
        expanded.add(key);
        document.getElementById("zoneGroupEnv")?.querySelector(".rz-list")?.scrollIntoView({ block: "nearest" });
        render();
      });
      parts.push(all);
    }
    // The export of what the group lists.
    exportTexts ??= app.core.callRaw("chartExportTexts") as { button: string };
    const selection: ZoneSelection = {
      group: key,
      scope: s,
      ids: g.rows.map((r) => r.id),
      stops: s === "route" && route ? route.ports.map((p) => ({ id: p.id, name: p.name })) : null,
      shown: visible,
    };
    const card = exportCards[key];
    const exportBtn = el("button", { type: "button", class: "rz-export-btn", "data-group": key, "aria-expanded": String(card.open) }, exportTexts.button);
    exportBtn.addEventListener("click", () => {
      if (card.open) card.close();
      else card.show(exportBtn, selection);
    });
    parts.push(exportBtn, card.root);
    card.update(selection);
    if (g.rows.length > 0) parts.push(el("h4", { class: "rz-heading" }, HEADINGS[s]), list);
    return el("div", { class: "rz-group", id: key === "sec" ? "zoneGroupSec" : "zoneGroupEnv" }, ...parts);
  };

  // A tile opens its group.
  const tileEl = (label: string, t: Tile, tone: string, group: string) => {
    const tile = el("button", { type: "button", class: `rz-tile tone-${tone}`, role: "listitem", "data-tone": tone }, el("b", {}, String(t.count)), el("span", { class: "rz-tile-label" }, label), el("span", { class: "rz-tile-text" }, t.text));
    tile.addEventListener("click", () => document.getElementById(group)?.scrollIntoView({ block: "start", behavior: "smooth" }));
    return tile;
  };

  function render(): void {
    if (state !== "loaded" || !info) {
      body.replaceChildren(el("p", { class: "pn-note" }, state === "loading" ? "Loading zones…" : "Zones are not loaded."));
      return;
    }
    credit.textContent = `Zones: ${info.zones} of ${info.listed} sourced · ${info.credit}. Zones checked against sources ${info.checkedAt}.`;
    const route = activeRoute(current);
    const s: Scope = scope ?? (route ? "route" : "view");
    scopeSel.replaceChildren(
      ...(["route", "view", "point", "world"] as Scope[])
        .filter((o) => o !== "route" || route)
        .map((o) => el("option", { value: o, ...(o === s ? { selected: "" } : {}) }, HEADINGS[o])),
    );
    let sec: Group, env: Group;
    let answer: RouteAnswer | null = null;
    if (s === "route" && route) {
      answer = routeAnswer(route);
      sec = answer.sec;
      env = answer.env;
    } else {
      const b = map.getBounds();
      const args: Record<string, unknown> = { scope: s === "route" ? "view" : s, unit: unit() };
      args.view = { west: b.getWest(), south: b.getSouth(), east: b.getEast(), north: b.getNorth() };
      const c = map.getCenter();
      args.point = spot ?? { lat: c.lat, lon: c.lng };
      ({ sec, env } = call<{ sec: Group; env: Group }>("zoneGroups", args));
    }
    const onRoute = route ? routeAnswer(route) : null;
    if (onRoute) {
      const a = onRoute;
      tiles.replaceChildren(tileEl("Piracy & security", a.tiles.sec, a.tiles.sec.tone, "zoneGroupSec"), tileEl("Environment", a.tiles.env, a.tiles.env.count > 0 ? "info" : "ok", "zoneGroupEnv"));
      tiles.hidden = false;
    } else {
      tiles.hidden = true;
    }
    body.replaceChildren(groupEl("sec", "Piracy & security", sec, s, answer, onRoute, route), groupEl("env", "Environment", env, s, answer, onRoute, route));
  }

  let current: Readonly<PlannerState>;
  onRefresh((st) => {
    current = st;
    render();
  });

  map.on("click", (e) => {
    spot = { lat: e.lngLat.lat, lon: e.lngLat.lng };
    if (scope === "point") render();
  });
  map.on("moveend", () => {
    if (state === "loaded" && (scope === "view" || (scope === null && !activeRoute(current)))) render();
  });
  map.on("mousemove", (e) => {
    if (state !== "loaded" || (visible.length === 0 && !selected)) {
      popup.remove();
      return;
    }
    const above = ABOVE.filter((l) => map.getLayer(l));
    if (above.length > 0 && map.queryRenderedFeatures(e.point, { layers: above }).length > 0) {
      popup.remove();
      return;
    }
    const card = call<Card | null>("zoneCard", { lat: e.lngLat.lat, lon: e.lngLat.lng, visible, selected });
    if (!card) {
      popup.remove();
      return;
    }
    const content = el(
      "div",
      { class: "rz-card", "data-zone": card.id },
      el("div", { class: "rz-card-title" }, el("span", { class: "rz-dot", style: `background:${card.color}` }), card.label, ...annexBadges(card.annexes)),
      ...card.annexes.map((a) => el("div", { class: "rz-card-annex" }, a.label)),
      card.note ? el("div", { class: "rz-card-note" }, card.note) : null,
    );
    popup.setLngLat(e.lngLat).setDOMContent(content).addTo(map);
  });
  map.on("mouseout", () => popup.remove());

  registerZoneCategories({
    // Before the zones are read, the stored list (its unknown entries are dropped on reading).
    shown: () => (state === "loaded" ? [...visible] : readStored()),
    show: (ids) => {
      try {
        localStorage.setItem(CATS_KEY, JSON.stringify(ids));
      } catch {
        // kept for this run
      }
      if (state !== "loaded") {
        // Shown as soon as the zones are read; a category switched on asks for them now.
        if (ids.length && state === "none") void load();
        return;
      }
      visible = ids.filter((c) => info?.categories.some((k) => k.id === c));
      applyFilter();
      render();
    },
  });

  // Read in idle time 2.5 s after the chart has loaded (the page starts this module after that).
  setTimeout(() => whenIdle(() => void load(), 2000, 0), 2500);
}

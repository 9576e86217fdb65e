// The live security incidents on the page: the feed's text as the incidents client last gave it,
// the chart markers (grouped when they crowd), the incidents section of the Piracy & security tool
// (brief, period, list, search) and the report pane. Every rule and text is the core's
// ("incidentView", "incidentGroups"); this module holds the state and draws.
//
// Offline the adapter has no live services: nothing is ever requested.
import * as maplibregl from "maplibre-gl";
import type { App } from "../app";
import { setSetting, settings } from "../settings";
import { el } from "../ui/dialog";
import { setFeedRules } from "./service_fetch";

const FEED = "kv://auth/incidents";
const MARGIN_PX = 40;

type State = "offline" | "idle" | "loading" | "failed" | "ready";

interface TypeInfo {
  key: string;
  label: string;
  colour: string;
  symbol: string;
}

interface Row {
  i: number;
  id: string;
  t: string;
  title: string;
  sub: string;
  label: string;
}

interface Detail {
  i: number;
  id: string;
  heading: string;
  t: string;
  title: string;
  where: string;
  lon: number;
  lat: number;
  picture: { src: string; caption: string } | null;
  facts: { label: string; value: string }[];
  stale: string | null;
  text: string;
  newsHead: string | null;
  news: { url: string; title: string; line: string }[];
  link: { url: string; label: string } | null;
  caution: string;
}

interface View {
  days: number;
  periods: { days: number; label: string; on: boolean }[];
  types: TypeInfo[];
  filters: { value: string; label: string }[];
  note: string;
  brief: string;
  count: string;
  rows: Row[];
  more: string | null;
  toggle: string | null;
  empty: string | null;
  markers: { i: number; id: string; t: string; lon: number; lat: number; tip: string }[];
  detail: Detail | null;
  credits: string | null;
  texts: { heading: string; search: string; listHead: string };
}

interface Group {
  members: number[];
  lon: number;
  lat: number;
  single: boolean;
  t?: string;
  id?: string;
  tip: string;
  segments?: { t: string; n: number }[];
  more?: string | null;
  open?: "list" | "zoom";
  bounds?: [number, number, number, number];
  head?: string;
  summary?: string;
  rows?: Row[];
}

interface ClientRules {
  due: boolean;
  reloadMs: number;
  log: string;
}

// The white badge symbols drawn on a type's colour (a 16-unit box).
const SYMBOLS: Record<string, string> = {
  star: "M8 2.5l1.6 3.4 3.7.4-2.8 2.5.8 3.7L8 10.6l-3.3 1.9.8-3.7-2.8-2.5 3.7-.4z",
  lock: "M5.5 7V5.5a2.5 2.5 0 0 1 5 0V7h1v5.5h-7V7zm1.4 0h2.2V5.5a1.1 1.1 0 0 0-2.2 0z",
  ladder: "M5 2.5h1.3v11H5zm4.7 0H11v11H9.7zM6.3 4.5h3.4v1.2H6.3zm0 2.9h3.4v1.2H6.3zm0 2.9h3.4v1.2H6.3z",
  "broken-ladder": "M5 2.5h1.3v5H5zm4.7 0H11v4H9.7zM5 9.5h1.3v4H5zm4.7-1H11v5H9.7zM6.3 4.5h3.4v1.2H6.3zm0 6h3.4v1.2H6.3z",
  question: "M6 6a2 2 0 1 1 3 1.7c-.6.4-.9.7-.9 1.5v.3H6.9v-.4c0-1.2.5-1.7 1.2-2.1.4-.3.6-.5.6-1a.8.8 0 0 0-1.5 0zm.9 4.6h1.3v1.4H6.9z",
  info: "M7.3 4h1.4v1.4H7.3zm0 2.6h1.4V12H7.3z",
  dot: "M8 5.6a2.4 2.4 0 1 1 0 4.8 2.4 2.4 0 0 1 0-4.8z",
};

function badge(types: Map<string, TypeInfo>, t: string): SVGSVGElement {
  const info = types.get(t);
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("class", "inc-badge");
  svg.dataset.t = t;
  const disc = document.createElementNS(ns, "circle");
  disc.setAttribute("cx", "8");
  disc.setAttribute("cy", "8");
  disc.setAttribute("r", "7.5");
  disc.setAttribute("fill", info?.colour ?? "#6b7280");
  const mark = document.createElementNS(ns, "path");
  mark.setAttribute("d", SYMBOLS[info?.symbol ?? "dot"] ?? SYMBOLS.dot ?? "");
  mark.setAttribute("fill", "#fff");
  svg.append(disc, mark);
  return svg;
}

export interface IncidentsLayer {
  body: HTMLElement;
  setOn(on: boolean): void;
  refresh(): void;
  ensure(): void;
  credits(): string | null;
}

export function startIncidents(app: App): IncidentsLayer {
  const core = app.core;
  const map = app.map;
  const live = app.platform.live;
  const rules = (startedMs: number | null, nowMs: number) =>
    core.callRaw("incidentClient", { ...(startedMs !== null ? { startedMs } : {}), nowMs }) as ClientRules;
  const timing = rules(null, Date.now());
  setFeedRules(FEED, {
    due: (startedMs, nowMs) => rules(startedMs, nowMs).due,
    check: (status, body) => core.callRaw("incidentLoad", { status, body }) as { ok: true } | { ok: false; error: string; reason: string | null },
    log: timing.log,
  });

  let feed: string | null = null;
  let state: State = live ? "idle" : "offline";
  let refreshFailed = false;
  let full = false;
  let query = "";
  let type = "";
  let selected: string | null = null;
  // The members of a group opened as a list pane, by feed index.
  let groupOpen: Group | null = null;
  let credit: string | null = null;
  let loads = 0;
  let timer: ReturnType<typeof setInterval> | null = null;
  let types = new Map<string, TypeInfo>();
  let markers = new Map<string, maplibregl.Marker>();

  const on = () => settings().incidents === true;
  const days = () => Number(settings().incidentsDays) || 30;

  const panel = el("section", { id: "incidentsPanel", class: "inc-panel", "aria-label": "Security incidents", "data-state": state });
  const search = el("input", { type: "search", id: "incidentsSearch" });
  search.addEventListener("input", () => {
    query = search.value;
    redraw();
  });
  const report = el("section", { id: "incidentReport", class: "inc-report", hidden: true });

  const view = (): View =>
    core.callRaw("incidentView", {
      feed,
      state: state === "idle" ? "loading" : state,
      refreshFailed,
      days: days(),
      full,
      query,
      type,
      ...(selected !== null ? { selected } : {}),
      nowMs: Date.now(),
    }) as View;

  const load = async () => {
    if (!live || state === "loading") return;
    if (!feed) state = "loading";
    redraw();
    const mine = ++loads;
    const text = await live.incidents.latest();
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
  };

  const openReport = (id: string) => {
    selected = id;
    groupOpen = null;
    if (!on()) setSetting("incidents", true);
    redraw();
    const d = last?.detail;
    if (d) map.easeTo({ center: [d.lon, d.lat], zoom: Math.max(map.getZoom(), 5.5), duration: 600 });
  };

  const rowEl = (r: Row) => {
    const b = el("button", { type: "button", class: "inc-row", "data-id": r.id }, badge(types, r.t), el("b", { class: "inc-title" }, r.title), el("span", { class: "inc-sub" }, r.sub));
    b.title = r.label;
    b.addEventListener("click", () => openReport(r.id));
    return el("li", {}, b);
  };

  // ---- the chart markers ----
  const clearMarkers = () => {
    for (const m of markers.values()) m.remove();
    markers = new Map();
  };

  const drawMarkers = (v: View) => {
    if (!on() || !feed || !v.markers.length) {
      clearMarkers();
      panel.dataset.markers = "0";
      return;
    }
    const canvas = map.getCanvas();
    const w = canvas.clientWidth;
    const h = canvas.clientHeight;
    const centre = map.getCenter();
    const points: { i: number; x: number; y: number }[] = [];
    for (const m of v.markers) {
      // Behind the globe: more than a quarter of the world away from the view's centre.
      if (map.getProjection?.()?.type === "globe") {
        const d = Math.acos(Math.min(1, Math.max(-1,
          Math.sin((m.lat * Math.PI) / 180) * Math.sin((centre.lat * Math.PI) / 180) +
            Math.cos((m.lat * Math.PI) / 180) * Math.cos((centre.lat * Math.PI) / 180) * Math.cos(((m.lon - centre.lng) * Math.PI) / 180))));
        if (d > Math.PI / 2) continue;
      }
      const lon = centre.lng + ((((m.lon - centre.lng + 540) % 360) + 360) % 360) - 180;
      const p = map.project([lon, m.lat]);
      if (p.x < -MARGIN_PX || p.y < -MARGIN_PX || p.x > w + MARGIN_PX || p.y > h + MARGIN_PX) continue;
      points.push({ i: m.i, x: p.x, y: p.y });
    }
    const groups = points.length ? (core.callRaw("incidentGroups", { feed, points, zoom: map.getZoom(), nowMs: Date.now() }) as Group[]) : [];
    const next = new Map<string, maplibregl.Marker>();
    for (const g of groups) {
      const key = g.members.join(",");
      const lon = centre.lng + ((((g.lon - centre.lng + 540) % 360) + 360) % 360) - 180;
      const kept = markers.get(key);
      if (kept) {
        kept.setLngLat([lon, g.lat]);
        next.set(key, kept);
        markers.delete(key);
        continue;
      }
      let node: HTMLElement;
      if (g.single) {
        node = el("button", { type: "button", class: "inc-marker", "data-id": g.id ?? "", "aria-label": g.tip.split("\n")[0] ?? "" }, badge(types, g.t ?? "other"));
        node.addEventListener("click", (e) => {
          e.stopPropagation();
          if (g.id) openReport(g.id);
        });
      } else {
        node = el(
          "button",
          { type: "button", class: "inc-group", "data-count": String(g.members.length), "aria-label": g.tip.split("\n")[0] ?? "" },
          ...(g.segments ?? []).map((s) => el("span", { class: "inc-seg" }, badge(types, s.t), String(s.n))),
          g.more ? el("span", { class: "inc-more" }, g.more) : null,
        );
        node.addEventListener("click", (e) => {
          e.stopPropagation();
          if (g.open === "list") {
            groupOpen = g;
            selected = null;
            redraw();
          } else if (g.bounds) {
            map.fitBounds([[g.bounds[0], g.bounds[1]], [g.bounds[2], g.bounds[3]]], { padding: 140, maxZoom: 8.5, duration: 600 });
          }
        });
      }
      node.title = g.tip;
      next.set(key, new maplibregl.Marker({ element: node }).setLngLat([lon, g.lat]).addTo(map));
    }
    for (const m of markers.values()) m.remove();
    markers = next;
    panel.dataset.markers = String(points.length);
  };

  // ---- the tool section and the report pane ----
  const renderPanel = (v: View) => {
    panel.dataset.state = state === "idle" ? "loading" : state;
    const head = el("h4", { class: "inc-head" }, v.texts.heading, v.count ? el("small", { class: "inc-count" }, " ", v.count) : null);
    const parts: (HTMLElement | null)[] = [head];
    if (v.brief) parts.push(el("p", { class: "inc-brief", id: "incidentsBrief" }, v.brief));
    if (feed) {
      const periods = el("div", { class: "inc-periods", role: "group" });
      for (const p of v.periods) {
        const b = el("button", { type: "button", class: "inc-period", "data-days": String(p.days), "aria-pressed": String(p.on) }, p.label);
        b.addEventListener("click", () => {
          setSetting("incidentsDays", p.days);
          redraw();
        });
        periods.append(b);
      }
      parts.push(periods);
      if (full) {
        search.placeholder = v.texts.search;
        search.setAttribute("aria-label", v.texts.search);
        const filter = el("select", { id: "incidentsType", "aria-label": v.filters[0]?.label ?? "" });
        for (const f of v.filters) filter.append(el("option", { value: f.value }, f.label));
        filter.value = type;
        filter.addEventListener("change", () => {
          type = filter.value;
          redraw();
        });
        parts.push(el("div", { class: "inc-tools" }, search, filter));
      }
    }
    parts.push(el("ol", { class: "inc-rows", id: "incidentsList" }, ...v.rows.map(rowEl)));
    if (v.empty) parts.push(el("p", { class: "pn-empty", id: "incidentsEmpty" }, v.empty));
    if (v.more) parts.push(el("p", { class: "pn-note" }, v.more));
    if (v.toggle) {
      const t = el("button", { type: "button", class: "inc-toggle", id: "incidentsToggle" }, v.toggle);
      t.addEventListener("click", () => {
        full = !full;
        redraw();
      });
      parts.push(t);
    }
    if (v.note) parts.push(el("p", { class: "pn-note", id: "incidentsNote" }, v.note));
    if (v.credits) parts.push(el("p", { class: "pn-note inc-credit" }, v.credits));
    panel.replaceChildren(...parts.filter((p): p is HTMLElement => p !== null));
  };

  const closeButton = () => {
    const close = el("button", { type: "button", class: "inc-close", "aria-label": "Close" }, "×");
    close.addEventListener("click", () => {
      selected = null;
      groupOpen = null;
      redraw();
    });
    return close;
  };

  const renderReport = (v: View) => {
    const d = v.detail;
    if (groupOpen?.rows) {
      report.hidden = false;
      report.dataset.id = "";
      report.replaceChildren(
        el("div", { class: "inc-report-head" }, el("h4", {}, v.texts.listHead), closeButton()),
        el("b", {}, groupOpen.head ?? ""),
        el("p", { class: "inc-sub" }, groupOpen.summary ?? ""),
        el("ol", { class: "inc-rows" }, ...groupOpen.rows.map(rowEl)),
      );
      return;
    }
    if (!d) {
      report.hidden = true;
      report.dataset.id = "";
      report.replaceChildren();
      return;
    }
    if (report.dataset.id === d.id && !report.hidden) return;
    report.hidden = false;
    report.dataset.id = d.id;
    const parts: (HTMLElement | null)[] = [el("div", { class: "inc-report-head" }, el("h4", {}, d.heading), closeButton())];
    if (d.picture && live) {
      const img = el("img", { class: "inc-photo", alt: "" }) as HTMLImageElement;
      const figure = el("figure", { class: "inc-figure", id: "incidentPhoto" }, img, el("figcaption", {}, d.picture.caption));
      figure.hidden = true;
      // A picture that cannot be had is removed from the report.
      void live.incidents.imgLater(d.picture.src).then((ref) => {
        if (ref === null) {
          figure.remove();
          return;
        }
        img.addEventListener("error", () => figure.remove(), { once: true });
        img.addEventListener("load", () => (figure.hidden = false), { once: true });
        img.src = ref;
      });
      parts.push(figure);
    }
    parts.push(
      el("div", { class: "inc-title-line" }, badge(types, d.t), el("b", { class: "inc-title" }, d.title)),
      el("p", { class: "inc-sub" }, d.where),
      el("dl", { class: "inc-facts" }, ...d.facts.flatMap((f) => [el("dt", {}, f.label), el("dd", {}, f.value)])),
      d.stale ? el("p", { class: "pn-note inc-stale" }, d.stale) : null,
      d.text ? el("p", { class: "inc-text" }, d.text) : null,
    );
    if (d.newsHead) {
      parts.push(
        el("h5", {}, d.newsHead),
        el(
          "ul",
          { class: "inc-news" },
          ...d.news.map((n) => {
            const a = el("a", { href: "#", class: "inc-news-link" }, n.title);
            a.addEventListener("click", (e) => {
              e.preventDefault();
              if (n.url) void app.platform.network.openLink(n.url);
            });
            return el("li", {}, a, el("small", {}, " ", n.line));
          }),
        ),
      );
    }
    if (d.link) {
      const url = d.link.url;
      const a = el("a", { href: "#", class: "inc-link", id: "incidentLink" }, d.link.label);
      a.addEventListener("click", (e) => {
        e.preventDefault();
        void app.platform.network.openLink(url);
      });
      parts.push(a);
    }
    parts.push(el("p", { class: "pn-note inc-caution" }, d.caution));
    report.replaceChildren(...parts.filter((p): p is HTMLElement => p !== null));
  };

  let last: View | null = null;
  const redraw = () => {
    let v: View;
    try {
      v = view();
    } catch (e) {
      console.warn(`${timing.log}: ${e instanceof Error ? e.message : String(e)}`);
      return;
    }
    last = v;
    types = new Map(v.types.map((t) => [t.key, t]));
    credit = v.credits;
    renderPanel(v);
    renderReport(v);
    drawMarkers(v);
  };

  const setOn = (value: boolean) => {
    if (value) {
      void load();
      if (live && timer === null) timer = setInterval(() => void load(), timing.reloadMs);
    } else {
      if (timer !== null) clearInterval(timer);
      timer = null;
      selected = null;
      groupOpen = null;
    }
    redraw();
  };

  map.on("moveend", () => {
    if (on() && last) drawMarkers(last);
  });
  if (on()) setOn(true);
  else redraw();

  let wasOn = on();
  return {
    body: el("div", { class: "inc-section" }, panel, report),
    setOn: (value) => {
      if (on() !== value) setSetting("incidents", value);
      wasOn = value;
      setOn(value);
    },
    // Called after any change of settings: follows the layer switch and the period.
    refresh: () => {
      if (on() !== wasOn) {
        wasOn = on();
        setOn(wasOn);
      } else {
        redraw();
      }
    },
    ensure: () => {
      if (!feed && state !== "loading") void load();
    },
    credits: () => credit,
  };
}

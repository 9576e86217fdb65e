// The tool rail with its layer groups, and the reference layers it switches: NAVAREA limits,
// countries, pilot stations, NAVTEX and DSC stations; the live NAVAREA warnings and the lists along
// the route in the warnings tool; the port facility table (pilot boarding places) for the port card and the pilot default.
import type { App } from "../app";
import { call, portCard } from "../planner/calls";
import { closeEditor } from "../planner/editor";
import { activeRoute, onRefresh, planner, refresh, type OpenRoute } from "../planner/store";
import { startCurrentsOverlay, whenCurrentsOn } from "../services/currents_overlay";
import { startDscLayer } from "../services/dsc_layer";
import { startForecast } from "../services/forecast";
import { startIncidents, type IncidentsLayer } from "../services/incidents";
import { startNavtexLayer } from "../services/navtex_layer";
import { startWarnings, warningsCredit } from "../services/navwarn";
import { registerOverlay } from "../services/overlay_switch";
import { startCountriesLayer, startNavareaLayer, startPilotLayer, type PilotLayer } from "../services/reference_layers";
import { setSetting, settings } from "../settings";
import { onZoneCategories, zoneCategoryOwner } from "../zones/zone_categories";
import { el } from "../ui/dialog";
import { startSidebarWidth } from "../ui/sidebar_width";
import { LayerGroups } from "./groups";
import { ToolRail, type ToolPane } from "./rail";

interface ListPart {
  heading: string;
  text?: string;
  rows?: { i: number; title: string; detail: string }[];
}

interface StationsAnswer {
  navareas: ListPart;
  pilot: ListPart;
  navtex: ListPart;
}

const ADP_KEY = "korvanta.adcProduct";

let pilotLayer: PilotLayer | null = null;
let railRef: ToolRail | null = null;
let incidentsRef: IncidentsLayer | null = null;
let groupsRef: LayerGroups | null = null;

// The chart's layer groups once the rail has started (the assistant switches layers with them).
export function layerGroups(): LayerGroups | null {
  return groupsRef;
}

// The tool open in the sidebar, or null before the rail has started.
export function openToolId(): string | null {
  return railRef?.tool ?? null;
}

// The credits of the reference layers read so far (for the settings panel's data list).
export function referenceCredits(): string[] {
  const out: string[] = [];
  const p = pilotLayer?.credits();
  if (p) out.push(p);
  const w = warningsCredit();
  if (w) out.push(w);
  const inc = incidentsRef?.credits();
  if (inc) out.push(inc);
  return out;
}

// Opens a tool of the rail as if its button were pressed.
export function openTool(tool: string): void {
  railRef?.openTool(tool, true);
}

// The departure as the lists along the route take it: the port's name and its pilot places.
function departure(route: OpenRoute): { port: string; pilots: string[] } | undefined {
  const stop = route.ports[0];
  if (!stop || stop.id.startsWith("wp:")) return undefined;
  if (stop.pilot) return { port: stop.portName ?? stop.name, pilots: [stop.name] };
  const card = (() => {
    try {
      return portCard(stop.id);
    } catch {
      return null;
    }
  })();
  if (!card) return undefined;
  return { port: stop.portName ?? stop.name, pilots: card.pilots.entries.map((f) => f.name) };
}

function listPart(id: string, part: ListPart, onRow?: (i: number) => void): HTMLElement {
  return el(
    "section",
    { class: "rs-part", id, "aria-label": part.heading },
    el("h3", {}, part.heading),
    part.rows?.length
      ? el(
          "ol",
          { class: "rs-rows" },
          ...part.rows.map((r) => {
            const b = el("button", { type: "button", class: "rs-row" }, el("b", {}, r.title), el("span", { class: "rs-detail" }, r.detail));
            b.addEventListener("click", () => onRow?.(r.i));
            return el("li", {}, b);
          }),
        )
      : null,
    part.text ? el("p", { class: "pn-note" }, part.text) : null,
  );
}

function bandButtons(): HTMLElement {
  const box = el("div", { class: "nx-bands", role: "group", "aria-label": "NAVTEX band" });
  const choices: [string, string, string][] = [
    ["intl", "International", "518 kHz"],
    ["local", "Local", "490 · 4209.5"],
    ["both", "Both", "All"],
  ];
  const render = () => {
    const band = settings().navtexBand ?? "both";
    box.replaceChildren(
      ...choices.map(([key, label, sub]) => {
        const b = el("button", { type: "button", class: "nx-band", "aria-pressed": String(band === key), "data-band": key }, label, el("small", {}, sub));
        b.addEventListener("click", () => {
          setSetting("navtexBand", key);
          refresh();
        });
        return b;
      }),
    );
  };
  onRefresh(() => render());
  render();
  return box;
}

// The port facility table (pilot boarding places): fetched alongside the data sets and handed to
// the core before the planner and the saved routes start, so that a stored pilot or terminal stop
// finds its facility again. A table that cannot be read leaves the ports without facilities.
export async function fetchFacilities(assetUrl: (path: string) => string): Promise<Uint8Array | null> {
  try {
    const r = await fetch(assetUrl("facilities.json"));
    if (!r.ok) throw new Error(`failed to load facilities.json: ${r.status}`);
    return new Uint8Array(await r.arrayBuffer());
  } catch (e) {
    console.warn("port facility data unavailable:", e);
    return null;
  }
}

export function loadFacilities(core: App["core"], bytes: Uint8Array | null): void {
  if (!bytes) return;
  try {
    const info = core.load("facilities", bytes);
    console.info(`port facilities: ${String(info.facilities)} at ${String(info.ports)} ports`);
  } catch (e) {
    console.warn("port facility data unavailable:", e);
  }
}

export function startToolRail(app: App): void {
  const sidebar = document.getElementById("sidebar");
  if (!sidebar) return;
  startSidebarWidth(sidebar);

  const stations = el("div", { class: "rs-lists", id: "routeStations" });
  const renderLists = () => {
    const r = activeRoute(planner());
    if (!r) {
      stations.replaceChildren(el("p", { class: "pn-note" }, "Plan a voyage to list the NAVAREAs, the pilot station at departure and the NAVTEX stations along it."));
      return;
    }
    const answer = call<StationsAnswer>("stationsOnRoute", { coords: r.computed.coords, band: settings().navtexBand ?? "both", departure: departure(r) });
    stations.replaceChildren(
      listPart("routeNavareas", answer.navareas),
      listPart("routePilot", answer.pilot),
      listPart("routeNavtex", answer.navtex, (i) => navtex.show(i)),
    );
  };
  const navtex = startNavtexLayer(app, () => refresh());
  const loadNavareas = startNavareaLayer(app, () => refresh());
  startCountriesLayer(app);
  pilotLayer = startPilotLayer(app);
  const dsc = startDscLayer(app);

  const warnings = startWarnings(app);
  const incidents = startIncidents(app);
  incidentsRef = incidents;
  const online = app.platform.live !== null;
  const forecast = startForecast(app);
  const groups = new LayerGroups(app.core, { navwarn: online, incidents: online, weather: online });
  groups.onChange(() => refresh());
  // The weather group: the current overlay and the forecast overlay keep their own states and
  // exclude each other.
  const currents = startCurrentsOverlay(app, {
    onSwitch: (on) => groups.setItem("wx", "currents", on),
    onChange: () => railRef?.refresh(),
  });
  whenCurrentsOn(() => forecast.setOn(false));
  registerOverlay("currents", () => groups.setItem("wx", "currents", false));
  groups.setOwner("wx", {
    get: () => [...(currents.on() ? ["currents"] : []), ...(forecast.isOn() ? ["weather"] : [])],
    set: (keys) => {
      if (online) forecast.setOn(keys.includes("weather"));
      void currents.set(keys.includes("currents"));
    },
  });
  groups.setTileSub("wx", "currents", () => currents.tileSub());
  // The security and environment groups switch the zone categories the zone layer draws.
  // The security group's incidents item is the `incidents` setting.
  for (const id of ["sec", "env"]) {
    const g = groups.group(id);
    if (!g) continue;
    const zones = zoneCategoryOwner(g.items.map((i) => i.key).filter((k) => k !== "incidents"));
    if (id !== "sec" || !online) {
      groups.setOwner(id, zones);
      continue;
    }
    groups.setOwner(id, {
      get: () => [...zones.get(), ...(settings().incidents === true ? ["incidents"] : [])],
      set: (keys) => {
        zones.set(keys);
        incidents.setOn(keys.includes("incidents"));
      },
    });
  }
  onZoneCategories(() => railRef?.refresh());
  // ADPs: the chosen publication (one at a time). Its coverage has no open source, so nothing is
  // drawn, but the choice is kept like the other groups' items.
  groups.setOwner("adc", {
    get: () => {
      try {
        const v = localStorage.getItem(ADP_KEY);
        return v && groups.group("adc")?.items.some((i) => i.key === v) ? [v] : [];
      } catch {
        return [];
      }
    },
    set: (keys) => {
      try {
        if (keys[0]) localStorage.setItem(ADP_KEY, keys[0]);
        else localStorage.removeItem(ADP_KEY);
      } catch {
        // kept for this run only
      }
    },
  });
  const note = (text: string) => el("p", { class: "pn-note" }, text);
  const warnBody = el("div", { class: "rail-body" }, warnings.body, bandButtons(), navtex.status, stations);
  const panes: Record<string, ToolPane> = {
    warn: {
      body: warnBody,
      onOpen: () => {
        warnings.onOpen();
        loadNavareas();
        navtex.ensure();
        renderLists();
      },
    },
    sec: {
      body: el("div", { class: "rail-body" }, note("The security zones along the route are listed in the voyage planner's zone panel."), incidents.body),
      onOpen: () => incidents.ensure(),
    },
    env: { body: note("The environmental zones along the route are listed in the voyage planner's zone panel.") },
    wx: { body: el("div", { class: "rail-body" }, currents.body, forecast.body) },
    adc: { body: note("No open source for the ADMIRALTY publication coverage areas: this layer stays empty.") },
    dsc: { body: dsc.body, onOpen: () => dsc.open() },
    exp: { body: note("The passage pack is made from the voyage planner's export menu.") },
  };
  // Any tool other than the planner closes the waypoint editor first.
  for (const [id, pane] of Object.entries(panes)) {
    const own = pane.onOpen;
    panes[id] = { ...pane, onOpen: () => {
      closeEditor();
      own?.();
    } };
  }
  const rail = new ToolRail(groups, sidebar, panes);
  railRef = rail;
  groupsRef = groups;
  onRefresh(() => {
    if (rail.tool === "warn") renderLists();
  });
}

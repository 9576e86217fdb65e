// The tool rail with its layer groups, and the reference layers it switches: NAVAREA limits,
// countries, pilot stations, NAVTEX and DSC stations; the live NAVAREA warnings and the lists along
// the route in the warnings tool; the port facility table (pilot boarding places) for the port card and the pilot default.
import type { App } from "../app";
import { call, portCard } from "../planner/calls";
import { activeRoute, onRefresh, planner, refresh, type OpenRoute } from "../planner/store";
import { startDscLayer } from "../services/dsc_layer";
import { startForecast } from "../services/forecast";
import { startIncidents, type IncidentsLayer } from "../services/incidents";
import { startNavtexLayer } from "../services/navtex_layer";
import { startWarnings, warningsCredit } from "../services/navwarn";
import { startCountriesLayer, startNavareaLayer, startPilotLayer, type PilotLayer } from "../services/reference_layers";
import { setSetting, settings } from "../settings";
import { el } from "../ui/dialog";
import { LayerGroups } from "./groups";
import { ToolRail } from "./rail";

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

let pilotLayer: PilotLayer | null = null;
let railRef: ToolRail | null = null;
let incidentsRef: IncidentsLayer | null = null;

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
  // The Weather group's forecast item is the forecast overlay's switch; the currents item is held
  // for the run until its overlay owns it.
  let wxCurrents: string[] = [];
  groups.setOwner("wx", {
    get: () => (forecast.isOn() ? ["weather"] : wxCurrents),
    set: (keys) => {
      wxCurrents = keys.filter((k) => k === "currents");
      if (online) forecast.setOn(keys.includes("weather"));
    },
  });
  // The security group's zone items are held for the run; its incidents item is the `incidents`
  // setting.
  let secZones: string[] = [];
  groups.setOwner("sec", {
    get: () => (settings().incidents === true ? [...secZones, "incidents"] : secZones),
    set: (keys) => {
      secZones = keys.filter((k) => k !== "incidents");
      if (online) incidents.setOn(keys.includes("incidents"));
    },
  });
  groups.onChange(() => refresh());
  const note = (text: string) => el("p", { class: "pn-note" }, text);
  const warnBody = el("div", { class: "rail-body" }, warnings.body, bandButtons(), navtex.status, stations);
  const rail = new ToolRail(groups, sidebar, {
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
    wx: { body: el("div", { class: "rail-body" }, note("Ocean currents are set in the voyage planner's currents panel."), forecast.body) },
    adc: { body: note("No open source for the ADMIRALTY publication coverage areas: this layer stays empty.") },
    dsc: { body: dsc.body, onOpen: () => dsc.open() },
    exp: { body: note("The passage pack is made from the voyage planner's export menu.") },
  });
  railRef = rail;
  onRefresh(() => {
    if (rail.tool === "warn") renderLists();
  });
}

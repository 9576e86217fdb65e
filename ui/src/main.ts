// The page's main routine: platform adapter, settings, data loads, chart, engine, ports, then
// the start-up screen goes. A fatal failure leaves the start-up screen in its failed state with
// "Retry"; the sea mask and the traffic-lane index are not fatal.
import { ensureCoastline, setCoastlineLoader, type App } from "./app";
import { idleSteps, nextIdle, whenIdle } from "./idle";
import { startRouteing } from "./routeing";
import {
  addDetailedLand,
  applyChartTheme,
  createChart,
  prepareChartWorker,
  showPorts,
  wireZoomButtons,
  chartColours,
  NIGHT,
  type PortPoint,
} from "./chart";
import { registerSymbolProvider } from "./chart_images";
import { CoreError, loadCore, type Core } from "./core";
import { openFirstRun } from "./net/first_run";
import { installOutsideLinks } from "./net/links";
import { scheduleVersionNotice } from "./net/version_notice";
import { createPlatform, type Platform } from "./platform";
import { startPanels } from "./panels";
import { startPlannerPage } from "./planner";
import { fetchFacilities, loadFacilities, startToolRail } from "./rail";
import { applyTheme, loadSettings } from "./settings";
import { notify } from "./ui/notice";
import { startVelmo } from "./velmo";
import { startVoyages } from "./voyages";
import { startLoadLineLayer } from "./zones/loadline_layer";
import { startRiskZones } from "./zones/risk_zones";

const boot = document.getElementById("boot") as HTMLElement;

function bootFailed(title?: string, detail?: string): void {
  if (title) (document.getElementById("boot-error-title") as HTMLElement).textContent = title;
  if (detail) (document.getElementById("boot-error-detail") as HTMLElement).textContent = detail;
  boot.classList.add("failed");
  boot.dataset.state = "failed";
  console.error(`page failed: ${title ?? "Couldn't load the chart data."}`);
}

function bootDone(): void {
  boot.classList.add("done");
  boot.dataset.state = "done";
  setTimeout(() => {
    boot.remove();
    console.info("start-up screen removed");
  }, 600);
}

const CHART_THEME_KEY = "korvanta.chartTheme";

// The "chart" query parameter names a chart theme and is remembered; without it the stored one.
function chartTheme(): string | null {
  try {
    const q = new URL(location.href).searchParams.get("chart");
    if (q) {
      localStorage.setItem(CHART_THEME_KEY, q);
      return q;
    }
    return localStorage.getItem(CHART_THEME_KEY);
  } catch {
    return null;
  }
}

function webglAvailable(): boolean {
  try {
    const c = document.createElement("canvas");
    return !!(c.getContext("webgl2") ?? c.getContext("webgl"));
  } catch {
    return false;
  }
}

// Start-up timings, readable through performance.getEntriesByType("mark").
function mark(name: string): void {
  performance.mark(`boot:${name}`);
}

async function main(): Promise<void> {
  mark("start");
  // The core's module loads alongside everything else; the settings need it.
  const corePromise = loadCore();
  corePromise.catch(() => {});

  const chartWorker = prepareChartWorker("maplibre-gl-worker.mjs");
  chartWorker.catch(() => {});

  // 1. The platform adapter (reads the network state).
  const platform = await createPlatform();
  installOutsideLinks(platform, notify);

  // 2. Settings and the effective theme.
  let core: Core;
  try {
    core = await corePromise;
  } catch (e) {
    console.error(e);
    bootFailed();
    return;
  }
  const settings = loadSettings(core);
  applyTheme(settings);

  // 3. The data sets, started together and awaited at step 8. Risk zones and coverage areas
  //    have no data yet and load as empty.
  const data = Promise.all([
    platform.loadDatasetBytes("graph"),
    platform.loadDatasetBytes("ports"),
    Promise.resolve([] as unknown[]), // risk zones
    Promise.resolve([] as unknown[]), // product coverage areas
  ]);
  data.catch(() => {});
  const facilities = fetchFacilities((path) => platform.assetUrl(path));

  // 4. The land polygons of the base chart.
  let land: Uint8Array;
  try {
    land = await platform.landSource();
    mark("land");
  } catch (e) {
    console.error(e);
    bootFailed();
    return;
  }

  // 5. Yield, then the chart theme.
  await new Promise((r) => setTimeout(r, 0));
  const theme = chartTheme();
  applyChartTheme(theme);

  // 6. The chart view.
  try {
    await chartWorker;
  } catch (e) {
    console.error(e);
    bootFailed();
    return;
  }
  let map: ReturnType<typeof createChart>;
  try {
    if (!webglAvailable()) throw new Error("WebGL unavailable");
    map = createChart("map", platform.assetUrl("land_overview.geojson"), theme);
  } catch (e) {
    console.error(e);
    bootFailed(
      "Your browser can't draw the chart right now.",
      "Its graphics (WebGL) are switched off. Close the browser completely and open it again, or turn on hardware acceleration in its settings.",
    );
    return;
  }
  wireZoomButtons(
    map,
    document.getElementById("zoom-in") as HTMLButtonElement,
    document.getElementById("zoom-out") as HTMLButtonElement,
  );

  // 7. The chart-ready signal.
  const chartReady = new Promise<void>((r) => map.once("load", () => r()));
  map.once("style.load", () => mark("chart-style"));
  map.once("render", () => mark("chart-first-frame"));
  mark("chart-created");

  // 8. The data sets.
  let graphBytes: Uint8Array;
  let portBytes: Uint8Array;
  try {
    [graphBytes, portBytes] = await data;
    mark("data");
  } catch (e) {
    console.error(e);
    bootFailed();
    return;
  }

  // 9. First run on this PC: where is it used?
  if (platform.netState && !platform.netState.asked) void openFirstRun(platform);

  // 10. The lane graph and its engine, the avoidable passages and the counts. The bytes are
  //     dropped once the engine has been built from them.
  let graph: App["graph"];
  try {
    const info = core.load("graph", graphBytes) as { nodes: number; edges: number; passages: string[] };
    graph = { nodes: info.nodes, edges: info.edges, passages: info.passages ?? [] };
    graphBytes = new Uint8Array(0);
  } catch (e) {
    console.error(e instanceof CoreError ? `graph: ${e.message}` : e);
    bootFailed();
    return;
  }

  // 11. The sea mask, when it arrives; without it positions join the network at one node.
  void (async () => {
    try {
      const r = await fetch(platform.assetUrl("seamask.bin"));
      if (!r.ok) throw new Error(`failed to load seamask.bin: ${r.status}`);
      core.load("seamask", new Uint8Array(await r.arrayBuffer()));
    } catch (e) {
      // A mask the core cannot read is reported by the core itself.
      if (!(e instanceof CoreError)) console.warn("sea mask unavailable — waypoints join the network at one node");
    }
  })();

  // 12. The leg router and the route service live in the engine session, created with the graph.

  // 13. Traffic-lane holding: the routeing measures and the lane index are read in idle time
  //     after start-up (below), as is the coastline for the position check.

  // 14. The port list, and the placeholder of the search fields that show the count (the stop
  //     form's via rows).
  let portCount = 0;
  let portPlaceholder = "";
  try {
    const info = core.load("ports", portBytes) as { count: number; placeholder: string };
    portCount = info.count;
    portPlaceholder = info.placeholder;
    portBytes = new Uint8Array(0);
  } catch (e) {
    console.error(e instanceof CoreError ? `ports: ${e.message}` : e);
    bootFailed();
    return;
  }

  // 15. Symbols the chart asks for are drawn on demand in the current theme's colours.
  registerSymbolProvider(map, () => document.documentElement.classList.contains("light"));

  // The port facilities (pilot boarding places), before anything makes or restores a stop.
  loadFacilities(core, await facilities);

  const app: App = { platform, core, map, graph, portCount, portPlaceholder };

  // 16. The start-up screen goes once the chart has loaded.
  await chartReady;
  showPorts(map, core.callRaw("portPoints") as PortPoint[]);
  mark("ready");
  console.info(
    `page ready in ${Math.round(performance.now())} ms · lane graph ${graph.nodes} nodes, ${graph.edges} edges · ${portCount} ports`,
  );
  bootDone();
  addDetailedLand(map, platform.assetUrl("land.geojson"));
  // The coastline for the position check: handed to the core in an idle moment after start-up
  // (decoding the compact file takes milliseconds), its index then built in idle-time slices;
  // the first check that needs it before then reads it at once.
  let coastlineRead = false;
  setCoastlineLoader(() => {
    if (coastlineRead) return;
    coastlineRead = true;
    try {
      const t0 = performance.now();
      core.load("land", land);
      console.info(`coastline read in ${Math.round(performance.now() - t0)} ms`);
      idleSteps("coastline", () => (core.callRaw("landPrepare", {}) as { built: boolean }).built, 2000, 50);
    } catch (e) {
      console.error("coastline", e);
    }
    land = new Uint8Array(0);
  });
  whenIdle(() => ensureCoastline(), 10000, 3000);
  // The lane searches' contraction hierarchy (distance searches in tens of microseconds), built
  // in 6 ms slices in idle moments. The landmark bounds of the searches against currents wait
  // until a currents month is loaded.
  idleSteps("hierarchy", () => (core.callRaw("hierarchyStep", {}) as { done: boolean }).done, 10000, 3000);
  whenIdle(
    () =>
      void startRouteing(
        map,
        {
          fetchBytes: async () => {
            const r = await fetch(platform.assetUrl("routeing_merged.json"));
            if (!r.ok) throw new Error(`failed to load routeing_merged.json: ${r.status}`);
            return new Uint8Array(await r.arrayBuffer());
          },
          load: (bytes) => core.load("routeing", bytes) as { credit?: string; measures?: number; laneEdges?: number },
          idle: nextIdle,
        },
        chartColours(theme) === NIGHT,
      ),
    10000,
    4000,
  );
  scheduleVersionNotice(platform, notify);
  startPlannerPage(app);
  startPanels(app);
  startVoyages(app);
  startLoadLineLayer(app);
  startRiskZones(app);
  startToolRail(app);
  startVelmo(app);
}

main().catch((e) => {
  console.error(e);
  bootFailed();
});

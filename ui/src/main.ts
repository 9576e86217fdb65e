// The page's main routine: platform adapter, data loads, chart, ports, then the start-up screen
// goes. Any fatal failure leaves the start-up screen in its failed state with "Retry".
import { createChart, showPorts, wireZoomButtons, type PortPoint } from "./chart";
import { loadCore, type Core } from "./core";
import { createPlatform } from "./platform";

const boot = document.getElementById("boot") as HTMLElement;

function bootFailed(title?: string, detail?: string): void {
  if (title) (document.getElementById("boot-error-title") as HTMLElement).textContent = title;
  if (detail) (document.getElementById("boot-error-detail") as HTMLElement).textContent = detail;
  boot.classList.add("failed");
  boot.dataset.state = "failed";
}

function bootDone(): void {
  boot.classList.add("done");
  boot.dataset.state = "done";
  setTimeout(() => boot.remove(), 600);
}

const CHART_THEME_KEY = "korvanta.chartTheme";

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

interface PortRecord extends PortPoint {
  locode?: string;
}

function webglAvailable(): boolean {
  try {
    const c = document.createElement("canvas");
    return !!(c.getContext("webgl2") ?? c.getContext("webgl"));
  } catch {
    return false;
  }
}

// Start-up timings, read by the browser checks through performance.getEntriesByType("mark").
function mark(name: string): void {
  performance.mark(`boot:${name}`);
}

async function main(): Promise<void> {
  mark("start");
  // 1. The platform adapter (reads the network state).
  const platform = await createPlatform();

  // 3. Data sets, started together and awaited at step 8. Risk zones and coverage areas are
  //    not loaded yet; they start as empty data.
  const core: Promise<Core> = loadCore();
  const data = Promise.all([
    platform.loadDataset<unknown>("graph"),
    platform.loadDataset<PortRecord[]>("ports"),
    core,
  ]);
  data.catch(() => {});

  // 4. Land polygons for the base chart.
  let land: GeoJSON.FeatureCollection;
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
  document.documentElement.dataset.chartTheme = chartTheme() ?? "day";

  // 6. The chart view.
  let map: ReturnType<typeof createChart>;
  try {
    if (!webglAvailable()) throw new Error("WebGL unavailable");
    map = createChart("map", land);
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

  // 7. Chart-ready signal.
  const chartReady = new Promise<void>((r) => map.once("load", () => r()));
  mark("chart-created");

  // 8. Await the data sets.
  let ports: PortRecord[];
  let engineCore: Core;
  try {
    const [, p, c] = await data;
    ports = p;
    engineCore = c;
    mark("data");
  } catch (e) {
    console.error(e);
    bootFailed();
    return;
  }
  (window as unknown as { korvanta: unknown }).korvanta = { platform, core: engineCore, map };

  // 9–13 (first-run network choice, lane engine, sea mask, router, lane index) are not wired yet.

  // 14. The port list and the search field's placeholder.
  const collator = new Intl.Collator(undefined, { sensitivity: "base" });
  ports.sort((a, b) => collator.compare(a.name, b.name));
  const search = document.getElementById("port-search") as HTMLInputElement;
  search.placeholder = `Search ${ports.length.toLocaleString()} ports…`;

  // 16. The start-up screen goes once the chart has loaded.
  await chartReady;
  showPorts(map, ports);
  mark("ready");
  console.info(`page ready in ${Math.round(performance.now())} ms`);
  bootDone();
}

main().catch((e) => {
  console.error(e);
  bootFailed();
});

// Side panels over the planner's state: chokepoints (passage avoidance) with the passage locks on
// the chart, current optimisation, and the settings panel behind the gear button.
import type { App } from "../app";
import { optActive } from "../planner/routes";
import { activeRoute, onRefresh, refresh, type PlannerState } from "../planner/store";
import { setSetting, settings } from "../settings";
import { el } from "../ui/dialog";
import { togglePassage } from "./avoid_set";
import { AvoidPanel, type Family } from "./avoid_panel";
import { CurrentsPanel } from "./currents";
import { GatesLayer, type Gate } from "./gates_layer";
import { startPackPanel } from "./pack_panel";
import { Pricing } from "./pricing";
import { openSettings, settingsAvoidChanged } from "./settings_panel";

// Whether the passage locks are shown on the chart (the "gates" layer flag of the settings).
export function locksShown(): boolean {
  const layers = settings().layers as Record<string, unknown> | undefined;
  return layers?.gates === true;
}

function setLocksShown(on: boolean): void {
  const layers = (settings().layers as Record<string, boolean> | undefined) ?? {};
  setSetting("layers", { ...layers, gates: on });
  refresh();
}

// The optimisation state a route of the current options is planned with.
function routeMode(s: Readonly<PlannerState>): string {
  return optActive(s) ? `opt:${s.month}:${s.speedKn.toFixed(2)}` : "dist";
}

// The sidebar's place for the panels; until the sidebar exists, a box of its own that moves
// into the sidebar once it appears.
export function panelHost(): HTMLElement {
  const found = document.getElementById("panels");
  if (found) return found;
  const box = el("div", { id: "panelsBox", class: "pn-floating" });
  document.body.append(box);
  const watch = new MutationObserver(() => {
    const target = document.getElementById("panels");
    if (!target) return;
    watch.disconnect();
    target.append(...Array.from(box.childNodes));
    box.remove();
  });
  watch.observe(document.body, { childList: true, subtree: true });
  return box;
}

function attempt(what: string, work: () => void): void {
  try {
    work();
  } catch (e) {
    console.error(what, e);
  }
}

export function startPanels(app: App): void {
  // The gear first: the settings stay reachable whatever else fails.
  document.getElementById("settings-open")?.addEventListener("click", () => void openSettings(app));

  const host = panelHost();
  const distance = (nm: number) => app.core.callRaw("distanceText", { nm, unit: settings().units === "km" ? "km" : "nm" }) as string;

  let gates: Gate[] = [];
  let families: Family[] = [];
  attempt("passage gates", () => {
    gates = app.core.callRaw("passageGates") as Gate[];
    families = app.core.callRaw("chokepointFamilies") as Family[];
  });

  let layer: GatesLayer | null = null;
  attempt("gates layer", () => {
    layer = new GatesLayer(app.map, gates, (name) => togglePassage(name));
  });

  const avoid = new AvoidPanel({
    families,
    passages: gates.map((g) => g.name),
    distance,
    pricing: (onProgress) => new Pricing((fn, args) => app.core.callRaw(fn, args), onProgress),
    locksShown,
    setLocksShown,
    routeMode,
    defaultAvoid: (allowArctic) => app.core.callRaw("defaultAvoid", { allowArctic }) as { name: string; reason: string }[],
  });
  const currents = new CurrentsPanel(app.platform, app.core);
  host.append(avoid.root, currents.root);
  attempt("passage pack", () => {
    const pack = startPackPanel(app, host);
    onRefresh(() => {
      if (!pack.root.hidden) pack.render();
    });
  });

  onRefresh((s) => avoid.render(s));
  onRefresh((s) => currents.render(s));
  onRefresh((s) => {
    const r = activeRoute(s);
    const onRoute = r && !r.imported && !r.edit ? r.computed.passages : [];
    (layer as GatesLayer | null)?.set(locksShown(), s.avoid, onRoute);
  });
  onRefresh(() => settingsAvoidChanged());
}

// The planner page: stop form, planning, route tabs, summary card and the route on the chart.
// The state is held once (store.ts); every view below is re-derived from it in one refresh step.
import type { App } from "../app";
import { settings } from "../settings";
import { bindCalls, tagPoints } from "./calls";
import { drawChart, drawTags, hasAltLine, installLayers } from "./chart_layers";
import { wireRouteDrag } from "./drag";
import { wireEditor } from "./editor";
import { buildExportMenu } from "./export_menu";
import { buildForm, renderForm } from "./form";
import { wireImport } from "./import_route";
import { wirePortCard } from "./port_card";
import { bindRoutes, current, derive } from "./routes";
import { buildSummary, buildTabs, nextWholeHour, renderSummary, renderTabs } from "./summary";
import { initialState, onRefresh, startPlanner } from "./store";

export { displayedRoute, previewDetour, recomputeActive } from "./routes";

function element(id: string): HTMLElement {
  const e = document.getElementById(id);
  if (!e) throw new Error(`the page has no #${id}`);
  return e;
}

let lastTags = "";

export function startPlannerPage(app: App): void {
  bindCalls(app);
  bindRoutes(app);
  installLayers(app.map);
  buildForm(element("portForm"));
  buildTabs(element("routesPanel"), element("voyages"));
  buildSummary(element("voyageSummary"));
  buildExportMenu(app, element("voyageSummary"));
  wireEditor(app, element("voyageSummary"), (view) => onRefresh((st) => view(st)));
  wireImport(app, element("portForm"));
  wireRouteDrag(app);
  wirePortCard(app);

  const s = settings();
  const state = initialState(Number(s.speedKn) || 14, Array.isArray(s.avoid) ? s.avoid : []);
  if (s.departNow !== false) state.etdMs = nextWholeHour();

  onRefresh((st) => derive(st));
  onRefresh((st) => renderForm(st));
  onRefresh((st) => renderTabs(st));
  onRefresh((st) => renderSummary(st));
  onRefresh((st) => drawChart(st, current()));
  onRefresh((st) => {
    // The pair's tags, hidden while a detour preview is drawn.
    const d = current().displayed;
    const pair = d?.twin && !hasAltLine() && st.previewAvoid === null ? { opt: d.route.computed.coords, cur: d.twin.coords } : null;
    const key = pair ? `${d?.route.id}:${d?.route.computed.totalNm}:${d?.twin?.totalNm}` : "";
    if (key === lastTags) return;
    lastTags = key;
    const at = pair ? tagPoints(pair.opt, pair.cur) : null;
    drawTags(at ? { opt: at.a, cur: at.b } : null);
  });
  startPlanner(app, state);
}

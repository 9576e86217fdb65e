// The planner page: stop form, planning, route tabs, summary card and the route on the chart.
import type { App } from "../main";

export function startPlannerPage(app: App): void {
  void app;
}

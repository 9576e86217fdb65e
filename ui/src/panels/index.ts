// Side panels over the planner's state: chokepoints (passage avoidance), current optimisation,
// and the settings panel.
import type { App } from "../main";

export function startPanels(app: App): void {
  void app;
}

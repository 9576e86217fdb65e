// Current optimisation: the switch, and the card "Time saved vs current route" for a displayed
// pair of the optimised route and the shortest one.
//
// Switching on first loads the currents month of the ETD (or of now); when that fails the switch
// stays off with "Ocean-currents data unavailable". Switching off re-plans without currents; the
// loaded month stays.
import type { Core } from "../core";
import { prepareLandmarks } from "../idle";
import { recomputeActive } from "../planner";
import { current } from "../planner/routes";
import { change, planner, type PlannerState } from "../planner/store";
import type { Platform } from "../platform";
import { handCurrentMonth } from "../services/current_months";
import { el } from "../ui/dialog";

export const CURRENTS_UNAVAILABLE = "Ocean-currents data unavailable";

// Makes the engine's current tables match the ETD's month; answers the month key, or null when
// the month cannot be loaded (the previous tables stay).
export async function loadCurrentMonth(platform: Platform, core: Core, etdMs: number | null): Promise<string | null> {
  try {
    const key = await handCurrentMonth(platform, core, etdMs);
    if (planner().month === key) return key;
    core.callRaw("loadCurrents", { month: key });
    prepareLandmarks(core);
    return key;
  } catch (e) {
    console.warn("currents", e);
    return null;
  }
}

interface OptCard {
  faster: boolean;
  saved: string;
  percent: string;
  note: string;
}

export class CurrentsPanel {
  readonly root: HTMLElement;
  private readonly sw: HTMLButtonElement;
  private readonly status: HTMLElement;
  private readonly card: HTMLElement;
  private busy = false;
  private lastCard = "";

  constructor(
    private readonly platform: Platform,
    private readonly core: Core,
  ) {
    this.sw = el(
      "button",
      { type: "button", role: "switch", id: "optSwitch", class: "pn-switch", "aria-checked": "false" },
      el("span", { class: "pn-switch-track", "aria-hidden": "true" }, el("i")),
      el("span", {}, "Optimize for currents"),
    );
    this.status = el("p", { class: "pn-status", role: "status", "aria-live": "polite", id: "optStatus" });
    this.card = el("div", { class: "pn-card", id: "optCard", hidden: true });
    this.root = el("section", { class: "pn-panel pn-currents", id: "optPanel", "aria-label": "Current optimisation", hidden: true }, this.sw, this.status, this.card);
    this.sw.addEventListener("click", () => void this.flip());
  }

  private async flip(): Promise<void> {
    if (this.busy) return;
    const s = planner();
    if (s.optOn) {
      change((x) => {
        x.optOn = false;
      });
      void recomputeActive();
      return;
    }
    this.busy = true;
    this.sw.setAttribute("aria-busy", "true");
    this.status.textContent = "";
    const key = await loadCurrentMonth(this.platform, this.core, s.etdMs);
    this.busy = false;
    this.sw.removeAttribute("aria-busy");
    if (key === null) {
      this.status.textContent = CURRENTS_UNAVAILABLE;
      this.sw.setAttribute("aria-checked", "false");
      return;
    }
    change((x) => {
      x.optOn = true;
      x.month = key;
    });
    void recomputeActive();
  }

  render(s: Readonly<PlannerState>): void {
    const d = current().displayed;
    this.root.hidden = d === null || Boolean(d.route.imported || d.route.edit);
    this.sw.setAttribute("aria-checked", String(s.optOn));
    // The card: for a displayed pair, what the optimised route saves against the shortest one.
    const opt = d?.route.computed.totalHours;
    const dist = d?.twin?.totalHours;
    let model = "";
    let answer: OptCard | null = null;
    if (d?.twin && opt !== undefined && dist !== undefined && s.month) {
      try {
        answer = this.core.callRaw("optCard", { distHours: dist, optHours: opt, month: s.month }) as OptCard;
        model = JSON.stringify(answer);
      } catch (e) {
        console.warn("optCard", e);
      }
    }
    if (model === this.lastCard) return;
    this.lastCard = model;
    this.card.hidden = answer === null;
    if (!answer) {
      this.card.replaceChildren();
      return;
    }
    const parts: HTMLElement[] = [el("h3", {}, "Time saved vs current route")];
    if (answer.faster) parts.push(el("p", { class: "pn-saved" }, el("b", {}, answer.saved), " ", el("span", {}, answer.percent)));
    parts.push(el("p", { class: "pn-note" }, answer.note));
    this.card.replaceChildren(...parts);
  }
}

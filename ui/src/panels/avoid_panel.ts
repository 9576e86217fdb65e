// The "Chokepoints" panel: the passages avoided (with what they cost and Clear), the passages on
// the active route priced by the nm their blocking would add, quick toggles for the chokepoint
// families of the lane graph, and the eye button that shows or hides the locks on the chart.
import { displayedRoute, previewDetour } from "../planner";
import { arcticAllowed, optActive } from "../planner/routes";
import { planner, type PlannerState } from "../planner/store";
import { el } from "../ui/dialog";
import { clearAvoided, setPassages, togglePassage } from "./avoid_set";
import { extraText, minorNote, Pricing, type OnRoute, type PricedRoute } from "./pricing";

export interface Family {
  text: string; // "Via Suez Canal"
  keyword: string; // "suez"
}

export const EMPTY_TEXT =
  "Build a voyage to see the canals & straits it crosses — each can be blocked to force an alternative route.";
export const HINT_SHOWN = "To avoid any other passage, zoom in and tap its lock on the chart.";
export const HINT_HIDDEN = "Passage locks are hidden on the chart. Show them with the eye above to block any other passage.";
const EYE_HIDE = "Hide the passage locks on the chart";
const EYE_SHOW = "Show the passage locks on the chart";

// The passages of the graph that a family stands for (names containing its keyword).
export function familyPassages(family: Family, passages: readonly string[]): string[] {
  const k = family.keyword.toLowerCase();
  return passages.filter((n) => n.toLowerCase().includes(k));
}

function familyLabel(text: string): string {
  return text.replace(/^Via /, "");
}

export interface AvoidPanelOptions {
  families: Family[];
  passages: string[]; // the graph's passage names
  distance: (nm: number) => string; // the core's distance text in the chosen unit
  pricing: (onProgress: () => void) => Pricing;
  locksShown: () => boolean;
  setLocksShown: (on: boolean) => void;
  routeMode: (s: Readonly<PlannerState>) => string;
  defaultAvoid: (allowArctic: boolean) => { name: string; reason: string }[]; // the core's default set
}

export class AvoidPanel {
  readonly root: HTMLElement;
  private readonly badge: HTMLElement;
  private readonly eye: HTMLButtonElement;
  private readonly toggle: HTMLButtonElement;
  private readonly body: HTMLElement;
  private readonly hint: HTMLElement;
  private readonly pricing: Pricing;
  private open = true;
  private last = "";
  private state: Readonly<PlannerState> | null = null;
  private armed: string | null = null; // a touch tap that previews; the second tap blocks

  constructor(private readonly o: AvoidPanelOptions) {
    this.pricing = o.pricing(() => this.state && this.render(this.state));
    this.badge = el("span", { class: "pn-badge", id: "avoidBadge" });
    this.toggle = el(
      "button",
      { type: "button", class: "pn-head", "aria-expanded": "true", "aria-controls": "avoidBody" },
      el("span", { class: "pn-title", id: "avoidTitle" }, "Chokepoints"),
      this.badge,
    );
    this.eye = el("button", { type: "button", class: "pn-eye", id: "avoidEye" });
    this.body = el("div", { class: "pn-body", id: "avoidBody" });
    this.hint = el("p", { class: "pn-hint", id: "avoidHint" });
    this.root = el(
      "section",
      { id: "avoidPanel", class: "pn-panel", "aria-labelledby": "avoidTitle", hidden: true },
      el("header", { class: "pn-header" }, this.toggle, this.eye),
      this.body,
      this.hint,
    );
    this.toggle.addEventListener("click", () => {
      this.open = !this.open;
      if (!this.open) this.pricing.stop();
      this.last = "";
      if (this.state) this.render(this.state);
    });
    this.eye.addEventListener("click", () => {
      this.o.setLocksShown(!this.o.locksShown());
    });
  }

  private pricedRoute(s: Readonly<PlannerState>): PricedRoute | null {
    const d = displayedRoute();
    if (!d) return null;
    const r = d.route;
    return {
      ports: r.ports,
      computed: r.computed,
      blocked: r.blocked,
      allowArctic: arcticAllowed(),
      opt: r.opt && optActive(s),
      mode: this.o.routeMode(s),
    };
  }

  render(s: Readonly<PlannerState>): void {
    this.state = s;
    const d = displayedRoute();
    const routed = d !== null && !d.route.imported && !d.route.edit;
    if (!routed) {
      this.root.hidden = true;
      this.pricing.stop();
      this.armed = null;
      this.last = "";
      return;
    }
    this.root.hidden = false;
    const route = this.pricedRoute(s) as PricedRoute;
    const avoided = [...s.avoid].sort((a, b) => a.localeCompare(b));
    const crosses = route.computed.passages.length > 0;
    const onRoute: OnRoute | null = crosses ? this.pricing.onRoute(route, this.open) : null;
    // The avoided delta is worked out only for the route planned with the set shown.
    const sameSet = avoided.length > 0 && [...route.blocked].sort().join("|") === [...s.avoid].sort().join("|");
    const delta = this.open && sameSet ? this.pricing.avoidedDelta(route) : null;
    const shown = this.o.locksShown();
    const byDefault = this.o.defaultAvoid(route.allowArctic).filter((d) => !s.avoid.includes(d.name));

    const model = JSON.stringify({ avoided, byDefault, onRoute, delta, shown, open: this.open, crosses, armed: this.armed, unit: this.o.distance(1) });
    if (model === this.last) return;
    this.last = model;

    // Badge: avoided (highlighted), else the rows on the route, else nothing.
    const count = avoided.length > 0 ? avoided.length : onRoute ? onRoute.rows.length : 0;
    this.badge.textContent = count > 0 ? String(count) : "";
    this.badge.classList.toggle("pn-hot", avoided.length > 0);
    this.badge.hidden = count === 0;
    this.toggle.setAttribute("aria-expanded", String(this.open));
    this.eye.title = shown ? EYE_HIDE : EYE_SHOW;
    this.eye.setAttribute("aria-label", this.eye.title);
    this.eye.setAttribute("aria-pressed", String(shown));
    this.eye.classList.toggle("pn-off", !shown);
    this.eye.textContent = shown ? "◉" : "○";
    this.hint.textContent = shown ? HINT_SHOWN : HINT_HIDDEN;
    this.body.hidden = !this.open;
    this.hint.hidden = !this.open;
    if (!this.open) {
      this.body.replaceChildren();
      return;
    }

    const parts: HTMLElement[] = [];
    if (avoided.length > 0) parts.push(this.avoidedSection(avoided, delta));
    if (byDefault.length > 0) parts.push(this.defaultSection(byDefault));
    if (onRoute) parts.push(this.onRouteSection(onRoute));
    else parts.push(el("p", { class: "pn-empty" }, EMPTY_TEXT));
    if (this.o.families.length > 0) parts.push(this.familySection(s));
    this.body.replaceChildren(...parts);
  }

  private avoidedSection(avoided: string[], delta: number | null): HTMLElement {
    const clear = el("button", { type: "button", class: "pn-link", id: "avoidClear" }, "Clear");
    clear.addEventListener("click", () => clearAvoided());
    const rows = avoided.map((name) => {
      const b = el(
        "button",
        { type: "button", class: "pn-row pn-avoided", title: `Stop avoiding ${name}`, "data-name": name },
        el("span", { class: "pn-name" }, name),
        el("span", { class: "pn-x", "aria-hidden": "true" }, "✕"),
      );
      b.addEventListener("click", () => togglePassage(name, false));
      return el("li", {}, b);
    });
    return el(
      "div",
      { class: "pn-section", id: "avoidAvoided" },
      el(
        "div",
        { class: "pn-subhead" },
        el("span", {}, "Avoided"),
        el("span", { class: "pn-count" }, String(avoided.length)),
        delta !== null && delta > 1 ? el("span", { class: "pn-delta", id: "avoidDelta" }, `+${this.o.distance(delta)}`) : null,
        clear,
      ),
      el("ul", { class: "pn-rows" }, ...rows),
    );
  }

  // The passages the core avoids by default (the Arctic ones while Arctic routes are not
  // allowed), each with its reason; Settings changes them.
  private defaultSection(names: { name: string; reason: string }[]): HTMLElement {
    const rows = names.map(({ name, reason }) =>
      el(
        "li",
        { class: "pn-row pn-default", "data-name": name, title: reason },
        el("span", { class: "pn-name" }, name),
        el("small", { class: "pn-reason" }, reason),
      ),
    );
    return el(
      "div",
      { class: "pn-section", id: "avoidDefault" },
      el("div", { class: "pn-subhead" }, el("span", {}, "Avoided by default"), el("span", { class: "pn-count" }, String(names.length))),
      el("ul", { class: "pn-rows" }, ...rows),
    );
  }

  private onRouteSection(onRoute: OnRoute): HTMLElement {
    const rows = onRoute.rows.map(({ name, extra }) => {
      const b = el(
        "button",
        { type: "button", class: "pn-row", "data-name": name, "aria-pressed": "false" },
        el("span", { class: "pn-name" }, name),
        el("span", { class: "pn-act" }, "block"),
        el("span", { class: "pn-extra" }, extraText(extra, this.o.distance)),
      );
      if (this.armed === name) b.classList.add("pn-armed");
      let touch = false;
      b.addEventListener("pointerdown", (ev) => {
        touch = ev.pointerType === "touch";
      });
      b.addEventListener("mouseenter", () => {
        if (planner().previewAvoid !== name) previewDetour(name);
      });
      b.addEventListener("mouseleave", () => previewDetour(null));
      b.addEventListener("click", () => {
        if (touch && this.armed !== name) {
          // First tap on a touch screen: preview the detour; the second tap blocks.
          this.armed = name;
          previewDetour(name);
          this.last = "";
          if (this.state) this.render(this.state);
          return;
        }
        this.armed = null;
        togglePassage(name, true);
      });
      return el("li", {}, b);
    });
    const note = onRoute.done ? minorNote(onRoute.minor) : "";
    return el(
      "div",
      { class: "pn-section", id: "avoidOnRoute", "aria-busy": String(!onRoute.done) },
      el("div", { class: "pn-subhead" }, el("span", {}, "On this route"), el("span", { class: "pn-count" }, String(onRoute.rows.length))),
      el("ul", { class: "pn-rows" }, ...rows),
      note ? el("p", { class: "pn-note" }, note) : null,
    );
  }

  // Quick toggles: each chokepoint family of the graph blocks (or frees) all its passages.
  private familySection(s: Readonly<PlannerState>): HTMLElement {
    const blocked = new Set(s.avoid);
    const chips = this.o.families.map((f) => {
      const names = familyPassages(f, this.o.passages);
      const on = names.length > 0 && names.every((n) => blocked.has(n));
      const label = familyLabel(f.text);
      const b = el(
        "button",
        {
          type: "button",
          class: "pn-chip",
          "aria-pressed": String(on),
          title: on ? `Stop avoiding ${names.join(", ")}` : `Avoid ${names.join(", ")}`,
        },
        label,
      );
      b.addEventListener("click", () => setPassages(names, !on));
      return el("li", {}, b);
    });
    return el(
      "div",
      { class: "pn-section", id: "avoidFamilies" },
      el("div", { class: "pn-subhead" }, el("span", { id: "avoidFamiliesTitle" }, "Block a chokepoint")),
      el("ul", { class: "pn-chips", "aria-labelledby": "avoidFamiliesTitle" }, ...chips),
    );
  }
}

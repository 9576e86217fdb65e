// The tool rail: one button per tool, the tool's pane in the sidebar (the planner's own content
// is the "plan" pane), the "On chart" switch and pin button in each pane's head, and the legend
// card with one section per layer group. Opening a tool switches the layer groups through
// `LayerGroups.follow`; the legend and the pane heads are redrawn after every batch of changes.
import { el, prefersReducedMotion } from "../ui/dialog";
import type { LayerGroups } from "./groups";
import { railIcon } from "./icons";

const OPEN_KEY = "korvanta.layersOpen";

export interface ToolPane {
  // The pane's body, shown under its head; absent for "plan" (the planner's own sidebar).
  body?: HTMLElement;
  // Runs each time the tool opens (after the pane is shown).
  onOpen?: () => void;
}

function readOpen(): string[] {
  try {
    const raw = localStorage.getItem(OPEN_KEY);
    const v = raw ? (JSON.parse(raw) as unknown) : null;
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : ["chart"];
  } catch {
    return ["chart"];
  }
}

function writeOpen(open: string[]): void {
  try {
    localStorage.setItem(OPEN_KEY, JSON.stringify(open));
  } catch {
    // kept for this run
  }
}

export class ToolRail {
  tool = "plan";
  private readonly buttons = new Map<string, HTMLButtonElement>();
  private readonly panes = new Map<string, HTMLElement>();
  private readonly heads: { group: string; toggle: HTMLInputElement; pin: HTMLButtonElement }[] = [];
  private readonly scroll = new Map<string, number>();
  private readonly legend: HTMLElement;
  private readonly legendButton: HTMLButtonElement;
  private readonly countBadge: HTMLElement;
  private open: string[] = readOpen();
  // While the legend changes a group, the change also pins or unpins it (see `legendChange`).

  constructor(
    private readonly groups: LayerGroups,
    private readonly sidebar: HTMLElement,
    private readonly tools: Record<string, ToolPane>,
  ) {
    const texts = groups.texts();
    const rail = el("nav", { id: "toolRail", "aria-label": "Tools" });
    for (const t of texts.tools) {
      const b = el("button", { type: "button", class: `rail-btn rail-${t.id}`, title: t.title, "aria-label": t.title, "data-tool": t.id });
      const icon = railIcon(t.id);
      if (icon) b.append(icon);
      else b.textContent = t.id.toUpperCase();
      b.addEventListener("click", () => this.openTool(t.id, true));
      this.buttons.set(t.id, b);
      rail.append(b);
      if (t.id === "plan") continue;
      const pane = this.makePane(t.id, t.title, t.group, tools[t.id]?.body);
      this.panes.set(t.id, pane);
      sidebar.append(pane);
    }
    this.countBadge = el("span", { class: "rail-count", id: "layersCount" });
    this.legendButton = el("button", { type: "button", id: "layersButton", title: "Chart layers", "aria-label": "Chart layers", "aria-expanded": "false" }, "Layers", this.countBadge);
    this.legend = el("section", { id: "layerLegend", class: "lg-card", "aria-label": "Chart layers", hidden: true });
    this.legendButton.addEventListener("click", () => {
      this.legend.hidden = !this.legend.hidden;
      this.legendButton.setAttribute("aria-expanded", String(!this.legend.hidden));
      if (!this.legend.hidden) this.renderLegend();
    });
    rail.append(this.legendButton);
    document.body.append(rail, this.legend);
    sidebar.addEventListener("scroll", () => this.scroll.set(this.tool, sidebar.scrollTop), { passive: true });
    groups.onChange(() => this.render());
    this.mark();
    this.render();
  }

  private makePane(tool: string, title: string, group: string, body?: HTMLElement): HTMLElement {
    const head = el("div", { class: "rail-head" }, el("h2", {}, title));
    if (group) {
      const g = this.groups.group(group);
      const toggle = el("input", { type: "checkbox", class: "rail-switch", "aria-label": "On chart" }) as HTMLInputElement;
      const label = el("label", { class: "rail-onchart" }, toggle, "On chart");
      const pin = el("button", { type: "button", class: "rail-pin", "aria-label": `Keep ${g?.name ?? title} on the chart` }, "Pin");
      toggle.addEventListener("change", () => {
        this.groups.setGroup(group, toggle.checked);
        if (!toggle.checked && this.groups.pinned(group)) this.groups.setPinned(group, false);
      });
      pin.addEventListener("click", () => this.groups.setPinned(group, !this.groups.pinned(group)));
      head.append(label, pin);
      this.heads.push({ group, toggle, pin });
    }
    return el("section", { id: tool, class: "rail-pane", "aria-label": title, hidden: true }, head, body ?? null);
  }

  // Opening a tool: its pane shown (the planner's content for "plan"), the scroll position it had
  // restored, its own start, then the layer groups follow.
  openTool(tool: string, switchOthers: boolean): void {
    if (!this.buttons.has(tool)) return;
    const from = this.tool;
    this.scroll.set(this.tool, this.sidebar.scrollTop);
    this.tool = tool;
    this.sidebar.dataset.tool = tool;
    for (const [id, pane] of this.panes) pane.hidden = id !== tool;
    this.slideIn(from, tool);
    this.sidebar.scrollTop = this.scroll.get(tool) ?? 0;
    this.mark();
    try {
      this.tools[tool]?.onOpen?.();
    } catch (e) {
      console.error(`tool ${tool}`, e);
    }
    this.groups.follow(tool, switchOthers);
  }

  // On wide screens the new pane slides in from the side of the rail order it comes from
  // (340 ms); not with reduced motion, and not for the planner's own content.
  private slideIn(from: string, to: string): void {
    const pane = this.panes.get(to);
    if (!pane || from === to || prefersReducedMotion() || !window.matchMedia("(min-width: 721px)").matches) return;
    const order = [...this.buttons.keys()];
    const dir = order.indexOf(to) > order.indexOf(from) ? 1 : -1;
    pane.animate?.(
      [
        { transform: `translateY(${dir * 28}px)`, opacity: 0 },
        { transform: "none", opacity: 1 },
      ],
      { duration: 340, easing: "cubic-bezier(0.2, 0.8, 0.2, 1)" },
    );
  }

  private mark(): void {
    for (const [id, b] of this.buttons) {
      if (id === this.tool) b.setAttribute("aria-current", "true");
      else b.removeAttribute("aria-current");
    }
  }

  // A change made in the legend to a group other than "chart" pins it when it is left on while
  // another tool is open, and unpins it when it is left off.
  private legendChange(group: string, work: () => void): void {
    work();
    if (group === "chart") return;
    const g = this.groups.group(group);
    const ownTool = g !== undefined && this.tool === group;
    const on = this.groups.groupOn(group);
    if (on && !ownTool && !this.groups.pinned(group)) this.groups.setPinned(group, true);
    else if (!on && this.groups.pinned(group)) this.groups.setPinned(group, false);
  }

  // Redraws the pane heads and the legend after a layer changed on its own.
  refresh(): void {
    this.render();
  }

  private render(): void {
    const texts = this.groups.texts();
    this.countBadge.textContent = texts.count;
    this.countBadge.hidden = texts.count === "";
    for (const h of this.heads) {
      const t = texts.groups[h.group];
      if (!t) continue;
      h.toggle.checked = t.on;
      h.toggle.title = t.paneTitle;
      h.pin.title = t.pinTitle;
      h.pin.setAttribute("aria-pressed", String(this.groups.pinned(h.group)));
    }
    if (!this.legend.hidden) this.renderLegend();
  }

  private renderLegend(): void {
    const texts = this.groups.texts();
    const sections = this.groups.groups.map((g) => {
      const t = texts.groups[g.id];
      const master = el("input", { type: "checkbox", class: "lg-master", "aria-label": g.name }) as HTMLInputElement;
      master.checked = t?.on ?? false;
      master.addEventListener("change", () => this.legendChange(g.id, () => this.groups.setGroup(g.id, master.checked)));
      const expanded = this.open.includes(g.id);
      const expand = el("button", { type: "button", class: "lg-expand", "aria-expanded": String(expanded), "aria-label": `${g.name} layers` }, expanded ? "▾" : "▸");
      expand.addEventListener("click", () => {
        this.open = expanded ? this.open.filter((x) => x !== g.id) : [...this.open, g.id];
        writeOpen(this.open);
        this.renderLegend();
      });
      const head = el("div", { class: "lg-head" }, el("label", { class: "lg-name" }, master, g.name), expand);
      if (g.id !== "chart") {
        const pin = el("button", { type: "button", class: "lg-pin", title: t?.pinTitle ?? "", "aria-pressed": String(this.groups.pinned(g.id)) }, "Pin");
        pin.addEventListener("click", () => this.groups.setPinned(g.id, !this.groups.pinned(g.id)));
        head.insertBefore(pin, expand);
      }
      const tiles = el(
        "div",
        { class: "lg-tiles", hidden: !expanded },
        ...g.items.map((i) => {
          const box = el("input", { type: "checkbox", "data-key": i.key }) as HTMLInputElement;
          box.checked = this.groups.itemOn(g.id, i.key);
          box.addEventListener("change", () => this.legendChange(g.id, () => this.groups.setItem(g.id, i.key, box.checked)));
          const sub = this.groups.tileSub(g.id, i.key);
          return el("label", { class: "lg-tile" }, box, i.label, sub ? el("small", { class: "lg-sub" }, sub) : null);
        }),
      );
      return el("section", { class: "lg-group", "data-group": g.id, "aria-label": g.name }, head, el("div", { class: "lg-summary" }, t?.summary ?? ""), tiles);
    });
    this.legend.replaceChildren(el("h3", {}, "Chart layers"), ...sections);
  }
}

// The port search field of a stop row: the core's ranked list under the field, facility rows
// under an expanded port, and the keyboard of the list (Down, Up, Right, Left, Enter, Escape).
import { el } from "../ui/dialog";
import * as calls from "./calls";

export interface SearchChoice {
  kind: "port" | "facility";
  id: string; // the port id, or the facility id
  port: string; // the port id
  pilot: boolean;
}

let nextListId = 1;

export class PortSearch {
  readonly input: HTMLInputElement;
  readonly list: HTMLUListElement;
  private rows: calls.SearchRow[] = [];
  private expanded: string[] = [];
  private highlight = -1;
  private open = false;

  constructor(
    input: HTMLInputElement,
    private readonly onChoose: (choice: SearchChoice) => void,
    private readonly onLeave: (text: string) => void,
  ) {
    this.input = input;
    const listId = `portList${nextListId++}`;
    this.list = el("ul", { class: "pl-results", role: "listbox", id: listId, hidden: true });
    input.setAttribute("role", "combobox");
    input.setAttribute("aria-autocomplete", "list");
    input.setAttribute("aria-expanded", "false");
    input.setAttribute("aria-controls", listId);
    input.autocomplete = "off";
    input.spellcheck = false;
    input.addEventListener("input", () => this.search(true));
    input.addEventListener("keydown", (e) => this.key(e));
    input.addEventListener("blur", () => {
      this.close();
      this.onLeave(this.input.value);
    });
    // Presses in the list keep the focus in the field.
    this.list.addEventListener("mousedown", (e) => e.preventDefault());
  }

  isOpen(): boolean {
    return this.open;
  }

  private search(fresh: boolean): void {
    const q = this.input.value.trim();
    if (q.length < 2) {
      this.close();
      return;
    }
    if (fresh) this.expanded = [];
    let rows: calls.SearchRow[];
    try {
      rows = calls.portSearch(q, this.expanded);
    } catch (e) {
      console.error("port search", e);
      rows = [];
    }
    const keep = this.rows[this.highlight];
    this.rows = rows;
    if (fresh || !keep) this.highlight = this.firstChoosable();
    else {
      const i = rows.findIndex((r) => r.kind === keep.kind && r.id === keep.id);
      this.highlight = i >= 0 ? i : this.firstChoosable();
    }
    this.render();
  }

  private firstChoosable(): number {
    return this.rows.findIndex((r) => r.kind !== "heading");
  }

  private render(): void {
    this.list.replaceChildren();
    if (this.rows.length === 0) {
      this.close();
      return;
    }
    this.rows.forEach((r, i) => this.list.append(this.rowElement(r, i)));
    this.open = true;
    this.list.hidden = false;
    this.input.setAttribute("aria-expanded", "true");
    this.mark();
  }

  private rowElement(r: calls.SearchRow, i: number): HTMLLIElement {
    if (r.kind === "heading") {
      return el("li", { class: "pl-res-heading", role: "presentation" }, r.text ?? "");
    }
    const id = `${this.list.id}-${i}`;
    if (r.kind === "facility") {
      const li = el(
        "li",
        { class: "pl-res pl-res-fac", role: "option", id, "aria-label": r.accessibleName ?? r.name ?? "" },
        el("span", { class: "pl-res-main" }, el("span", { class: "pl-res-name" }, r.name ?? ""), el("span", { class: "pl-res-sub" }, r.label ?? "")),
        r.badge ? el("span", { class: "pl-res-badge" }, r.badge) : null,
      );
      li.addEventListener("click", () => this.choose(i));
      return li;
    }
    const name = el("b", { class: "pl-res-name" }, r.name ?? "");
    const main = el(
      "span",
      { class: "pl-res-main" },
      el("span", { class: "pl-res-title" }, name, r.position ? el("span", { class: "pl-res-tag" }, "position") : null),
      r.sub ? el("span", { class: "pl-res-sub" }, r.sub) : null,
    );
    const li = el("li", { class: "pl-res", role: "option", id }, main);
    if (r.facilityCount && r.facilityCount > 0) {
      const expand = el(
        "button",
        {
          type: "button",
          class: "pl-res-expand",
          title: r.expandTitle ?? "",
          "aria-label": r.expandTitle ?? "",
          "aria-expanded": r.expanded ? "true" : "false",
          tabindex: "-1",
        },
        String(r.facilityCount),
        el("span", { "aria-hidden": "true" }, r.expanded ? " ▴" : " ▾"),
      );
      expand.addEventListener("click", (e) => {
        e.stopPropagation();
        this.highlight = i;
        this.toggle(r.id ?? "", !r.expanded);
      });
      li.append(expand);
    }
    li.addEventListener("click", () => this.choose(i));
    return li;
  }

  private mark(): void {
    const items = this.list.children;
    for (let i = 0; i < items.length; i++) {
      const on = i === this.highlight;
      items[i]?.classList.toggle("active", on);
      if (items[i]?.getAttribute("role") === "option") items[i]?.setAttribute("aria-selected", on ? "true" : "false");
    }
    const active = items[this.highlight] as HTMLElement | undefined;
    if (active) {
      this.input.setAttribute("aria-activedescendant", active.id);
      active.scrollIntoView({ block: "nearest" });
    } else this.input.removeAttribute("aria-activedescendant");
  }

  private move(step: number): void {
    const n = this.rows.length;
    if (n === 0) return;
    let i = this.highlight;
    for (let k = 0; k < n; k++) {
      i = (((i + step) % n) + n) % n;
      if (this.rows[i]?.kind !== "heading") break;
    }
    this.highlight = i;
    this.mark();
  }

  private toggle(portId: string, expand: boolean): void {
    this.expanded = this.expanded.filter((x) => x !== portId);
    if (expand) this.expanded.push(portId);
    this.search(false);
    if (!expand) {
      const i = this.rows.findIndex((r) => r.kind === "port" && r.id === portId);
      if (i >= 0) {
        this.highlight = i;
        this.mark();
      }
    }
  }

  private key(e: KeyboardEvent): void {
    const r = this.rows[this.highlight];
    switch (e.key) {
      case "ArrowDown":
        e.preventDefault();
        if (!this.open) this.search(false);
        else this.move(1);
        break;
      case "ArrowUp":
        if (!this.open) return;
        e.preventDefault();
        this.move(-1);
        break;
      case "ArrowRight":
        if (!this.open || !r || r.kind !== "port" || !r.facilityCount || r.expanded) return;
        e.preventDefault();
        this.toggle(r.id ?? "", true);
        break;
      case "ArrowLeft": {
        if (!this.open || !r) return;
        const portId = r.kind === "port" ? r.id : r.port;
        if (!portId || !this.expanded.includes(portId)) return;
        e.preventDefault();
        this.toggle(portId, false);
        break;
      }
      case "Enter":
        if (!this.open || !r) return;
        e.preventDefault();
        this.choose(this.highlight);
        break;
      case "Escape":
        if (!this.open) return;
        e.preventDefault();
        e.stopPropagation();
        this.close();
        break;
    }
  }

  private choose(i: number): void {
    const r = this.rows[i];
    if (!r || r.kind === "heading") return;
    this.close();
    if (r.kind === "port") this.onChoose({ kind: "port", id: r.id ?? "", port: r.id ?? "", pilot: false });
    else this.onChoose({ kind: "facility", id: r.id ?? "", port: r.port ?? "", pilot: r.label === "Pilot station" });
  }

  close(): void {
    this.open = false;
    this.list.hidden = true;
    this.list.replaceChildren();
    this.rows = [];
    this.highlight = -1;
    this.input.setAttribute("aria-expanded", "false");
    this.input.removeAttribute("aria-activedescendant");
  }
}

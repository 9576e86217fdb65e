// The zone panel's "Export as user chart" card: the zones the panel lists for one group
// (environmental or security), switched per type by chips, written with a chosen user-chart
// format as one file or one per type. The core chooses, names and writes ("zoneExport"); the card
// shows its answer and hands each file to the platform's save by its own name.
import type { App } from "../app";
import { saveExportFiles } from "../platform";
import { openPack } from "../planner/pack_entry";
import { settings } from "../settings";
import { el } from "../ui/dialog";

interface Format {
  id: string;
  label: string;
  ext: string;
  group: string;
}
interface Chip {
  id: string;
  chip: string;
  count: number;
  on: boolean;
}
interface Texts {
  title: string;
  close: string;
  closeLabel: string;
  for: string;
  hint: string;
  hintLink: string;
  hintEnd: string;
}
interface Answer {
  texts: Texts;
  summary: string;
  chips: Chip[];
  corridors: string | null;
  split: boolean;
  splitLabel: { label: string; one: string; per: string };
  names: string[];
  button: string;
  disabled: boolean;
  files?: { name: string; dataB64: string; warning?: string }[];
  notes?: string[];
  error?: string;
}

// What the panel shows at the moment the card is drawn.
export interface ZoneSelection {
  group: "env" | "sec";
  scope: "route" | "view" | "point" | "world";
  ids: string[];
  stops: { id: string; name: string }[] | null;
  // Types the panel shows on the chart; the card starts with those when any is shown.
  shown: string[];
}

function todayUtc(): string {
  return new Date().toISOString().slice(0, 10);
}

export class ZoneExportCard {
  readonly root: HTMLElement;
  private off: string[] | null = null;
  private format: string;
  private split = false;
  private notes: string[] = [];
  private busy = false;
  private opener: HTMLElement | null = null;
  private selection: ZoneSelection | null = null;

  constructor(
    private readonly app: App,
    private readonly onClose: () => void,
  ) {
    this.root = el("div", { class: "rz-export", hidden: true, role: "group" });
    const exp = settings().exp as { chartFmt?: unknown } | undefined;
    this.format = typeof exp?.chartFmt === "string" ? exp.chartFmt : "furuno-xml";
  }

  get open(): boolean {
    return !this.root.hidden;
  }

  show(opener: HTMLElement, selection: ZoneSelection): void {
    this.opener = opener;
    this.notes = [];
    this.off = null;
    this.root.hidden = false;
    this.update(selection);
  }

  close(): void {
    this.root.hidden = true;
    this.onClose();
    // The panel may have drawn its button anew.
    const again = this.selection ? document.querySelector<HTMLElement>(`.rz-export-btn[data-group="${this.selection.group}"]`) : null;
    (this.opener?.isConnected ? this.opener : again)?.focus();
  }

  private ask(selection: ZoneSelection, write: boolean): Answer {
    if (this.off === null) {
      const chips = this.ask0(selection).chips;
      const shown = chips.filter((c) => selection.shown.includes(c.id));
      this.off = shown.length > 0 ? chips.filter((c) => !selection.shown.includes(c.id)).map((c) => c.id) : [];
    }
    return this.app.core.callRaw("zoneExport", this.args(selection, this.off, write)) as Answer;
  }

  private ask0(selection: ZoneSelection): Answer {
    return this.app.core.callRaw("zoneExport", this.args(selection, [], false)) as Answer;
  }

  private args(selection: ZoneSelection, off: string[], write: boolean): Record<string, unknown> {
    return {
      group: selection.group,
      scope: selection.scope,
      ids: selection.ids,
      off,
      format: this.format,
      split: this.split,
      ...(selection.stops ? { stops: selection.stops } : {}),
      today: todayUtc(),
      nowMs: Date.now(),
      write,
    };
  }

  // Redraws the card for what the panel lists now.
  update(selection: ZoneSelection): void {
    this.selection = selection;
    if (this.root.hidden) return;
    const a = this.ask(selection, false);
    const t = a.texts;
    const key = selection.group;
    const close = el("button", { type: "button", class: "rz-export-close", "aria-label": t.closeLabel }, t.close);
    close.addEventListener("click", () => this.close());
    const chips = a.chips.map((c) => {
      const chip = el("button", { type: "button", class: `rz-chip${c.on ? " on" : ""}`, "aria-pressed": String(c.on), "data-cat": c.id }, `${c.chip} · ${c.count}`);
      chip.addEventListener("click", () => {
        const off = this.off ?? [];
        this.off = off.includes(c.id) ? off.filter((x) => x !== c.id) : [...off, c.id];
        this.update(selection);
      });
      return chip;
    });
    const parts: (HTMLElement | null)[] = [
      el("div", { class: "rz-export-head" }, el("h4", {}, t.title), close),
      el("p", { class: "rz-export-summary", "data-group": key }, a.summary),
      el("div", { class: "rz-chips" }, ...chips),
    ];
    if (key === "env") {
      const one = el("input", { type: "radio", name: `rzSplit-${key}`, value: "one" });
      const per = el("input", { type: "radio", name: `rzSplit-${key}`, value: "per" });
      one.checked = !a.split;
      per.checked = a.split;
      for (const r of [one, per])
        r.addEventListener("change", () => {
          this.split = per.checked;
          this.update(selection);
        });
      parts.push(
        el(
          "fieldset",
          { class: "rz-export-split" },
          el("legend", {}, a.splitLabel.label),
          el("label", {}, one, " ", a.splitLabel.one),
          el("label", {}, per, " ", a.splitLabel.per),
        ),
      );
    }
    if (a.corridors) parts.push(el("p", { class: "pn-note rz-export-corridors" }, a.corridors));
    const formats = this.app.core.callRaw("chartFormats") as Format[];
    const sel = el("select", { class: "rz-export-format", "aria-label": t.for });
    for (const g of [...new Set(formats.map((f) => f.group))]) {
      const og = el("optgroup", { label: g });
      for (const f of formats.filter((x) => x.group === g)) og.append(el("option", { value: f.id }, `${f.label} (.${f.ext})`));
      sel.append(og);
    }
    sel.value = this.format;
    sel.addEventListener("change", () => {
      this.format = sel.value;
      this.update(selection);
    });
    const download = el("button", { type: "button", class: "rz-export-download" }, a.button);
    download.disabled = a.disabled || this.busy;
    download.addEventListener("click", () => void this.download());
    const link = el("a", { href: "#", class: "rz-export-open" }, t.hintLink);
    link.addEventListener("click", (e) => {
      e.preventDefault();
      openPack();
    });
    parts.push(
      el("label", { class: "rz-export-for" }, t.for, " ", sel),
      download,
      this.notes.length > 0 ? el("ul", { class: "rz-export-notes" }, ...this.notes.map((n) => el("li", {}, n))) : null,
      el("p", { class: "pn-note rz-export-hint" }, t.hint, link, t.hintEnd),
    );
    this.root.replaceChildren(...parts.filter((p): p is HTMLElement => p !== null));
  }

  private async download(): Promise<void> {
    const selection = this.selection;
    if (!selection || this.busy) return;
    this.busy = true;
    try {
      const a = this.ask(selection, true);
      if (a.error) throw new Error(a.error);
      await saveExportFiles(this.app.platform, a.files ?? []);
      this.notes = a.notes ?? [];
    } catch (e) {
      this.notes = [e instanceof Error ? e.message : String(e)];
    } finally {
      this.busy = false;
      this.update(selection);
    }
  }
}

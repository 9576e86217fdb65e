// The Warnings tool's "Export as user chart" card: the charted warnings in force of every NAVAREA
// or of the ones ticked, written with a chosen user-chart format. The core chooses, names and
// writes ("warningsExport"); the card shows its answer and hands the file to the platform's save.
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
interface Texts {
  title: string;
  close: string;
  closeLabel: string;
  button: string;
  for: string;
  warnings: string;
  allAreas: string;
  summaryLabel: string;
  hint: string;
  hintLink: string;
  hintEnd: string;
  notLoaded: string;
}
interface Answer {
  texts: Texts;
  summary: string;
  areas: { a: string; coordinator: string; count: number }[];
  name: string;
  button: string;
  disabled: boolean;
  files?: { name: string; dataB64: string; warning?: string }[];
  notes?: string[];
  error?: string;
}

function todayUtc(): string {
  return new Date().toISOString().slice(0, 10);
}

export class WarningsExportCard {
  readonly root: HTMLElement;
  readonly button: HTMLButtonElement;
  private format: string;
  // Ticked NAVAREAs; null: all of them.
  private ticked: string[] | null = null;
  private notes: string[] = [];
  private busy = false;
  private readonly texts: Texts;

  constructor(
    private readonly app: App,
    private readonly feed: () => string | null,
  ) {
    this.texts = app.core.callRaw("chartExportTexts") as Texts;
    this.root = el("div", { class: "rz-export nw-export", id: "navwarnExport", hidden: true, role: "group", "aria-label": this.texts.title });
    this.button = el("button", { type: "button", class: "nw-export-btn", id: "navwarnExportBtn" }, this.texts.button);
    this.button.addEventListener("click", () => {
      this.root.hidden = !this.root.hidden;
      this.notes = [];
      this.update();
    });
    const exp = settings().exp as { chartFmt?: unknown } | undefined;
    this.format = typeof exp?.chartFmt === "string" ? exp.chartFmt : "furuno-xml";
  }

  private ask(feed: string, write: boolean): Answer {
    return this.app.core.callRaw("warningsExport", {
      feed,
      ...(this.ticked !== null ? { navareas: this.ticked } : {}),
      format: this.format,
      today: todayUtc(),
      nowMs: Date.now(),
      write,
    }) as Answer;
  }

  close(): void {
    this.root.hidden = true;
    this.button.focus();
  }

  update(): void {
    if (this.root.hidden) return;
    const t = this.texts;
    const close = el("button", { type: "button", class: "rz-export-close", "aria-label": t.closeLabel }, t.close);
    close.addEventListener("click", () => this.close());
    const head = el("div", { class: "rz-export-head" }, el("h4", {}, t.title), close);
    const feed = this.feed();
    if (feed === null) {
      this.root.replaceChildren(head, el("p", { class: "pn-note" }, t.notLoaded));
      return;
    }
    let a: Answer;
    try {
      a = this.ask(feed, false);
    } catch (e) {
      this.root.replaceChildren(head, el("p", { class: "pn-note" }, e instanceof Error ? e.message : String(e)));
      return;
    }
    const all = el("input", { type: "checkbox", "data-area": "all" });
    all.checked = this.ticked === null;
    all.addEventListener("change", () => {
      this.ticked = all.checked ? null : [];
      this.update();
    });
    const list = el("ul", { class: "nw-export-areas" }, el("li", {}, el("label", {}, all, " ", t.allAreas)));
    for (const area of a.areas) {
      const box = el("input", { type: "checkbox", "data-area": area.a });
      box.checked = this.ticked === null || this.ticked.includes(area.a);
      box.addEventListener("change", () => {
        const now = this.ticked ?? a.areas.map((x) => x.a);
        this.ticked = box.checked ? [...now, area.a] : now.filter((x) => x !== area.a);
        if (this.ticked.length === a.areas.length) this.ticked = null;
        this.update();
      });
      list.append(el("li", {}, el("label", {}, box, ` NAVAREA ${area.a} · ${area.coordinator} · ${area.count}`)));
    }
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
      this.update();
    });
    const download = el("button", { type: "button", class: "rz-export-download", id: "navwarnDownload" }, a.button);
    download.disabled = a.disabled || this.busy;
    download.addEventListener("click", () => void this.download());
    const link = el("a", { href: "#", class: "rz-export-open" }, t.hintLink);
    link.addEventListener("click", (e) => {
      e.preventDefault();
      openPack();
    });
    this.root.replaceChildren(
      head,
      el("h5", {}, t.warnings),
      list,
      el("p", { class: "rz-export-summary", id: "navwarnExportSummary" }, el("small", {}, t.summaryLabel), " ", a.summary),
      el("label", { class: "rz-export-for" }, t.for, " ", sel),
      download,
      ...(this.notes.length > 0 ? [el("ul", { class: "rz-export-notes" }, ...this.notes.map((n) => el("li", {}, n)))] : []),
      el("p", { class: "pn-note rz-export-hint" }, t.hint, link, t.hintEnd),
    );
  }

  private async download(): Promise<void> {
    const feed = this.feed();
    if (feed === null || this.busy) return;
    this.busy = true;
    try {
      const a = this.ask(feed, true);
      if (a.error) throw new Error(a.error);
      await saveExportFiles(this.app.platform, a.files ?? []);
      this.notes = a.notes ?? [];
    } catch (e) {
      this.notes = [e instanceof Error ? e.message : String(e)];
    } finally {
      this.busy = false;
      this.update();
    }
  }
}

// The passage pack panel: three steps (route file, user charts, review) over the export
// preferences of the settings record, so every choice is there again next time. The core builds
// the pack (route file, zone and warning user charts, warnings list), the ZIP and every view of
// it ("packView": crossings, change-over lines, step summaries, checks, folder tree); the panel
// only shows them and hands files to the platform's save.
import type { App } from "../app";
import { base64FromBytes, bytesFromBase64 } from "../platform";
import { advanceJrcSaves, exportArgs, reportArgs } from "../planner/export_menu";
import { setPackOpener } from "../planner/pack_entry";
import { current } from "../planner/routes";
import { needWarnings, warningsFeed } from "../services/navwarn";
import { setSetting, settings } from "../settings";
import { el } from "../ui/dialog";
import { fillText } from "../ui/text";

interface Scope {
  on: boolean;
  scope: "cross" | "near" | "all";
  nm: number;
  split?: boolean;
}
interface Exp {
  zoneWpts: boolean;
  zoneCats: string[];
  co: boolean;
  coH: number;
  routeFmt: string;
  chartFmt: string;
  env: Scope;
  sec: Scope;
  [key: string]: unknown;
}
interface Format {
  id: string;
  label: string;
  ext: string;
  group: string;
  sub?: string;
  mark?: string;
  zonesSub?: string;
}
interface PackFile {
  path: string;
  tag: string;
  warning?: string;
  dataB64?: string;
}
interface PackAnswer {
  name: string;
  zipName: string;
  zipB64?: string;
  files: PackFile[];
  route: { name: string; notes: string[]; refused: string | null; jrcKey: string };
  error?: string;
}
interface Crossing {
  key: string;
  name: string;
  zone: string;
  lat: number;
  lon: number;
  position: string;
  eta?: string;
  on: boolean;
  add: string;
  merged?: string;
  tag?: string;
}
interface PackView {
  voyage: { title: string; line: string; etd: string; origin: string } | null;
  chips: { id: string; label: string; count: number; on: boolean }[];
  crossings: Crossing[];
  crossingsEmpty: string | null;
  added: string | null;
  changeover: string[];
  changeoverNone: string | null;
  summaries: string[];
  checks: { kind: "look" | "tick"; text: string }[];
  tree: { depth: number; name: string; folder: boolean; path?: string }[];
  files: { path: string; name: string }[];
  name: string;
  error: string | null;
  warnCard: { inForce: string | null; line: string | null; switch: string | null; failed: boolean };
}
type TextKey =
  | "Route"
  | "back"
  | "backToReview"
  | "buildFailed"
  | "chartFiles"
  | "chartFormat"
  | "charts"
  | "checkEncs"
  | "checks"
  | "choiceSaved"
  | "close"
  | "coBefore"
  | "coFinish"
  | "coHint"
  | "coLess"
  | "coMore"
  | "coSub"
  | "coTitle"
  | "doneCheck"
  | "doneExchange"
  | "doneExchangeNacos"
  | "doneRoute"
  | "doneTitle"
  | "doneUnzip"
  | "doneUserchart"
  | "download"
  | "downloadPdf"
  | "downloadWord"
  | "downloaded"
  | "envFooter"
  | "environmental"
  | "fileCount"
  | "fileWarning"
  | "furunoBadge"
  | "imported"
  | "inThePack"
  | "loading"
  | "making"
  | "menuLabel"
  | "menuSub"
  | "missingEcdis"
  | "namesLimit"
  | "namesMerge"
  | "namesTitle"
  | "nearNm"
  | "nextCharts"
  | "nextReview"
  | "noEtd"
  | "noRouteFile"
  | "noVoyage"
  | "noVoyageEyebrow"
  | "notInPack"
  | "oneByOne"
  | "oneByOneSub"
  | "packFailed"
  | "planVoyage"
  | "planned"
  | "routeFileFor"
  | "saved"
  | "scopeAll"
  | "scopeCross"
  | "scopeNear"
  | "secFooter"
  | "security"
  | "showOnChart"
  | "splitChart"
  | "splitFile"
  | "title"
  | "voyageReport"
  | "voyageReportSub"
  | "warnHint"
  | "warnOther"
  | "warnings"
  | "warningsFailed"
  | "warningsNotRead"
  | "waypoints"
  | "zoneWpts"
  | "zonesIn"
  | "zonesInFiles";
type Texts = Record<TextKey, string> & { steps: string[] };
type ReportFormat = "pdf" | "docx";
interface MadeReport {
  name: string;
  bytes: Uint8Array;
}

function exp(): Exp {
  return settings().exp as Exp;
}
function setExp(change: Partial<Exp>): void {
  setSetting("exp", { ...exp(), ...change });
}
function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
function todayUtc(): string {
  return new Date().toISOString().slice(0, 10);
}

export class PackPanel {
  readonly root: HTMLElement;
  private step = 0;
  private done: string | null = null;
  private busy = false;
  private downloaded = false;
  private readonly texts: Texts;
  // Crossing points the user switched off, for this page's life.
  private readonly off = new Set<string>();
  // Reports made from the review, by format; they go into the pack too.
  private readonly reports = new Map<ReportFormat, MadeReport>();
  private readonly making = new Set<ReportFormat>();
  private reportError = "";
  private reportKey = "";

  constructor(private readonly app: App) {
    this.texts = app.core.callRaw("packTexts") as Texts;
    this.root = el("section", { id: "packPanel", class: "pn-panel pk-panel", hidden: true, "aria-label": this.texts.title });
  }

  open(): void {
    this.root.hidden = false;
    this.done = null;
    this.render();
    this.root.scrollIntoView?.({ block: "nearest" });
  }

  private call<T>(fn: string, args: Record<string, unknown> = {}): T {
    return this.app.core.callRaw(fn, args) as T;
  }

  // The pack's arguments for the displayed route, with the reports made so far when `withReports`.
  private packArgs(extra: Record<string, unknown> = {}): Record<string, unknown> | null {
    const args = exportArgs();
    const d = current().displayed;
    if (!args || !d) return null;
    this.dropStaleReports(args);
    const warn = warningsFeed();
    return {
      ...args,
      ...(warn.feed !== null ? { feed: warn.feed } : { warnState: warn.state }),
      reportStops: d.stops,
      totalNm: d.computed.totalNm,
      imported: d.route.imported === true,
      zoneWptsOff: [...this.off],
      ...extra,
    };
  }

  // Reports belong to one route and ETD: made anew when either changes.
  private dropStaleReports(args: Record<string, unknown>): void {
    const key = JSON.stringify([args.coords, args.etdMs ?? null, args.speedKn]);
    if (key !== this.reportKey) {
      this.reportKey = key;
      this.reports.clear();
      this.reportError = "";
    }
  }

  private view(): PackView | string {
    try {
      return this.call<PackView>("packView", this.packArgs() ?? {});
    } catch (e) {
      return fillText(this.texts.buildFailed, { error: errorText(e) });
    }
  }

  render(): void {
    const t = this.texts;
    const head = el("div", { class: "pk-head" }, el("h3", {}, t.title));
    const close = el("button", { type: "button", class: "pk-close", "aria-label": t.close }, "×");
    close.addEventListener("click", () => {
      this.root.hidden = true;
      document.getElementById("exportBtn")?.focus();
    });
    head.append(close);
    this.root.replaceChildren(head);
    const d = current().displayed;
    if (!d || d.stops.length < 2) {
      const plan = el("button", { type: "button", id: "packPlan" }, t.planVoyage);
      plan.addEventListener("click", () => document.getElementById("portForm")?.querySelector("input")?.focus());
      this.root.append(el("p", { class: "pk-eyebrow" }, t.noVoyageEyebrow), el("p", {}, t.noVoyage), plan);
      return;
    }
    const view = this.view();
    if (typeof view === "string") {
      this.root.append(el("p", { class: "pk-error", role: "alert" }, view));
      return;
    }
    if (view.voyage) {
      const v = view.voyage;
      this.root.append(
        el(
          "div",
          { class: "pk-voyage", id: "packVoyage" },
          el("b", {}, v.title),
          el("span", {}, v.line),
          el("span", {}, v.etd),
          el("span", { class: "pk-origin" }, v.origin),
        ),
      );
    }
    const bar = el("div", { class: "pk-steps", role: "tablist" });
    t.steps.forEach((label, i) => {
      const summary = i === 2 && this.downloaded ? t.downloaded : (view.summaries[i] ?? "");
      const b = el(
        "button",
        { type: "button", role: "tab", "data-step": String(i), "aria-selected": String(i === this.step) },
        el("span", { class: "pk-step-label" }, label),
        el("small", { class: "pk-step-summary" }, summary),
      );
      b.addEventListener("click", () => {
        this.done = null;
        this.goto(i);
      });
      bar.append(b);
    });
    this.root.append(bar);
    if (this.done !== null) this.renderDone(this.done, view);
    else if (this.step === 0) this.renderRoute(view);
    else if (this.step === 1) this.renderCharts(view);
    else this.renderReview(view);
  }

  private nav(...buttons: [string, () => void][]): HTMLElement {
    const row = el("div", { class: "pk-nav" });
    for (const [label, go] of buttons) {
      const b = el("button", { type: "button" }, label);
      b.addEventListener("click", go);
      row.append(b);
    }
    return row;
  }

  private goto(step: number): void {
    this.step = step;
    this.render();
    // The user charts step reads the warnings (once loaded the card shows them).
    if (step === 1 && warningsFeed().feed === null) void needWarnings().then(() => this.root.hidden || this.render());
  }

  private select(id: string, formats: Format[], value: string, onChange: (v: string) => void): HTMLSelectElement {
    const sel = el("select", { id });
    const groups = [...new Set(formats.map((f) => f.group))];
    for (const g of groups) {
      const og = el("optgroup", { label: g });
      for (const f of formats.filter((x) => x.group === g)) {
        og.append(el("option", { value: f.id }, f.ext ? `${f.label} (.${f.ext})` : f.label));
      }
      sel.append(og);
    }
    sel.value = value;
    sel.addEventListener("change", () => onChange(sel.value));
    return sel;
  }

  private renderRoute(view: PackView): void {
    const t = this.texts;
    const formats = this.call<Format[]>("routeFormats");
    const sel = this.select("packRouteFmt", formats, exp().routeFmt, (v) => {
      setExp({ routeFmt: v });
      this.render();
    });
    const fmt = formats.find((f) => f.id === exp().routeFmt);
    const sw = el("input", { type: "checkbox", id: "packZoneWpts" });
    sw.checked = exp().zoneWpts;
    sw.addEventListener("change", () => {
      setExp({ zoneWpts: sw.checked });
      this.render();
    });
    const chips = el("div", { class: "pk-chips", id: "packZoneCats" });
    for (const c of view.chips) {
      const chip = el("button", { type: "button", class: `pk-chip${c.on ? " on" : ""}`, "aria-pressed": String(c.on), "data-cat": c.id }, `${c.label} ${c.count}`);
      chip.disabled = !exp().zoneWpts;
      chip.addEventListener("click", () => {
        const cats = exp().zoneCats ?? [];
        setExp({ zoneCats: cats.includes(c.id) ? cats.filter((x) => x !== c.id) : [...cats, c.id] });
        this.render();
      });
      chips.append(chip);
    }
    const list = el("ul", { class: "pk-crossings", id: "packCrossings" });
    for (const c of view.crossings) {
      const show = el("button", { type: "button", class: "pk-show", "aria-label": t.showOnChart, title: t.showOnChart }, "⌖");
      show.addEventListener("click", () => this.app.map.flyTo({ center: [c.lon, c.lat], zoom: Math.max(this.app.map.getZoom(), 7) }));
      const row = el("li", { "data-key": c.key }, show, el("b", {}, c.name), " ", el("span", {}, c.zone));
      row.append(el("small", {}, [c.position, c.eta].filter(Boolean).join(" · ")));
      if (c.merged) {
        row.append(el("small", { class: "pk-merged" }, c.merged), el("span", { class: "pk-tag" }, c.tag ?? ""));
      } else {
        const on = el("input", { type: "checkbox", "aria-label": c.add });
        on.checked = c.on;
        on.addEventListener("change", () => {
          if (on.checked) this.off.delete(c.key);
          else this.off.add(c.key);
          this.render();
        });
        row.append(on);
      }
      list.append(row);
    }
    this.root.append(
      el("label", { for: "packRouteFmt" }, t.routeFileFor),
      sel,
      el("p", { class: "pk-sub" }, fmt?.sub ?? ""),
      el("p", { class: "pk-mark" }, fmt?.mark ?? ""),
      el("label", { class: "pk-switch" }, sw, " ", t.zoneWpts),
      chips,
      list,
    );
    if (view.crossingsEmpty) this.root.append(el("p", { class: "pk-empty", id: "packCrossingsEmpty" }, view.crossingsEmpty));
    if (view.added) this.root.append(el("p", { class: "pk-added" }, view.added));
    this.root.append(this.changeoverCard(view));
    const names = el("details", { class: "pk-names" }, el("summary", {}, t.namesTitle), el("p", {}, t.namesLimit), el("p", {}, t.namesMerge));
    this.root.append(names, el("p", { class: "pk-saved" }, t.saved), this.nav([t.nextCharts, () => this.goto(1)]));
  }

  private changeoverCard(view: PackView): HTMLElement {
    const t = this.texts;
    const on = el("input", { type: "checkbox", id: "packCo" });
    on.checked = exp().co === true;
    on.addEventListener("change", () => {
      setExp({ co: on.checked });
      this.render();
    });
    const card = el("fieldset", { class: "pk-card pk-co" }, el("legend", {}, el("label", {}, on, " ", t.coTitle)), el("p", { class: "pk-sub" }, t.coSub));
    if (exp().co) {
      const hours = Math.min(24, Math.max(1, Number(exp().coH) || 2));
      const step = (by: number) => {
        setExp({ coH: Math.min(24, Math.max(1, hours + by)) });
        this.render();
      };
      const less = el("button", { type: "button", id: "packCoLess", "aria-label": `${t.coFinish} −1 h` }, t.coLess);
      const more = el("button", { type: "button", id: "packCoMore", "aria-label": `${t.coFinish} +1 h` }, t.coMore);
      less.disabled = hours <= 1;
      more.disabled = hours >= 24;
      less.addEventListener("click", () => step(-1));
      more.addEventListener("click", () => step(1));
      card.append(el("div", { class: "pk-stepper" }, t.coFinish, " ", less, el("output", { id: "packCoH" }, `${hours} h`), more, " ", t.coBefore));
      for (const line of view.changeover) card.append(el("p", { class: "pk-co-line" }, line));
      if (view.changeoverNone) card.append(el("p", { class: "pk-co-line" }, view.changeoverNone));
      card.append(el("p", { class: "pk-hint" }, t.coHint));
    }
    return card;
  }

  private scopeCard(key: "env" | "sec", title: string, footer: string): HTMLElement {
    const t = this.texts;
    const s = exp()[key];
    const on = el("input", { type: "checkbox", id: `pack-${key}` });
    on.checked = s.on;
    on.addEventListener("change", () => setExp({ [key]: { ...exp()[key], on: on.checked } }));
    const card = el("fieldset", { class: "pk-card" }, el("legend", {}, el("label", {}, on, " ", title)));
    for (const [scope, label] of [["cross", t.scopeCross], ["near", fillText(t.scopeNear, { d: s.nm })], ["all", t.scopeAll]] as const) {
      const r = el("input", { type: "radio", name: `pack-${key}-scope`, value: scope, id: `pack-${key}-${scope}` });
      r.checked = s.scope === scope;
      r.addEventListener("change", () => setExp({ [key]: { ...exp()[key], scope } }));
      card.append(el("label", { class: "pk-radio" }, r, " ", label));
    }
    // The distance of "near": editing it picks that scope.
    const nm = el("input", { type: "number", id: `pack-${key}-nm`, min: "1", max: "999", step: "1", "aria-label": t.nearNm });
    nm.value = String(s.nm);
    nm.addEventListener("change", () => {
      const v = Math.round(Number(nm.value));
      if (!Number.isFinite(v) || v < 1 || v > 999) {
        nm.value = String(exp()[key].nm);
        return;
      }
      setExp({ [key]: { ...exp()[key], nm: v, scope: "near" } });
      this.render();
    });
    card.append(nm);
    if (key === "env") {
      const split = el("input", { type: "checkbox", id: "pack-env-split" });
      split.checked = s.split === true;
      split.addEventListener("change", () => setExp({ env: { ...exp().env, split: split.checked } }));
      const ecdis = this.call<Format[]>("chartFormats").find((f) => f.id === exp().chartFmt)?.group === "ECDIS user chart";
      card.append(el("label", { class: "pk-switch" }, split, " ", ecdis ? t.splitChart : t.splitFile));
    }
    card.append(el("p", { class: "pk-foot" }, footer, " ", t.choiceSaved));
    return card;
  }

  // The warnings card: the distance shared with the Warnings tool (chips and "Other"), what the
  // live warnings give along the route, and the switch for those that end before the ship is there.
  private warningsCard(view: PackView): HTMLElement {
    const t = this.texts;
    const nm = Number(settings().navwarnNm) || 50;
    const chips = el("div", { class: "pk-chips", id: "packWarnNm" });
    for (const d of [10, 20, 50, 100]) {
      const chip = el("button", { type: "button", class: `pk-chip${d === nm ? " on" : ""}`, "aria-pressed": String(d === nm), "data-nm": String(d) }, `${d} nm`);
      chip.addEventListener("click", () => {
        setSetting("navwarnNm", d);
        this.render();
      });
      chips.append(chip);
    }
    const other = el("input", { type: "number", id: "packWarnOther", min: "1", max: "500", step: "1", "aria-label": t.warnOther });
    if (![10, 20, 50, 100].includes(nm)) other.value = String(nm);
    other.addEventListener("change", () => {
      const v = Math.round(Number(other.value));
      if (!Number.isFinite(v) || v < 1 || v > 500) {
        other.value = "";
        return;
      }
      setSetting("navwarnNm", v);
      this.render();
    });
    chips.append(el("label", {}, t.warnOther, " ", other));
    const w = view.warnCard;
    const card = el(
      "div",
      { class: "pk-card", id: "packWarnings" },
      el("h4", {}, t.warnings, w.inForce ? el("small", { class: "pk-in-force" }, " ", w.inForce) : null),
      chips,
      el("p", { class: w.failed ? "pk-look" : "pk-warn-line", id: "packWarnLine" }, w.line ?? ""),
    );
    if (w.switch) {
      const inc = el("input", { type: "checkbox", id: "packIncEnded" });
      inc.checked = (exp() as { incEnded?: boolean }).incEnded !== false;
      inc.addEventListener("change", () => {
        setExp({ incEnded: inc.checked });
        this.render();
      });
      card.append(el("label", { class: "pk-switch" }, inc, " ", w.switch));
    }
    card.append(el("p", { class: "pk-hint" }, t.warnHint));
    return card;
  }

  private renderCharts(view: PackView): void {
    const t = this.texts;
    const formats = this.call<Format[]>("chartFormats");
    const sel = this.select("packChartFmt", formats, exp().chartFmt, (v) => {
      setExp({ chartFmt: v });
      this.render();
    });
    const sub = formats.find((f) => f.id === exp().chartFmt)?.zonesSub ?? "";
    this.root.append(el("label", { for: "packChartFmt" }, t.chartFormat), sel, el("p", { class: "pk-sub" }, sub));
    if (exp().chartFmt === "furuno-xml") this.root.append(el("span", { class: "pk-badge" }, t.furunoBadge));
    this.root.append(
      this.warningsCard(view),
      this.scopeCard("env", t.environmental, t.envFooter),
      this.scopeCard("sec", t.security, t.secFooter),
      this.nav([t.back, () => this.goto(0)], [t.nextReview, () => this.goto(2)]),
    );
  }

  private renderReview(view: PackView): void {
    const t = this.texts;
    if (view.error) this.root.append(el("p", { class: "pk-error", role: "alert" }, fillText(t.buildFailed, { error: view.error })));
    const checks = el("ul", { class: "pk-checks", id: "packChecks" });
    for (const c of view.checks) checks.append(el("li", { class: c.kind === "tick" ? "pk-tick" : "pk-look" }, c.text));
    const tree = el("ul", { class: "pk-tree", id: "packFiles" });
    for (const n of view.tree) {
      tree.append(
        el("li", { class: n.folder ? "pk-folder" : "pk-file", style: `padding-left:${n.depth}em`, ...(n.path ? { "data-path": n.path } : {}) }, n.name),
      );
    }
    for (const [format, r] of this.reports) tree.append(el("li", { class: "pk-file", style: "padding-left:1em", "data-path": r.name, "data-report": format }, r.name));
    const count = view.files.length + this.reports.size;
    const download = el("button", { type: "button", id: "packDownload" }, t.download);
    download.disabled = this.busy || count === 0 || view.error !== null;
    download.addEventListener("click", () => void this.download());

    const oneByOne = el("details", { class: "pk-one-by-one", id: "packOneByOne" }, el("summary", {}, t.oneByOne), el("p", {}, t.oneByOneSub));
    for (const f of view.files) {
      const b = el("button", { type: "button", class: "pk-file-btn", "data-path": f.path }, f.name);
      b.addEventListener("click", () => void this.saveOne(f.path));
      oneByOne.append(b);
    }

    this.root.append(
      el("h4", {}, t.checks),
      checks,
      el("h4", {}, t.inThePack, " · ", fillText(t.fileCount, { n: count })),
      tree,
      download,
      oneByOne,
      this.reportCard(),
      el("p", { class: "pk-missing" }, t.missingEcdis),
      this.nav([t.back, () => this.goto(1)]),
    );
  }

  private reportCard(): HTMLElement {
    const t = this.texts;
    const card = el("div", { class: "pk-card pk-reports", id: "packReports" }, el("h4", {}, t.voyageReport), el("p", {}, t.voyageReportSub));
    for (const [format, label] of [["pdf", t.downloadPdf], ["docx", t.downloadWord]] as const) {
      const b = el("button", { type: "button", "data-report": format }, this.making.has(format) ? t.making : label);
      b.disabled = this.making.has(format);
      b.addEventListener("click", () => void this.saveReport(format));
      card.append(b);
    }
    if (this.reportError) card.append(el("p", { class: "pk-error", role: "alert" }, this.reportError));
    return card;
  }

  private async saveReport(format: ReportFormat): Promise<void> {
    const args = reportArgs();
    if (!args) return;
    this.dropStaleReports(args);
    this.making.add(format);
    this.reportError = "";
    this.render();
    try {
      let file = this.reports.get(format);
      if (!file) {
        // The report writer is loaded on first use (it is most of the page's code).
        const { passagePlanFile } = await import("../reports/passage_plan");
        file = await passagePlanFile(this.app, args, todayUtc(), format);
        this.reports.set(format, file);
      }
      await this.app.platform.saveFile(file.name, file.bytes);
    } catch (e) {
      this.reportError = errorText(e);
    } finally {
      this.making.delete(format);
      this.render();
    }
  }

  private async saveOne(path: string): Promise<void> {
    try {
      const pack = this.call<PackAnswer>("passagePack", this.packArgs({ files: true }) ?? {});
      const f = pack.files.find((x) => x.path === path);
      if (!f?.dataB64) throw new Error(pack.error ?? path);
      const saved = await this.app.platform.saveFile(path.slice(path.lastIndexOf("/") + 1), bytesFromBase64(f.dataB64));
      if (saved !== null && f.tag === "route" && pack.route.jrcKey) advanceJrcSaves(pack.route.jrcKey);
    } catch (e) {
      window.alert(fillText(this.texts.packFailed, { error: errorText(e) }));
    }
  }

  private async download(): Promise<void> {
    const t = this.texts;
    this.busy = true;
    try {
      const reports = [...this.reports.values()].map((r) => ({ name: r.name, dataB64: base64FromBytes(r.bytes) }));
      const pack = this.call<PackAnswer>("passagePack", this.packArgs({ zip: true, reports }) ?? {});
      if (pack.error || !pack.zipB64) throw new Error(pack.error ?? "the pack is empty");
      const path = await this.app.platform.saveFile(pack.zipName, bytesFromBase64(pack.zipB64));
      if (path === null) return;
      if (pack.route.jrcKey) advanceJrcSaves(pack.route.jrcKey);
      this.done = pack.zipName;
      this.downloaded = true;
      this.render();
    } catch (e) {
      window.alert(fillText(t.packFailed, { error: errorText(e) }));
    } finally {
      this.busy = false;
    }
  }

  private renderDone(zipName: string, view: PackView): void {
    const t = this.texts;
    const folders = new Set(view.tree.filter((n) => n.folder && n.depth === 1).map((n) => n.name));
    const steps = el("ol", {}, el("li", {}, t.doneUnzip));
    if (folders.has("ROUTE")) steps.append(el("li", {}, t.doneRoute));
    if (folders.has("RouteExchange")) steps.append(el("li", {}, exp().routeFmt === "nacos" ? t.doneExchangeNacos : t.doneExchange));
    if (folders.has("USERCHART")) steps.append(el("li", {}, t.doneUserchart));
    steps.append(el("li", {}, t.doneCheck));
    this.root.append(
      el("h4", { id: "packDone" }, t.doneTitle),
      el("p", { class: "pk-zip" }, zipName),
      el("p", {}, t.loading),
      steps,
      this.nav([
        t.backToReview,
        () => {
          this.done = null;
          this.render();
        },
      ]),
    );
  }
}

export function startPackPanel(app: App, host: HTMLElement): PackPanel {
  const panel = new PackPanel(app);
  host.append(panel.root);
  setPackOpener(() => panel.open());
  return panel;
}

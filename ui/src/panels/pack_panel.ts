// The passage pack panel: three steps (route file, user charts, review) over the export
// preferences of the settings record, so every choice is there again next time. The core builds
// the pack (route file, zone and warning user charts, warnings list) and the ZIP; the panel only
// shows the choices and hands the ZIP to the platform's save.
import type { App } from "../app";
import { bytesFromBase64 } from "../platform";
import { advanceJrcSaves, exportArgs } from "../planner/export_menu";
import { setPackOpener } from "../planner/pack_entry";
import { current } from "../planner/routes";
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
  zonesSub?: string;
}
interface PackFile {
  path: string;
  tag: string;
  warning?: string;
}
interface PackAnswer {
  name: string;
  zipName: string;
  zipB64?: string;
  files: PackFile[];
  route: { name: string; notes: string[]; refused: string | null; jrcKey: string };
  skipped: { id: string; reason: string }[];
  zoneCharts: number;
  zones: number;
  error?: string;
}
type TextKey =
  | "noVoyage"
  | "envFooter"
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
  | "doneCheck"
  | "doneRoute"
  | "doneTitle"
  | "doneUnzip"
  | "doneUserchart"
  | "download"
  | "downloaded"
  | "environmental"
  | "fileCount"
  | "fileWarning"
  | "furunoBadge"
  | "imported"
  | "inThePack"
  | "loading"
  | "menuLabel"
  | "menuSub"
  | "nextCharts"
  | "nextReview"
  | "noEtd"
  | "noRouteFile"
  | "noVoyageEyebrow"
  | "notInPack"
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
  | "splitChart"
  | "splitFile"
  | "title"
  | "warnings"
  | "warningsFailed"
  | "warningsNotRead"
  | "waypoints"
  | "zoneWpts"
  | "zonesIn"
  | "zonesInFiles";
type Texts = Record<TextKey, string> & { steps: string[] };

function exp(): Exp {
  return settings().exp as Exp;
}
function setExp(change: Partial<Exp>): void {
  setSetting("exp", { ...exp(), ...change });
}

export class PackPanel {
  readonly root: HTMLElement;
  private step = 0;
  private done: string | null = null;
  private busy = false;
  private readonly texts: Texts;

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

  private packArgs(zip: boolean): Record<string, unknown> | null {
    const args = exportArgs();
    const d = current().displayed;
    if (!args || !d) return null;
    return { ...args, reportStops: d.stops, totalNm: d.computed.totalNm, zip };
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
    const bar = el("div", { class: "pk-steps", role: "tablist" });
    t.steps.forEach((label, i) => {
      const b = el("button", { type: "button", role: "tab", "data-step": String(i), "aria-selected": String(i === this.step) }, label);
      b.addEventListener("click", () => {
        this.step = i;
        this.done = null;
        this.render();
      });
      bar.append(b);
    });
    this.root.append(bar);
    if (this.done !== null) this.renderDone(this.done);
    else if (this.step === 0) this.renderRoute();
    else if (this.step === 1) this.renderCharts();
    else this.renderReview();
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

  private renderRoute(): void {
    const t = this.texts;
    const formats = this.call<Format[]>("routeFormats");
    const sel = this.select("packRouteFmt", formats, exp().routeFmt, (v) => setExp({ routeFmt: v }));
    const sw = el("input", { type: "checkbox", id: "packZoneWpts" });
    sw.checked = exp().zoneWpts;
    sw.addEventListener("change", () => setExp({ zoneWpts: sw.checked }));
    this.root.append(
      el("label", { for: "packRouteFmt" }, t.routeFileFor),
      sel,
      el("label", { class: "pk-switch" }, sw, " ", t.zoneWpts),
      el("p", { class: "pk-saved" }, t.saved),
      this.nav([t.nextCharts, () => this.goto(1)]),
    );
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

  private renderCharts(): void {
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
      el("div", { class: "pk-card" }, el("h4", {}, t.warnings), el("p", { class: "pk-look" }, t.warningsFailed)),
      this.scopeCard("env", t.environmental, t.envFooter),
      this.scopeCard("sec", t.security, t.secFooter),
      this.nav([t.back, () => this.goto(0)], [t.nextReview, () => this.goto(2)]),
    );
  }

  private renderReview(): void {
    const t = this.texts;
    const args = this.packArgs(false);
    let pack: PackAnswer;
    try {
      pack = this.call<PackAnswer>("passagePack", args ?? {});
    } catch (e) {
      this.root.append(el("p", { class: "pk-error", role: "alert" }, fillText(t.buildFailed, { error: e instanceof Error ? e.message : String(e) })));
      return;
    }
    const checks = el("ul", { class: "pk-checks", id: "packChecks" });
    const look = (text: string) => checks.append(el("li", { class: "pk-look" }, text));
    const tick = (text: string) => checks.append(el("li", { class: "pk-tick" }, text));
    if (pack.route.refused) look(fillText(t.noRouteFile, { refused: pack.route.refused }));
    for (const n of pack.route.notes) look(n);
    look(t.warningsNotRead);
    for (const f of pack.files) if (f.warning) look(fillText(t.fileWarning, { file: f.path, warning: f.warning }));
    if (pack.zoneCharts > 0) {
      const ecdis = this.call<Format[]>("chartFormats").find((f) => f.id === exp().chartFmt)?.group === "ECDIS user chart";
      tick(fillText(ecdis ? t.zonesIn : t.zonesInFiles, { n: pack.zones, k: pack.zoneCharts }));
    }
    const reasons = new Map<string, string[]>();
    for (const s of pack.skipped) reasons.set(s.reason, [...(reasons.get(s.reason) ?? []), s.id]);
    for (const [reason, ids] of reasons) look(fillText(t.notInPack, { labels: ids.join(", "), reason }));
    look(t.checkEncs);
    const tree = el("ul", { class: "pk-tree", id: "packFiles" }, el("li", {}, pack.name));
    for (const f of pack.files) tree.append(el("li", {}, f.path));
    const download = el("button", { type: "button", id: "packDownload" }, t.download);
    download.disabled = this.busy || pack.files.length === 0 || pack.error !== undefined;
    download.addEventListener("click", () => void this.download());
    this.root.append(
      el("h4", {}, t.checks),
      checks,
      el("h4", {}, t.inThePack, " · ", fillText(t.fileCount, { n: pack.files.length })),
      tree,
      download,
      this.nav([t.back, () => this.goto(1)]),
    );
  }

  private async download(): Promise<void> {
    const t = this.texts;
    this.busy = true;
    try {
      const pack = this.call<PackAnswer>("passagePack", this.packArgs(true) ?? {});
      if (pack.error || !pack.zipB64) throw new Error(pack.error ?? "the pack is empty");
      const path = await this.app.platform.saveFile(pack.zipName, bytesFromBase64(pack.zipB64));
      if (path === null) return;
      if (pack.route.jrcKey) advanceJrcSaves(pack.route.jrcKey);
      this.done = pack.zipName;
      this.render();
    } catch (e) {
      window.alert(fillText(t.packFailed, { error: e instanceof Error ? e.message : String(e) }));
    } finally {
      this.busy = false;
    }
  }

  private renderDone(zipName: string): void {
    const t = this.texts;
    const steps = el("ol", {}, el("li", {}, t.doneUnzip));
    if (exp().routeFmt !== "sam" && exp().routeFmt !== "nacos") steps.append(el("li", {}, t.doneRoute));
    steps.append(el("li", {}, t.doneUserchart), el("li", {}, t.doneCheck));
    this.root.append(
      el("h4", { id: "packDone" }, t.doneTitle),
      el("p", { class: "pk-zip" }, zipName),
      el("p", {}, t.loading),
      steps,
      this.nav([t.backToReview, () => {
        this.done = null;
        this.render();
      }]),
    );
  }
}

export function startPackPanel(app: App, host: HTMLElement): PackPanel {
  const panel = new PackPanel(app);
  host.append(panel.root);
  setPackOpener(() => panel.open());
  return panel;
}

// The position of a departure or arrival row given as coordinates: shown (the position as a
// button, pick and clear buttons, the position's lines and check note) or edited (latitude and
// longitude rows of hemisphere, degrees and minutes, an error line and "Pick on the chart").
import { setSetting, settings } from "../settings";
import { el } from "../ui/dialog";
import * as calls from "./calls";
import { checkDMField, DM_KEYS, dmPartsEmpty, dmPartsOf, NUMERIC_PASTE, pastedDegMin, readDMParts, type DMKey, type DMParts } from "./dm";
import type { CoordEntry, StopRow } from "./store";

export interface CoordHooks {
  // A read position to make into a typed stop (and check); the row and the parts it came from.
  commit(row: StopRow, lat: number, lon: number): void;
  clear(row: StopRow): void; // the position was emptied
  changed(): void; // the entry state changed: refresh
  pick(row: StopRow): void;
  cancelPick(): boolean; // true when a pick was armed
  clearTitle(row: StopRow): string;
}

function hemiDefaults(): { ns: string; ew: string } {
  const h = settings().hemi as { ns?: string; ew?: string } | undefined;
  return { ns: h?.ns === "S" ? "S" : "N", ew: h?.ew === "W" ? "W" : "E" };
}

export function newEntry(parts?: DMParts): CoordEntry {
  const h = hemiDefaults();
  const p: DMParts = parts ?? { ns: h.ns, latD: "", latM: "", ew: h.ew, lonD: "", lonM: "" };
  return { parts: { ...p }, error: "", field: "" };
}

function partsOf(entry: CoordEntry): DMParts {
  const p = entry.parts;
  return { ns: p.ns ?? "N", latD: p.latD ?? "", latM: p.latM ?? "", ew: p.ew ?? "E", lonD: p.lonD ?? "", lonM: p.lonM ?? "" };
}

function rememberHemi(ns: string, ew: string): void {
  const h = hemiDefaults();
  if (h.ns !== ns || h.ew !== ew) setSetting("hemi", { ns, ew });
}

const COMPLETE: Record<DMKey, RegExp> = {
  latD: /^\d{2}$/,
  latM: /^\d{2}[.,]\d{2}$/,
  lonD: /^\d{3}$/,
  lonM: /^\d{2}[.,]\d{2}$/,
};

export class CoordView {
  readonly root: HTMLDivElement;
  private readonly shown: HTMLDivElement;
  private readonly editor: HTMLDivElement;
  private readonly posButton: HTMLButtonElement;
  private readonly pickShown: HTMLButtonElement;
  private readonly clearShown: HTMLButtonElement;
  private readonly lines: HTMLDivElement;
  private readonly fields: Record<DMKey, HTMLInputElement>;
  private readonly nsButton: HTMLButtonElement;
  private readonly ewButton: HTMLButtonElement;
  private readonly errorLine: HTMLParagraphElement;
  private row: StopRow | null = null;
  private label = "";

  constructor(private readonly hooks: CoordHooks) {
    this.posButton = el("button", { type: "button", class: "pl-pos", title: "Edit the position" });
    this.pickShown = el("button", { type: "button", class: "pl-icon", title: "Pick the position on the chart", "aria-label": "Pick the position on the chart" }, "◎");
    this.clearShown = el("button", { type: "button", class: "pl-icon pl-clear" }, "✕");
    this.lines = el("div", { class: "pl-pos-lines" });
    this.shown = el("div", { class: "pl-pos-shown" }, el("div", { class: "pl-pos-bar" }, this.posButton, this.pickShown, this.clearShown), this.lines);

    const field = (key: DMKey, placeholder: string, max: number) =>
      el("input", { class: `pl-dm pl-dm-${key}`, "data-key": key, inputmode: "decimal", placeholder, maxlength: String(max), autocomplete: "off", spellcheck: "false" });
    this.fields = {
      latD: field("latD", "DD", 2),
      latM: field("latM", "MM.mm", 5),
      lonD: field("lonD", "DDD", 3),
      lonM: field("lonM", "MM.mm", 5),
    };
    this.nsButton = el("button", { type: "button", class: "pl-hemi", role: "switch" });
    this.ewButton = el("button", { type: "button", class: "pl-hemi", role: "switch" });
    this.errorLine = el("p", { class: "pl-dm-error", role: "alert" });
    const pick = el("button", { type: "button", class: "pl-pick" }, "Pick on the chart");
    this.editor = el(
      "div",
      { class: "pl-dm-form" },
      el("div", { class: "pl-dm-row" }, this.nsButton, this.fields.latD, el("span", { class: "pl-mark" }, "°"), this.fields.latM, el("span", { class: "pl-mark" }, "′")),
      el("div", { class: "pl-dm-row" }, this.ewButton, this.fields.lonD, el("span", { class: "pl-mark" }, "°"), this.fields.lonM, el("span", { class: "pl-mark" }, "′")),
      this.errorLine,
      pick,
    );
    this.root = el("div", { class: "pl-coord" }, this.shown, this.editor);

    this.posButton.addEventListener("click", () => {
      const r = this.row;
      if (!r?.port) return;
      r.coord = newEntry(dmPartsOf(r.port.lat, r.port.lon));
      this.hooks.changed();
      this.fields.latD.focus();
    });
    this.pickShown.addEventListener("click", () => this.row && this.hooks.pick(this.row));
    pick.addEventListener("click", () => this.row && this.hooks.pick(this.row));
    this.clearShown.addEventListener("click", () => this.row && this.hooks.clear(this.row));
    for (const [button, lat] of [
      [this.nsButton, true],
      [this.ewButton, false],
    ] as const) {
      button.addEventListener("click", () => this.flip(lat));
      button.addEventListener("keydown", (e) => {
        if (["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"].includes(e.key)) {
          e.preventDefault();
          this.flip(lat);
        } else if (e.key === "Enter") {
          e.preventDefault();
          this.commit(true);
        }
      });
    }
    for (const key of DM_KEYS) this.wireField(key);
    this.editor.addEventListener("focusout", (e) => {
      const to = e.relatedTarget;
      if (to instanceof Node && this.editor.contains(to)) return;
      // Focus leaving the form commits (but not when the page itself lost focus).
      if (!to && !document.hasFocus()) return;
      this.commit(false);
    });
    this.editor.addEventListener("keydown", (e) => {
      if (e.key !== "Escape") return;
      if (this.hooks.cancelPick()) {
        e.preventDefault();
        return;
      }
      const r = this.row;
      if (r?.port && r.coord) {
        e.preventDefault();
        r.coord = null;
        this.hooks.changed();
        this.posButton.focus();
      }
    });
  }

  private entry(): CoordEntry | null {
    const r = this.row;
    if (!r) return null;
    if (!r.coord) r.coord = newEntry();
    return r.coord;
  }

  private flip(lat: boolean): void {
    const e = this.entry();
    if (!e) return;
    const p = partsOf(e);
    if (lat) e.parts.ns = p.ns === "S" ? "N" : "S";
    else e.parts.ew = p.ew === "W" ? "E" : "W";
    const q = partsOf(e);
    rememberHemi(q.ns, q.ew);
    this.paintHemi(q);
  }

  private setHemi(letter: string): void {
    const e = this.entry();
    if (!e) return;
    if (letter === "N" || letter === "S") e.parts.ns = letter;
    else e.parts.ew = letter;
    const q = partsOf(e);
    rememberHemi(q.ns, q.ew);
    this.paintHemi(q);
  }

  private paintHemi(p: DMParts): void {
    this.nsButton.textContent = p.ns;
    this.nsButton.setAttribute("aria-checked", p.ns === "S" ? "true" : "false");
    this.nsButton.title = p.ns === "S" ? "South (press to switch)" : "North (press to switch)";
    this.ewButton.textContent = p.ew;
    this.ewButton.setAttribute("aria-checked", p.ew === "W" ? "true" : "false");
    this.ewButton.title = p.ew === "W" ? "West (press to switch)" : "East (press to switch)";
  }

  private next(key: DMKey): HTMLInputElement | null {
    const i = DM_KEYS.indexOf(key);
    const k = DM_KEYS[i + 1];
    return k ? this.fields[k] : null;
  }

  private showError(msg: string, key: DMKey | ""): void {
    const e = this.entry();
    if (!e) return;
    e.error = msg;
    e.field = key;
    this.paintError(e);
  }

  private paintError(e: CoordEntry): void {
    this.errorLine.textContent = e.error;
    this.errorLine.hidden = e.error === "";
    for (const k of DM_KEYS) this.fields[k].toggleAttribute("aria-invalid", e.error !== "" && e.field === k);
  }

  private wireField(key: DMKey): void {
    const input = this.fields[key];
    const lat = key === "latD" || key === "latM";
    const degrees = key === "latD" || key === "lonD";
    input.addEventListener("beforeinput", (ev) => {
      if (ev.inputType !== "insertText" || ev.data === null) return;
      const ch = ev.data.toUpperCase();
      if ((lat && (ch === "N" || ch === "S")) || (!lat && (ch === "E" || ch === "W"))) {
        ev.preventDefault();
        this.setHemi(ch);
        return;
      }
      if (degrees && [".", ",", " ", "-"].includes(ch)) {
        ev.preventDefault();
        if (input.value.trim() !== "") this.next(key)?.focus();
        return;
      }
      const allowed = degrees ? /^\d+$/ : /^[\d.,]+$/;
      if (!allowed.test(ev.data)) ev.preventDefault();
    });
    input.addEventListener("input", () => {
      const e = this.entry();
      if (!e) return;
      const clean = degrees ? input.value.replace(/\D/g, "") : input.value.replace(/[^\d.,]/g, "");
      if (clean !== input.value) input.value = clean;
      e.parts[key] = clean;
      if (e.error && e.field === key) this.showError("", "");
      if (COMPLETE[key].test(clean) && checkDMField(key, partsOf(e)) === null) this.next(key)?.focus();
    });
    input.addEventListener("blur", () => {
      const e = this.row?.coord;
      if (!e) return;
      const msg = checkDMField(key, partsOf(e));
      if (msg) this.showError(msg, key);
      else if (e.field === key) this.showError("", "");
    });
    input.addEventListener("keydown", (ev) => {
      if (ev.key === "Enter") {
        ev.preventDefault();
        this.commit(true);
      }
    });
    input.addEventListener("paste", (ev) => {
      const text = ev.clipboardData?.getData("text") ?? "";
      ev.preventDefault();
      const e = this.entry();
      if (!e) return;
      const dm = pastedDegMin(text);
      if (dm) {
        e.parts[lat ? "latD" : "lonD"] = dm.d;
        e.parts[lat ? "latM" : "lonM"] = dm.m;
        this.showError("", "");
        this.paint(true);
        return;
      }
      const parsed = calls.parsePosition(text);
      if (parsed.ok) {
        const p = dmPartsOf(parsed.lat, parsed.lon);
        Object.assign(e.parts, p);
        rememberHemi(p.ns, p.ew);
        this.showError("", "");
        this.paint(true);
        this.fields.lonM.focus();
        return;
      }
      if (!NUMERIC_PASTE.test(text)) {
        this.showError(parsed.msg, key);
        return;
      }
      // Plain numbers go into the field as typed, within its own characters.
      const clean = degrees ? text.replace(/\D/g, "") : text.replace(/[^\d.,]/g, "");
      input.setRangeText(clean.slice(0, input.maxLength - input.value.length + (input.selectionEnd ?? 0) - (input.selectionStart ?? 0)), input.selectionStart ?? input.value.length, input.selectionEnd ?? input.value.length, "end");
      e.parts[key] = input.value;
    });
  }

  // Enter, or focus leaving the form: blank clears, an error shows, an unchanged position closes
  // the editor, a new one becomes the row's stop.
  commit(byEnter: boolean): void {
    const r = this.row;
    const e = r?.coord;
    if (!r || !e) return;
    const parts = partsOf(e);
    if (dmPartsEmpty(parts)) {
      e.error = "";
      e.field = "";
      if (r.port) this.hooks.clear(r);
      else this.paintError(e);
      return;
    }
    const read = readDMParts(parts);
    if (!read.ok) {
      this.showError(read.msg, read.key);
      if (byEnter) this.fields[read.key].focus();
      if (r.port) {
        r.port = null;
        r.note = "";
        this.hooks.changed();
      }
      return;
    }
    if (r.port && calls.formatDM(r.port.lat, r.port.lon) === calls.formatDM(read.lat, read.lon)) {
      r.coord = null;
      this.hooks.changed();
      return;
    }
    this.hooks.commit(r, read.lat, read.lon);
  }

  focusFirst(): void {
    if (!this.editor.hidden) this.fields.latD.focus();
    else this.posButton.focus();
  }

  private paint(force = false): void {
    const r = this.row;
    if (!r) return;
    const editing = !r.port || r.coord !== null;
    this.shown.hidden = editing;
    this.editor.hidden = !editing;
    if (!editing && r.port) {
      const p = r.port;
      const dm = calls.formatDM(p.lat, p.lon);
      this.posButton.textContent = dm;
      this.posButton.setAttribute("aria-label", `Position ${dm}. Press to edit`);
      const title = this.hooks.clearTitle(r);
      this.clearShown.title = title;
      this.clearShown.setAttribute("aria-label", title);
      const named = p.name !== dm && p.name !== calls.waypointName(p.lat, p.lon);
      this.lines.replaceChildren(
        el("span", { class: "pl-pos-line" }, named ? `${p.name} · ` : "", `${calls.formatDecimal(p.lat, p.lon)} (decimal)`),
      );
      return;
    }
    const e = this.entry();
    if (!e) return;
    const parts = partsOf(e);
    for (const k of DM_KEYS) if (force || document.activeElement !== this.fields[k]) this.fields[k].value = parts[k];
    this.paintHemi(parts);
    this.paintError(e);
  }

  update(row: StopRow, label: string): void {
    this.row = row;
    if (this.label !== label) {
      this.label = label;
      this.fields.latD.setAttribute("aria-label", `${label} latitude degrees`);
      this.fields.latM.setAttribute("aria-label", `${label} latitude minutes`);
      this.fields.lonD.setAttribute("aria-label", `${label} longitude degrees`);
      this.fields.lonM.setAttribute("aria-label", `${label} longitude minutes`);
      this.nsButton.setAttribute("aria-label", `${label} latitude hemisphere`);
      this.ewButton.setAttribute("aria-label", `${label} longitude hemisphere`);
    }
    this.paint();
  }
}

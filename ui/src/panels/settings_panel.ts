// The settings panel: a modal dialog "Settings" whose tabs lead to its sections (General, Vessel,
// Export, Avoid by default, Internet, Data). Every control writes its field of the settings
// record and saves it at once; the record comes back normalised by the core and every control
// shows what was kept.
import { ATTRIBUTION } from "../chart";
import { KORVANTA_VERSION } from "../config";
import type { App } from "../app";
import { renderInternetTab } from "../net/internet_tab";
import { knownNewVersion } from "../net/version_notice";
import { referenceCredits } from "../rail";
import { recomputeActive } from "../planner";
import { planner, refresh } from "../planner/store";
import { setSetting, settings, type Settings } from "../settings";
import { el, keepFocus } from "../ui/dialog";

// The position the coordinates format is shown on.
const SAMPLE = { lat: 1.2897, lon: 103.8501 };

const VESSEL_TYPES = ["", "Bulk carrier", "Container", "Tanker", "General cargo", "Ro-Ro", "Passenger", "Offshore", "Tug", "Other"];
const ROUGH_SEA: [number, string][] = [
  [2.5, "Small (<5,000 GT)"],
  [4, "Handysize / Supramax"],
  [6, "Panamax and above"],
];
const ZONE_CATEGORIES: [string, string][] = [
  ["eca", "Emission control areas"],
  ["hra", "High-risk areas"],
  ["war-risk", "War-risk areas"],
  ["warlike", "Warlike areas"],
  ["piracy", "Piracy areas"],
  ["vra", "Voluntary reporting areas"],
  ["corridor", "Transit corridors"],
  ["special-area", "MARPOL special areas"],
  ["pssa", "Particularly sensitive sea areas"],
];
const SCOPES: [string, string][] = [
  ["cross", "Zones the route crosses"],
  ["near", "Zones near the route"],
  ["all", "All zones"],
];

export const AVOID_EXPLANATION = "Passages a new session starts blocked. A restored session or a shared link keeps its own set instead.";
export const AVOID_NONE = "Nothing blocked by default.";

// The confirmation of "Use current".
export function avoidConfirm(n: number): string {
  if (n === 0) return "New sessions will start with nothing blocked";
  return `${n} ${n === 1 ? "passage" : "passages"} will be avoided in new sessions`;
}

type Rec = Record<string, unknown>;

function rec(v: unknown): Rec {
  return v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Rec) : {};
}

function grouped(n: number): string {
  return n.toLocaleString("en-US");
}

// ---- Controls bound to the record ----

class Form {
  private fills: (() => void)[] = [];
  private n = 0;
  constructor(private readonly app: App) {}

  id(base: string): string {
    return `set-${base}-${++this.n}`;
  }

  // Shows the record's current values in every control.
  fill(): void {
    for (const f of this.fills) f();
  }

  onFill(f: () => void): void {
    this.fills.push(f);
    f();
  }

  // Writes one field, saves, and lets every view show the change.
  save<K extends keyof Settings>(field: K, value: Settings[K]): void {
    setSetting(field, value);
    this.fill();
    refresh();
  }

  // A field of a nested record (vessel, rtz, exp, hemi).
  saveIn(record: "vessel" | "rtz" | "exp" | "hemi", key: string, value: unknown): void {
    this.save(record, { ...rec(settings()[record]), [key]: value } as never);
  }

  call<T>(fn: string, args: Rec = {}): T {
    return this.app.core.callRaw(fn, args) as T;
  }

  row(label: string, control: HTMLElement, ...after: (HTMLElement | string | null)[]): HTMLElement {
    return el("div", { class: "pn-field" }, el("label", { for: control.id }, label), el("div", { class: "pn-control" }, control, ...after));
  }

  select(label: string, options: [string, string][], get: () => string, set: (v: string) => void, ...after: (HTMLElement | null)[]): HTMLElement {
    const s = el("select", { id: this.id("select") }, ...options.map(([v, t]) => el("option", { value: v }, t)));
    this.onFill(() => {
      s.value = get();
    });
    s.addEventListener("change", () => set(s.value));
    return this.row(label, s, ...after);
  }

  check(label: string, get: () => boolean, set: (v: boolean) => void, note?: string): HTMLElement {
    const c = el("input", { type: "checkbox", id: this.id("check") });
    this.onFill(() => {
      c.checked = get();
    });
    c.addEventListener("change", () => set(c.checked));
    return el("div", { class: "pn-field pn-check" }, c, el("label", { for: c.id }, label, note ? el("small", {}, note) : null));
  }

  text(label: string, get: () => string, set: (v: string) => void, attrs: Record<string, string> = {}, ...after: (HTMLElement | null)[]): HTMLElement {
    const t = el("input", { type: "text", id: this.id("text"), spellcheck: "false", autocomplete: "off", ...attrs });
    this.onFill(() => {
      t.value = get();
    });
    t.addEventListener("change", () => {
      set(t.value);
      t.value = get();
    });
    return this.row(label, t, ...after);
  }

  // A number with its unit; a value that is not a number puts the stored one back.
  number(label: string, unit: string, get: () => number, set: (v: number) => void, attrs: Record<string, string> = {}): HTMLElement {
    const t = el("input", { type: "number", id: this.id("number"), inputmode: "decimal", ...attrs });
    this.onFill(() => {
      t.value = String(get());
    });
    const note = el("small", { class: "pn-hint-line", role: "status" });
    t.addEventListener("change", () => {
      const v = Number(t.value.replace(",", "."));
      note.textContent = "";
      if (t.value.trim() !== "" && Number.isFinite(v)) {
        set(v);
        // The core keeps values within their limits: say so when it did.
        if (attrs.min !== undefined && attrs.max !== undefined && (v < Number(attrs.min) || v > Number(attrs.max))) {
          note.textContent = `Kept within ${attrs.min} to ${attrs.max} ${unit}.`;
        }
      }
      t.value = String(get());
    });
    return this.row(label, t, el("span", { class: "pn-unit" }, unit), note);
  }
}

function section(id: string, title: string, ...children: (HTMLElement | null)[]): HTMLElement {
  return el("section", { id, class: "pn-section-block", "aria-labelledby": `${id}Title` }, el("h3", { id: `${id}Title` }, title), ...children);
}

// ---- Sections ----

function general(f: Form): HTMLElement {
  const s = () => settings();
  const unit = () => (s().units === "km" ? "km" : "nm");

  // Speed in the chosen unit: two decimals below 10, one from 10 up (the core's speed text).
  const speed = el("input", { type: "text", id: f.id("speed"), inputmode: "decimal", autocomplete: "off" });
  const speedUnit = el("span", { class: "pn-unit" });
  const speedNote = el("small", { class: "pn-hint-line", id: "speedNote" });
  f.onFill(() => {
    const t = f.call<{ text: string; field: string }>("speedText", { kn: Number(s().speedKn), unit: unit() });
    speed.value = t.field;
    speedUnit.textContent = unit() === "km" ? "km/h" : "kn";
  });
  speed.addEventListener("change", () => {
    const parsed = f.call<{ kn: number; clamped: boolean } | null>("parseSpeed", { text: speed.value, unit: unit() });
    speedNote.textContent = "";
    if (parsed) {
      f.save("speedKn", parsed.kn);
      if (parsed.clamped) {
        const [lo, hi] = [1, 40].map((kn) => f.call<{ field: string }>("speedText", { kn, unit: unit() }).field);
        speedNote.textContent = `Kept within ${lo} to ${hi} ${unit() === "km" ? "km/h" : "kn"}.`;
      }
    } else f.fill();
  });

  const sample = el("small", { class: "pn-hint-line", id: "coordsSample" });
  f.onFill(() => {
    sample.textContent = `e.g. ${f.call<string>("positionText", { ...SAMPLE, coords: String(s().coords) })}`;
  });

  return section(
    "settingsGeneral",
    "General",
    f.select(
      "Units",
      [
        ["nm", "Nautical miles (nm, kn)"],
        ["km", "Kilometres (km, km/h)"],
      ],
      () => unit(),
      (v) => f.save("units", v as Settings["units"]),
    ),
    f.row("Speed", speed, speedUnit, speedNote),
    f.check("Depart now", () => s().departNow !== false, (v) => f.save("departNow", v), "New voyages leave at the next whole hour (UTC)."),
    f.check("Pilot boarding by default", () => s().pilotDefault !== false, (v) => f.save("pilotDefault", v), "Choosing a port sets its pilot boarding place when it has one."),
    f.select(
      "Theme",
      [
        ["day", "Day"],
        ["night", "Night"],
        ["system", "System"],
      ],
      () => String(s().theme),
      (v) => f.save("theme", v as Settings["theme"]),
    ),
    f.select(
      "Coordinates",
      [
        ["dm", "Degrees and decimal minutes"],
        ["dms", "Degrees, minutes and seconds"],
        ["dec", "Decimal degrees"],
      ],
      () => String(s().coords),
      (v) => f.save("coords", v as Settings["coords"]),
      sample,
    ),
    f.select(
      "Typed latitudes",
      [
        ["N", "North unless marked"],
        ["S", "South unless marked"],
      ],
      () => String(rec(s().hemi).ns ?? "N"),
      (v) => f.saveIn("hemi", "ns", v),
    ),
    f.select(
      "Typed longitudes",
      [
        ["E", "East unless marked"],
        ["W", "West unless marked"],
      ],
      () => String(rec(s().hemi).ew ?? "E"),
      (v) => f.saveIn("hemi", "ew", v),
    ),
    f.select(
      "Clock",
      [
        ["24", "24-hour"],
        ["12", "12-hour"],
      ],
      () => (s().clock24 !== false ? "24" : "12"),
      (v) => f.save("clock24", v === "24"),
    ),
    f.select(
      "Times",
      [
        ["utc", "UTC"],
        ["local", "Local time"],
      ],
      () => (s().timeLocal === true ? "local" : "utc"),
      (v) => f.save("timeLocal", v === "local"),
    ),
    el("h4", {}, "NAVAREA warnings"),
    f.number("Near the route", "nm", () => Number(s().navwarnNm ?? 50), (v) => f.save("navwarnNm", v), { min: "1", max: "500", step: "5" }),
    el(
      "p",
      { class: "pn-note" },
      "How far off the track a NAVAREA warning counts as on your route. You can change it for one visit in the Warnings tool; it starts from this each time.",
    ),
  );
}

function vessel(f: Form): HTMLElement {
  const v = () => rec(settings().vessel);
  return section(
    "settingsVessel",
    "Vessel",
    f.text("Name", () => String(v().name ?? ""), (x) => f.saveIn("vessel", "name", x), { maxlength: "64" }),
    f.text("Call sign", () => String(v().callSign ?? ""), (x) => f.saveIn("vessel", "callSign", x), { maxlength: "16" }),
    f.text("MMSI", () => String(v().mmsi ?? ""), (x) => f.saveIn("vessel", "mmsi", x), { maxlength: "9", inputmode: "numeric" }),
    f.select(
      "Type",
      VESSEL_TYPES.map((t) => [t, t === "" ? "Not set" : t] as [string, string]),
      () => String(v().type ?? ""),
      (x) => f.saveIn("vessel", "type", x),
    ),
    f.number("Draft", "m", () => Number(v().draftM ?? 0), (x) => f.saveIn("vessel", "draftM", x), { min: "0", max: "40", step: "0.1" }),
    el("p", { class: "pn-note" }, "With a draft set, ports shallower than it are flagged. 0 switches the check off."),
    f.select(
      "Rough sea from",
      ROUGH_SEA.map(([m, label]) => [String(m), `${label} · ${m} m`] as [string, string]),
      () => String(v().roughM ?? 4),
      (x) => f.saveIn("vessel", "roughM", Number(x)),
    ),
  );
}

function exports(f: Form): HTMLElement {
  const r = () => rec(settings().rtz);
  const x = () => rec(settings().exp);
  const scope = (key: "env" | "sec") => rec(x()[key]);
  const saveScope = (key: "env" | "sec", field: string, value: unknown) => f.saveIn("exp", key, { ...scope(key), [field]: value });
  const cats = ZONE_CATEGORIES.map(([id, label]) =>
    f.check(
      label,
      () => (Array.isArray(x().zoneCats) ? (x().zoneCats as string[]) : []).includes(id),
      (on) => {
        const now = Array.isArray(x().zoneCats) ? (x().zoneCats as string[]) : [];
        f.saveIn("exp", "zoneCats", on ? [...now, id] : now.filter((c) => c !== id));
      },
    ),
  );
  const scopeRows = (key: "env" | "sec", title: string, withSplit: boolean) => [
    el("h4", {}, title),
    f.check("Include them", () => scope(key).on !== false, (on) => saveScope(key, "on", on)),
    f.select("Which", SCOPES, () => String(scope(key).scope ?? "cross"), (v) => saveScope(key, "scope", v)),
    f.number("Within", "nm", () => Number(scope(key).nm ?? 100), (v) => saveScope(key, "nm", v), { min: "1", max: "999", step: "1" }),
    withSplit ? f.check("One chart per area type", () => scope(key).split === true, (on) => saveScope(key, "split", on)) : null,
  ];
  return section(
    "settingsExport",
    "Export",
    el("h4", {}, "Route files"),
    f.number("Turn radius", "nm", () => Number(r().radiusNm ?? 2), (v) => f.saveIn("rtz", "radiusNm", v), { min: "0.1", max: "10", step: "0.1" }),
    f.number("Cross-track limit", "nm", () => Number(r().xtdNm ?? 2), (v) => f.saveIn("rtz", "xtdNm", v), { min: "0.1", max: "20", step: "0.1" }),
    f.number("Tolerance", "nm", () => Number(r().tolNm ?? 1), (v) => f.saveIn("rtz", "tolNm", v), { min: "0.1", max: "10", step: "0.1" }),
    f.text("File name", () => String(r().fileName ?? ""), (v) => f.saveIn("rtz", "fileName", v), { maxlength: "120" }),
    el("p", { class: "pn-note" }, "Placeholders: {from}, {to}, {vessel} and {date}."),
    f.check("Zone entry and exit waypoints", () => x().zoneWpts !== false, (on) => f.saveIn("exp", "zoneWpts", on)),
    el("div", { class: "pn-indent", role: "group", "aria-label": "Zone categories" }, ...cats),
    f.check("Fuel change-over waypoints", () => x().co === true, (on) => f.saveIn("exp", "co", on)),
    f.number("Change-over before ECA entry", "h", () => Number(x().coH ?? 2), (v) => f.saveIn("exp", "coH", v), { min: "1", max: "24", step: "1" }),
    el("h4", {}, "Passage pack"),
    f.check("NAVAREA warnings user chart", () => x().warn !== false, (on) => f.saveIn("exp", "warn", on)),
    f.check("Warnings that end before the ship gets there", () => x().incEnded !== false, (on) => f.saveIn("exp", "incEnded", on)),
    ...scopeRows("env", "Environmental zones", true),
    ...scopeRows("sec", "Security zones", false),
  );
}

function avoidDefaults(f: Form): HTMLElement {
  const chips = el("ul", { class: "pn-chips", id: "avoidDefaults" });
  const status = el("p", { class: "pn-status", role: "status", "aria-live": "polite", id: "avoidDefaultsStatus" });
  const useCurrent = el("button", { type: "button", class: "pn-button", id: "avoidUseCurrent" }, "Use current");
  const clear = el("button", { type: "button", class: "pn-button", id: "avoidDefaultsClear" }, "Clear");
  const list = () => (Array.isArray(settings().avoid) ? [...settings().avoid] : []).sort((a, b) => a.localeCompare(b));
  const blocked = () => {
    try {
      return [...planner().avoid].sort();
    } catch {
      return [];
    }
  };
  f.onFill(() => {
    const names = list();
    const now = blocked();
    chips.replaceChildren(
      ...(names.length === 0
        ? [el("li", { class: "pn-empty" }, AVOID_NONE)]
        : names.map((name) => {
            const x = el("button", { type: "button", class: "pn-x", "aria-label": `Remove ${name}`, title: `Remove ${name}` }, "✕");
            x.addEventListener("click", () => {
              status.textContent = "";
              f.save("avoid", settings().avoid.filter((n) => n !== name));
            });
            return el("li", { class: "pn-chip pn-chip-static" }, el("span", {}, name), x);
          })),
    );
    const stored = [...settings().avoid].sort();
    useCurrent.disabled = now.length === 0 || (stored.length === now.length && stored.every((n, i) => n === now[i]));
    clear.disabled = names.length === 0;
  });
  useCurrent.addEventListener("click", () => {
    const now = blocked();
    f.save("avoid", now);
    status.textContent = avoidConfirm(now.length);
  });
  clear.addEventListener("click", () => {
    f.save("avoid", []);
    status.textContent = avoidConfirm(0);
  });
  const arctic = f.check(
    "Allow Arctic routes",
    () => settings().allowArctic === true,
    (v) => {
      f.save("allowArctic", v);
      void recomputeActive().catch((e: unknown) => console.error("recompute", e));
    },
    "The Northeast and Northwest Passages are ice-bound most of the year and need ice class, permits and escort; they are avoided unless allowed.",
  );
  return section(
    "settingsAvoid",
    "Avoid by default",
    arctic,
    el("p", { class: "pn-note" }, AVOID_EXPLANATION),
    chips,
    el("div", { class: "pn-actions" }, useCurrent, clear),
    status,
  );
}

function internet(app: App): HTMLElement {
  const tab = el("div", { id: "internetTab" });
  void renderInternetTab(tab, app.platform);
  return section("settingsInternet", "Internet", tab);
}

function data(f: Form, app: App): HTMLElement {
  const info = (() => {
    try {
      return rec(f.call("engineInfo"));
    } catch {
      return {};
    }
  })();
  const ports = typeof info.countsText === "string" ? info.countsText : grouped(app.portCount);
  const credit = (prefix: string) => ATTRIBUTION.split(" · ").find((c) => c.startsWith(prefix)) ?? null;
  const dl = el("dl", { class: "pn-data" });
  const item = (term: string, value: Node | string) => dl.append(el("dt", {}, term), el("dd", {}, value));
  item("Ports", ports);
  item("Lane network", `${grouped(app.graph.nodes)} nodes, ${grouped(app.graph.edges)} edges`);
  item("Passages", grouped(app.graph.passages.length));
  const zones = (() => {
    try {
      return rec(f.call("riskZoneInfo"));
    } catch {
      return {};
    }
  })();
  const zoneCount = typeof zones.zones === "number" ? zones.zones : 0;
  item("Zones", zoneCount > 0 ? `${zoneCount} of ${String(zones.listed)} sourced` : "Not loaded yet");
  if (zoneCount > 0 && typeof zones.checkedAt === "string") item("Zones checked against sources", zones.checkedAt);
  const reference = (() => {
    try {
      return f.call("referenceData") as { items: { term: string; value: string }[]; credits: string[] };
    } catch {
      return { items: [], credits: [] };
    }
  })();
  for (const r of reference.items) item(r.term, r.value);
  item("Version", `Korvanta Desktop ${KORVANTA_VERSION}`);
  const offer = knownNewVersion();
  if (offer) item("New version", el("a", { href: offer.page, rel: "noopener" }, `${offer.version} is out · Download`));
  const credits = [
    "Ports: NGA World Port Index",
    credit("Lanes:"),
    "Lanes kept off land with the GSHHG shoreline (Wessel & Smith, LGPL)",
    credit("Land:"),
    zoneCount > 0 && typeof zones.credit === "string" ? `Zones: ${zoneCount} of ${String(zones.listed)} sourced · ${zones.credit}` : null,
    ...reference.credits,
    ...referenceCredits(),
  ].filter((c): c is string => c !== null);
  return section(
    "settingsData",
    "Data",
    dl,
    el("h4", {}, "Credits"),
    el("ul", { class: "pn-credits" }, ...credits.map((c) => el("li", {}, c))),
  );
}

// ---- The dialog ----

const SECTIONS: [string, string][] = [
  ["settingsGeneral", "General"],
  ["settingsVessel", "Vessel"],
  ["settingsExport", "Export"],
  ["settingsAvoid", "Avoid"],
  ["settingsInternet", "Internet"],
  ["settingsData", "Data"],
];

// Opens the settings panel (at `at`, a section id, when given); resolves when it is closed.
export function openSettings(app: App, at?: string): Promise<void> {
  const open = document.getElementById("settingsPanel");
  if (open) {
    open.querySelector<HTMLElement>(".kv-close")?.focus();
    return Promise.resolve();
  }
  const previousFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const f = new Form(app);
  const close = el("button", { type: "button", class: "kv-close", "aria-label": "Close", title: "Close" }, "×");
  const tabs = SECTIONS.map(([id, label]) => el("button", { type: "button", class: "pn-tab", "data-target": id, "aria-controls": id }, label));
  const body = el("div", { class: "pn-settings-body" }, general(f), vessel(f), exports(f), avoidDefaults(f), internet(app), data(f, app));
  const dialog = el(
    "div",
    { class: "kv-modal pn-settings", role: "dialog", "aria-modal": "true", "aria-labelledby": "settingsTitle" },
    el("header", {}, el("h2", { id: "settingsTitle" }, "Settings"), close),
    el("nav", { class: "kv-tabs pn-tabs", "aria-label": "Settings sections" }, ...tabs),
    body,
  );
  const backdrop = el("div", { id: "settingsPanel", class: "kv-backdrop" }, dialog);

  // The tab of the section at the top of the view is marked current.
  const mark = () => {
    const top = body.getBoundingClientRect().top + 24;
    let currentId = SECTIONS[0]?.[0] ?? "";
    for (const [id] of SECTIONS) {
      const sec = document.getElementById(id);
      if (sec && sec.getBoundingClientRect().top <= top) currentId = id;
    }
    if (body.scrollTop + body.clientHeight >= body.scrollHeight - 2) currentId = SECTIONS[SECTIONS.length - 1]?.[0] ?? currentId;
    for (const t of tabs) {
      if (t.dataset.target === currentId) t.setAttribute("aria-current", "true");
      else t.removeAttribute("aria-current");
    }
  };
  for (const t of tabs) {
    t.addEventListener("click", () => {
      const target = document.getElementById(t.dataset.target ?? "");
      if (!target) return;
      body.scrollTo({ top: target.offsetTop });
      target.querySelector<HTMLElement>("input, select, button")?.focus({ preventScroll: true });
    });
  }
  body.addEventListener("scroll", mark, { passive: true });

  return new Promise<void>((resolve) => {
    const releaseFocus = keepFocus(dialog, () => done());
    const done = () => {
      releaseFocus();
      backdrop.remove();
      if (previousFocus && previousFocus.isConnected) previousFocus.focus();
      resolve();
    };
    close.addEventListener("click", done);
    backdrop.addEventListener("mousedown", (ev) => {
      if (ev.target === backdrop) done();
    });
    document.body.append(backdrop);
    const target = at ? document.getElementById(at) : null;
    if (target) body.scrollTo({ top: target.offsetTop });
    mark();
    close.focus();
  });
}

// Keeps the "Avoid by default" buttons in step with the planner's blocked set while it is open.
export function settingsAvoidChanged(): void {
  const b = document.getElementById("avoidUseCurrent") as HTMLButtonElement | null;
  if (!b) return;
  let now: string[] = [];
  try {
    now = [...planner().avoid].sort();
  } catch {
    return;
  }
  const stored = [...settings().avoid].sort();
  b.disabled = now.length === 0 || (stored.length === now.length && stored.every((n, i) => n === now[i]));
}

// The settings record: read once at start-up through the core (which normalises every field),
// held here as the one copy the page reads, and written back whole after every change.
import type { Core } from "./core";

export interface Settings {
  units: "nm" | "km";
  speedKn: number;
  departNow: boolean;
  pilotDefault: boolean;
  theme: "day" | "night" | "system";
  coords: "dm" | "dms" | "dec";
  clock24: boolean;
  timeLocal: boolean;
  avoid: string[];
  allowArctic: boolean;
  vessel: Record<string, unknown>;
  [field: string]: unknown;
}

const STORE_KEY = "korvanta.settings";
const THEME_KEY = "korvanta.theme";
const SIDE_KEYS = {
  theme: THEME_KEY,
  wxThreshold: "korvanta.wxThreshold",
  countries: "korvanta.countries",
  timezones: "korvanta.timezones",
  loadline: "korvanta.loadline",
} as const;

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

let current: Settings | null = null;
let coreRef: Core | null = null;

export function loadSettings(core: Core): Settings {
  coreRef = core;
  const side: Record<string, string | null> = {};
  for (const [field, key] of Object.entries(SIDE_KEYS)) side[field] = read(key);
  current = core.callRaw("loadSettings", { stored: read(STORE_KEY), side }) as Settings;
  return current;
}

export function settings(): Settings {
  if (!current) throw new Error("the settings are read at start-up");
  return current;
}

// Changes one field, normalised by the core like a stored record, and saves the whole record.
export function setSetting<K extends keyof Settings>(field: K, value: Settings[K]): Settings {
  const next = { ...settings(), [field]: value };
  current = coreRef ? (coreRef.callRaw("loadSettings", { stored: JSON.stringify(next), side: {} }) as Settings) : next;
  try {
    localStorage.setItem(STORE_KEY, JSON.stringify(current));
  } catch {
    // The record in memory stays authoritative for the rest of the run.
  }
  if (field === "theme") applyTheme(current);
  return current;
}

function prefersLight(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: light)").matches;
}

export function isLight(s: Settings): boolean {
  return s.theme === "day" || (s.theme === "system" && prefersLight());
}

// The light marker class, and the side key the start-up screen is painted from.
export function applyTheme(s: Settings): void {
  const light = isLight(s);
  document.documentElement.classList.toggle("light", light);
  try {
    const value = light ? "light" : "dark";
    if (localStorage.getItem(THEME_KEY) !== value) localStorage.setItem(THEME_KEY, value);
  } catch {
    // no store: nothing to remember
  }
}

// Degree/minute entry parts: the field checks of the position entry form, as the core's
// coordinate text reads them (degrees of 1–3 digits; minutes of 1–2 digits with up to two
// decimals, the first comma taken as the point).
import * as calls from "./calls";

export type DMKey = "latD" | "latM" | "lonD" | "lonM";
export const DM_KEYS: readonly DMKey[] = ["latD", "latM", "lonD", "lonM"];

export interface DMParts {
  ns: string;
  latD: string;
  latM: string;
  ew: string;
  lonD: string;
  lonM: string;
}

function degreesOf(text: string): number | null {
  return /^\d{1,3}$/.test(text) ? Number(text) : null;
}

function minutesOf(text: string): number | null {
  const m = /^(\d{1,2})(?:[.,](\d{0,2}))?$/.exec(text);
  if (!m) return null;
  return Number(`${m[1]}.${m[2] || "0"}`);
}

// The validation message for one field, or null when it is blank or valid.
export function checkDMField(key: DMKey, parts: DMParts): string | null {
  const lat = key === "latD" || key === "latM";
  const text = parts[key].trim();
  if (text === "") return null;
  const limit = lat ? 90 : 180;
  const name = lat ? "Latitude" : "Longitude";
  if (key === "latD" || key === "lonD") {
    const d = degreesOf(text);
    return d === null || d > limit ? `${name} degrees must be 0–${limit}` : null;
  }
  const m = minutesOf(text);
  if (m === null || m >= 60) return `${name} minutes must be 0–59.99 (up to two decimals)`;
  const d = degreesOf((lat ? parts.latD : parts.lonD).trim());
  if (d === limit && m !== 0) return `At ${limit}° ${lat ? "latitude" : "longitude"}, minutes must be 0`;
  return null;
}

const BLANK: Record<DMKey, string> = {
  latD: "Enter the latitude degrees",
  latM: "Enter the latitude minutes (0 if none)",
  lonD: "Enter the longitude degrees",
  lonM: "Enter the longitude minutes (0 if none)",
};

export type DMRead = { ok: true; lat: number; lon: number } | { ok: false; key: DMKey; msg: string };

export function readDMParts(parts: DMParts): DMRead {
  for (const key of DM_KEYS) {
    const msg = checkDMField(key, parts);
    if (msg) return { ok: false, key, msg };
  }
  for (const key of DM_KEYS) if (parts[key].trim() === "") return { ok: false, key, msg: BLANK[key] };
  let lat = (degreesOf(parts.latD.trim()) ?? 0) + (minutesOf(parts.latM.trim()) ?? 0) / 60;
  let lon = (degreesOf(parts.lonD.trim()) ?? 0) + (minutesOf(parts.lonM.trim()) ?? 0) / 60;
  if (parts.ns.trim().toUpperCase() === "S") lat = -lat + 0;
  if (parts.ew.trim().toUpperCase() === "W") lon = -lon + 0;
  if (lon === -180) lon = 180;
  return { ok: true, lat, lon };
}

export function dmPartsEmpty(parts: DMParts): boolean {
  return DM_KEYS.every((k) => parts[k].trim() === "");
}

// Parts that show a position, read off the core's compact degree/minute text.
export function dmPartsOf(lat: number, lon: number): DMParts {
  const m = /^(\d+)°([\d.]+)'([NS]) (\d+)°([\d.]+)'([EW])$/.exec(calls.formatDM(lat, lon));
  if (!m) return { ns: lat < 0 ? "S" : "N", latD: "", latM: "", ew: lon < 0 ? "W" : "E", lonD: "", lonM: "" };
  return { ns: m[3] as string, latD: m[1] as string, latM: m[2] as string, ew: m[6] as string, lonD: m[4] as string, lonM: m[5] as string };
}

// A pasted "degrees then minutes" for one row: 1–3 digits, then °, - or whitespace, then minutes
// under 60 (optionally followed by a minute mark); minutes rounded to two decimals.
export function pastedDegMin(text: string): { d: string; m: string } | null {
  const m = /^\s*(\d{1,3})\s*(?:°\s*|-\s*|\s+)(\d{1,2}(?:[.,]\d+)?)\s*['′]?\s*$/.exec(text);
  if (!m) return null;
  const minutes = Number((m[2] as string).replace(",", "."));
  if (!(minutes < 60)) return null;
  const rounded = Math.round(minutes * 100) / 100;
  return { d: m[1] as string, m: rounded >= 60 ? "59.99" : String(rounded) };
}

// Characters a paste into a number field may hold without being refused outright.
export const NUMERIC_PASTE = /^[\d\s.,°'"′″+-]*$/;

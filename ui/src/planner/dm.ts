// Degree/minute entry parts of the position entry form; the core checks and reads them.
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

// The validation message for one field, or null when it is blank or valid.
export function checkDMField(key: DMKey, parts: DMParts): string | null {
  return calls.call<string | null>("checkDMField", { field: key, parts });
}

export type DMRead = { ok: true; lat: number; lon: number } | { ok: false; key: DMKey; msg: string };

// Checks the four fields in order, then asks for the first blank one; otherwise the position.
export function readDMParts(parts: DMParts): DMRead {
  return calls.call<DMRead>("readDMParts", { parts });
}

export function dmPartsEmpty(parts: DMParts): boolean {
  return DM_KEYS.every((k) => parts[k].trim() === "");
}

// Parts that show a position: whole degrees, minutes with two decimals.
export function dmPartsOf(lat: number, lon: number): DMParts {
  return calls.call<DMParts>("dmPartsOf", { lat, lon });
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

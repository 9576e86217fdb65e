// Typed wrappers over the core's planner functions. The rules and every text live in the core;
// these only shape the arguments and answers for the page.
import type { App } from "../app";
import { settings } from "../settings";
import type { ComputedRoute, LatLon, LonLat, Stop } from "./store";

let appRef: App | null = null;

export function bindCalls(app: App): void {
  appRef = app;
}

// One core function by name, for the few the wrappers below do not cover.
export function call<T>(fn: string, args: Record<string, unknown> = {}): T {
  if (!appRef) throw new Error("the planner starts after start-up");
  return appRef.core.callRaw(fn, args) as T;
}

export function unit(): string {
  return settings().units === "km" ? "km" : "nm";
}

export function coordsSetting(): string {
  return String(settings().coords ?? "dm");
}

// ---- Texts ----

export function distanceText(nm: number): string {
  return call<string>("distanceText", { nm, unit: unit() });
}

export function durationText(hours: number): string {
  return call<string>("durationText", { hours });
}

export function formatDM(lat: number, lon: number): string {
  return call<string>("formatDM", { lat, lon });
}

export function formatDecimal(lat: number, lon: number): string {
  return call<string>("formatDecimal", { lat, lon });
}

export function waypointName(lat: number, lon: number): string {
  return call<string>("waypointName", { lat, lon });
}

export function parsePosition(text: string): { ok: true; lat: number; lon: number } | { ok: false; msg: string } {
  return call("parsePosition", { text });
}

export interface RowLabel {
  label: string;
  clearTitle: string;
}

export function rowLabel(index: number, count: number, portMode: boolean): RowLabel {
  return call<RowLabel>("rowLabel", { index, count, portMode });
}

export interface Face {
  kind: "port" | "facility" | "waypoint";
  title: string;
  sub: string;
  code: string;
  routing: LatLon;
}

export function stopFace(stop: Stop): Face {
  return call<Face>("stopFace", { stop, coords: coordsSetting() });
}

export function laneMessage(stop: Stop): { level: "alert" | "caution"; text: string } | null {
  return call("laneMessage", { stop, unit: unit() });
}

export function laneNotes(stops: Stop[]): string[] {
  return call<string[]>("laneNotes", { stops, unit: unit() });
}

export function draftNotes(stops: Stop[], draftM: number): { level: "alert" | "caution" | null; lines: string[] } {
  return call("draftNotes", { stops, draftM });
}

export function passagePills(passages: string[], viaStops: number): string[] {
  return call<string[]>("passagePills", { passages, viaStops });
}

export interface RouteTab {
  title: string;
  context: string;
  from: Face;
  to: Face;
  badge: { text: string; sub: string; title: string } | null;
  savedTitle: string | null;
}

export function routeTab(args: {
  stops: Stop[];
  blocked: string[];
  passages: string[];
  badge?: "opt" | "twin" | "edited" | "imported";
  savedHours?: number;
  waypoints?: number;
}): RouteTab {
  return call<RouteTab>("routeTab", { ...args, coords: coordsSetting() });
}

export interface Timing {
  hours: number | null;
  speedKn: number;
  etaMs: number | null;
  duration: string | null;
}

export function routeTiming(totalNm: number, totalHours: number | undefined, speedKn: number, etdMs: number | null): Timing {
  const args: Record<string, unknown> = { totalNm, speedKn };
  if (totalHours !== undefined) args.totalHours = totalHours;
  if (etdMs !== null) args.etdMs = etdMs;
  return call<Timing>("routeTiming", args);
}

export function speedText(kn: number): { text: string; field: string } {
  return call("speedText", { kn, unit: unit() });
}

export function parseSpeed(text: string): { kn: number; clamped: boolean } | null {
  return call("parseSpeed", { text, unit: unit() });
}

export function speedForEta(totalNm: number, etdMs: number, etaMs: number): { kn: number; clamped: boolean } | null {
  return call("speedForEta", { totalNm, etdMs, etaMs });
}

export function savedHours(distHours: number | undefined, optHours: number | undefined): number | null {
  return call("savedHours", { distHours: distHours ?? null, optHours: optHours ?? null });
}

// ---- Stops ----

export interface PortRecord {
  id: string;
  name: string;
  lat: number;
  lon: number;
  node?: string;
  laneEnd?: LatLon;
  cutoff?: string;
  locode?: string;
  countryName?: string;
  [field: string]: unknown;
}

export interface CardFacility {
  id: string;
  name: string;
  lat: number;
  lon: number;
  chips: string[];
  dimmed: boolean;
}

export interface PortCard {
  name: string;
  position: boolean;
  countryLine: string;
  locode: string;
  flagCode: string;
  facts: { label: string; value: string }[];
  noFacts?: string;
  pilots: { heading: string; buttonTitle: string; entries: CardFacility[] };
  terminals: { heading: string; buttonTitle: string; entries: CardFacility[] };
  lane: { level: string; text: string } | null;
  draft: { level: string; text: string } | null;
  footer: string;
  noPilots?: string; // said when the shipped table has no pilot boarding place for the port
}

export function port(id: string): PortRecord | null {
  return call<PortRecord | null>("port", { id });
}

export function portByLocode(locode: string): PortRecord | null {
  return call<PortRecord | null>("portByLocode", { locode });
}

export function portCard(id: string): PortCard | null {
  return call<PortCard | null>("portCard", { id, settings: settings() });
}

export function snapNode(lat: number, lon: number): string {
  const s = call<{ node: string } | null>("snap", { lat, lon });
  return s?.node ?? "";
}

export function portStop(p: PortRecord, facilities: { id: string; name: string; lat: number; lon: number; pilot?: boolean }[], pilotDefault: boolean, n: number, node: string): Stop {
  return call<Stop>("portStop", { port: p, facilities, pilotDefault, n, node });
}

export function facilityStop(p: PortRecord, facility: { id: string; name: string; lat: number; lon: number; pilot?: boolean }, n: number, node: string): Stop {
  return call<Stop>("facilityStop", { port: p, facility, n, node });
}

export function waypointStop(lat: number, lon: number, n: number, typed: boolean, node: string): Stop {
  return call<Stop>("waypointStop", { lat, lon, n, typed, node });
}

export interface SearchRow {
  kind: "port" | "heading" | "facility";
  id?: string;
  port?: string;
  name?: string;
  text?: string;
  code?: string;
  sub?: string;
  position?: boolean;
  lat?: number;
  lon?: number;
  facilityCount?: number;
  expanded?: boolean;
  expandTitle?: string;
  label?: string;
  badge?: string;
  accessibleName?: string;
}

export function portSearch(text: string, expanded: string[]): SearchRow[] {
  return call<SearchRow[]>("portSearch", { text, coords: coordsSetting(), expanded });
}

export interface PositionCheck {
  kind: "sea" | "land" | "inland" | "cutoff";
  joinNm: number;
  checked: boolean;
  note?: string;
  refusal?: string;
}

export function positionCheck(lat: number, lon: number): PositionCheck {
  return call<PositionCheck>("positionCheck", { lat, lon, unit: unit() });
}

// ---- Routes ----

// The passages the core avoids by default (the Arctic ones unless allowed), with their reason.
export function defaultAvoid(allowArctic: boolean): { name: string; reason: string }[] {
  return call("defaultAvoid", { allowArctic });
}

// The refusal of a stop inside the Arctic route limits while Arctic routes are not allowed.
export function arcticRefusal(stops: Stop[], allowArctic: boolean): string | null {
  const engineStops = stops.map((p) => {
    const face = stopFace(p);
    const [lat, lon] = face.routing;
    return { id: p.id, lat, lon, node: p.node ?? "", title: face.title };
  });
  return call<string | null>("arcticRefusal", { stops: engineStops, allowArctic });
}

// The caution of a route that crosses an Arctic passage outside its season (month 1–12).
export function seasonCaution(passages: string[], month: number): string | null {
  return call<string | null>("seasonCaution", { passages, month });
}

export interface QueryOptions {
  blocked: string[];
  allowArctic: boolean; // false: the core avoids the Arctic passages as well
  optimise: boolean;
  month: string | null;
  speedKn: number;
}

function optionArgs(o: QueryOptions): Record<string, unknown> {
  const a: Record<string, unknown> = { blocked: o.blocked, allowArctic: o.allowArctic, optimise: o.optimise, speedKn: o.speedKn };
  if (o.month) a.month = o.month;
  return a;
}

export function signature(stops: Stop[], o: QueryOptions): string {
  return call<string>("signature", { stops, ...optionArgs(o) });
}

export function sameStops(a: Stop[], b: Stop[]): boolean {
  if (a.length !== b.length) return false;
  return call<boolean>("sameStops", { a, b });
}

// The engine's route for the stops in one mode; null for fewer than two stops. Throws on an
// engine failure (CoreError with the engine's text).
export function voyage(stops: Stop[], o: QueryOptions, mode: "auto" | "dist"): ComputedRoute | null {
  if (stops.length < 2) return null;
  const query = call<Record<string, unknown>>("voyageQuery", { stops, ...optionArgs(o), mode });
  return call<ComputedRoute | null>("voyage", query);
}

export function splitLeg(stops: Stop[], lat: number, lon: number): number | null {
  return call<number | null>("splitLeg", { stops, lat, lon });
}

export function tagPoints(a: [number, number][], b: [number, number][]): { a: [number, number]; b: [number, number] } | null {
  return call("tagPoints", { a, b });
}

// ---- Times and zones ----

export interface TimeField {
  text: string;
  chip: string;
  dst: boolean;
  offMin: number;
}
export interface TimeFields {
  etd: TimeField;
  eta: TimeField | null;
  etaOffMin: number;
  hint: string;
}

// The ETD and ETA fields in UTC or the ports' local time, as Settings › Times asks.
export function timeFields(from: Stop | null, to: Stop | null, etdMs: number | null, etaMs: number | null): TimeFields {
  const args: Record<string, unknown> = { nowMs: Date.now(), local: settings().timeLocal === true, clock24: settings().clock24 !== false };
  if (from) args.from = from;
  if (to) args.to = to;
  if (etdMs !== null) args.etdMs = etdMs;
  if (etaMs !== null) args.etaMs = etaMs;
  return call<TimeFields>("timeFields", args);
}

// The instant of a time typed into a field: in the stop's zone at that time when a stop is given
// (local time), else at `offMin`; null when it does not read.
export function parseTimeField(text: string, offMin: number, stop: Stop | null = null): number | null {
  return call<number | null>("parseTimeField", stop ? { text, stop } : { text, offMin });
}

export function offsetLabel(offMin: number): string {
  return call<string>("offsetLabel", { offMin });
}

// The night stretches of a drawn route sailed from `departMs` at `speedKn`.
export function nightStretches(coords: LonLat[], departMs: number, speedKn: number): { lines: LonLat[][]; nightNm: number; share: number } {
  return call("nightStretches", { coords, departMs, speedKn });
}

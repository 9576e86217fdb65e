// Open routes to and from their stored forms: compact stops, tracks and the link to a saved
// voyage. Encoding and the checks on reading are the core's; decoding a stop needs the port list
// and the graph, which the planner's calls reach.
import * as calls from "../planner/calls";
import { stopForFacility, stopForPort } from "../planner/form";
import { planner, type ComputedRoute, type OpenRoute, type Stop, type VoyageLink } from "../planner/store";

export type CompactStop = string | { t?: string; l?: string; n?: string; a?: number; o?: number; c?: number };

export function compactStops(stops: Stop[]): CompactStop[] {
  return calls.call<CompactStop[]>("compactStops", { stops });
}

export function compactRoute(route: ComputedRoute): unknown {
  return calls.call<unknown>("compactRoute", { route });
}

export function readRoute(stored: unknown): ComputedRoute | null {
  if (stored === undefined || stored === null) return null;
  return calls.call<ComputedRoute | null>("readRoute", { stored });
}

// One stored stop back as a planner stop, or null when it no longer reads.
export function decodeStop(c: unknown): Stop | null {
  if (typeof c === "string") {
    const byId = stopForPort(c);
    if (byId) return byId;
    const p = calls.portByLocode(c);
    return p ? stopForPort(p.id) : null;
  }
  if (c === null || typeof c !== "object") return null;
  const o = c as { t?: unknown; l?: unknown; n?: unknown; a?: unknown; o?: unknown; c?: unknown };
  if (typeof o.a !== "number" || typeof o.o !== "number" || !Number.isFinite(o.a) || !Number.isFinite(o.o)) return null;
  if (Math.abs(o.a) > 90 || Math.abs(o.o) > 180) return null;
  const s = planner();
  if (typeof o.t === "string" && typeof o.l === "string") {
    const p = calls.portByLocode(o.l);
    const f = p ? stopForFacility(p.id, o.t) : null;
    if (f) return f;
  }
  const typed = o.c === 1;
  const node = typeof o.n === "string" && o.n ? o.n : calls.snapNode(o.a, o.o);
  return calls.waypointStop(o.a, o.o, s.nextWp++, typed, node);
}

// A stored stop list back, or null when fewer than two stops read.
export function decodeStops(list: unknown): Stop[] | null {
  if (!Array.isArray(list)) return null;
  const stops = list.map(decodeStop).filter((x): x is Stop => x !== null);
  return stops.length >= 2 ? stops : null;
}

export function textList(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
}

// The change signature of an open route (planned routes; an imported or edited route signs its
// positions).
export function signatureOf(r: OpenRoute): string {
  if (r.imported || r.edit) return `i|${r.computed.wpts.map(([a, o]) => `${a.toFixed(5)},${o.toFixed(5)}`).join(";")}`;
  return calls.call<string>("routeSignature", { stops: r.ports, blocked: r.blocked, optimised: r.opt, totalNm: r.computed.totalNm });
}

export function linkOf(v: unknown): VoyageLink | null {
  if (v === null || typeof v !== "object") return null;
  const k = v as Record<string, unknown>;
  if (typeof k.i !== "string" || typeof k.n !== "string" || typeof k.g !== "string") return null;
  return { id: k.i, name: k.n, sig: k.g, s: typeof k.s === "number" ? k.s : planner().speedKn, t: typeof k.t === "number" ? k.t : null };
}

export function storedLink(l: VoyageLink): Record<string, unknown> {
  return { i: l.id, n: l.name, g: l.sig, s: l.s, t: l.t };
}

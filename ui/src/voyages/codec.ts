// Open routes to and from their stored forms: compact stops, tracks and the link to a saved
// voyage. Encoding and the checks on reading are the core's; decoding a stop needs the port list
// and the graph, which the planner's calls reach.
import * as calls from "../planner/calls";
import { stopForFacility, stopForPort } from "../planner/form";
import type { EditWaypoint, RouteEdit } from "../planner/editor";
import { endStop } from "../planner/import_route";
import { planner, type ComputedRoute, type OpenRoute, type Stop, type VoyageLink } from "../planner/store";
import { settings } from "../settings";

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

// The change signature of an open route: an edited route signs its waypoints, an imported one
// its positions, a planned one its stops, options and distance.
export function signatureOf(r: OpenRoute): string {
  const edit = r.edit as RouteEdit | undefined;
  if (edit) return calls.call<string>("routeSignature", { edited: edit.wpts });
  if (r.imported) return calls.call<string>("routeSignature", { positions: r.computed.wpts });
  return calls.call<string>("routeSignature", { stops: r.ports, blocked: r.blocked, optimised: r.opt, totalNm: r.computed.totalNm });
}

// A fixed track (imported or edited route) as the session record and saved voyages keep it:
// positions `w`, end names `n`, the route document `x`, the edit record `e` and, for an edit
// that started from a plan, the kept plan (`ep`, `eb`, `eo`). Null for a planned route.
export function fixedParts(r: OpenRoute): Record<string, unknown> | null {
  const edit = r.edit as RouteEdit | undefined;
  if (!edit && !r.imported) return null;
  const names = [r.ports[0]?.name ?? "", r.ports[r.ports.length - 1]?.name ?? ""];
  if (edit) {
    const parts = calls.call<Record<string, unknown>>("fixedEntry", { names, wpts: edit.wpts, from: edit.from, orig: edit.orig });
    if (edit.from === "plan") {
      parts.ep = compactStops(r.ports);
      if (r.blocked.length) parts.eb = r.blocked;
      if (r.opt) parts.eo = 1;
    }
    return parts;
  }
  const held = r.importedRoute as { imported?: unknown } | undefined;
  return calls.call<Record<string, unknown>>("fixedEntry", { names, document: held?.imported ?? null, points: r.computed.wpts });
}

interface FixedAnswer {
  names: [string, string];
  document: unknown;
  speedKn: number;
  wpts: EditWaypoint[];
  edit: { from: "plan" | "file"; wpts: EditWaypoint[]; orig: RouteEdit["orig"] } | null;
  editRejected: boolean;
  track: ComputedRoute;
  base?: { wpts: EditWaypoint[]; track: ComputedRoute };
}

// An imported or edited route back from its stored parts (see `fixedParts`), or null when its
// positions do not read. An edit record that does not match is dropped: the route comes back
// as imported.
export function fixedRoute(entry: Record<string, unknown>, speedKn: number): OpenRoute | null {
  const s = planner();
  const f = calls.call<FixedAnswer | null>("readFixed", { w: entry.w, n: entry.n, x: entry.x, e: entry.e, speedKn, settings: settings() });
  if (!f) return null;
  if (f.editRejected) console.warn("stored edit does not match its waypoints: the route opens as imported");
  const id = s.nextRouteId++;
  const first = f.wpts[0];
  const last = f.wpts[f.wpts.length - 1];
  if (!first || !last) return null;
  const importedRoute = (wpts: EditWaypoint[]) => ({ format: "", name: f.names[0] ?? "", wpts, imported: f.document, speedKn: f.speedKn, etdMs: null });
  const route: OpenRoute = {
    id,
    ports: [endStop(id, { ...first, name: f.names[0] }, "Start"), endStop(id, { ...last, name: f.names[1] }, "End")],
    computed: f.track,
    blocked: [],
    opt: false,
    imported: true,
    importedRoute: importedRoute(f.wpts),
  };
  if (!f.edit) return route;
  if (f.edit.from === "plan") {
    const plan = decodeStops(entry.ep);
    if (plan) route.ports = plan;
    route.blocked = textList(entry.eb).sort();
    route.opt = entry.eo === 1;
    route.imported = undefined;
    route.importedRoute = undefined;
    route.edit = { from: "plan", wpts: f.edit.wpts, orig: f.edit.orig, base: { computed: f.track } } satisfies RouteEdit;
    return route;
  }
  const base = f.base ?? { wpts: f.wpts, track: f.track };
  route.edit = {
    from: "file",
    wpts: f.edit.wpts,
    orig: f.edit.orig,
    base: { computed: base.track, imported: true, importedRoute: importedRoute(base.wpts) },
  } satisfies RouteEdit;
  route.importedRoute = importedRoute(base.wpts);
  return route;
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

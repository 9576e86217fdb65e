// Prices the passages of the active route: the nm that blocking each one would add ("On this
// route"), worked out in idle slices of at most 8 ms, remembered per route and blocked set; and
// the distance the avoided passages cost ("Avoided" heading).
//
// Route totals are memoised per stop list (by node and 4-decimal position) and blocked set, the
// key being the sorted names joined by "|".
import type { ComputedRoute, Stop } from "../planner/store";

export type Call = (fn: string, args?: Record<string, unknown>) => unknown;

// The route a passage is priced against.
export interface PricedRoute {
  ports: Stop[];
  computed: ComputedRoute;
  blocked: string[];
  allowArctic: boolean; // the Arctic passages are avoided as well unless allowed
  opt: boolean; // planned for time with currents: priced by two distance requests
  mode: string; // the optimisation state it was planned with ("dist" or "opt:<month>:<speed>")
}

export const SLICE_MS = 8;
export const MAX_PRICED = 30; // passages of a route that are priced
export const MAX_ROWS = 8; // rows shown
export const MINOR_NM = 20; // rows below this add too little to list (unless all do)
export const ALT_ROUTE_NM = 1;

export interface PriceRow {
  name: string;
  extra: number | null | undefined; // nm; null: cannot be known; undefined: not yet worked out
}

export interface OnRoute {
  rows: PriceRow[];
  done: boolean;
  minor: number; // passages of the route not shown
}

const MEMO_ROUTES = 32;
const REMEMBERED = 64;

function blockedKey(names: readonly string[]): string {
  return [...new Set(names)].sort().join("|");
}

// The memo key of a blocked set, with the Arctic setting it was priced under.
function setKey(names: readonly string[], allowArctic: boolean): string {
  return `${blockedKey(names)}${allowArctic ? "#arctic" : ""}`;
}

export function stopsKey(stops: readonly Stop[]): string {
  return stops.map((p) => `${p.node ?? ""}@${p.lat.toFixed(4)},${p.lon.toFixed(4)}`).join(";");
}

export function routeKey(r: PricedRoute): string {
  return `${stopsKey(r.ports)}#${setKey(r.blocked, r.allowArctic)}#${r.mode}`;
}

// The text of an extra distance: "+{d}" above 1 nm, "alt route" at 1 nm or less, nothing while
// unknown. `distance` is the core's distance text in the chosen unit.
export function extraText(extra: number | null | undefined, distance: (nm: number) => string): string {
  if (extra === undefined) return "…";
  if (extra === null) return "";
  return extra > ALT_ROUTE_NM ? `+${distance(extra)}` : "alt route";
}

// The rows to show once every passage has a price: by extra descending (unknown first), those
// of at least 20 nm (all when none is), at most 8.
export function pickRows(priced: PriceRow[], passageCount: number): OnRoute {
  const rank = (r: PriceRow) => (r.extra === null || r.extra === undefined ? Infinity : r.extra);
  const all = priced.map((r, i) => ({ r, i })).sort((a, b) => rank(b.r) - rank(a.r) || a.i - b.i).map((x) => x.r);
  let keep = all.filter((r) => rank(r) >= MINOR_NM);
  if (keep.length === 0) keep = all;
  const rows = keep.slice(0, MAX_ROWS);
  return { rows, done: true, minor: Math.max(0, passageCount - rows.length) };
}

// The note under the rows: "+{n} minor lane(s) on this route — tap its lock on the chart to block".
export function minorNote(n: number): string {
  if (n <= 0) return "";
  return `+${n} minor ${n === 1 ? "lane" : "lanes"} on this route — tap its lock on the chart to block`;
}

export class Pricing {
  private totals = new Map<string, Map<string, number | null>>(); // stops → blocked → total nm
  private queries = new Map<string, unknown[]>(); // stops → the engine's stop list
  private remembered = new Map<string, OnRoute>();
  private job: { key: string; route: PricedRoute; names: string[]; next: number; out: Map<string, number | null> } | null = null;
  private scheduled = false;

  // `onProgress` is told when a slice has run (the panel redraws).
  constructor(
    private readonly call: Call,
    private readonly onProgress: () => void,
    private readonly schedule: (work: () => void) => void = idle,
  ) {}

  private memo(stops: readonly Stop[]): Map<string, number | null> {
    const k = stopsKey(stops);
    let m = this.totals.get(k);
    if (!m) {
      if (this.totals.size >= MEMO_ROUTES) {
        this.totals.clear();
        this.queries.clear();
      }
      m = new Map();
      this.totals.set(k, m);
    }
    return m;
  }

  private engineStops(stops: Stop[]): unknown[] {
    const k = stopsKey(stops);
    let q = this.queries.get(k);
    if (!q) {
      const answer = this.call("voyageQuery", { stops }) as { stops: unknown[] };
      q = answer.stops;
      this.queries.set(k, q);
    }
    return q;
  }

  // Total nm of the route's stops with `blocked`, memoised; null when the engine cannot tell.
  nm(stops: Stop[], blocked: readonly string[], allowArctic: boolean): number | null {
    const m = this.memo(stops);
    const key = setKey(blocked, allowArctic);
    if (m.has(key)) return m.get(key) ?? null;
    let total: number | null = null;
    try {
      total = this.call("nm", { stops: this.engineStops(stops), blocked: [...new Set(blocked)].sort(), allowArctic }) as number | null;
    } catch (e) {
      console.warn("nm", e);
    }
    m.set(key, total);
    return total;
  }

  // A route planned without currents records its own total under its blocked set.
  record(route: PricedRoute): void {
    if (!route.opt) this.memo(route.ports).set(setKey(route.blocked, route.allowArctic), route.computed.totalNm);
  }

  // The nm that blocking `name` adds to the route, or null when it cannot be known.
  extraNm(route: PricedRoute, name: string): number | null {
    const enlarged = [...route.blocked, name];
    if (route.opt) {
      const base = this.nm(route.ports, route.blocked, route.allowArctic);
      const more = this.nm(route.ports, enlarged, route.allowArctic);
      return base === null || more === null ? null : more - base;
    }
    const m = this.memo(route.ports);
    const key = setKey(enlarged, route.allowArctic);
    let total: number | null;
    if (m.has(key)) total = m.get(key) ?? null;
    else {
      total = null;
      try {
        total = this.call("extra", {
          stops: this.engineStops(route.ports),
          blocked: [...route.blocked].sort(),
          allowArctic: route.allowArctic,
          name,
          legNm: route.computed.legNm,
          legPassages: route.computed.legPassages,
        }) as number | null;
      } catch (e) {
        console.warn("extra", e);
      }
      m.set(key, total);
    }
    return total === null ? null : total - route.computed.totalNm;
  }

  // The distance the avoided passages add: D − D0 (D the route's own total without currents,
  // else a distance request with the set; D0 a request with nothing blocked); null when unknown.
  avoidedDelta(route: PricedRoute): number | null {
    if (route.blocked.length === 0) return 0;
    const d = route.opt ? this.nm(route.ports, route.blocked, route.allowArctic) : route.computed.totalNm;
    const d0 = this.nm(route.ports, [], route.allowArctic);
    return d === null || d0 === null ? null : d - d0;
  }

  // The "On this route" rows of `route`. While they are not all priced, the first 8 passages
  // with what is known so far; `start` begins (or continues) the pricing.
  onRoute(route: PricedRoute, start: boolean): OnRoute {
    const key = routeKey(route);
    const known = this.remembered.get(key);
    if (known) return known;
    const blocked = new Set(route.blocked);
    const names = [...new Set(route.computed.passages)].filter((n) => !blocked.has(n)).slice(0, MAX_PRICED);
    if (this.job && this.job.key !== key) this.job = null; // the route changed: abandon
    if (start && !this.job && names.length > 0) {
      this.record(route);
      this.job = { key, route, names, next: 0, out: new Map() };
      this.kick();
    }
    const out = this.job?.key === key ? this.job.out : new Map<string, number | null>();
    return {
      rows: names.slice(0, MAX_ROWS).map((name) => ({ name, extra: out.has(name) ? out.get(name) : undefined })),
      done: names.length === 0,
      minor: Math.max(0, route.computed.passages.length - Math.min(MAX_ROWS, names.length)),
    };
  }

  // Drops the pricing under way (the panel closed or the route went).
  stop(): void {
    this.job = null;
  }

  private kick(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.schedule(() => {
      this.scheduled = false;
      this.slice();
    });
  }

  private slice(): void {
    const job = this.job;
    if (!job) return;
    const t0 = performance.now();
    while (job.next < job.names.length) {
      const name = job.names[job.next++] as string;
      job.out.set(name, this.extraNm(job.route, name));
      if (performance.now() - t0 > SLICE_MS) break;
    }
    if (this.job !== job) return;
    if (job.next >= job.names.length) {
      const priced = job.names.map((name) => ({ name, extra: job.out.get(name) ?? null }));
      if (this.remembered.size >= REMEMBERED) this.remembered.clear();
      this.remembered.set(job.key, pickRows(priced, job.route.computed.passages.length));
      this.job = null;
    } else {
      this.kick();
    }
    this.onProgress();
  }
}

// Runs `work` when the page is idle (or soon, where idle callbacks are missing).
function idle(work: () => void): void {
  if (typeof requestIdleCallback === "function") requestIdleCallback(() => work(), { timeout: 250 });
  else setTimeout(work, 0);
}

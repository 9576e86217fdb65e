// The window's session record ("korvanta.session" in the per-window session store): written
// 400 ms after the last refresh and at once when the window is hidden, and read back at start so
// that a reload brings back the open routes, the active tab, the stop form and the options.
import * as calls from "../planner/calls";
import { fitRoute } from "../planner/chart_layers";
import { arcticAllowed } from "../planner/routes";
import { change, emptyRow, planner, type OpenRoute, type PlannerState, type StopRow } from "../planner/store";
import { settings } from "../settings";
import { compactRoute, compactStops, decodeStop, decodeStops, fixedParts, fixedRoute, linkOf, readRoute, storedLink, textList } from "./codec";

export const SESSION_KEY = "korvanta.session";
export const SESSION_WRITE_DELAY_MS = 400;

function sessionStore(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

function entryOf(r: OpenRoute): Record<string, unknown> {
  const e: Record<string, unknown> = { p: compactStops(r.ports) };
  const fixed = fixedParts(r);
  if (!fixed) {
    if (r.blocked.length) e.b = r.blocked;
    if (r.opt) e.c = 1;
  } else Object.assign(e, fixed);
  if (r.acct) {
    e.k = storedLink(r.acct);
    if (!fixed) e.fc = compactRoute(r.computed);
  }
  return e;
}

// The record of the planner's state, or null when nothing is open and no row is filled.
export function sessionRecord(s: Readonly<PlannerState>): Record<string, unknown> | null {
  const entries: Record<string, unknown>[] = [];
  let active = -1;
  for (const r of s.routes) {
    const e = entryOf(r);
    if (r.id === s.activeId) active = entries.length;
    entries.push(e);
  }
  const last = s.rows.length - 1;
  const cm = s.rows.flatMap((row, i) => ((i === 0 || i === last) && !row.port && row.mode === "coord" ? [i] : []));
  const filled = s.rows.some((row) => row.port);
  if (!entries.length && !filled) return null;
  const rec: Record<string, unknown> = { v: 2, vs: entries, a: active >= 0 ? active : Math.max(0, entries.length - 1) };
  if (filled || cm.length) rec.d = s.rows.map((row) => (row.port ? (compactStops([row.port])[0] ?? null) : null));
  if (cm.length) rec.cm = cm;
  if (s.avoid.length) rec.bl = s.avoid;
  const speedSetting = Number(settings().speedKn) || 14;
  if (Math.abs(s.speedKn - speedSetting) >= 0.005) rec.s = Math.round(s.speedKn * 100) / 100;
  if (s.etdMs !== null) rec.t = s.etdMs;
  if (s.optOn) rec.o = 1;
  return rec;
}

let timer: ReturnType<typeof setTimeout> | null = null;
let restoring = false;

export function writeSession(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  if (restoring) return;
  const store = sessionStore();
  if (!store) return;
  try {
    const rec = sessionRecord(planner());
    if (rec) store.setItem(SESSION_KEY, JSON.stringify(rec));
    else store.removeItem(SESSION_KEY);
  } catch (e) {
    console.warn("session record not written", e);
  }
}

// After every refresh: the record is written once 400 ms have passed without another.
export function sessionChanged(): void {
  if (restoring) return;
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(writeSession, SESSION_WRITE_DELAY_MS);
}

export function installSessionWriter(): void {
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") writeSession();
  });
  window.addEventListener("pagehide", () => writeSession());
}

// The stored record's text; a copy in the persistent store is moved to the session store.
function storedText(): string | null {
  const store = sessionStore();
  let text = store?.getItem(SESSION_KEY) ?? null;
  try {
    const old = localStorage.getItem(SESSION_KEY);
    if (old !== null) {
      localStorage.removeItem(SESSION_KEY);
      if (text === null) {
        text = old;
        store?.setItem(SESSION_KEY, old);
      }
    }
  } catch {
    // no persistent store
  }
  return text;
}

function planned(r: { stops: OpenRoute["ports"]; blocked: string[] }, speedKn: number): OpenRoute["computed"] | null {
  try {
    return calls.voyage(r.stops, { blocked: [...r.blocked].sort(), allowArctic: arcticAllowed(), optimise: false, month: null, speedKn }, "auto");
  } catch (e) {
    console.warn("session restore", e);
    return null;
  }
}

// Brings back what the record holds (at start, once the chart is ready).
export function restoreSession(): void {
  const text = storedText();
  if (text === null) return;
  const rec = calls.call<Record<string, unknown> | null>("readSession", { stored: text });
  if (!rec) return;
  restoring = true;
  try {
    const s = planner();
    const speed = typeof rec.s === "number" && Number.isFinite(rec.s) ? Math.min(40, Math.max(1, rec.s)) : s.speedKn;
    const etd = typeof rec.t === "number" && Number.isFinite(rec.t) ? rec.t : s.etdMs;
    const routes: OpenRoute[] = [];
    let activeIndex: number | null = null;
    (rec.vs as Record<string, unknown>[]).forEach((e, i) => {
      const fixed = Array.isArray(e.w) ? fixedRoute(e, speed) : null;
      if (fixed) {
        const link = linkOf(e.k);
        if (link) fixed.acct = link;
        if (i === rec.a) activeIndex = routes.length;
        routes.push(fixed);
        return;
      }
      const stops = decodeStops(e.p);
      if (!stops) return;
      const blocked = textList(e.b).sort();
      const link = linkOf(e.k);
      const computed = (link ? readRoute(e.fc) : null) ?? planned({ stops, blocked }, speed);
      if (!computed) return;
      const r: OpenRoute = { id: s.nextRouteId++, ports: stops, computed, blocked, opt: false };
      if (link) r.acct = link;
      if (i === rec.a) activeIndex = routes.length;
      routes.push(r);
    });
    const rows: StopRow[] | null = Array.isArray(rec.d) && rec.d.length >= 2 ? rowsOf(rec.d, textNumbers(rec.cm)) : null;
    change((st) => {
      const userPlanned = st.routes.length > 0;
      st.routes = userPlanned ? [...routes, ...st.routes] : [...st.routes, ...routes];
      if (userPlanned) return;
      st.speedKn = speed;
      st.etdMs = etd;
      st.optOn = rec.o === 1;
      st.avoid = textList(rec.bl).sort();
      const active = activeIndex !== null ? routes[activeIndex] : routes[routes.length - 1];
      if (active) st.activeId = active.id;
      if (rows) st.rows = rows;
    });
    const active = planner().routes.find((r) => r.id === planner().activeId);
    if (active) fitRoute(active.computed.coords, 0);
  } finally {
    restoring = false;
  }
}

function textNumbers(v: unknown): number[] {
  return Array.isArray(v) ? v.filter((x): x is number => typeof x === "number") : [];
}

function rowsOf(d: unknown[], cm: number[]): StopRow[] {
  return d.map((c, i) => {
    const stop = c === null ? null : decodeStop(c);
    const row = emptyRow(cm.includes(i) ? "coord" : "port");
    row.port = stop;
    if (stop && /^wp:c/.test(stop.id) && (i === 0 || i === d.length - 1)) row.mode = "coord";
    return row;
  });
}

// The core's WebAssembly module and its one call surface.
//
// The module is built with emscripten as a classic script defining createKorvantaCore. Its text
// functions are reached through kv_call: one JSON request {"fn": NAME, ...arguments} in, one
// JSON answer out, synchronously on the page thread. An answer {"error": TEXT} becomes a thrown
// CoreError carrying that text.

import { tzAbbreviation, tzOffsetMinutes } from "./tz_offsets";

interface EmscriptenModule {
  cwrap(name: string, ret: "string", args: ["string"]): (arg: string) => string;
  cwrap(name: string, ret: "string", args: ["string", "number", "number"]): (a: string, b: number, c: number) => string;
  cwrap(name: string, ret: "number", args: "number"[]): (...args: number[]) => number;
  HEAPU8: Uint8Array;
}

interface ModuleOptions {
  wasmBinary?: ArrayBuffer;
  locateFile?: (path: string, prefix: string) => string;
  print?: (text: string) => void;
  printErr?: (text: string) => void;
  // Offsets of named time zones for the core (tz_offsets.ts).
  tzOffsetMinutes?: (tz: string, utcMs: number) => number | null;
  tzAbbreviation?: (tz: string, utcMs: number) => string | null;
}

declare global {
  interface Window {
    createKorvantaCore?: (options: ModuleOptions) => Promise<EmscriptenModule>;
  }
}

export class CoreError extends Error {
  override name = "CoreError";
}

// Answers of the functions the page calls; extend as functions are added to the surface.
export interface CoreFunctions {
  parsePosition: { args: { text: string }; result: { ok: true; lat: number; lon: number } | { ok: false; msg: string } };
  formatDM: { args: { lat: number; lon: number }; result: string };
  formatDecimal: { args: { lat: number; lon: number }; result: string };
  waypointName: { args: { lat: number; lon: number }; result: string };
}

// Data the core reads from bytes: the data sets, the sea mask, the coastline.
// The report fonts ("reportFont:<file>") and the report map's coastline as well.
export type DataKind =
  | "graph" | "ports" | "seamask" | "land" | "facilities" | "routeing" | "loadline" | "zones" | "navtex" | "dsc" | "navareas"
  | "reportCoast" | `reportFont:${string}` | "currents" | `currents/${string}` | "forecast" | `forecast/${string}`;

export interface Core {
  // Hands data over to the engine session; the answer describes what was built, and a failure
  // throws CoreError with the reader's own sentence.
  load(kind: DataKind, bytes: Uint8Array): Record<string, unknown>;
  call<F extends keyof CoreFunctions>(fn: F, args: CoreFunctions[F]["args"]): CoreFunctions[F]["result"];
  callRaw(fn: string, args?: Record<string, unknown>): unknown;
  gcDistanceNm(lat1: number, lon1: number, lat2: number, lon2: number): number;
  initialCourse(lat1: number, lon1: number, lat2: number, lon2: number): number;
  wrapLon(lon: number): number;
  // The running current overlay advanced `frames` frames over the view: its vertices (12 bytes
  // each: Mercator x, y as 32-bit floats, then RGBA bytes), a view into the module's memory valid
  // until the next call into the core; null when no overlay runs.
  particlesFrame(west: number, south: number, east: number, north: number, zoom: number, frames: number): Uint8Array | null;
}

function loadScript(url: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const s = document.createElement("script");
    s.src = url;
    s.onload = () => resolve();
    s.onerror = () => reject(new Error(`failed to load ${url}`));
    document.head.appendChild(s);
  });
}

// Loads the module from the page's own files. The .wasm bytes are fetched here and handed over,
// so the module never has to guess its own address.
export async function loadCore(base = ""): Promise<Core> {
  if (!window.createKorvantaCore) await loadScript(`${base}korvanta_core.js`);
  const create = window.createKorvantaCore;
  if (!create) throw new Error("korvanta_core.js did not define createKorvantaCore");
  const r = await fetch(`${base}korvanta_core.wasm`);
  if (!r.ok) throw new Error(`failed to load korvanta_core.wasm: ${r.status}`);
  const mod = await create({
    wasmBinary: await r.arrayBuffer(),
    print: (t) => console.info(t),
    printErr: (t) => console.warn(t),
    tzOffsetMinutes,
    tzAbbreviation,
  });
  const kvCall = mod.cwrap("kv_call", "string", ["string"]);
  const num4 = (name: string) => mod.cwrap(name, "number", ["number", "number", "number", "number"]);
  const gc = num4("kv_gcDistanceNm");
  const course = num4("kv_initialCourse");
  const wrap = mod.cwrap("kv_wrapLon", "number", ["number"]);
  const kvLoad = mod.cwrap("kv_load", "string", ["string", "number", "number"]);
  const alloc = mod.cwrap("kv_alloc", "number", ["number"]);
  const free = mod.cwrap("kv_free", "number", ["number"]);
  const particles = mod.cwrap("kv_particlesFrame", "number", ["number", "number", "number", "number", "number", "number"]);
  const particleVertices = mod.cwrap("kv_particlesVertices", "number", []);

  // Calls that hold the page's thread for more than a frame are marked in the browser's
  // performance timeline ("core:<fn>"), where start-up and responsiveness measurements find them.
  const timed = <T>(name: string, work: () => T): T => {
    const t0 = performance.now();
    try {
      return work();
    } finally {
      const t1 = performance.now();
      if (t1 - t0 > 16) performance.measure(`core:${name}`, { start: t0, end: t1 });
    }
  };
  const callRaw = (fn: string, args: Record<string, unknown> = {}): unknown => {
    const answer: unknown = timed(fn, () => JSON.parse(kvCall(JSON.stringify({ ...args, fn }))));
    if (answer !== null && typeof answer === "object" && !Array.isArray(answer) && "error" in answer) {
      const keys = Object.keys(answer);
      if (keys.length === 1) throw new CoreError(String((answer as { error: unknown }).error));
    }
    return answer;
  };
  const load = (kind: DataKind, bytes: Uint8Array): Record<string, unknown> => {
    const ptr = alloc(bytes.length);
    if (!ptr) throw new CoreError(`not enough memory for ${kind} (${bytes.length} bytes)`);
    let answer: unknown;
    try {
      mod.HEAPU8.set(bytes, ptr);
      answer = timed(`load:${kind}`, () => JSON.parse(kvLoad(kind, ptr, bytes.length)));
    } finally {
      free(ptr);
    }
    if (answer !== null && typeof answer === "object" && "error" in answer) {
      throw new CoreError(String((answer as { error: unknown }).error));
    }
    return answer as Record<string, unknown>;
  };
  return {
    load,
    call: (fn, args) => callRaw(fn, args as Record<string, unknown>) as never,
    callRaw,
    gcDistanceNm: (a, b, c, d) => gc(a, b, c, d),
    initialCourse: (a, b, c, d) => course(a, b, c, d),
    wrapLon: (x) => wrap(x),
    particlesFrame: (west, south, east, north, zoom, frames) => {
      const ptr = particles(west, south, east, north, zoom, frames);
      if (!ptr) return null;
      return new Uint8Array(mod.HEAPU8.buffer, ptr, particleVertices() * 12);
    },
  };
}

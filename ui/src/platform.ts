// The platform adapter: the one object through which the page reaches the desktop host.
//
// The host's command channel is window.webkit.messageHandlers.korvanta.postMessage({cmd, args}),
// which resolves to the command's result or rejects with the host's error text. Byte results
// (get_data) arrive as one Base64 string.
//
// The network side is the net bridge: the host's network-mode commands, the relay to the maker's
// services, outside links, the new-version check and the desk session. Every bridge operation
// fails with the host's own error text, unchanged.
import { KORVANTA_WEB_DOMAIN } from "./config";
import { createLiveServices, type LiveServices, type RelayResult, type RequestOptions } from "./services/service_fetch";

export interface NetState {
  online: boolean;
  locked: boolean;
  asked: boolean;
  kind: "bridge" | "laptop" | null;
}

// The relay's result and the request options are the service shim's (services/service_fetch.ts).
export type { RelayResult, RequestOptions };

// What the page sends as the arguments of net_request.
export interface RelayArgs {
  host: string;
  path: string;
  method: string;
  body: string | null;
  bodyB64: string | null;
  bearer: string | null;
  contentType: string | null;
  timeoutS: number | null;
  binary: boolean;
}

export interface DeskSession {
  token: string;
  email: string;
}

export interface VersionOffer {
  version: string;
  page: string;
}

export interface NetBridge {
  state(): Promise<NetState>;
  choose(kind: "bridge" | "laptop", lock: boolean): Promise<NetState>;
  setOnline(online: boolean): Promise<NetState>;
  lock(): Promise<NetState>;
  request(host: string, path: string, options?: RequestOptions): Promise<RelayResult>;
  openLink(url: string): Promise<void>;
  // A newer version than `current` with its download page on the maker's site, or null.
  newerVersion(current: string): Promise<VersionOffer | null>;
  // The desktop's account session (cached for 6 days), or null; never rejects.
  session(force?: boolean): Promise<DeskSession | null>;
}

// What the synced saved-voyage store uses to reach the account service's voyages.
export interface RemoteVoyages {
  readonly online: boolean;
  session(): Promise<{ email: string } | null>;
  call(path: string, method: string, body?: unknown): Promise<{ status: number; json: unknown } | null>;
}

export interface Platform {
  readonly kind: "desktop";
  loadDataset<T = unknown>(name: string): Promise<T>;
  // The data set's bytes as delivered (UTF-8 JSON), for the core to parse itself.
  loadDatasetBytes(name: string): Promise<Uint8Array>;
  // The land polygons the base chart draws, in the compact coastline file the core's land test
  // reads without parsing text (the chart's worker reads the GeoJSON itself).
  landSource(): Promise<Uint8Array>;
  loadAsset<T = unknown>(path: string): Promise<T>;
  loadImage(path: string): Promise<ImageBitmap>;
  assetUrl(path: string): string;
  warmDatasets(): void;
  saveFile(name: string, data: string | Uint8Array): Promise<string | null>;
  // Cryptographically random bytes (voyage ids).
  randomBytes(n: number): Uint8Array;
  readonly network: NetBridge;
  readonly remoteVoyages: RemoteVoyages;
  // The network state read when the adapter was created (null when it could not be read), and
  // whether that made the page online: live members exist only then.
  readonly onlineAtStart: boolean;
  readonly netState: NetState | null;
  // The live services (warnings feed and the rest) when online at start, otherwise null.
  readonly live: LiveServices | null;
  // Filled by later work: assistant and the saved-voyage store.
  readonly chat: null;
  readonly voyages: null;
  readonly linkable: false;
  readonly account: null;
  readonly analytics: null;
  readonly checkout: null;
  readonly feedback: null;
  readonly share: null;
  readonly counter: null;
  readonly routeServer: null;
  readonly appCache: null;
}

interface HostChannel {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { korvanta?: HostChannel } };
  }
}

// A host failure becomes an Error whose message is the host's text as it is.
export function hostError(e: unknown): Error {
  if (typeof e === "string") return new Error(e);
  if (e instanceof Error) return e;
  if (e !== null && typeof e === "object" && "message" in e) return new Error(String((e as { message: unknown }).message));
  return new Error(String(e));
}

export async function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const channel = window.webkit?.messageHandlers?.korvanta;
  if (!channel) throw new Error("the desktop host is not available");
  try {
    return await channel.postMessage({ cmd, args });
  } catch (e) {
    throw hostError(e);
  }
}

export function bytesFromBase64(text: string): Uint8Array {
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

// Offers each file of an export for saving in turn; a cancelled dialog ends the run.
export async function saveExportFiles(platform: Platform, files: readonly { name: string; dataB64: string }[]): Promise<void> {
  for (const f of files) {
    if ((await platform.saveFile(f.name, bytesFromBase64(f.dataB64))) === null) break;
  }
}

// Built in slices so that large payloads do not exhaust the call stack.
const BASE64_SLICE_BYTES = 32768;

export function base64FromBytes(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += BASE64_SLICE_BYTES) {
    s += String.fromCharCode(...bytes.subarray(i, i + BASE64_SLICE_BYTES));
  }
  return btoa(s);
}

export function asNetState(v: unknown): NetState {
  const o = (v ?? {}) as Record<string, unknown>;
  return {
    online: o.online === true,
    locked: o.locked === true,
    asked: o.asked === true,
    kind: o.kind === "bridge" || o.kind === "laptop" ? o.kind : null,
  };
}

// ---- the relay ----

// Maps the bridge's request options to net_request's arguments: bytes win over a JSON body, and
// a request that sends something is a POST unless it names its method.
export function relayArgs(host: string, path: string, o: RequestOptions = {}): RelayArgs {
  const hasBody = o.body !== undefined && o.body !== null;
  const hasBytes = o.bytes !== undefined && o.bytes !== null;
  return {
    host,
    path,
    method: o.method ?? (hasBody || hasBytes ? "POST" : "GET"),
    body: hasBody && !hasBytes ? JSON.stringify(o.body) : null,
    bodyB64: hasBytes ? base64FromBytes(o.bytes as Uint8Array) : null,
    bearer: o.bearer ?? null,
    contentType: o.contentType ?? null,
    timeoutS: o.timeoutS ?? null,
    binary: o.binary === true,
  };
}

export function asRelayResult(v: unknown): RelayResult {
  const o = (v ?? {}) as Record<string, unknown>;
  return {
    status: typeof o.status === "number" ? o.status : 0,
    contentType: typeof o.content_type === "string" ? o.content_type : "text/plain",
    body: typeof o.body === "string" ? o.body : "",
  };
}

// JSON of an answer body, or undefined when it is not JSON.
export function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

// ---- the new-version check ----

function versionPart(part: string | undefined): number {
  const n = Number.parseInt(part ?? "", 10);
  return Number.isFinite(n) ? n : 0;
}

// Compares dotted versions part by part from the left; a part that does not read as a decimal
// integer, and a missing part, count as 0. Negative when a < b, 0 when equal, positive when a > b.
export function compareVersions(a: string, b: string): number {
  const pa = a.split(".");
  const pb = b.split(".");
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = versionPart(pa[i]) - versionPart(pb[i]);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

export function isNewerVersion(version: string, current: string): boolean {
  return compareVersions(version, current) > 0;
}

// The offer in an answer of "/desk/version": a newer `version` whose `page` is an https address
// on the maker's web site; anything else gives null.
export function versionOffer(answer: RelayResult, current: string, webDomain: string): VersionOffer | null {
  if (answer.status !== 200) return null;
  const doc = parseJson(answer.body);
  if (doc === null || typeof doc !== "object") return null;
  const { version, page } = doc as Record<string, unknown>;
  if (typeof version !== "string" || typeof page !== "string") return null;
  let url: URL;
  try {
    url = new URL(page);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" || url.host !== webDomain) return null;
  return isNewerVersion(version, current) ? { version, page } : null;
}

// ---- the desk session ----

export const DESK_SESSION_KEY = "korvanta.deskSession";
// A stored desk session is used for 6 days.
export const DESK_SESSION_MAX_AGE_MS = 6 * 24 * 60 * 60 * 1000;

// The page's persistent key-value store, as far as the bridge uses it.
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

// The web view's storage; an unavailable store reads as empty and forgets what is written.
export const pageStore: KeyValueStore = {
  getItem: (key) => {
    try {
      return localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  setItem: (key, value) => {
    try {
      localStorage.setItem(key, value);
    } catch {
      // storage full or switched off: the value is simply not kept
    }
  },
  removeItem: (key) => {
    try {
      localStorage.removeItem(key);
    } catch {
      // nothing to remove from a store that cannot be reached
    }
  },
};

// The stored session when it is whole and younger than 6 days; a time stamp in the future (a
// clock set back) does not count as young.
export function cachedDeskSession(stored: string | null, nowMs: number): DeskSession | null {
  if (stored === null) return null;
  const o = parseJson(stored);
  if (o === null || typeof o !== "object") return null;
  const { token, email, at } = o as Record<string, unknown>;
  if (typeof token !== "string" || typeof email !== "string" || typeof at !== "number") return null;
  const age = nowMs - at;
  return age >= 0 && age < DESK_SESSION_MAX_AGE_MS ? { token, email } : null;
}

// ---- the bridge ----

export type HostCall = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface BridgeDeps {
  call?: HostCall; // the host's command channel (invoke)
  store?: KeyValueStore; // where the desk session is kept (the web view's storage)
  now?: () => number; // the clock, in milliseconds since the epoch
  webDomain?: string; // the maker's web site for the new-version page
}

// The host channel of `deps`, failing with the host's text as it is.
function hostCall(deps: BridgeDeps): HostCall {
  const raw = deps.call ?? invoke;
  return async (cmd, args) => {
    try {
      return await raw(cmd, args);
    } catch (e) {
      throw hostError(e);
    }
  };
}

export function createNetBridge(deps: BridgeDeps = {}): NetBridge {
  const call = hostCall(deps);
  const store = deps.store ?? pageStore;
  const now = deps.now ?? Date.now;
  const webDomain = deps.webDomain ?? KORVANTA_WEB_DOMAIN;

  const request = async (host: string, path: string, o?: RequestOptions): Promise<RelayResult> =>
    asRelayResult(await call("net_request", { ...relayArgs(host, path, o) }));

  // One session request at a time; callers arriving while it runs share its answer.
  let running: Promise<DeskSession | null> | null = null;
  const requestSession = async (): Promise<DeskSession | null> => {
    let answer: RelayResult;
    try {
      answer = asRelayResult(await call("desk_session"));
    } catch {
      return null;
    }
    const doc = parseJson(answer.body);
    const o = (doc !== null && typeof doc === "object" ? doc : {}) as Record<string, unknown>;
    if (answer.status !== 200 || typeof o.session !== "string" || typeof o.email !== "string") {
      if (answer.status === 401 || answer.status === 403) store.removeItem(DESK_SESSION_KEY);
      return null;
    }
    const session = { token: o.session, email: o.email };
    store.setItem(DESK_SESSION_KEY, JSON.stringify({ token: session.token, email: session.email, at: now() }));
    return session;
  };

  return {
    state: async () => asNetState(await call("net_state")),
    choose: async (kind, lock) => asNetState(await call("net_choose", { kind, lock })),
    setOnline: async (online) => asNetState(await call("net_set_online", { online })),
    lock: async () => asNetState(await call("net_lock")),
    request,
    openLink: async (url) => {
      await call("open_url", { url });
    },
    newerVersion: async (current) => versionOffer(await request("auth", "/desk/version"), current, webDomain),
    session: async (force = false) => {
      if (!force) {
        const cached = cachedDeskSession(store.getItem(DESK_SESSION_KEY), now());
        if (cached) return cached;
      }
      if (!running) {
        running = requestSession().finally(() => {
          running = null;
        });
      }
      return running;
    },
  };
}

// The account service's saved voyages under the desk session. A 401 renews the session once
// and repeats the call once; every failure gives null.
export function createRemoteVoyages(network: NetBridge, online: boolean): RemoteVoyages {
  const send = async (token: string, path: string, method: string, body: unknown) => {
    const r = await network.request("auth", `/api/voyages${path}`, { method, body, bearer: token });
    const json = parseJson(r.body);
    return { status: r.status, json: json === undefined ? null : json };
  };
  return {
    online,
    session: async () => {
      const s = await network.session(false);
      return s ? { email: s.email } : null;
    },
    call: async (path, method, body) => {
      try {
        const s = await network.session(false);
        if (!s) return null;
        const first = await send(s.token, path, method, body);
        if (first.status !== 401) return first;
        const fresh = await network.session(true);
        return fresh ? await send(fresh.token, path, method, body) : first;
      } catch {
        return null;
      }
    },
  };
}

// ---- data ----

async function fetchOk(path: string, failure: (status: number) => string): Promise<Response> {
  const r = await fetch(path);
  if (!r.ok) throw new Error(failure(r.status));
  return r;
}

async function fetchJson<T>(path: string, failure: (status: number) => string): Promise<T> {
  return (await (await fetchOk(path, failure)).json()) as T;
}

// Decoded with the colour channels exactly as stored, also where alpha is 0: forecast and
// current fields carry data in them.
async function fetchImage(path: string): Promise<ImageBitmap> {
  const r = await fetchOk(`/data/${path}`, (s) => `failed to load image "${path}": ${s}`);
  return createImageBitmap(await r.blob(), { premultiplyAlpha: "none", colorSpaceConversion: "none" });
}

// Created once at start-up; the network state is read here, and a failed read counts as offline.
// The live members are fixed now, so a change of network mode reloads the page.
export async function createPlatform(deps: BridgeDeps = {}): Promise<Platform> {
  const call = hostCall(deps);
  // 1. The net bridge.
  const network = createNetBridge(deps);
  // 2. The network state, once.
  let netState: NetState | null = null;
  try {
    netState = await network.state();
  } catch {
    netState = null;
  }
  // 3. Online at start: a state was read, it is online and the PC is not locked.
  const onlineAtStart = netState !== null && netState.online && !netState.locked;
  // 4. Members. The live services and the assistant exist only when online at start; the
  //    saved-voyage store is device-only on a locked PC and otherwise synced over remoteVoyages
  //    (told whether online at start). They are added by later work and stay null here.
  const remoteVoyages = createRemoteVoyages(network, onlineAtStart);
  // 5. Online at start: fetch the desk session in the background; a failure is ignored.
  if (onlineAtStart) void network.session(false);
  const datasetBytes = async (name: string) => bytesFromBase64((await call("get_data", { name })) as string);
  return {
    kind: "desktop",
    loadDataset: async <T>(name: string) => JSON.parse(new TextDecoder().decode(await datasetBytes(name))) as T,
    loadDatasetBytes: datasetBytes,
    landSource: async () =>
      new Uint8Array(await (await fetchOk("/data/land.bin", (s) => `failed to load land.bin: ${s}`)).arrayBuffer()),
    loadAsset: <T>(path: string) => fetchJson<T>(`/data/${path}`, (s) => `failed to load asset "${path}": ${s}`),
    loadImage: fetchImage,
    assetUrl: (path) => `/data/${path}`,
    warmDatasets: () => {},
    saveFile: async (name, data) => {
      const bytes = typeof data === "string" ? new TextEncoder().encode(data) : data;
      // Base64 text: the channel carries a long text far faster than an array of numbers.
      const saved = await call("save_export", { name, contents: base64FromBytes(bytes) });
      return typeof saved === "string" ? saved : null;
    },
    randomBytes: (n) => crypto.getRandomValues(new Uint8Array(n)),
    network,
    remoteVoyages,
    onlineAtStart,
    netState,
    live: onlineAtStart ? createLiveServices(network) : null,
    chat: null,
    voyages: null,
    linkable: false,
    account: null,
    analytics: null,
    checkout: null,
    feedback: null,
    share: null,
    counter: null,
    routeServer: null,
    appCache: null,
  };
}

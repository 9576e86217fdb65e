// The platform adapter: the one object through which the page reaches the desktop host.
//
// The host's command channel is window.webkit.messageHandlers.korvanta.postMessage({cmd, args}),
// which resolves to the command's result or rejects with the host's error text. Byte results
// (get_data) arrive as one Base64 string.

export interface NetState {
  online: boolean;
  locked: boolean;
  asked: boolean;
  kind: "bridge" | "laptop" | null;
}

export interface RelayResult {
  status: number;
  contentType: string | null;
  body: string;
}

export interface RequestOptions {
  method?: string;
  body?: unknown;
  bytes?: Uint8Array;
  bearer?: string;
  binary?: boolean;
  contentType?: string;
  timeoutS?: number;
}

export interface NetBridge {
  state(): Promise<NetState>;
  choose(kind: "bridge" | "laptop", lock: boolean): Promise<NetState>;
  setOnline(online: boolean): Promise<NetState>;
  lock(): Promise<NetState>;
  request(host: string, path: string, options?: RequestOptions): Promise<RelayResult>;
  openLink(url: string): Promise<void>;
}

export interface Platform {
  readonly kind: "desktop";
  loadDataset<T = unknown>(name: string): Promise<T>;
  landSource(): Promise<GeoJSON.FeatureCollection>;
  loadAsset<T = unknown>(path: string): Promise<T>;
  assetUrl(path: string): string;
  warmDatasets(): void;
  saveFile(name: string, data: string | Uint8Array): Promise<string | null>;
  readonly network: NetBridge;
  readonly onlineAtStart: boolean;
  readonly netState: NetState | null;
  // Filled by later work: live services, assistant and the saved-voyage store.
  readonly live: null;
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
function hostError(e: unknown): Error {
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

// Built in slices so that large payloads do not exhaust the call stack.
export function base64FromBytes(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode(...bytes.subarray(i, i + 32768));
  return btoa(s);
}

function asNetState(v: unknown): NetState {
  const o = (v ?? {}) as Record<string, unknown>;
  return {
    online: o.online === true,
    locked: o.locked === true,
    asked: o.asked === true,
    kind: o.kind === "bridge" || o.kind === "laptop" ? o.kind : null,
  };
}

function createNetBridge(): NetBridge {
  return {
    state: async () => asNetState(await invoke("net_state")),
    choose: async (kind, lock) => asNetState(await invoke("net_choose", { kind, lock })),
    setOnline: async (online) => asNetState(await invoke("net_set_online", { online })),
    lock: async () => asNetState(await invoke("net_lock")),
    request: async (host, path, o = {}) => {
      const hasBody = o.body !== undefined;
      const hasBytes = o.bytes !== undefined;
      const r = (await invoke("net_request", {
        host,
        path,
        method: o.method ?? (hasBody || hasBytes ? "POST" : "GET"),
        body: hasBody && !hasBytes ? JSON.stringify(o.body) : null,
        bodyB64: hasBytes && o.bytes ? base64FromBytes(o.bytes) : null,
        bearer: o.bearer ?? null,
        contentType: o.contentType ?? null,
        timeoutS: o.timeoutS ?? null,
        binary: o.binary === true,
      })) as { status: number; content_type?: string | null; body: string };
      return { status: r.status, contentType: r.content_type ?? null, body: r.body };
    },
    openLink: async (url) => {
      await invoke("open_url", { url });
    },
  };
}

async function fetchJson<T>(path: string, failure: (status: number) => string): Promise<T> {
  const r = await fetch(path);
  if (!r.ok) throw new Error(failure(r.status));
  return (await r.json()) as T;
}

// Created once at start-up; the network state is read here, and a failed read counts as offline.
export async function createPlatform(): Promise<Platform> {
  const network = createNetBridge();
  let netState: NetState | null = null;
  try {
    netState = await network.state();
  } catch {
    netState = null;
  }
  const onlineAtStart = netState !== null && netState.online && !netState.locked;
  return {
    kind: "desktop",
    loadDataset: async <T>(name: string) => {
      const text = (await invoke("get_data", { name })) as string;
      return JSON.parse(new TextDecoder().decode(bytesFromBase64(text))) as T;
    },
    landSource: () => fetchJson<GeoJSON.FeatureCollection>("/data/land.geojson", (s) => `failed to load land.geojson: ${s}`),
    loadAsset: <T>(path: string) => fetchJson<T>(`/data/${path}`, (s) => `failed to load asset "${path}": ${s}`),
    assetUrl: (path) => `/data/${path}`,
    warmDatasets: () => {},
    saveFile: async (name, data) => {
      const bytes = typeof data === "string" ? new TextEncoder().encode(data) : data;
      const saved = await invoke("save_export", { name, contents: Array.from(bytes) });
      return typeof saved === "string" ? saved : null;
    },
    network,
    onlineAtStart,
    netState,
    live: null,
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

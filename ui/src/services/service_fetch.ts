// The service fetch shim and the live services built on it. Features address the maker's two
// services as "kv://auth/<path>" and "kv://wx/<path>" and fetch them like any HTTP resource; the
// shim sends every request through the host's relay (net_request), so nothing leaves the PC
// unless the host's network mode allows it. The live services exist only when the page started
// online; offline the adapter has none and no feature can ask for anything.

// What the shim needs of the net bridge (platform.ts): its relay request, with the bridge's
// request options and result.
export interface RequestOptions {
  method?: string;
  body?: unknown;
  bytes?: Uint8Array;
  bearer?: string;
  binary?: boolean;
  contentType?: string;
  timeoutS?: number;
}
export interface RelayResult {
  status: number;
  contentType: string;
  body: string;
}
export interface ServiceBridge {
  request(host: string, path: string, options?: RequestOptions): Promise<RelayResult>;
}

function bytesFromBase64(text: string): Uint8Array {
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

const ADDRESS = /^kv:\/\/(auth|wx)(\/\S*)?$/;
const BEARER = /^Bearer (\S+)$/;

export type ServiceFetch = (input: string | URL | Request, init?: RequestInit) => Promise<Response>;

// The service key and path of a service address; anything else is a programming error.
export function serviceAddress(address: string): { key: "auth" | "wx"; path: string } {
  const m = ADDRESS.exec(address);
  if (!m) throw new Error(`not a Korvanta address: ${address}`);
  return { key: m[1] as "auth" | "wx", path: m[2] ?? "/" };
}

function headerOf(headers: HeadersInit | undefined, name: string): string | null {
  if (!headers) return null;
  return new Headers(headers).get(name);
}

function abortError(): Error {
  return new DOMException("The request was stopped", "AbortError");
}

async function bodyOptions(body: BodyInit | null | undefined, contentType: string | null): Promise<Partial<RequestOptions>> {
  if (body === undefined || body === null) return {};
  if (typeof body === "string") return { body: JSON.parse(body) as unknown };
  let bytes: Uint8Array | null = null;
  if (body instanceof Blob) bytes = new Uint8Array(await body.arrayBuffer());
  else if (body instanceof ArrayBuffer) bytes = new Uint8Array(body);
  else if (ArrayBuffer.isView(body)) bytes = new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  if (!bytes) return {};
  return contentType !== null ? { bytes, contentType } : { bytes };
}

// The relay's answer as a fetch response: the status, one content type, the body (none for 204
// and 304).
export function relayResponse(answer: RelayResult): Response {
  const empty = answer.status === 204 || answer.status === 304;
  const body = empty ? null : bytesFromBase64(answer.body);
  return new Response(body as BodyInit | null, {
    status: answer.status,
    headers: { "content-type": answer.contentType || "application/octet-stream" },
  });
}

export function createServiceFetch(network: ServiceBridge): ServiceFetch {
  return async (input, init = {}) => {
    const address = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    const { key, path } = serviceAddress(address);
    const signal = init.signal ?? undefined;
    if (signal?.aborted) throw abortError();
    const auth = headerOf(init.headers, "Authorization");
    const bearer = auth !== null ? BEARER.exec(auth)?.[1] : undefined;
    const options: RequestOptions = {
      ...(init.method ? { method: init.method } : {}),
      ...(await bodyOptions(init.body, headerOf(init.headers, "Content-Type"))),
      ...(bearer ? { bearer } : {}),
      binary: true,
      ...(path.startsWith("/velmo/chat") ? { timeoutS: 120 } : {}),
    };
    // Reading a body takes a turn: the signal may have fired meanwhile.
    if (signal?.aborted) throw abortError();
    const answer = network.request(key, path, options);
    if (!signal) return relayResponse(await answer);
    // A stopped call fails at once; the host's request runs on and its result is ignored.
    return new Promise<Response>((ok, fail) => {
      const stop = () => fail(abortError());
      signal.addEventListener("abort", stop, { once: true });
      answer.then(
        (a) => {
          signal.removeEventListener("abort", stop);
          try {
            ok(relayResponse(a));
          } catch (e) {
            fail(e);
          }
        },
        (e: unknown) => {
          signal.removeEventListener("abort", stop);
          fail(e);
        },
      );
    });
  };
}

// ---- the feed clients ----

// The rules a feed client follows, from the core: when a new load is due, whether an answer is
// the feed ("navwarn: 500", "navwarn: unexpected file" and the like otherwise), and the warning
// logged when a load fails.
export interface FeedRules {
  due(startedMs: number | null, nowMs: number): boolean;
  check(status: number, body: string): { ok: true } | { ok: false; error: string; reason: string | null };
  log: string;
}

const rules = new Map<string, FeedRules>();

// Start-up hands the core's rules of a feed address over once the core is loaded (the adapter is
// made before it).
export function setFeedRules(address: string, r: FeedRules): void {
  rules.set(address, r);
}

export interface FeedClient {
  // The feed's text, or null when it could not be loaded.
  latest(): Promise<string | null>;
}

// A client of one feed address: a load (finished or in flight) is shared while the rules say no
// new one is due; a failed load is forgotten at once (the next call tries again), logged, and
// gives null.
export function createFeedClient(fetchService: ServiceFetch, address: string, now: () => number = Date.now): FeedClient {
  let started: number | null = null;
  let load: Promise<string | null> | null = null;
  const fetchFeed = async (r: FeedRules): Promise<string> => {
    const answer = await fetchService(address);
    const body = await answer.text();
    const verdict = r.check(answer.status, body);
    if (!verdict.ok) throw new Error(verdict.reason ? `${verdict.error} (${verdict.reason})` : verdict.error);
    return body;
  };
  return {
    latest: () => {
      const r = rules.get(address);
      if (!r) return Promise.resolve(null);
      const t = now();
      if (load && !r.due(started, t)) return load;
      started = t;
      const mine: Promise<string | null> = fetchFeed(r).catch((e: unknown) => {
        if (load === mine) {
          load = null;
          started = null;
        }
        console.warn(`${r.log}: ${e instanceof Error ? e.message : String(e)}`);
        return null;
      });
      load = mine;
      return mine;
    },
  };
}

// The incidents client: the feed, and the incidents' pictures fetched through the service's image
// relay ("kv://auth/incidents/img?u=<address>") into local references; the pictures are reachable
// no other way, so `imgUrl` is always "".
export interface IncidentsClient extends FeedClient {
  imgLater(address: string): Promise<string | null>;
  imgUrl(address: string): string;
}

export const IMAGE_TABLE_SIZE = 30;

// `local` makes a local reference of a downloaded picture and `release` frees one (object URLs in
// the page).
export function createIncidentsClient(
  fetchService: ServiceFetch,
  now: () => number = Date.now,
  local: (blob: Blob) => string = (b) => URL.createObjectURL(b),
  release: (ref: string) => void = (r) => URL.revokeObjectURL(r),
): IncidentsClient {
  const feedClient = createFeedClient(fetchService, "kv://auth/incidents", now);
  // Insertion order is age order: the first key is the oldest entry.
  const table = new Map<string, Promise<string | null>>();
  const fetchImage = async (address: string): Promise<string | null> => {
    const answer = await fetchService(`kv://auth/incidents/img?u=${encodeURIComponent(address)}`);
    const type = answer.headers.get("content-type") ?? "";
    if (answer.status < 200 || answer.status >= 300 || !type.startsWith("image/")) return null;
    return local(await answer.blob());
  };
  return {
    latest: () => feedClient.latest(),
    imgUrl: () => "",
    imgLater: (address) => {
      const known = table.get(address);
      if (known) return known;
      const mine = fetchImage(address)
        .catch(() => null)
        .then((ref) => {
          if (ref === null && table.get(address) === mine) table.delete(address);
          return ref;
        });
      table.set(address, mine);
      while (table.size > IMAGE_TABLE_SIZE) {
        const [oldest, entry] = table.entries().next().value as [string, Promise<string | null>];
        table.delete(oldest);
        void entry.then((ref) => {
          if (ref !== null) release(ref);
        });
      }
      return mine;
    },
  };
}

// The forecast client: the run's manifest under "kv://wx/latest" (a load reused for 30 minutes, a
// failure forgotten at once, logged and null) and its step files (the last 8 kept, in the order
// they were added; concurrent requests for one file share its load).
export interface ForecastClient {
  manifest(): Promise<{ text: string; bytes: Uint8Array } | null>;
  step(file: string): Promise<Uint8Array>;
  readonly horizonHours: number;
  attribution: string;
}

export const FORECAST_MANIFEST_MS = 30 * 60 * 1000;
export const FORECAST_STEPS = 8;
const FORECAST_BASE = "kv://wx/latest";

export function createForecastClient(fetchService: ServiceFetch, now: () => number = Date.now): ForecastClient {
  let started: number | null = null;
  let load: Promise<{ text: string; bytes: Uint8Array } | null> | null = null;
  const steps = new Map<string, Promise<Uint8Array>>();
  const client: ForecastClient = {
    horizonHours: 384,
    attribution: "Forecast: NOAA GFS / GFS-Wave",
    manifest: () => {
      const t = now();
      if (load && started !== null && t >= started && t - started < FORECAST_MANIFEST_MS) return load;
      started = t;
      const mine: Promise<{ text: string; bytes: Uint8Array } | null> = (async () => {
        const answer = await fetchService(`${FORECAST_BASE}/manifest.json`);
        if (answer.status < 200 || answer.status >= 300) throw new Error(`forecast manifest: ${answer.status}`);
        const bytes = new Uint8Array(await answer.arrayBuffer());
        const text = new TextDecoder().decode(bytes);
        const parsed = JSON.parse(text) as { attribution?: unknown };
        if (typeof parsed.attribution === "string" && parsed.attribution) client.attribution = parsed.attribution;
        return { text, bytes };
      })().catch((e: unknown) => {
        if (load === mine) {
          load = null;
          started = null;
        }
        console.warn(`forecast manifest unavailable: ${e instanceof Error ? e.message : String(e)}`);
        return null;
      });
      load = mine;
      return mine;
    },
    step: (file) => {
      const known = steps.get(file);
      if (known) return known;
      const mine = (async () => {
        const answer = await fetchService(`${FORECAST_BASE}/${file}`);
        if (answer.status < 200 || answer.status >= 300) throw new Error(`forecast step "${file}": ${answer.status}`);
        return new Uint8Array(await answer.arrayBuffer());
      })();
      mine.catch(() => {
        if (steps.get(file) === mine) steps.delete(file);
      });
      steps.set(file, mine);
      while (steps.size > FORECAST_STEPS) steps.delete(steps.keys().next().value as string);
      return mine;
    },
  };
  return client;
}

export interface LiveServices {
  requiresNetwork: true;
  weather: ForecastClient;
  ais: null;
  navwarn: FeedClient;
  incidents: IncidentsClient;
}

export function createLiveServices(network: ServiceBridge): LiveServices {
  const fetchService = createServiceFetch(network);
  return {
    requiresNetwork: true,
    weather: createForecastClient(fetchService),
    ais: null,
    navwarn: createFeedClient(fetchService, "kv://auth/navwarn"),
    incidents: createIncidentsClient(fetchService),
  };
}

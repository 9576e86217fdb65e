// The two saved-voyage stores: the device store (everything in "korvanta.voyages") and the
// synchronised store, which keeps unsent saves in the same record as its outbox, pending
// deletions in "korvanta.voyagesGone" and the account's list with recently used bodies in
// "korvanta.voyagesCopy", and talks to the account service through the remote voyages
// interface. What each record holds and what every answer means are the core's rules; this file
// only moves records between the page's storage and the service.
import type { RemoteVoyages } from "../platform";

export const VOYAGES_KEY = "korvanta.voyages";
export const GONE_KEY = "korvanta.voyagesGone";
export const COPY_KEY = "korvanta.voyagesCopy";
export const DAMAGED_KEY = "korvanta.voyagesDamaged";
const MAX_BODIES = 12;
export const OUTBOX_EVERY_MS = 4 * 60 * 1000;

export interface VoyageMeta {
  from?: string;
  to?: string;
  nm?: number;
  etd?: number;
  eta?: number;
  via?: string;
  edited?: number;
  imported?: number;
  [key: string]: unknown;
}

export interface Summary {
  id: string;
  name: string;
  meta: VoyageMeta;
  updatedAt: number;
  waiting?: boolean;
}

export type VoyageBody = Record<string, unknown>;
export interface SavedVoyage extends Summary {
  body: VoyageBody;
}

export interface VoyageListing {
  voyages: Summary[];
  limit: number | null;
  stale: boolean;
  notice: string; // what could not be read ("" when all could)
}

export type SaveResult = "ok" | "retry" | "full" | "invalid" | "signed-out";

export interface VoyageStore {
  where(): "device" | "account";
  list(): Promise<VoyageListing>;
  get(id: string): Promise<{ summary: Summary; body: VoyageBody } | null>;
  save(id: string, name: string, meta: VoyageMeta, body: VoyageBody): Promise<SaveResult>;
  remove(id: string): Promise<string>;
  // Sends what is pending (the synchronised store; the device store has nothing to send).
  sendOutbox(): Promise<void>;
  pending(): boolean;
}

// The core's rules, as the stores ask for them.
export interface Rules {
  readVoyages(stored: string | null): { items: SavedVoyage[]; kept: unknown[]; unreadable: boolean; notice: string };
  voyagesText(items: SavedVoyage[], kept: unknown[]): string;
  readVoyage(item: unknown): SavedVoyage | null;
  sendOutcome(method: "PUT" | "DELETE", status: number | null): string;
  mergedVoyages(outbox: Summary[], copy: Summary[], gone: string[], account: boolean): Summary[];
  summaries(answer: unknown): { voyages: Summary[]; limit: number | null };
}

// The persistent store as the voyage stores need it: a write says whether it was kept.
export interface Storage {
  get(key: string): string | null;
  set(key: string, value: string): boolean;
  remove(key: string): void;
}

export const browserStorage: Storage = {
  get: (key) => {
    try {
      return localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  set: (key, value) => {
    try {
      localStorage.setItem(key, value);
      return true;
    } catch {
      return false;
    }
  },
  remove: (key) => {
    try {
      localStorage.removeItem(key);
    } catch {
      // nothing to remove from a store that cannot be reached
    }
  },
};

function summaryOf(v: SavedVoyage): Summary {
  return { id: v.id, name: v.name, meta: v.meta, updatedAt: v.updatedAt };
}

// The saved voyages of "korvanta.voyages", read with the core's checks. Entries that cannot be
// read are written back as they were; a record that cannot be read at all is put aside under
// "korvanta.voyagesDamaged" before the first write replaces it.
class VoyageRecord {
  constructor(
    private readonly storage: Storage,
    private readonly rules: Rules,
  ) {}

  read(): { items: SavedVoyage[]; kept: unknown[]; unreadable: boolean; notice: string } {
    return this.rules.readVoyages(this.storage.get(VOYAGES_KEY));
  }

  write(items: SavedVoyage[]): boolean {
    const now = this.read();
    if (now.unreadable) {
      const raw = this.storage.get(VOYAGES_KEY);
      if (raw !== null && this.storage.get(DAMAGED_KEY) === null && !this.storage.set(DAMAGED_KEY, raw)) return false;
    }
    return this.storage.set(VOYAGES_KEY, this.rules.voyagesText(items, now.kept));
  }
}

// Everything on this PC (a locked PC).
export class DeviceStore implements VoyageStore {
  private readonly record: VoyageRecord;
  constructor(
    storage: Storage,
    rules: Rules,
    private readonly now: () => number = Date.now,
  ) {
    this.record = new VoyageRecord(storage, rules);
  }
  where(): "device" {
    return "device";
  }
  async list(): Promise<VoyageListing> {
    const r = this.record.read();
    const voyages = r.items.map(summaryOf).sort((a, b) => b.updatedAt - a.updatedAt);
    return { voyages, limit: null, stale: false, notice: r.notice };
  }
  async get(id: string) {
    const v = this.record.read().items.find((x) => x.id === id);
    return v ? { summary: summaryOf(v), body: v.body } : null;
  }
  async save(id: string, name: string, meta: VoyageMeta, body: VoyageBody): Promise<SaveResult> {
    const items = this.record.read().items.filter((x) => x.id !== id);
    items.unshift({ id, name, meta, updatedAt: this.now(), body });
    return this.record.write(items) ? "ok" : "retry";
  }
  async remove(id: string): Promise<string> {
    const items = this.record.read().items.filter((x) => x.id !== id);
    return this.record.write(items) ? "ok" : "retry";
  }
  async sendOutbox(): Promise<void> {}
  pending(): boolean {
    return false;
  }
}

interface CopyRecord {
  who: string | null;
  list: Summary[];
  limit: number | null;
  bodies: Record<string, { at: number; body: VoyageBody; used: number }>;
}

// The account's voyages, with this PC's outbox of unsent saves and deletions.
export class SyncedStore implements VoyageStore {
  private readonly record: VoyageRecord;
  private email: string | null = null;
  private sending: Promise<void> | null = null;

  constructor(
    private readonly storage: Storage,
    private readonly rules: Rules,
    private readonly remote: RemoteVoyages,
    private readonly now: () => number = Date.now,
  ) {
    this.record = new VoyageRecord(storage, rules);
    this.email = this.copy().who;
  }

  // ---- the stored records ----

  private copy(): CopyRecord {
    const empty: CopyRecord = { who: null, list: [], limit: null, bodies: {} };
    try {
      const o = JSON.parse(this.storage.get(COPY_KEY) ?? "null") as Partial<CopyRecord> | null;
      if (!o || typeof o !== "object") return empty;
      const list = this.rules.summaries({ voyages: Array.isArray(o.list) ? o.list : [] }).voyages;
      const bodies = o.bodies && typeof o.bodies === "object" ? o.bodies : {};
      return { who: typeof o.who === "string" ? o.who : null, list, limit: typeof o.limit === "number" ? o.limit : null, bodies };
    } catch {
      return empty;
    }
  }

  // Keeps at most 12 bodies, the most recently used, and only of listed voyages.
  private writeCopy(c: CopyRecord): void {
    const listed = new Set(c.list.map((s) => s.id));
    const kept = Object.entries(c.bodies)
      .filter(([id]) => listed.has(id))
      .sort((a, b) => b[1].used - a[1].used)
      .slice(0, MAX_BODIES);
    this.storage.set(COPY_KEY, JSON.stringify({ ...c, bodies: Object.fromEntries(kept) }));
  }

  private gone(): string[] {
    try {
      const g = JSON.parse(this.storage.get(GONE_KEY) ?? "[]") as unknown;
      return Array.isArray(g) ? g.filter((x): x is string => typeof x === "string") : [];
    } catch {
      return [];
    }
  }

  private writeGone(ids: string[]): void {
    if (ids.length) this.storage.set(GONE_KEY, JSON.stringify([...new Set(ids)]));
    else this.storage.remove(GONE_KEY);
  }

  private outbox(): SavedVoyage[] {
    return this.record.read().items;
  }

  private dropFromOutbox(id: string): void {
    this.record.write(this.outbox().filter((x) => x.id !== id));
  }

  // A voyage the account now holds goes to the head of the copy, its body cached.
  private recordSent(v: SavedVoyage, answer: unknown): void {
    const o = (answer ?? {}) as { updatedAt?: unknown };
    const at0 = typeof o.updatedAt === "number" && Number.isFinite(o.updatedAt) ? o.updatedAt : this.now();
    const at = at0 < 1e12 ? at0 * 1000 : at0;
    const c = this.copy();
    c.list = [{ id: v.id, name: v.name, meta: v.meta, updatedAt: at }, ...c.list.filter((s) => s.id !== v.id)];
    c.bodies[v.id] = { at, body: v.body, used: this.now() };
    this.writeCopy(c);
  }

  private async session(): Promise<{ email: string } | null> {
    const s = await this.remote.session().catch(() => null);
    if (s) this.email = s.email;
    return s;
  }

  // ---- the store ----

  where(): "device" | "account" {
    return this.email ? "account" : "device";
  }

  pending(): boolean {
    return this.outbox().length > 0 || this.gone().length > 0;
  }

  async list(): Promise<VoyageListing> {
    let fresh = false;
    let limit: number | null = null;
    if (await this.session()) {
      await this.sendOutbox();
      const answer = await this.remote.call("", "GET");
      if (answer && answer.status >= 200 && answer.status < 300) {
        const got = this.rules.summaries(answer.json);
        const c = this.copy();
        this.writeCopy({ who: this.email, list: got.voyages, limit: got.limit, bodies: c.bodies });
        limit = got.limit;
        fresh = true;
      }
    }
    const r = this.record.read();
    const c = this.copy();
    const account = this.email !== null;
    const voyages = this.rules.mergedVoyages(r.items.map(summaryOf), c.list, this.gone(), account);
    return { voyages, limit: limit ?? c.limit, stale: account && !fresh, notice: r.notice };
  }

  async get(id: string) {
    const waiting = this.outbox().find((x) => x.id === id);
    if (waiting) return { summary: summaryOf(waiting), body: waiting.body };
    const c = this.copy();
    const summary = c.list.find((s) => s.id === id);
    const cached = c.bodies[id];
    if (summary && cached && cached.at === summary.updatedAt) {
      cached.used = this.now();
      this.writeCopy(c);
      return { summary, body: cached.body };
    }
    if (await this.session()) {
      const answer = await this.remote.call(`/${id}`, "GET");
      const v = answer && answer.status >= 200 && answer.status < 300 ? this.rules.readVoyage(answer.json) : null;
      if (v) {
        const now = this.copy();
        now.bodies[id] = { at: v.updatedAt, body: v.body, used: this.now() };
        this.writeCopy(now);
        return { summary: summaryOf(v), body: v.body };
      }
    }
    return summary && cached ? { summary, body: cached.body } : null;
  }

  async save(id: string, name: string, meta: VoyageMeta, body: VoyageBody): Promise<SaveResult> {
    const entry: SavedVoyage = { id, name, meta, updatedAt: this.now(), body };
    if (!this.record.write([entry, ...this.outbox().filter((x) => x.id !== id)])) return "retry";
    this.writeGone(this.gone().filter((g) => g !== id));
    if (!(await this.session())) return "ok";
    const answer = await this.remote.call(`/${id}`, "PUT", { name, meta, body });
    const outcome = this.rules.sendOutcome("PUT", answer ? answer.status : null);
    if (outcome === "keep") return "ok";
    this.dropFromOutbox(id);
    if (outcome === "sent") {
      this.recordSent(entry, answer?.json);
      return "ok";
    }
    if (outcome === "full" || outcome === "invalid") return outcome;
    return "retry";
  }

  async remove(id: string): Promise<string> {
    this.dropFromOutbox(id);
    const c = this.copy();
    if (c.list.some((s) => s.id === id)) {
      const answer = (await this.session()) ? await this.remote.call(`/${id}`, "DELETE") : null;
      if (this.rules.sendOutcome("DELETE", answer ? answer.status : null) === "keep") this.writeGone([...this.gone(), id]);
      const now = this.copy();
      now.list = now.list.filter((s) => s.id !== id);
      delete now.bodies[id];
      this.writeCopy(now);
    }
    return "ok";
  }

  // One run at a time: PUT each outbox entry, then DELETE each pending deletion, stopping at the
  // first answer that says "later" (none, 401, 403, ≥ 500).
  sendOutbox(): Promise<void> {
    if (!this.sending) {
      this.sending = this.sendAll().finally(() => {
        this.sending = null;
      });
    }
    return this.sending;
  }

  private async sendAll(): Promise<void> {
    if (!this.pending() || !(await this.session())) return;
    for (const v of [...this.outbox()].reverse()) {
      const answer = await this.remote.call(`/${v.id}`, "PUT", { name: v.name, meta: v.meta, body: v.body });
      const outcome = this.rules.sendOutcome("PUT", answer ? answer.status : null);
      if (outcome === "keep") return;
      this.dropFromOutbox(v.id);
      if (outcome === "sent") this.recordSent(v, answer?.json);
    }
    for (const id of this.gone()) {
      const answer = await this.remote.call(`/${id}`, "DELETE");
      if (this.rules.sendOutcome("DELETE", answer ? answer.status : null) === "keep") return;
      this.writeGone(this.gone().filter((g) => g !== id));
    }
  }
}

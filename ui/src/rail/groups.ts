// The chart's layer groups: which items of each group are on, what each group last had on
// ("korvanta.layerMemory") and which groups stay on when another tool opens ("korvanta.layerPins").
// The switching rules are the core's (layerGroupSet, layerItemSet, layerPin, layerFollow,
// layerRemember); the item states belong to the layers, reached through one owner per group.
import type { Core } from "../core";
import { setSetting, settings } from "../settings";

export type ItemsOn = Record<string, string[]>;

export interface GroupItem {
  key: string;
  label: string;
}

export interface LayerGroup {
  id: string;
  name: string;
  items: GroupItem[];
  one: boolean;
  openAll: boolean;
  firm: string[];
  dflt: string[];
}

export interface GroupTexts {
  count: string;
  groups: Record<string, { summary: string; pinTitle: string; paneTitle: string; on: boolean }>;
  tools: { id: string; title: string; group: string }[];
}

// Where a group's item states live: `get` answers the keys that are on, `set` switches to exactly
// the given keys.
export interface ItemOwner {
  get(): string[];
  set(keys: string[]): void;
}

const MEMORY_KEY = "korvanta.layerMemory";
const PINS_KEY = "korvanta.layerPins";

function readJson(key: string): unknown {
  try {
    const raw = localStorage.getItem(key);
    return raw ? (JSON.parse(raw) as unknown) : null;
  } catch {
    return null;
  }
}

function writeJson(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // no store: kept for this run only
  }
}

// Items kept in the `layers` flags of the settings record.
function settingsOwner(keys: string[]): ItemOwner {
  return {
    get: () => {
      const layers = (settings().layers as Record<string, boolean> | undefined) ?? {};
      return keys.filter((k) => layers[k] === true);
    },
    set: (on) => {
      const layers = { ...((settings().layers as Record<string, boolean> | undefined) ?? {}) };
      let changed = false;
      for (const k of keys) {
        const v = on.includes(k);
        if ((layers[k] === true) !== v) {
          layers[k] = v;
          changed = true;
        }
      }
      if (changed) setSetting("layers", layers);
    },
  };
}

// Items whose layer keeps no state of its own yet: held here for the run.
function memoryOwner(): ItemOwner {
  let on: string[] = [];
  return { get: () => on, set: (keys) => (on = [...keys]) };
}

export class LayerGroups {
  readonly groups: LayerGroup[];
  private readonly services: Record<string, boolean>;
  private readonly owners = new Map<string, ItemOwner>();
  private readonly subs = new Map<string, () => string>();
  private memory: ItemsOn;
  private pins: string[];
  private before: ItemsOn | null = null;
  private readonly callbacks: (() => void)[] = [];

  constructor(
    private readonly core: Core,
    services: { navwarn: boolean; incidents: boolean; weather: boolean },
  ) {
    this.services = services;
    this.groups = core.callRaw("layerGroups", services) as LayerGroup[];
    for (const g of this.groups) {
      const keys = g.items.map((i) => i.key);
      this.owners.set(g.id, g.id === "chart" || g.id === "warn" || g.id === "dsc" ? settingsOwner(keys) : memoryOwner());
    }
    const m = readJson(MEMORY_KEY);
    this.memory = {};
    if (m && typeof m === "object" && !Array.isArray(m))
      for (const [g, keys] of Object.entries(m as Record<string, unknown>))
        if (this.group(g) && Array.isArray(keys)) this.memory[g] = keys.filter((k): k is string => typeof k === "string");
    const p = readJson(PINS_KEY);
    this.pins = Array.isArray(p) ? p.filter((g): g is string => typeof g === "string" && g !== "chart" && !!this.group(g)) : [];
  }

  group(id: string): LayerGroup | undefined {
    return this.groups.find((g) => g.id === id);
  }

  // A line under an item's tile in the legend (the currents' month, for example).
  setTileSub(group: string, key: string, sub: () => string): void {
    this.subs.set(`${group}/${key}`, sub);
  }

  tileSub(group: string, key: string): string {
    return this.subs.get(`${group}/${key}`)?.() ?? "";
  }

  // A layer that keeps its own item states hands them over here.
  setOwner(group: string, owner: ItemOwner): void {
    this.owners.set(group, owner);
  }

  itemsOn(): ItemsOn {
    const out: ItemsOn = {};
    for (const g of this.groups) {
      const on = this.owners.get(g.id)?.get() ?? [];
      if (on.length) out[g.id] = [...on];
    }
    return out;
  }

  groupOn(group: string): boolean {
    return (this.itemsOn()[group] ?? []).length > 0;
  }

  itemOn(group: string, key: string): boolean {
    return (this.itemsOn()[group] ?? []).includes(key);
  }

  pinned(group: string): boolean {
    return this.pins.includes(group);
  }

  remembered(): ItemsOn {
    return { ...this.memory };
  }

  texts(): GroupTexts {
    return this.core.callRaw("layerTexts", { services: this.services, on: this.itemsOn(), pins: this.pins }) as GroupTexts;
  }

  setGroup(group: string, on: boolean): void {
    this.apply(this.core.callRaw("layerGroupSet", { services: this.services, on: this.itemsOn(), group, value: on, memory: this.memory }) as ItemsOn);
  }

  setItem(group: string, key: string, on: boolean): void {
    this.apply(this.core.callRaw("layerItemSet", { services: this.services, on: this.itemsOn(), group, key, value: on }) as ItemsOn);
  }

  setPinned(group: string, on: boolean): void {
    const answer = this.core.callRaw("layerPin", { on: this.itemsOn(), pins: this.pins, group, value: on }) as { pins: string[]; switchOn: boolean };
    this.pins = answer.pins;
    writeJson(PINS_KEY, this.pins);
    if (answer.switchOn) this.setGroup(group, true);
    else this.batch();
  }

  follow(tool: string, switchOthers: boolean): void {
    this.apply(
      this.core.callRaw("layerFollow", {
        services: this.services,
        on: this.itemsOn(),
        tool,
        switchOthers,
        pins: this.pins,
        memory: this.memory,
      }) as ItemsOn,
    );
  }

  onChange(callback: () => void): void {
    this.callbacks.push(callback);
  }

  private apply(next: ItemsOn): void {
    this.batch();
    for (const g of this.groups) this.owners.get(g.id)?.set(next[g.id] ?? []);
  }

  // Changes made in one turn of the event loop are one batch: afterwards the groups that went off
  // remember what they had on, and the views are redrawn.
  private batch(): void {
    if (this.before) return;
    this.before = this.itemsOn();
    setTimeout(() => {
      const before = this.before ?? {};
      this.before = null;
      const memory = this.core.callRaw("layerRemember", { before, after: this.itemsOn(), memory: this.memory }) as ItemsOn;
      if (JSON.stringify(memory) !== JSON.stringify(this.memory)) {
        this.memory = memory;
        writeJson(MEMORY_KEY, memory);
      }
      for (const c of this.callbacks) {
        try {
          c();
        } catch (e) {
          console.error("layer groups", e);
        }
      }
    }, 0);
  }
}

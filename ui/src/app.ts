// What the rest of the page reaches after start-up, and the one start-up step the planner may
// ask for early. Kept apart from main.ts, which only wires: panels and the planner import this,
// never the start-up routine.
import type { createChart } from "./chart";
import type { Core } from "./core";
import type { Platform } from "./platform";

export interface App {
  platform: Platform;
  core: Core;
  map: ReturnType<typeof createChart>;
  graph: { nodes: number; edges: number; passages: string[] };
  portCount: number;
  portPlaceholder: string;
}

let coastline: () => void = () => {};

// Start-up sets what reading the coastline into the core takes.
export function setCoastlineLoader(load: () => void): void {
  coastline = load;
}

// Reads the coastline into the core now unless that has been done.
export function ensureCoastline(): void {
  coastline();
}

// Work done in the page's idle moments, so that no single task holds the page for long.
import type { Core } from "./core";

// Runs `work` when the page is idle: an idle callback with a time-out where the web view has
// one, otherwise after a fixed delay.
export function whenIdle(work: () => void, timeoutMs: number, fallbackMs: number): void {
  if ("requestIdleCallback" in window) window.requestIdleCallback(() => work(), { timeout: timeoutMs });
  else setTimeout(work, fallbackMs);
}

// Runs `step` in idle moments, the first within `timeoutMs` (or after `fallbackMs`), until it
// answers that the work is done; a failure is logged under `what` and ends the steps.
export function idleSteps(what: string, step: () => boolean, timeoutMs: number, fallbackMs: number): void {
  const run = () => {
    try {
      if (!step()) whenIdle(run, 2000, 50);
    } catch (e) {
      console.error(what, e);
    }
  };
  whenIdle(run, timeoutMs, fallbackMs);
}

let landmarksStarted = false;

// The landmark bounds speed up only the searches by time against currents (distance searches
// use the contraction hierarchy), so they are prepared once a currents month is loaded: one
// search of the whole graph per idle moment. Searches made before they are ready are the same,
// only slower.
export function prepareLandmarks(core: Core): void {
  if (landmarksStarted) return;
  landmarksStarted = true;
  idleSteps("landmarks", () => (core.callRaw("landmarkStep", {}) as { done: boolean }).done, 2000, 50);
}

// Resolves in the page's next idle moment (within two seconds).
export function nextIdle(): Promise<void> {
  return new Promise((r) => whenIdle(() => r(), 2000, 50));
}

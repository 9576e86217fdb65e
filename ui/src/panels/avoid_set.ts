// Changes to the planner's avoid set from the side panels and the passage locks: every change
// re-plans the active voyage.
import { previewDetour, recomputeActive } from "../planner";
import { change, planner } from "../planner/store";

function sorted(names: Iterable<string>): string[] {
  // Plain character order, as the engine's blocked list is keyed.
  return [...new Set(names)].sort();
}

function replan(): void {
  void recomputeActive().catch((e: unknown) => console.error("recompute", e));
}

// Adds or removes one passage (`on` forces the direction).
export function togglePassage(name: string, on?: boolean): void {
  const has = planner().avoid.includes(name);
  const want = on ?? !has;
  if (want === has) return;
  // A detour being previewed ends with the real change.
  previewDetour(null);
  change((s) => {
    s.avoid = want ? sorted([...s.avoid, name]) : s.avoid.filter((n) => n !== name);
  });
  replan();
}

// Blocks or frees several passages at once (a chokepoint family).
export function setPassages(names: readonly string[], on: boolean): void {
  const before = planner().avoid;
  const next = on ? sorted([...before, ...names]) : before.filter((n) => !names.includes(n));
  if (next.length === before.length && next.every((n, i) => n === before[i])) return;
  change((s) => {
    s.avoid = next;
  });
  replan();
}

export function clearAvoided(): void {
  if (planner().avoid.length === 0) return;
  change((s) => {
    s.avoid = [];
  });
  replan();
}

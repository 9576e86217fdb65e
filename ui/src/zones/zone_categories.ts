// The zone categories drawn on the chart ("korvanta.zoneCats"), as the zone layer and the layer
// groups share them: the security and the environment group each own their categories' share of
// the list. Kept apart from the zone layer so that the rail reaches it without the panels.
export const CATS_KEY = "korvanta.zoneCats";

export function readStored(): string[] {
  try {
    const v = JSON.parse(localStorage.getItem(CATS_KEY) ?? "[]");
    return Array.isArray(v) ? v.filter((c): c is string => typeof c === "string") : [];
  } catch {
    return [];
  }
}

export function readCats(known: Set<string>): string[] {
  try {
    const v = JSON.parse(localStorage.getItem(CATS_KEY) ?? "[]");
    return Array.isArray(v) ? v.filter((c): c is string => typeof c === "string" && known.has(c)) : [];
  } catch {
    return [];
  }
}

interface Categories {
  shown(): string[];
  show(ids: string[]): void;
}
let categories: Categories | null = null;

// The zone layer, once started, answers and switches the drawn categories.
export function registerZoneCategories(layer: Categories): void {
  categories = layer;
}

const categoryListeners: (() => void)[] = [];
// Hears of categories switched in the zone panel itself.
export function onZoneCategories(listener: () => void): void {
  categoryListeners.push(listener);
}

export function zoneCategoriesChanged(): void {
  for (const c of categoryListeners) c();
}

export function zoneCategoryOwner(keys: readonly string[]): { get(): string[]; set(on: string[]): void } {
  const shown = () => categories?.shown() ?? readStored();
  return {
    get: () => shown().filter((c) => keys.includes(c)),
    set: (on) => {
      const next = [...shown().filter((c) => !keys.includes(c)), ...on.filter((c) => keys.includes(c))];
      const before = shown();
      if (next.length === before.length && next.every((c) => before.includes(c))) return;
      if (categories) categories.show(next);
      else localStorage.setItem(CATS_KEY, JSON.stringify(next));
    },
  };
}

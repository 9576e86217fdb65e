// Small helpers shared by the page's dialogs: element building, focus keeping, motion preference.

type Child = Node | string | null | undefined | false;

// An element with attributes and children; text children are set as text, never as markup.
export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attrs: Record<string, string | boolean> = {},
  ...children: Child[]
): HTMLElementTagNameMap[K] {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (v === false) continue;
    e.setAttribute(k, v === true ? "" : v);
  }
  for (const c of children) {
    if (c === null || c === undefined || c === false) continue;
    e.append(c);
  }
  return e;
}

const FOCUSABLE = "a[href], button, input, select, textarea, [tabindex]:not([tabindex='-1'])";

// The controls of `root` that Tab can reach now (shown and enabled).
export function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (e) => !(e as HTMLButtonElement).disabled && e.closest("[hidden]") === null && e.getClientRects().length > 0,
  );
}

interface FocusKeeper {
  root: HTMLElement;
  onEscape?: () => void;
}

// Open dialogs, innermost last: only the innermost one answers Tab and Escape.
const keepers: FocusKeeper[] = [];

function onDialogKey(ev: KeyboardEvent): void {
  const top = keepers[keepers.length - 1];
  if (!top || ev.defaultPrevented) return;
  if (ev.key === "Escape" && top.onEscape) {
    ev.preventDefault();
    top.onEscape();
    return;
  }
  if (ev.key !== "Tab") return;
  const list = focusables(top.root);
  const first = list[0];
  const last = list[list.length - 1];
  if (!first || !last) {
    ev.preventDefault();
    return;
  }
  // Focus that has slipped out (a control disabled while busy) comes back in at the edge.
  const active = document.activeElement;
  const inside = active instanceof Node && top.root.contains(active);
  if (ev.shiftKey && (active === first || !inside)) {
    ev.preventDefault();
    last.focus();
  } else if (!ev.shiftKey && (active === last || !inside)) {
    ev.preventDefault();
    first.focus();
  }
}

// Keeps Tab and Shift+Tab inside `root` while it is the innermost open dialog, and calls
// `onEscape` (when given) on Escape. Returns the function that releases it.
export function keepFocus(root: HTMLElement, onEscape?: () => void): () => void {
  const keeper: FocusKeeper = onEscape ? { root, onEscape } : { root };
  if (keepers.length === 0) document.addEventListener("keydown", onDialogKey);
  keepers.push(keeper);
  return () => {
    const i = keepers.indexOf(keeper);
    if (i >= 0) keepers.splice(i, 1);
    if (keepers.length === 0) document.removeEventListener("keydown", onDialogKey);
  };
}

export function prefersReducedMotion(): boolean {
  try {
    return window.matchMedia("(prefers-reduced-motion: reduce)").matches;
  } catch {
    return false;
  }
}

// Fades `node` out (class "kv-leaving") and removes it; at once when the user prefers less motion.
export function fadeOutAndRemove(node: HTMLElement, ms: number): Promise<void> {
  if (prefersReducedMotion()) {
    node.remove();
    return Promise.resolve();
  }
  node.classList.add("kv-leaving");
  return new Promise((resolve) =>
    setTimeout(() => {
      node.remove();
      resolve();
    }, ms),
  );
}

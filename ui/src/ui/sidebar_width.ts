// The sidebar's width, set by dragging its right edge (or with the arrow keys on the edge) and
// kept under "korvanta.sidebarW"; a double-click on the edge forgets it and restores the default.
// Only on wide screens: the phone layout's sidebar spans the screen.
import { el } from "./dialog";

const KEY = "korvanta.sidebarW";
const DEFAULT = 340;
const MIN = 280;

function maxWidth(): number {
  return Math.max(MIN, Math.min(640, Math.round(window.innerWidth * 0.6)));
}

function stored(): number | null {
  try {
    const v = Number(localStorage.getItem(KEY));
    return Number.isFinite(v) && v > 0 ? v : null;
  } catch {
    return null;
  }
}

export function startSidebarWidth(sidebar: HTMLElement): void {
  const root = document.documentElement;
  const edge = el("div", {
    id: "sidebarEdge",
    role: "separator",
    tabindex: "0",
    "aria-orientation": "vertical",
    "aria-label": "Sidebar width",
    title: "Drag to widen the sidebar; double-click for the usual width",
  });
  document.body.append(edge);
  const apply = (width: number | null) => {
    const w = width === null ? DEFAULT : Math.min(maxWidth(), Math.max(MIN, Math.round(width)));
    root.style.setProperty("--sidebar-w", `${w}px`);
    edge.setAttribute("aria-valuenow", String(w));
    return w;
  };
  const keep = (width: number | null) => {
    const w = apply(width);
    try {
      if (width === null) localStorage.removeItem(KEY);
      else localStorage.setItem(KEY, String(w));
    } catch {
      // kept for this run
    }
  };
  apply(stored());
  edge.setAttribute("aria-valuemin", String(MIN));
  edge.setAttribute("aria-valuemax", String(maxWidth()));

  edge.addEventListener("pointerdown", (e) => {
    e.preventDefault();
    edge.setPointerCapture(e.pointerId);
    // The edge keeps where it was grabbed: the width follows the pointer's travel.
    const startX = e.clientX;
    const startW = sidebar.getBoundingClientRect().width;
    edge.classList.add("dragging");
    const move = (m: PointerEvent) => apply(startW + m.clientX - startX);
    const up = (u: PointerEvent) => {
      edge.removeEventListener("pointermove", move);
      edge.removeEventListener("pointerup", up);
      edge.classList.remove("dragging");
      keep(startW + u.clientX - startX);
    };
    edge.addEventListener("pointermove", move);
    edge.addEventListener("pointerup", up);
  });
  edge.addEventListener("dblclick", () => keep(null));
  edge.addEventListener("keydown", (e) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    const now = sidebar.getBoundingClientRect().width;
    keep(now + (e.key === "ArrowRight" ? 16 : -16));
  });
  window.addEventListener("resize", () => apply(stored()));
}

// The rail's tool icons: 20 × 20 line drawings in the button's text colour.
const PATHS: Record<string, string> = {
  // a route between two stops
  plan: "M4 16c3 0 3-6 6-6s3-6 6-6 M4 16m-2 0a2 2 0 1 0 4 0a2 2 0 1 0-4 0 M16 4m-2 0a2 2 0 1 0 4 0a2 2 0 1 0-4 0",
  // a warning triangle
  warn: "M10 3l8 14H2z M10 8v4 M10 14.5v0.5",
  // a shield
  sec: "M10 2.5l6 2.5v4.5c0 4-2.6 6.6-6 8-3.4-1.4-6-4-6-8V5z",
  // a leaf
  env: "M4 16c0-7 4-11 12-12 0 8-4 12-11 12 M4 16l7-7",
  // a wave under a cloud
  wx: "M6 9a3 3 0 0 1 1-5.5 4 4 0 0 1 7.5 1.5 2.5 2.5 0 0 1 0 5H6z M2 15c2-1.5 4-1.5 6 0s4 1.5 6 0 4-1.5 4-1.5",
  // an open book
  adc: "M10 5c-2-1.5-5-1.5-7-1v11c2-.5 5-.5 7 1 2-1.5 5-1.5 7-1V4c-2-.5-5-.5-7 1z M10 5v11",
  // a mast with radio waves
  dsc: "M10 8v10 M7 18h6 M10 8l-3 10 M10 8l3 10 M6 5a5.5 5.5 0 0 1 8 0 M4 2.5a9 9 0 0 1 12 0",
  // a box with an arrow out
  exp: "M10 2v10 M6 8l4 4 4-4 M3 13v4h14v-4",
};

export function railIcon(tool: string): SVGSVGElement | null {
  const d = PATHS[tool];
  if (!d) return null;
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 20 20");
  svg.setAttribute("width", "18");
  svg.setAttribute("height", "18");
  svg.setAttribute("aria-hidden", "true");
  const path = document.createElementNS(ns, "path");
  path.setAttribute("d", d);
  path.setAttribute("fill", "none");
  path.setAttribute("stroke", "currentColor");
  path.setAttribute("stroke-width", "1.6");
  path.setAttribute("stroke-linecap", "round");
  path.setAttribute("stroke-linejoin", "round");
  svg.append(path);
  return svg;
}

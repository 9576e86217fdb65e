// Route import: the Import button (a file picker) and a file dropped on the window. The core
// recognises and reads the file ("importRoute"); the route opens as an imported, fixed track: the
// file's waypoints joined by straight legs, never re-routed. Failures show the core's sentence.
import { CoreError } from "../core";
import type { App } from "../app";
import { settings } from "../settings";
import { call } from "./calls";
import { fitRoute } from "./chart_layers";
import { change, planner, type LatLon, type LonLat, type OpenRoute, type Stop } from "./store";

interface ImportAnswer {
  format: string;
  name: string;
  etdMs: number | null;
  speedKn: number;
  message: string;
  coords: LonLat[];
  legNm: number[];
  totalNm: number;
  wpts: { name?: string; lat: number; lon: number }[];
  imported: unknown;
}

function base64(bytes: Uint8Array): string {
  let s = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) s += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return btoa(s);
}

function message(text: string, level: "error" | "info"): void {
  change((s) => {
    s.message = { text, level };
  });
}

export function endStop(id: number, w: { name?: string; lat: number; lon: number }, fallback: string): Stop {
  return { id: `wp:import-${id}-${fallback}`, name: w.name || fallback, lat: w.lat, lon: w.lon, node: "" };
}

// Reads one file and opens it as a route; nothing changes when the file is refused.
export async function importFile(file: File): Promise<void> {
  if (file.size > 64 * 1024 * 1024) {
    message("That file is too large to be a route", "error");
    return;
  }
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    message("Couldn't read that file", "error");
    return;
  }
  const s = planner();
  let a: ImportAnswer;
  try {
    a = call<ImportAnswer>("importRoute", { name: file.name, dataB64: base64(bytes), settings: settings(), speedKn: s.speedKn });
  } catch (e) {
    // The core's sentence ("Not a route file Korvanta can read", ...); nothing else changes.
    message(e instanceof CoreError ? e.message : "Couldn't read that file", "error");
    return;
  }
  const first = a.wpts[0];
  const last = a.wpts[a.wpts.length - 1];
  if (!first || !last) return;
  const id = s.nextRouteId;
  const wpts: LatLon[] = a.wpts.map((w) => [w.lat, w.lon]);
  const route: OpenRoute = {
    id,
    ports: [endStop(id, first, "Start"), endStop(id, last, "End")],
    computed: {
      totalNm: a.totalNm,
      legNm: a.legNm,
      coords: a.coords,
      legPts: a.coords,
      passages: [],
      legPassages: a.legNm.map(() => []),
      wpts,
    },
    blocked: [],
    opt: false,
    imported: true,
    importedRoute: { format: a.format, name: a.name, wpts: a.wpts, imported: a.imported, speedKn: a.speedKn, etdMs: a.etdMs },
  };
  change((x) => {
    x.nextRouteId++;
    x.routes.push(route);
    x.activeId = route.id;
    x.display = "opt";
    x.builderOpen = false;
    x.summaryClosed = false;
    if (a.etdMs !== null) {
      const year = new Date(a.etdMs).getUTCFullYear();
      if (year >= 1990 && year <= 2100) x.etdMs = a.etdMs;
    }
    x.message = { text: a.message, level: "info" };
  });
  fitRoute(route.computed.coords, 700);
}

// The Import button in the stop form, its file input, and dropping a file anywhere on the window
// (the map shows "file-over" while a file is dragged over it).
export function wireImport(app: App, form: HTMLElement): void {
  const input = document.createElement("input");
  input.type = "file";
  input.id = "importFile";
  input.hidden = true;
  input.addEventListener("change", () => {
    const f = input.files?.[0];
    input.value = "";
    if (f) void importFile(f);
  });
  const button = document.createElement("button");
  button.type = "button";
  button.id = "importBtn";
  button.className = "pl-import";
  button.textContent = "Import route";
  button.title = "Open a route file (RTZ, GPX and the ECDIS formats)";
  button.addEventListener("click", () => input.click());
  form.append(button, input);

  const map = app.map.getContainer();
  const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes("Files");
  window.addEventListener("dragover", (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    map.classList.add("file-over");
  });
  window.addEventListener("dragleave", (e) => {
    if (e.relatedTarget === null) map.classList.remove("file-over");
  });
  window.addEventListener("drop", (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    map.classList.remove("file-over");
    const f = e.dataTransfer?.files[0];
    if (f) void importFile(f);
  });
}

// The route export menu: a drop-down from the export button ("exportBtn") on the summary card,
// one item per route format the core writes, grouped as the core lists them. Choosing one has the
// core build the file (export track, fitting, writer) and hands it to the platform's save. Below
// the formats, the voyage's passage plan as a PDF (reports/passage_plan.ts).
import type { App } from "../app";
import { bytesFromBase64 } from "../platform";
import { settings } from "../settings";
import { el } from "../ui/dialog";
import type { ReportFormat } from "../reports/passage_plan";
import { notify } from "../ui/notice";
import { fillText } from "../ui/text";
import { call } from "./calls";
import { editedWaypoints } from "./editor";
import { current } from "./routes";
import { openPack } from "./pack_entry";
import { planner } from "./store";

interface RouteFormat {
  id: string;
  label: string;
  sub: string;
  ext: string;
  group: string;
  mark: string;
}

interface RouteFile {
  name: string;
  data: string;
  dataB64?: string; // bytes that are not UTF-8 text (binary files); data is then empty
  notes: string[];
  nameWhy: string;
  refused: string | null;
  jrcKey: string; // a default JRC file name's counter, advanced when the file is saved
}

// The menu's texts, from the core.
interface MenuTexts {
  button: string;
  planFirst: string;
  groups: string[];
  reportGroup: string;
  reportLabel: string;
  reportSub: string;
  reportDocxLabel: string;
  reportDocxSub: string;
  making: string;
  reportFailed: string;
  savedTo: string;
  exportSaveFailed: string;
  reportSaveFailed: string;
}
let texts: MenuTexts | null = null;
function T(): MenuTexts {
  texts ??= call<MenuTexts>("exportMenuTexts");
  return texts;
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

// Saves so far per default JRC route name, so that consecutive exports of one route get distinct
// names of at most 8 characters.
const JRC_SAVES_KEY = "korvanta.jrcRouteSaves";

function jrcSaves(): Record<string, number> {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(JRC_SAVES_KEY) ?? "{}");
    if (typeof v !== "object" || v === null) return {};
    return Object.fromEntries(Object.entries(v).filter((e): e is [string, number] => Number.isInteger(e[1])));
  } catch {
    return {};
  }
}

export function advanceJrcSaves(key: string): void {
  const saves = jrcSaves();
  saves[key] = ((saves[key] ?? 0) + 1) % 35;
  try {
    localStorage.setItem(JRC_SAVES_KEY, JSON.stringify(saves));
  } catch {
    /* storage unavailable: the next file gets the same name */
  }
}

function todayUtc(): string {
  return new Date().toISOString().slice(0, 10);
}

// The export arguments of the displayed route, or none before a voyage is planned.
export function exportArgs(): Record<string, unknown> | null {
  const d = current().displayed;
  if (!d || d.stops.length < 2) return null;
  const s = planner();
  const stops = d.stops.map((stop, i) => {
    const at = d.computed.legPts[i];
    return { id: stop.id, name: stop.name, lat: at ? at[1] : stop.lat, lon: at ? at[0] : stop.lon };
  });
  return {
    coords: d.computed.coords,
    stops,
    // An edited route goes out waypoint for waypoint.
    ...(editedWaypoints(d.route) ? { wpts: editedWaypoints(d.route) } : {}),
    speedKn: s.speedKn,
    ...(s.etdMs !== null ? { etdMs: s.etdMs } : {}),
    settings: settings(),
    today: todayUtc(),
    nowMs: Date.now(),
    jrcSaves: jrcSaves(),
  };
}

// Builds the file for `format` from the displayed route, or says why there is none.
export function buildRouteFile(format: string): RouteFile | string {
  const args = exportArgs();
  return args ? call<RouteFile>("exportRoute", { format, ...args }) : T().planFirst;
}

// The passage plan's arguments: the export arguments with the stop records (names, ports' time
// zones and LOCODEs, pilot places), the passages used and the route's own timing.
export function reportArgs(): Record<string, unknown> | null {
  const args = exportArgs();
  const d = current().displayed;
  if (!args || !d) return null;
  return {
    ...args,
    reportStops: d.stops,
    passages: d.computed.passages,
    totalNm: d.computed.totalNm,
    ...(d.computed.totalHours !== undefined ? { totalHours: d.computed.totalHours } : {}),
  };
}

async function savePassagePlan(app: App, format: ReportFormat): Promise<void> {
  const args = reportArgs();
  if (!args) {
    notify(T().planFirst, { wrap: true, ms: 8000 });
    return;
  }
  const dismiss = notify(T().making, { ms: 120000 });
  let file;
  try {
    // The report writer is loaded on first use (it is most of the page's code).
    const { passagePlanFile } = await import("../reports/passage_plan");
    file = await passagePlanFile(app, args, todayUtc(), format);
  } catch (e) {
    console.warn(`passage plan: ${errorText(e)}`);
    notify(T().reportFailed, { wrap: true, ms: 10000 });
    return;
  } finally {
    dismiss();
  }
  try {
    const path = await app.platform.saveFile(file.name, file.bytes);
    if (path !== null) notify(fillText(T().savedTo, { path }), { wrap: true, ms: 8000 });
  } catch (e) {
    notify(fillText(T().reportSaveFailed, { error: errorText(e) }), { wrap: true, ms: 10000 });
  }
}

async function exportAs(app: App, format: string): Promise<void> {
  const file = buildRouteFile(format);
  if (typeof file === "string") {
    notify(file, { wrap: true, ms: 8000 });
    return;
  }
  if (file.refused) {
    notify(file.refused, { wrap: true, ms: 10000 });
    return;
  }
  try {
    const path = await app.platform.saveFile(file.name, file.dataB64 !== undefined ? bytesFromBase64(file.dataB64) : file.data);
    if (path === null) return;  // cancelled
    if (file.jrcKey) advanceJrcSaves(file.jrcKey);
    notify([fillText(T().savedTo, { path }), ...file.notes].join(" "), { wrap: true, ms: 8000 });
  } catch (e) {
    notify(fillText(T().exportSaveFailed, { error: errorText(e) }), { wrap: true, ms: 10000 });
  }
}

export function buildExportMenu(app: App, card: HTMLElement): void {
  const formats = call<RouteFormat[]>("routeFormats");
  const button = el("button", { type: "button", id: "exportBtn", class: "hs-export", "aria-haspopup": "menu", "aria-expanded": "false" }, T().button);
  const menu = el("div", { id: "exportMenu", class: "hs-export-menu", role: "menu", hidden: true });
  // What the zone and change-over settings add to the route, refreshed when the menu opens.
  const zoneLine = el("p", { class: "hs-export-zones", id: "exportZones", role: "note" });
  menu.append(zoneLine);
  const items: HTMLButtonElement[] = [];
  // The passage pack first: the whole set for the ECDIS stick in one zip.
  const packTexts = call<{ menuLabel: string; menuSub: string }>("packTexts");
  const packItem = el(
    "button",
    { type: "button", role: "menuitem", class: "hs-export-item", id: "packItem" },
    el("span", { class: "hs-export-label" }, packTexts.menuLabel),
    el("span", { class: "hs-export-badge" }, ".zip"),
    el("span", { class: "hs-export-sub" }, packTexts.menuSub),
    el("span", { class: "hs-export-mark" }, ""),
  );
  packItem.addEventListener("click", () => {
    close(false);
    openPack();
  });
  items.push(packItem);
  menu.append(packItem);
  // Groups in menu order, each with its formats in catalogue order (the catalogue itself keeps
  // the order import tries them in, which mixes groups).
  const groups = [...T().groups, ...formats.map((f) => f.group).filter((g) => !T().groups.includes(g))];
  const ordered = groups.flatMap((g) => formats.filter((f) => f.group === g));
  let group = "";
  for (const f of ordered) {
    if (f.group !== group) {
      group = f.group;
      menu.append(el("div", { class: "hs-export-group", role: "presentation" }, group));
    }
    const item = el(
      "button",
      { type: "button", role: "menuitem", class: "hs-export-item", "data-format": f.id },
      el("span", { class: "hs-export-label" }, f.label),
      el("span", { class: "hs-export-badge" }, f.ext ? `.${f.ext}` : "no ext"),
      el("span", { class: "hs-export-sub" }, f.sub),
      el("span", { class: "hs-export-mark" }, f.mark),
    );
    item.addEventListener("click", () => {
      close(false);
      void exportAs(app, f.id);
    });
    items.push(item);
    menu.append(item);
  }
  const reportItem = (format: ReportFormat, id: string, label: string, sub: string): HTMLElement => {
    const item = el(
      "button",
      { type: "button", role: "menuitem", class: "hs-export-item", id, "data-report": format },
      el("span", { class: "hs-export-label" }, label),
      el("span", { class: "hs-export-badge" }, `.${format}`),
      el("span", { class: "hs-export-sub" }, sub),
      el("span", { class: "hs-export-mark" }, ""),
    );
    item.addEventListener("click", () => {
      close(false);
      void savePassagePlan(app, format);
    });
    items.push(item);
    return item;
  };
  menu.append(
    el("div", { class: "hs-export-group", role: "presentation" }, T().reportGroup),
    reportItem("pdf", "reportPdfItem", T().reportLabel, T().reportSub),
    reportItem("docx", "reportDocxItem", T().reportDocxLabel, T().reportDocxSub),
  );
  const open = () => {
    // The land check should be ready when the user picks a format.
    try {
      call("landPrepare", {});
    } catch {
      /* the engine is not ready yet: the export says so */
    }
    const args = exportArgs();
    try {
      zoneLine.textContent = args ? call<string>("exportZoneSummary", args) : "";
    } catch {
      zoneLine.textContent = "";
    }
    menu.hidden = false;
    button.setAttribute("aria-expanded", "true");
    const below = window.innerHeight - button.getBoundingClientRect().bottom;
    menu.classList.toggle("up", below < menu.offsetHeight + 8);
    items[0]?.focus();
  };
  const close = (refocus: boolean) => {
    menu.hidden = true;
    button.setAttribute("aria-expanded", "false");
    if (refocus) button.focus();
  };
  button.addEventListener("click", () => (menu.hidden ? open() : close(false)));
  menu.addEventListener("keydown", (e) => {
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    if (e.key === "Escape") {
      e.preventDefault();
      close(true);
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const step = e.key === "ArrowDown" ? 1 : -1;
      items[(at + step + items.length) % items.length]?.focus();
    }
  });
  document.addEventListener("click", (e) => {
    if (!menu.hidden && !menu.contains(e.target as Node) && e.target !== button) close(false);
  });
  card.append(el("div", { class: "hs-export-wrap" }, button, menu));
}

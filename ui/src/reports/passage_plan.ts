// The voyage report as a PDF passage plan (or its Word version), made in the page: the report fonts, the map's
// coastline and the zone tables are fetched once from the page's own files and handed to the core, the core lays the
// report out ("passagePlan": the drawing list and the file name), and pdf.ts writes the PDF.
// The last few reports stay in memory, keyed by everything they were made from.
import type { App } from "../app";
import { bytesFromBase64 } from "../platform";
import { type DrawDoc, type PdfFonts, writePdf } from "./pdf";

export interface ReportFile {
  name: string;
  bytes: Uint8Array;
}

interface FontList {
  files: string[];
  faces: Record<string, string>;
}

const FONT_DIR = "report/fonts/";
const KEPT_REPORTS = 7;
const COAST_MISSING = "report map coastline unavailable — the map shows the track only";

let fonts: Promise<PdfFonts> | null = null;
let coast: Promise<void> | null = null;
let zoneTables: Promise<void> | null = null;
const made = new Map<string, Promise<ReportFile>>();

// A file of the page's own, or the error "{path}: {status}".
async function fetchBytes(path: string): Promise<Uint8Array> {
  let r: Response;
  try {
    r = await fetch(path);
  } catch (e) {
    throw new Error(`${path}: ${e instanceof Error ? e.message : String(e)}`);
  }
  if (!r.ok) throw new Error(`${path}: ${r.status}`);
  return new Uint8Array(await r.arrayBuffer());
}

// The report fonts, fetched once and handed to the core; a failed fetch is tried again next time.
function reportFonts(app: App): Promise<PdfFonts> {
  fonts ??= (async () => {
    const list = app.core.callRaw("reportFonts") as FontList;
    const files = new Map<string, Uint8Array>();
    const bytes = await Promise.all(list.files.map((f) => fetchBytes(FONT_DIR + f)));
    list.files.forEach((f, i) => {
      const b = bytes[i] as Uint8Array;
      app.core.load(`reportFont:${f}`, b);
      files.set(f, b);
    });
    return { faces: list.faces, files };
  })().catch((e: unknown) => {
    fonts = null;
    throw e;
  });
  return fonts;
}

// The map's land, from the chart's own overview file. Without it the map shows sea and track.
function reportCoast(app: App): Promise<void> {
  coast ??= fetchBytes(app.platform.assetUrl("land_overview.geojson"))
    .then((bytes) => {
      app.core.load("reportCoast", bytes);
    })
    .catch((e: unknown) => {
      console.warn(COAST_MISSING, e instanceof Error ? e.message : String(e));
    });
  return coast;
}

// The zone tables the report reads (risk zones, load-line zones), fetched here when the chart's
// layers have not loaded them yet.
function reportZones(app: App): Promise<void> {
  const tables: [kind: "zones" | "loadline", file: string, info: string][] = [
    ["zones", "zones.json", "riskZoneInfo"],
    ["loadline", "loadline.json", "loadlineInfo"],
  ];
  zoneTables ??= Promise.all(
    tables.map(async ([kind, file, info]) => {
      if ((app.core.callRaw(info) as { zones: number }).zones > 0) return;
      app.core.load(kind, await fetchBytes(app.platform.assetUrl(file)));
    }),
  )
    .then(() => undefined)
    .catch((e: unknown) => {
      zoneTables = null;
      throw e;
    });
  return zoneTables;
}

export type ReportFormat = "pdf" | "docx";

async function make(app: App, args: Record<string, unknown>, format: ReportFormat): Promise<ReportFile> {
  const [pdfFonts] = await Promise.all([reportFonts(app), reportCoast(app), reportZones(app)]);
  if (format === "docx") {
    // The core writes the Word version whole.
    const word = app.core.callRaw("passagePlan", { ...args, format }) as { name: string; dataB64: string };
    return { name: word.name, bytes: bytesFromBase64(word.dataB64) };
  }
  const plan = app.core.callRaw("passagePlan", args) as { name: string; doc: DrawDoc };
  return { name: plan.name, bytes: await writePdf(plan.doc, pdfFonts) };
}

// The passage plan of a planned route: `args` are the route's export arguments with the stop
// records, its passages and timing (see the core's "passagePlan"). `day` is today's date, which
// the report prints.
export function passagePlanFile(app: App, args: Record<string, unknown>, day: string, format: ReportFormat = "pdf"): Promise<ReportFile> {
  const { nowMs: _now, jrcSaves: _saves, ...same } = args;
  const key = JSON.stringify([day, format, same]);
  const known = made.get(key);
  if (known) return known;
  const job = make(app, args, format);
  made.set(key, job);
  job.catch(() => made.delete(key));
  // The oldest goes when the cache is full.
  if (made.size > KEPT_REPORTS) made.delete(made.keys().next().value as string);
  return job;
}

// The installed monthly current climatology as the page hands it to the core: the manifest and
// the month images, each handed over once (a new manifest starts again).
import type { Core } from "../core";
import type { Platform } from "../platform";

interface Manifest {
  months?: unknown;
}

// The key of the currents month for an ETD (UTC month; now without one) from the manifest's
// list of month names, or the first key when the list has no entry for that month.
export function monthKeyFor(months: readonly string[], etdMs: number | null): string | null {
  const index = new Date(etdMs ?? Date.now()).getUTCMonth();
  return months[index] ?? months[0] ?? null;
}

// Hands the core the month of an instant (UTC month; now without one) from the installed
// climatology: answers the month key, or throws with the loader's reason.
export async function handCurrentMonth(platform: Platform, core: Core, atMs: number | null): Promise<string> {
  const m = await platform.loadAsset<Manifest>("currents/manifest.json");
  const months = Array.isArray(m.months) ? m.months.filter((x): x is string => typeof x === "string") : [];
  const manifestText = JSON.stringify(m);
  const key = monthKeyFor(months, atMs);
  if (key === null) throw new Error("the currents manifest lists no months");
  // The core decodes the month's image (colour channels as stored, whatever the alpha) and
  // keeps it.
  if (handedManifest !== manifestText) {
    core.load("currents", new TextEncoder().encode(manifestText));
    handedManifest = manifestText;
    handed.clear();
  }
  if (!handed.has(key)) {
    const r = await fetch(platform.assetUrl(`currents/${key}.png`));
    if (!r.ok) throw new Error(`failed to load image "currents/${key}.png": ${r.status}`);
    core.load(`currents/${key}`, new Uint8Array(await r.arrayBuffer()));
    handed.add(key);
  }
  return key;
}

// What has been handed to the core: the manifest's text and the month images.
let handedManifest = "";
const handed = new Set<string>();

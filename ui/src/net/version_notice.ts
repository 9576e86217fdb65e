// The start-up check for a newer desktop version: a notice once per new version, and the offer
// kept for the Settings data tab (its "New version" row).
import { KORVANTA_VERSION } from "../config";
import { pageStore, type KeyValueStore, type NetBridge, type VersionOffer } from "../platform";
import type { Notify } from "../ui/notice";

export const VERSION_SEEN_KEY = "korvanta.versionSeen";
export const VERSION_CHECK_DELAY_MS = 8000;
const VERSION_NOTICE_MS = 10_000;

let known: VersionOffer | null = null;

// The newer version found at start-up with its download page, or null.
export function knownNewVersion(): VersionOffer | null {
  return known;
}

// Asks once; a failure is ignored. The notice shows only the first time a version is found.
export async function checkNewVersion(
  platform: { readonly network: Pick<NetBridge, "newerVersion"> },
  notify: Notify,
  store: KeyValueStore = pageStore,
): Promise<VersionOffer | null> {
  let offer: VersionOffer | null;
  try {
    offer = await platform.network.newerVersion(KORVANTA_VERSION);
  } catch {
    return null;
  }
  if (!offer) return null;
  known = offer;
  if (store.getItem(VERSION_SEEN_KEY) !== offer.version) {
    store.setItem(VERSION_SEEN_KEY, offer.version);
    notify(`Korvanta Desktop ${offer.version} is out. Download it from Settings › Data.`, {
      ms: VERSION_NOTICE_MS,
      wrap: true,
    });
  }
  return offer;
}

// Runs the check 8 s after start. Returns the function that cancels it if it has not run yet.
export function scheduleVersionNotice(platform: { readonly network: Pick<NetBridge, "newerVersion"> }, notify: Notify): () => void {
  const timer = setTimeout(() => void checkNewVersion(platform, notify), VERSION_CHECK_DELAY_MS);
  return () => clearTimeout(timer);
}

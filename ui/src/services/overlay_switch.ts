// The weather and current overlays exclude each other: switching one on switches the other off.
// Each overlay registers how it is switched off and reports when it has been switched on.
export type OverlayName = "weather" | "currents";

const offs = new Map<OverlayName, () => void>();

export function registerOverlay(name: OverlayName, switchOff: () => void): void {
  offs.set(name, switchOff);
}

export function overlaySwitchedOn(name: OverlayName): void {
  const other: OverlayName = name === "weather" ? "currents" : "weather";
  offs.get(other)?.();
}

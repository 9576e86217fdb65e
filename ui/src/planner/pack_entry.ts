// The passage pack's entry point: the pack panel registers its opener here, so that the export
// menu can offer the pack without the menu and the panel importing each other.
let opener: (() => void) | null = null;

export function setPackOpener(open: () => void): void {
  opener = open;
}

// Opens the pack panel; false while no panel has registered.
export function openPack(): boolean {
  if (!opener) return false;
  opener();
  return true;
}

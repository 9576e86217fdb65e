// Settings › Internet: the PC's network mode as the host reports it, the Offline/Online switch
// and the bridge lock. Every change reloads the page shortly after, because the live services
// are built only when the page starts online.
import type { NetState, Platform } from "../platform";
import { el, keepFocus } from "../ui/dialog";

// Time for the user to read the message before the page restarts.
export const RESTART_DELAY_MS = 700;

const INTRO = "Whether Korvanta may use this PC's internet. It never switches by itself, and planning never needs it.";

function reloadSoon(): void {
  setTimeout(() => location.reload(), RESTART_DELAY_MS);
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

// The newest render of each container wins when two overlap.
const renders = new WeakMap<HTMLElement, number>();

// Renders the tab into `container` (its content is replaced) from a fresh read of the state.
export async function renderInternetTab(container: HTMLElement, platform: Platform): Promise<void> {
  const ticket = (renders.get(container) ?? 0) + 1;
  renders.set(container, ticket);
  container.replaceChildren(el("p", { class: "kv-intro" }, INTRO));
  container.classList.add("kv-internet");
  container.setAttribute("aria-busy", "true");

  let state: NetState | null;
  try {
    state = await platform.network.state();
  } catch {
    state = null;
  }
  if (renders.get(container) !== ticket) return;
  container.removeAttribute("aria-busy");

  if (state === null) {
    container.dataset.variant = "unread";
    container.append(el("p", { class: "kv-message" }, "This PC could not read its Internet setting."));
  } else if (state.locked) {
    container.dataset.variant = "locked";
    container.append(...lockedView());
  } else {
    container.dataset.variant = state.online ? "online" : "offline";
    container.append(...switchView(container, platform, state.online));
  }
}

function lockedView(): HTMLElement[] {
  return [
    el(
      "div",
      { class: "kv-banner kv-locked", role: "note" },
      el("b", {}, "Bridge PC · locked offline."),
      " ",
      el("span", {}, "This PC will not connect to the internet."),
    ),
    el(
      "p",
      { class: "kv-note" },
      "Routing, ports and every export work as always. Only uninstalling Korvanta and installing it again removes the lock.",
    ),
  ];
}

function switchView(container: HTMLElement, platform: Platform, online: boolean): HTMLElement[] {
  const offBtn = el("button", { type: "button", "data-value": "offline", "aria-pressed": String(!online) }, "Offline");
  const onBtn = el("button", { type: "button", "data-value": "online", "aria-pressed": String(online) }, "Online");
  const status = el("p", { class: "kv-status", role: "status", "aria-live": "polite" });
  const lockBtn = el("button", { type: "button", class: "kv-danger-outline" }, "Lock this PC offline…");

  const confirmStatus = el("p", { class: "kv-status", role: "status", "aria-live": "polite" });
  const cancelBtn = el("button", { type: "button" }, "Cancel");
  const lockNowBtn = el("button", { type: "button", class: "kv-danger" }, "Lock offline");
  const confirm = el(
    "div",
    {
      class: "kv-confirm",
      role: "alertdialog",
      "aria-modal": "true",
      "aria-labelledby": "internetLockTitle",
      "aria-describedby": "internetLockText",
      hidden: true,
    },
    el("b", { id: "internetLockTitle" }, "Lock this PC offline for good?"),
    el(
      "p",
      { id: "internetLockText" },
      "Online Mode disappears from this PC. Only uninstalling Korvanta and installing it again brings it back. Routing, ports and exports keep working.",
    ),
    el("div", { class: "kv-actions" }, cancelBtn, lockNowBtn),
    confirmStatus,
  );

  const controls = [offBtn, onBtn, lockBtn, cancelBtn, lockNowBtn];
  const setBusy = (on: boolean) => {
    for (const b of controls) b.disabled = on;
    if (on) container.setAttribute("aria-busy", "true");
    else container.removeAttribute("aria-busy");
  };
  // Once a restart is on its way nothing else may be started.
  const restarting = (line: HTMLElement, text: string) => {
    line.classList.remove("kv-error");
    line.textContent = text;
    container.dataset.restarting = "true";
    reloadSoon();
  };

  const choose = async (want: boolean) => {
    if (want === online || container.dataset.restarting) return;
    setBusy(true);
    status.textContent = "";
    status.classList.remove("kv-error");
    try {
      await platform.network.setOnline(want);
      restarting(status, want ? "Online Mode on — restarting Korvanta…" : "Offline Mode on — restarting Korvanta…");
    } catch (e) {
      setBusy(false);
      status.textContent = errorText(e);
      status.classList.add("kv-error");
      (want ? onBtn : offBtn).focus();
    }
  };
  offBtn.addEventListener("click", () => void choose(false));
  onBtn.addEventListener("click", () => void choose(true));

  let releaseFocus: (() => void) | null = null;
  const closeConfirm = () => {
    if (container.dataset.restarting) return;
    releaseFocus?.();
    releaseFocus = null;
    confirm.hidden = true;
    lockBtn.focus();
  };
  lockBtn.addEventListener("click", () => {
    if (container.dataset.restarting) return;
    confirmStatus.textContent = "";
    confirmStatus.classList.remove("kv-error");
    confirm.hidden = false;
    releaseFocus = keepFocus(confirm, closeConfirm);
    cancelBtn.focus();
  });
  cancelBtn.addEventListener("click", closeConfirm);
  lockNowBtn.addEventListener("click", async () => {
    setBusy(true);
    confirmStatus.textContent = "";
    confirmStatus.classList.remove("kv-error");
    try {
      await platform.network.lock();
      restarting(confirmStatus, "This PC is locked offline — restarting Korvanta…");
    } catch (e) {
      setBusy(false);
      confirmStatus.textContent = errorText(e);
      confirmStatus.classList.add("kv-error");
      lockNowBtn.focus();
    }
  });

  return [
    el(
      "div",
      { class: "kv-row" },
      el("span", { class: "kv-label", id: "internetSwitchLabel" }, "Internet"),
      el("div", { class: "kv-switch", role: "group", "aria-labelledby": "internetSwitchLabel" }, offBtn, onBtn),
    ),
    el("p", { class: "kv-note" }, el("b", {}, "Offline:"), " nothing leaves this PC."),
    el(
      "p",
      { class: "kv-note" },
      el("b", {}, "Online:"),
      " warnings, the forecast, incidents, the assistant and saved voyages update whenever there is internet. Routing always works without it.",
    ),
    status,
    el("h3", { class: "kv-subhead" }, "Bridge lock"),
    el("div", { class: "kv-row" }, lockBtn),
    el("p", { class: "kv-note" }, "For a bridge or ship PC. Removes Online Mode for good."),
    confirm,
  ];
}

// The first-run network screen: asks once where this PC is used and sets the network mode.
//
//   "where" — bridge or ship PC (→ "lock") or the user's own laptop (online, done)
//   "lock"  — whether to lock a bridge PC offline for good (ticked by default)
//
// Finishing closes the screen; when the PC is online afterwards the page reloads, because the
// live services are built only when the page starts online.
import type { NetState, Platform } from "../platform";
import { el, fadeOutAndRemove, focusables, keepFocus } from "../ui/dialog";

// What the screen works from when the state cannot be read as it opens.
const UNREAD_STATE: NetState = { online: false, locked: false, asked: true, kind: null };

const STEPS = ["where", "lock"] as const;
type Step = (typeof STEPS)[number];

const FADE_MS = 250;
const LOCK_NOTE = "Not sure? Untick it. You can lock it later in Settings › Internet.";

function reloadPage(): void {
  location.reload();
}

// Opens the screen and resolves once it has closed (the page may then be reloading).
export function openFirstRun(platform: Platform): Promise<void> {
  const existing = document.getElementById("firstRun");
  if (existing) existing.remove();

  const opening = platform.network.state().catch(() => UNREAD_STATE);
  const previousFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;

  // ---- markup ----
  const back = el("button", { type: "button", class: "kv-back", hidden: true }, "Back");
  const counter = el("span", { class: "kv-step-count", id: "firstRunCount" });
  const fill = el("i");
  const progress = el(
    "div",
    {
      class: "kv-progress",
      role: "progressbar",
      "aria-label": "Set-up progress",
      "aria-valuemin": "1",
      "aria-valuemax": String(STEPS.length),
    },
    fill,
  );

  const bridge = el(
    "button",
    { type: "button", class: "kv-choice", "data-choice": "bridge" },
    el("b", {}, "Bridge or ship PC"),
    el("span", {}, "No internet. Stays offline."),
  );
  const laptop = el(
    "button",
    { type: "button", class: "kv-choice", "data-choice": "laptop" },
    el("b", {}, "My own laptop"),
    el("span", {}, "Goes online when there is Wi-Fi and you choose."),
  );
  const whereStep = el(
    "section",
    { class: "kv-step", "data-step": "where", "aria-labelledby": "firstRunWhere" },
    el("h2", { id: "firstRunWhere", tabindex: "-1" }, "Where is this PC?"),
    el("p", { class: "kv-lead" }, "So Korvanta starts the right way. You can change it later in Settings."),
    el("div", { class: "kv-choices" }, bridge, laptop),
  );

  const tick = el("input", { type: "checkbox", id: "firstRunLock", checked: true });
  const cont = el("button", { type: "button", class: "kv-primary" }, "Continue");
  const note = el("p", { class: "kv-note", role: "status", "aria-live": "polite" }, LOCK_NOTE);
  const lockStep = el(
    "section",
    { class: "kv-step", "data-step": "lock", "aria-labelledby": "firstRunLockHead", hidden: true },
    el("h2", { id: "firstRunLockHead", tabindex: "-1" }, "Bridge or ship PC"),
    el("p", { class: "kv-lead" }, "Korvanta will stay offline on this PC."),
    el(
      "label",
      { class: "kv-tick", for: "firstRunLock" },
      tick,
      el(
        "span",
        {},
        el("b", {}, "Lock it offline for good"),
        el(
          "small",
          {},
          "Recommended for bridge PCs. Online Mode is removed. Only uninstalling Korvanta and installing it again brings it back.",
        ),
      ),
    ),
    el("div", { class: "kv-actions" }, cont),
    note,
  );

  const box = el(
    "div",
    { class: "kv-firstrun-box" },
    el(
      "header",
      {},
      el("h1", { id: "firstRunTitle" }, "Set up Korvanta Desktop"),
      progress,
      el("div", { class: "kv-step-bar" }, back, counter),
    ),
    whereStep,
    lockStep,
  );
  const screen = el(
    "div",
    { id: "firstRun", class: "kv-firstrun", role: "dialog", "aria-modal": "true", "aria-labelledby": "firstRunTitle" },
    box,
  );

  // ---- behaviour ----
  let step: Step = "where";
  let busy = false;

  const show = (next: Step, moveFocus: boolean) => {
    step = next;
    const n = STEPS.indexOf(next) + 1;
    screen.dataset.step = next;
    whereStep.hidden = next !== "where";
    lockStep.hidden = next !== "lock";
    back.hidden = n === 1;
    counter.textContent = `${n} of ${STEPS.length}`;
    progress.setAttribute("aria-valuenow", String(n));
    progress.setAttribute("aria-valuetext", `${n} of ${STEPS.length}`);
    fill.style.width = `${(100 * n) / STEPS.length}%`;
    if (next === "lock") {
      note.textContent = LOCK_NOTE;
      note.classList.remove("kv-error");
    }
    if (moveFocus) (next === "where" ? bridge : tick).focus();
  };

  const setBusy = (on: boolean) => {
    busy = on;
    for (const b of [bridge, laptop, cont, back, tick]) b.disabled = on;
  };

  return new Promise<void>((resolve) => {
    const releaseFocus = keepFocus(screen);

    const finish = async (state: NetState) => {
      releaseFocus();
      await fadeOutAndRemove(screen, FADE_MS);
      if (previousFocus && previousFocus.isConnected) previousFocus.focus();
      resolve();
      if (state.online) reloadPage();
    };

    bridge.addEventListener("click", () => {
      if (!busy) show("lock", true);
    });
    back.addEventListener("click", () => {
      if (!busy && step === "lock") show("where", true);
    });
    laptop.addEventListener("click", async () => {
      if (busy) return;
      setBusy(true);
      // A failure is not shown: the user can switch in Settings › Internet later.
      const state = await platform.network.choose("laptop", false).catch(() => opening);
      await finish(state);
    });
    cont.addEventListener("click", async () => {
      if (busy) return;
      setBusy(true);
      try {
        const state = await platform.network.choose("bridge", tick.checked);
        await finish(state);
      } catch (e) {
        setBusy(false);
        note.textContent = e instanceof Error ? e.message : String(e);
        note.classList.add("kv-error");
        cont.focus();
      }
    });

    show("where", false);
    document.body.append(screen);
    (focusables(whereStep)[0] ?? bridge).focus();
  });
}

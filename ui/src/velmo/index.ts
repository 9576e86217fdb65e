// Velmo, the assistant chat panel. The conversation runs on the account service; the panel sends
// the person's messages, draws the answer from the service's events, and runs the tools the
// service asks for against the planner, sending their results back (at most three rounds). The
// rules and texts are the core's (velmo*); the panel holds the state, calls the planner and draws.
// It exists only when the page started online.
import type { App } from "../app";
import type { DeskSession } from "../platform";
import { bytesFromBase64 } from "../platform";
import { call, laneNotes } from "../planner/calls";
import { buildRouteFile } from "../planner/export_menu";
import { stopForPort } from "../planner/form";
import { current, plan } from "../planner/routes";
import { activeRoute, change, emptyRow, planner, type Stop } from "../planner/store";
import { layerGroups, openTool, openToolId } from "../rail";
import { needWarnings, pickNavarea, warningsFeed, warningsShown } from "../services/navwarn";
import { createServiceFetch, type ServiceFetch } from "../services/service_fetch";
import { KORVANTA_WEB_DOMAIN } from "../config";
import { el } from "../ui/dialog";

interface Step {
  k: string;
  label: string;
  sub: string;
  done: boolean;
  failed: boolean;
}
interface ToolCall {
  k: string;
  name: string;
  input: Record<string, unknown>;
}
interface Answer {
  text: string;
  steps: Step[];
  calls: ToolCall[];
  chips: string[];
  left: number | null;
  id: number | null;
  toolRan: boolean;
  error: string | null;
  show: string | null;
  handoff: boolean;
}
interface Outcome {
  outcome: "ok" | "stopped" | "offline" | "signed-out" | "limit" | "unavailable" | "paused";
  scope?: string;
  limit?: number;
  id?: number;
  left?: number;
  events?: unknown[];
}
interface ToolResult {
  id: string;
  content: string;
  is_error: boolean;
}
interface Texts {
  unknownTool: string;
  signedOut: string;
  newConversation: string;
  pollMs: number;
  openDelayMs: number;
  storeKey: string;
  title: string;
  placeholder: string;
  send: string;
  stop: string;
  close: string;
  thinking: string;
  team: string;
  voteUp: string;
  voteDown: string;
  attach: string;
  remove: string;
}
interface ThreadMessage {
  id: number;
  role: string;
  who: string;
  text: string;
  ui?: { files?: Attachment[] };
}
// A file as the upload endpoint returned it.
interface Attachment {
  id: string;
  name: string;
  bytes: number;
  kind: string;
}
// A file on the message being written: uploading, uploaded or failed.
interface TrayItem {
  el: HTMLElement;
  done: Promise<Attachment | null>;
}
interface AttachRule {
  ok: boolean;
  note?: string;
  picture?: boolean;
  redraw?: { always: boolean; maxSide: number; quality: number; name: string };
}

const AUTH = "kv://auth";
// Where the team can be written to when the chat cannot reach it.
const SUPPORT_ADDRESS = `support@${KORVANTA_WEB_DOMAIN}`;

let texts: Texts | null = null;
function T(): Texts {
  texts ??= call<Texts>("velmoTexts");
  return texts;
}

// The stored state ("korvanta.velmo"): updates merge into the stored object.
function stored(): { seen?: number; used?: boolean } {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(T().storeKey) ?? "{}");
    return v && typeof v === "object" && !Array.isArray(v) ? (v as { seen?: number; used?: boolean }) : {};
  } catch {
    return {};
  }
}
function store(update: { seen?: number; used?: boolean }): void {
  try {
    localStorage.setItem(T().storeKey, JSON.stringify({ ...stored(), ...update }));
  } catch {
    /* storage unavailable: the state lasts for this page */
  }
}

function sizeOf(data: string | Uint8Array): number {
  return typeof data === "string" ? new TextEncoder().encode(data).length : data.length;
}

class Velmo {
  private readonly fetchService: ServiceFetch;
  private readonly panel: HTMLElement;
  private readonly log: HTMLElement;
  private readonly signedOutBox: HTMLElement;
  private readonly input: HTMLTextAreaElement;
  private readonly sendBtn: HTMLButtonElement;
  private readonly stopBtn: HTMLButtonElement;
  private readonly counter: HTMLElement;
  private readonly button: HTMLButtonElement;
  private controller: AbortController | null = null;
  private busy = false;
  private poll: number | null = null;
  private loadedThread = false;
  private readonly tray: HTMLElement;
  private readonly picker: HTMLInputElement;
  private pending: TrayItem[] = [];
  // The files attached in this conversation, the latest last.
  private files: Attachment[] = [];

  constructor(private readonly app: App) {
    this.fetchService = createServiceFetch(app.platform.network);
    this.button = el("button", { type: "button", id: "velmoButton", class: "velmo-btn", "aria-label": T().title, "aria-expanded": "false" }, T().title);
    this.log = el("div", { id: "velmoLog", class: "velmo-log", "aria-live": "polite" });
    this.signedOutBox = el("p", { id: "velmoSignedOut", class: "velmo-signed-out", hidden: true }, T().signedOut);
    this.input = el("textarea", { id: "velmoInput", class: "velmo-input", rows: "2", placeholder: T().placeholder, "aria-label": T().placeholder });
    this.sendBtn = el("button", { type: "submit", id: "velmoSend", class: "velmo-send" }, T().send);
    this.stopBtn = el("button", { type: "button", id: "velmoStop", class: "velmo-stop", hidden: true }, T().stop);
    this.counter = el("p", { id: "velmoCounter", class: "velmo-counter" });
    this.tray = el("ul", { id: "velmoTray", class: "velmo-tray" });
    this.picker = el("input", { type: "file", id: "velmoFile", multiple: "", hidden: true });
    const attach = el("button", { type: "button", id: "velmoAttach", class: "velmo-attach", title: T().attach, "aria-label": T().attach }, "📎");
    attach.addEventListener("click", () => this.picker.click());
    this.picker.addEventListener("change", () => {
      this.add(Array.from(this.picker.files ?? []));
      this.picker.value = "";
    });
    const form = el("form", { id: "velmoForm", class: "velmo-form" }, attach, this.picker, this.input, this.sendBtn, this.stopBtn);
    const newChat = el("button", { type: "button", id: "velmoNew", class: "velmo-head-btn" }, T().newConversation);
    const teamBtn = el("button", { type: "button", id: "velmoTeam", class: "velmo-head-btn", title: T().team, "aria-label": T().team }, "👤");
    const close = el("button", { type: "button", id: "velmoClose", class: "velmo-head-btn", "aria-label": T().close }, "×");
    this.panel = el(
      "section",
      { id: "velmo", class: "velmo", role: "dialog", "aria-label": T().title, hidden: true },
      el("header", { class: "velmo-head" }, el("b", {}, T().title), teamBtn, newChat, close),
      this.log,
      this.signedOutBox,
      this.tray,
      form,
      this.counter,
    );
    document.body.append(this.button, this.panel);

    this.button.addEventListener("click", () => (this.panel.hidden ? this.open() : this.close()));
    close.addEventListener("click", () => this.close());
    newChat.addEventListener("click", () => void this.clear());
    teamBtn.addEventListener("click", () => void this.askTeam());
    this.panel.addEventListener("keydown", (e) => {
      if (e.key === "Escape") {
        e.preventDefault();
        this.close();
      }
    });
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      void this.send();
    });
    this.input.addEventListener("keydown", (e) => {
      if (e.key === "Enter" && !e.shiftKey) {
        e.preventDefault();
        void this.send();
      }
    });
    this.stopBtn.addEventListener("click", () => this.controller?.abort());
    // Files pasted into the box or dropped on the panel are attached as picked ones are.
    this.input.addEventListener("paste", (e) => {
      const files = Array.from(e.clipboardData?.files ?? []);
      if (!files.length) return;
      e.preventDefault();
      this.add(files);
    });
    this.panel.addEventListener("dragover", (e) => {
      if (!e.dataTransfer?.types.includes("Files")) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = "copy";
    });
    this.panel.addEventListener("drop", (e) => {
      const files = Array.from(e.dataTransfer?.files ?? []);
      if (!files.length) return;
      e.preventDefault();
      this.add(files);
    });
  }

  // ---- attachments ----

  private add(files: File[]): void {
    for (const file of files) {
      const rule = call<AttachRule>("velmoAttach", { name: file.name, type: file.type, bytes: file.size, count: this.pending.length });
      if (!rule.ok) {
        if (rule.note) this.bubble("note", rule.note);
        return;
      }
      const label = el("small", { class: "velmo-att-state" });
      const remove = el("button", { type: "button", class: "velmo-att-remove", "aria-label": T().remove }, "×");
      const item: TrayItem = { el: el("li", { class: "velmo-att", "data-state": "uploading" }, el("span", { class: "velmo-att-name" }, file.name), label, remove), done: Promise.resolve(null) };
      item.done = this.upload(file, rule, item.el, label);
      remove.addEventListener("click", () => {
        this.pending = this.pending.filter((x) => x !== item);
        item.el.remove();
      });
      this.pending.push(item);
      this.tray.append(item.el);
    }
  }

  // Redraws a picture when the rule asks, then uploads; marks the tray item with the outcome.
  private async upload(file: File, rule: AttachRule, item: HTMLElement, label: HTMLElement): Promise<Attachment | null> {
    const failed = (text: string): null => {
      item.dataset.state = "failed";
      label.textContent = text;
      return null;
    };
    let blob: Blob = file;
    let name = file.name;
    if (rule.redraw) {
      try {
        const picture = await createImageBitmap(file, { imageOrientation: "from-image" });
        const side = Math.max(picture.width, picture.height);
        if (rule.redraw.always || side > rule.redraw.maxSide) {
          const scale = Math.min(1, rule.redraw.maxSide / side);
          const canvas = new OffscreenCanvas(Math.max(1, Math.round(picture.width * scale)), Math.max(1, Math.round(picture.height * scale)));
          canvas.getContext("2d")?.drawImage(picture, 0, 0, canvas.width, canvas.height);
          blob = await canvas.convertToBlob({ type: "image/jpeg", quality: rule.redraw.quality });
          name = rule.redraw.name;
          item.dataset.redrawn = `${canvas.width}x${canvas.height}`;
        }
        picture.close();
      } catch {
        // A picture this browser cannot decode goes up as it is.
      }
    }
    const size = call<{ ok: boolean; label?: string }>("velmoAttachSize", { bytes: blob.size });
    if (!size.ok) return failed(size.label ?? "");
    const s = await this.app.platform.network.session(false);
    let answer: { ok: boolean; file?: Attachment; label?: string; signedOut?: boolean };
    if (!s) {
      answer = call("velmoUploaded", { status: 401, body: "" });
    } else {
      try {
        const res = await this.fetchService(`${AUTH}/velmo/upload?name=${encodeURIComponent(name)}`, {
          method: "POST",
          headers: { Authorization: `Bearer ${s.token}`, "Content-Type": "application/octet-stream" },
          body: blob,
        });
        answer = call("velmoUploaded", { status: res.status, body: await res.text() });
      } catch {
        answer = call("velmoUploaded", { failed: true });
      }
    }
    if (answer.signedOut) this.signedOut(true);
    if (!answer.ok || !answer.file) return failed(answer.label ?? "");
    item.dataset.state = "ready";
    item.dataset.id = answer.file.id;
    return answer.file;
  }

  open(): void {
    this.panel.hidden = false;
    this.button.setAttribute("aria-expanded", "true");
    this.input.focus();
    void this.refreshThread();
  }

  close(): void {
    this.panel.hidden = true;
    this.button.setAttribute("aria-expanded", "false");
  }

  // The session, or the signed-out state when there is none.
  private async session(): Promise<DeskSession | null> {
    const s = await this.app.platform.network.session(false);
    this.signedOut(s === null);
    return s;
  }

  private signedOut(on: boolean): void {
    this.signedOutBox.hidden = !on;
    this.panel.classList.toggle("signed-out", on);
  }

  private headers(s: DeskSession, json: boolean): Record<string, string> {
    return { Authorization: `Bearer ${s.token}`, ...(json ? { "Content-Type": "application/json" } : {}) };
  }

  private context(): Record<string, unknown> {
    return { tool: openToolId() ?? "", route: activeRoute(planner()) !== null, phone: window.matchMedia("(max-width: 640px)").matches };
  }

  private setCounter(left: number | null): void {
    this.counter.textContent = left === null ? "" : `${left} left`;
  }

  // Starts polling the thread while the conversation is active.
  private keepPolling(): void {
    if (this.poll !== null) return;
    this.poll = window.setInterval(() => void this.refreshThread(), T().pollMs);
  }

  async refreshThread(): Promise<void> {
    const s = await this.session();
    if (!s) return;
    let res: Response;
    try {
      res = await this.fetchService(`${AUTH}/velmo/thread`, { headers: this.headers(s, false) });
    } catch {
      return;
    }
    if (res.status === 401) {
      this.signedOut(true);
      return;
    }
    if (!res.ok) return;
    let thread: { messages?: ThreadMessage[] };
    try {
      thread = (await res.json()) as { messages?: ThreadMessage[] };
    } catch {
      return;
    }
    const messages = Array.isArray(thread.messages) ? thread.messages : [];
    for (const m of messages) {
      for (const f of m.ui?.files ?? []) {
        if (typeof f?.id === "string" && !this.files.some((x) => x.id === f.id)) this.files.push(f);
      }
    }
    const seen = stored().seen ?? 0;
    if (!this.loadedThread) {
      this.loadedThread = true;
      if (this.log.childElementCount === 0) {
        for (const m of messages) this.bubble(m.role === "user" ? "user" : m.role, m.text);
      }
      if (messages.length) this.keepPolling();
    } else {
      for (const m of messages) {
        if ((m.role === "team" && m.id > seen) || (m.role === "note" && m.id > seen)) this.bubble(m.role, m.text);
      }
    }
    const team = messages.filter((m) => m.role === "team").map((m) => m.id);
    const unread = team.filter((id) => id > seen).length;
    if (team.length && !this.panel.hidden) store({ seen: Math.max(seen, ...team) });
    // Team messages not seen yet raise the badge on the closed panel's button.
    if (this.panel.hidden && unread > 0) this.button.dataset.unread = String(unread);
    else delete this.button.dataset.unread;
    if ((thread as { team?: { active?: boolean; asked?: boolean } }).team?.asked) this.keepPolling();
  }

  private bubble(role: string, text: string): HTMLElement {
    const b = el("div", { class: `velmo-msg velmo-${role}` }, el("div", { class: "velmo-text" }, text));
    this.log.append(b);
    this.log.scrollTop = this.log.scrollHeight;
    return b;
  }

  private draw(b: HTMLElement, answer: Answer, extra: HTMLElement[]): void {
    const steps = answer.steps.map((s) =>
      el("li", { class: `velmo-step${s.done ? " done" : ""}${s.failed ? " failed" : ""}` }, s.label, s.sub ? el("small", {}, s.sub) : null),
    );
    b.replaceChildren(
      ...(steps.length ? [el("ol", { class: "velmo-steps" }, ...steps)] : []),
      el("div", { class: "velmo-text" }, answer.text),
      ...(answer.error ? [el("p", { class: "velmo-error" }, answer.error)] : []),
      ...extra,
    );
    this.log.scrollTop = this.log.scrollHeight;
  }

  // One chat request and its outcome.
  private async chat(s: DeskSession, body: Record<string, unknown>): Promise<Outcome> {
    const signal = this.controller?.signal;
    try {
      const res = await this.fetchService(`${AUTH}/velmo/chat`, {
        method: "POST",
        headers: this.headers(s, true),
        body: JSON.stringify(body),
        ...(signal ? { signal } : {}),
      });
      const text = await res.text();
      return call<Outcome>("velmoOutcome", {
        status: res.status,
        contentType: res.headers.get("content-type") ?? "",
        body: text,
        stopped: signal?.aborted ?? false,
      });
    } catch {
      return call<Outcome>("velmoOutcome", { failed: true, stopped: signal?.aborted ?? false });
    }
  }

  async send(): Promise<void> {
    if (this.busy) return;
    const text = this.input.value.trim();
    if (!text && !this.pending.length) return;
    const s = await this.session();
    if (!s) return;
    this.busy = true;
    // Only the files that uploaded go with the message; failed ones stay in the tray.
    const items = this.pending;
    const sent: Attachment[] = [];
    for (const item of items) {
      const f = await item.done;
      if (f) {
        sent.push(f);
        item.el.remove();
      }
    }
    this.pending = items.filter((item) => item.el.isConnected);
    this.files.push(...sent);
    if (!text && !sent.length) {
      this.busy = false;
      return;
    }
    this.controller = new AbortController();
    this.sendBtn.hidden = true;
    this.stopBtn.hidden = false;
    this.input.value = "";
    store({ used: true });
    const mine = this.bubble("user", text);
    if (sent.length) mine.append(el("ul", { class: "velmo-files" }, ...sent.map((f) => el("li", {}, f.name))));
    const b = this.bubble("assistant", "");
    b.classList.add("thinking");
    b.setAttribute("aria-label", T().thinking);
    let answer = call<Answer>("velmoApply", { events: [] });
    const extra: HTMLElement[] = [];
    let outcome = await this.chat(s, { text, files: sent.map((f) => f.id), ctx: this.context() });
    let round = 0;
    for (;;) {
      if (outcome.outcome !== "ok") break;
      const shown = answer.show;
      answer = call<Answer>("velmoApply", { answer, events: outcome.events ?? [] });
      if (answer.left !== null) this.setCounter(answer.left);
      if (answer.show && answer.show !== shown) this.highlight(answer.show, extra);
      this.draw(b, answer, extra);
      const calls = answer.calls;
      answer.calls = [];
      if (!call<{ run: boolean }>("velmoNextRound", { outcome: outcome.outcome, calls: calls.length, round }).run) break;
      round++;
      const results: ToolResult[] = [];
      for (const c of calls) {
        if (this.controller.signal.aborted) break;
        results.push(await this.runTool(c, answer, () => this.draw(b, answer, extra), extra));
        answer.toolRan = true;
        this.draw(b, answer, extra);
      }
      if (this.controller.signal.aborted) {
        outcome = { outcome: "stopped" };
        break;
      }
      outcome = await this.chat(s, { results, ctx: this.context() });
    }
    b.classList.remove("thinking");
    b.removeAttribute("aria-label");
    if (outcome.outcome !== "ok" && outcome.outcome !== "stopped" && outcome.outcome !== "paused") {
      this.failed(outcome, text, b, answer);
    } else {
      if (outcome.outcome === "paused" && typeof outcome.left === "number") this.setCounter(outcome.left);
      const finish = call<{ placeholder: string | null; remove: boolean }>("velmoFinish", {
        answer,
        stopped: outcome.outcome === "stopped",
      });
      if (finish.remove && extra.length === 0 && answer.steps.length === 0) b.remove();
      else if (finish.placeholder) b.replaceChildren(el("div", { class: "velmo-text velmo-stopped" }, finish.placeholder));
      if (answer.id !== null) b.dataset.id = String(answer.id);
      if (b.isConnected) this.finished(b, answer, s);
    }
    this.busy = false;
    this.controller = null;
    this.sendBtn.hidden = false;
    this.stopBtn.hidden = true;
    this.keepPolling();
  }

  private failed(outcome: Outcome, text: string, b: HTMLElement, answer: Answer): void {
    const f = call<{ lines: { text: string; bold: boolean }[]; restore: boolean; teamButton: boolean; counter: number | null }>(
      "velmoFailure",
      { outcome: outcome.outcome, ...(outcome.scope ? { scope: outcome.scope } : {}), ...(outcome.limit !== undefined ? { limit: outcome.limit } : {}) },
    );
    if (outcome.outcome === "signed-out") this.signedOut(true);
    if (f.restore && !this.input.value) this.input.value = text;
    if (f.counter !== null) this.setCounter(f.counter);
    const lines: HTMLElement[] = f.lines.map((l) => el("p", { class: "velmo-fail" }, l.bold ? el("b", {}, l.text) : l.text));
    if (f.teamButton) {
      const ask = el("button", { type: "button", class: "velmo-chip velmo-team-ask" }, call<{ teamButton: string }>("velmoTexts").teamButton);
      ask.addEventListener("click", () => void this.askTeam());
      lines.push(ask);
    }
    if (answer.text || answer.steps.length) {
      b.append(...lines);
    } else if (lines.length) {
      b.replaceChildren(...lines);
      b.classList.add("velmo-failure");
    } else {
      b.remove();
    }
    b.dataset.outcome = outcome.outcome;
  }

  async clear(): Promise<void> {
    const s = await this.session();
    if (!s) return;
    try {
      const res = await this.fetchService(`${AUTH}/velmo/clear`, { method: "POST", headers: this.headers(s, true), body: "{}" });
      if (res.status === 401) {
        this.signedOut(true);
        return;
      }
      if (!res.ok) return;
    } catch {
      return;
    }
    this.log.replaceChildren();
    this.bubble("note", T().newConversation);
  }

  // Quick replies and votes under a finished answer; the reply buttons of older answers go.
  private finished(b: HTMLElement, answer: Answer, s: DeskSession): void {
    for (const old of Array.from(this.log.querySelectorAll<HTMLButtonElement>(".velmo-chips button"))) old.disabled = true;
    if (answer.chips.length) {
      const chips = el("div", { class: "velmo-chips" });
      for (const option of answer.chips) {
        const chip = el("button", { type: "button", class: "velmo-chip" }, option);
        chip.addEventListener("click", () => {
          if (this.busy) return;
          this.input.value = option;
          void this.send();
        });
        chips.append(chip);
      }
      b.append(chips);
    }
    const id = answer.id;
    if (id === null) return;
    const votes = el("div", { class: "velmo-votes" });
    for (const [vote, label, mark] of [["up", T().voteUp, "👍"], ["down", T().voteDown, "👎"]] as const) {
      const v = el("button", { type: "button", class: `velmo-vote velmo-vote-${vote}`, title: label, "aria-label": label, "aria-pressed": "false" }, mark);
      v.addEventListener("click", () => {
        void this.fetchService(`${AUTH}/velmo/vote`, { method: "POST", headers: this.headers(s, true), body: JSON.stringify({ id, vote }) })
          .then((res) => {
            if (!res.ok) return;
            for (const other of Array.from(votes.children)) other.setAttribute("aria-pressed", String(other === v));
          })
          .catch(() => {});
      });
      votes.append(v);
    }
    b.append(votes);
  }

  // Highlights a named control, or says in the answer why it is not on the screen.
  private highlight(target: string, extra: HTMLElement[]): void {
    const phone = window.matchMedia("(max-width: 640px)").matches;
    const where = call<{ selector?: string; last?: boolean; ms?: number; hidden?: string; reason?: string }>("velmoShow", {
      target,
      tool: openToolId() ?? "",
      route: activeRoute(planner()) !== null,
      phone,
    });
    let reason = where.reason ?? null;
    if (where.selector) {
      const all = Array.from(document.querySelectorAll<HTMLElement>(where.selector));
      const e = where.last ? all[all.length - 1] : all[0];
      if (e && e.getClientRects().length > 0 && e.closest("[hidden]") === null) {
        e.classList.add("velmo-highlight");
        e.scrollIntoView({ block: "nearest" });
        this.panel.classList.add("looking");
        setTimeout(() => {
          e.classList.remove("velmo-highlight");
          this.panel.classList.remove("looking");
        }, where.ms ?? 3500);
      } else {
        reason = where.hidden ?? null;
      }
    }
    if (reason) extra.push(el("p", { class: "velmo-show-note" }, reason));
  }

  async askTeam(): Promise<void> {
    const s = await this.session();
    if (!s) return;
    let state = "failed";
    let name = "";
    try {
      const res = await this.fetchService(`${AUTH}/velmo/team`, { method: "POST", headers: this.headers(s, true), body: "{}" });
      if (res.status === 401) {
        this.signedOut(true);
        return;
      }
      if (res.ok) {
        const doc = (await res.json()) as { active?: boolean; already?: boolean; name?: string };
        state = doc.active ? "active" : doc.already ? "already" : "asked";
        name = typeof doc.name === "string" ? doc.name : "";
      }
    } catch {
      state = "failed";
    }
    this.bubble("note", call<{ text: string }>("velmoTeam", { state, name, support: SUPPORT_ADDRESS }).text);
    this.keepPolling();
  }

  // ---- tools ----

  private async runTool(c: ToolCall, answer: Answer, redraw: () => void, extra: HTMLElement[]): Promise<ToolResult> {
    const known = call<{ known: boolean; error?: string }>("velmoTool", { name: c.name });
    const error = (content: string): ToolResult => ({ id: c.k, content, is_error: true });
    if (!known.known) return error(known.error ?? T().unknownTool);
    const step = (label: string): Step => {
      const s: Step = { k: `${c.k}:${answer.steps.length}`, label, sub: "", done: false, failed: false };
      answer.steps.push(s);
      redraw();
      return s;
    };
    const end = (s: Step, sub: string, failed = false) => {
      s.done = !failed;
      s.failed = failed;
      s.sub = sub;
      redraw();
    };
    try {
      switch (c.name) {
        case "plan_route":
          return await this.planRoute(c, step, end);
        case "open_tool": {
          const r = call<{ id?: string; step: string; content?: string; is_error?: boolean }>("velmoOpenTool", { tool: String(c.input.tool ?? "") });
          const s = step(r.step);
          if (!r.id) {
            end(s, r.content ?? "", true);
            return error(r.content ?? "");
          }
          openTool(r.id);
          const done = call<{ content: string; is_error: boolean }>("velmoOpenTool", { tool: String(c.input.tool ?? ""), opened: openToolId() === r.id });
          end(s, done.content, done.is_error);
          return { id: c.k, content: done.content, is_error: done.is_error };
        }
        case "set_layers": {
          const groups = layerGroups();
          const r = call<{ apply: { group: string; key?: string; on: boolean }[]; content: string; is_error: boolean; steps: string[] }>(
            "velmoLayers",
            // The panel starts once the chart has loaded; before the rail has its groups the
            // chart counts as still loading.
            { changes: c.input.changes ?? [], groups: groups?.groups ?? [], loading: !groups },
          );
          for (const a of r.apply) {
            if (a.key !== undefined) groups?.setItem(a.group, a.key, a.on);
            else groups?.setGroup(a.group, a.on);
          }
          for (const label of r.steps) end(step(label), "", r.is_error);
          return { id: c.k, content: r.content, is_error: r.is_error };
        }
        case "export_route":
          return this.exportRoute(c, step, end, extra);
        case "show_navarea":
          return await this.showNavarea(c, step, end);
        case "export_warnings":
          return await this.exportWarnings(c, step, end, extra);
        case "rename_file":
          return await this.renameFile(c, step, end, extra);
        default:
          // Named by the service but not offered on this page.
          return error(T().unknownTool);
      }
    } catch (e) {
      console.warn(`velmo tool ${c.name}:`, e);
      return error(T().unknownTool);
    }
  }

  private async planRoute(c: ToolCall, step: (l: string) => Step, end: (s: Step, sub: string, failed?: boolean) => void): Promise<ToolResult> {
    const via = Array.isArray(c.input.via) ? c.input.via.map(String) : [];
    const found = call<{ ok: boolean; ports?: { id: string; name: string; country: string }[]; text?: string; step?: string }>(
      "velmoPlanPorts",
      { from: String(c.input.from ?? ""), to: String(c.input.to ?? ""), via },
    );
    if (!found.ok || !found.ports) {
      if (found.step) end(step(found.step), found.text ?? "", true);
      return { id: c.k, content: found.text ?? "", is_error: true };
    }
    const stops: Stop[] = [];
    for (const p of found.ports) {
      const s = step(`Finding ${p.name}`);
      const stop = stopForPort(p.id);
      if (!stop) {
        end(s, "", true);
        return { id: c.k, content: call<{ content: string }>("velmoNoRoute").content, is_error: true };
      }
      end(s, p.country);
      stops.push(stop);
    }
    change((st) => {
      st.rows = stops.map((stop) => ({ ...emptyRow(), port: stop }));
    });
    const s = step("Planning the route");
    const before = planner().routes.length;
    await plan();
    const st = planner();
    const route = activeRoute(st);
    const d = current().displayed;
    if (!route || st.routes.length === before || !d) {
      const r = call<{ content: string }>("velmoNoRoute");
      end(s, st.message?.text ?? "", true);
      return { id: c.k, content: st.message?.text ?? r.content, is_error: true };
    }
    const names = d.stops.map((x) => x.name);
    const computed = d.computed;
    const text = call<{ content: string; sub: string }>("velmoPlanText", {
      from: names[0] ?? "",
      to: names[names.length - 1] ?? "",
      totalNm: computed.totalNm,
      ...(computed.totalHours !== undefined ? { hours: computed.totalHours } : {}),
      speedKn: st.speedKn,
      passages: computed.passages,
      stops: names,
      legs: computed.legNm.map((nm, i) => ({ from: names[i] ?? "", to: names[i + 1] ?? "", nm })),
      notes: laneNotes(d.stops),
    });
    end(s, text.sub);
    return { id: c.k, content: text.content, is_error: false };
  }

  // Opens Warnings with the NAVAREA warnings layer on, picks the area and fits the chart to it.
  private async showNavarea(c: ToolCall, step: (l: string) => Step, end: (s: Step, sub: string, failed?: boolean) => void): Promise<ToolResult> {
    type Said = { ok: boolean; area?: string; step: string; content?: string; sub?: string; is_error?: boolean; fit?: { bounds: [number, number, number, number]; padding: number; maxZoom: number; ms: number } };
    const input = { area: String(c.input.area ?? ""), near: String(c.input.near ?? ""), only: c.input.only === true };
    let first = call<Said & { needAreas?: boolean }>("velmoNavarea", input);
    if (first.needAreas) {
      // A place is found in the NAVAREA limits, handed over once.
      try {
        const r = await fetch(this.app.platform.assetUrl("navareas.json"));
        if (r.ok) this.app.core.load("navareas", new Uint8Array(await r.arrayBuffer()));
      } catch (e) {
        console.warn("velmo: NAVAREA limits:", e);
      }
      first = call<Said & { needAreas?: boolean }>("velmoNavarea", input);
      if (first.needAreas) first = { ok: false, step: first.step, content: call<{ content: string }>("velmoNoAreas").content, is_error: true };
    }
    const s = step(first.step);
    if (!first.ok || first.area === undefined) {
      end(s, first.content ?? "", true);
      return { id: c.k, content: first.content ?? "", is_error: true };
    }
    openTool("warn");
    layerGroups()?.setItem("warn", "navwarn", true);
    const feed = await pickNavarea(first.area, input.only);
    const r = call<Said>("velmoNavarea", { ...input, shown: true, feed, nowMs: Date.now() });
    if (r.fit) this.app.map.fitBounds(r.fit.bounds, { padding: r.fit.padding, maxZoom: r.fit.maxZoom, duration: r.fit.ms });
    end(s, r.sub ?? "", feed === null);
    return { id: c.k, content: r.content ?? "", is_error: r.is_error === true };
  }

  // Builds user-chart files of the NAVAREA warnings and offers each as a download card.
  private async exportWarnings(
    c: ToolCall,
    step: (l: string) => Step,
    end: (s: Step, sub: string, failed?: boolean) => void,
    extra: HTMLElement[],
  ): Promise<ToolResult> {
    if (warningsFeed().feed === null) await needWarnings();
    const shown = warningsShown();
    const d = current().displayed;
    const first = d?.stops[0];
    const last = d?.stops[d.stops.length - 1];
    const route =
      d && first && last && d.stops.length >= 2
        ? { coords: d.computed.coords, totalNm: d.computed.totalNm, from: { name: first.name, id: first.id }, to: { name: last.name, id: last.id } }
        : null;
    const today = new Date().toISOString().slice(0, 10);
    const r = call<{ step: string; content: string; is_error: boolean; sub?: string; files: { name: string; dataB64: string; card: string }[] }>(
      "velmoWarningsExport",
      {
        format: String(c.input.format ?? ""),
        what: String(c.input.what ?? "world"),
        ...(typeof c.input.name === "string" ? { name: c.input.name } : {}),
        feed: warningsFeed().feed,
        nowMs: Date.now(),
        today,
        area: shown.area,
        ...(route ? { route } : {}),
        corridorNm: shown.corridorNm,
        list: shown.list,
      },
    );
    for (const f of r.files) extra.push(this.fileCard(f.name, bytesFromBase64(f.dataB64), f.card));
    end(step(r.step), r.is_error ? r.content : (r.sub ?? ""), r.is_error);
    return { id: c.k, content: r.content, is_error: r.is_error };
  }

  // Offers a renamed copy of an attached file (the latest when none is named); its bytes stay.
  private async renameFile(
    c: ToolCall,
    step: (l: string) => Step,
    end: (s: Step, sub: string, failed?: boolean) => void,
    extra: HTMLElement[],
  ): Promise<ToolResult> {
    const want = String(c.input.file ?? "").trim().toLowerCase();
    const file = want ? this.files.filter((f) => f.name.toLowerCase() === want).pop() : this.files[this.files.length - 1];
    if (!file) {
      const r = call<{ content: string }>("velmoNoFile", { file: String(c.input.file ?? "") });
      end(step(call<{ step: string }>("velmoRename", { name: String(c.input.file ?? ""), new_name: "x" }).step), r.content, true);
      return { id: c.k, content: r.content, is_error: true };
    }
    const s = await this.app.platform.network.session(false);
    let bytes: Uint8Array | null = null;
    if (s) {
      try {
        const res = await this.fetchService(`${AUTH}/velmo/file?id=${encodeURIComponent(file.id)}`, { headers: this.headers(s, false) });
        if (res.ok) bytes = new Uint8Array(await res.arrayBuffer());
      } catch {
        bytes = null;
      }
    }
    const r = call<{ step: string; name?: string; content: string; is_error: boolean; card?: string }>("velmoRename", {
      name: file.name,
      new_name: String(c.input.new_name ?? ""),
      short_8: c.input.short_8 === true,
      bytes: bytes?.length ?? 0,
    });
    const st = step(r.step);
    if (!bytes) {
      const gone = call<{ content: string }>("velmoNoFile", { file: file.name, fetch: true });
      end(st, gone.content, true);
      return { id: c.k, content: gone.content, is_error: true };
    }
    if (r.is_error || !r.name) {
      end(st, r.content, true);
      return { id: c.k, content: r.content, is_error: true };
    }
    extra.push(this.fileCard(r.name, bytes, r.card ?? r.name));
    end(st, r.card ?? r.name);
    return { id: c.k, content: r.content, is_error: false };
  }

  // A download card: a click hands the file to the platform's save.
  private fileCard(name: string, data: string | Uint8Array, label: string): HTMLElement {
    const card = el("button", { type: "button", class: "velmo-file" }, label);
    card.addEventListener("click", () => {
      void this.app.platform
        .saveFile(name, data)
        .then((path) => {
          if (path !== null) card.dataset.saved = path;
        })
        .catch((e: unknown) => console.warn("velmo download:", e));
    });
    return card;
  }

  private exportRoute(
    c: ToolCall,
    step: (l: string) => Step,
    end: (s: Step, sub: string, failed?: boolean) => void,
    extra: HTMLElement[],
  ): ToolResult {
    const want = String(c.input.format ?? "").trim().toLowerCase();
    const formats = call<{ id: string; label: string; ext: string }[]>("routeFormats");
    const f = formats.find((x) => x.id.toLowerCase() === want);
    type Said = { step: string; content: string; is_error: boolean; card?: string };
    const finish = (r: Said): ToolResult => {
      end(step(r.step), r.card ?? r.content, r.is_error);
      return { id: c.k, content: r.content, is_error: r.is_error };
    };
    if (!f) return finish(call<Said>("velmoExportText", { format: String(c.input.format ?? ""), error: "format" }));
    const file = buildRouteFile(f.id);
    if (typeof file === "string") return finish(call<Said>("velmoExportText", { format: f.id, label: f.label, error: "no-route" }));
    if (file.refused) return finish(call<Said>("velmoExportText", { format: f.id, label: f.label, error: "refused", reason: file.refused }));
    const data: string | Uint8Array = file.dataB64 !== undefined ? bytesFromBase64(file.dataB64) : file.data;
    let name = file.name;
    const asked = typeof c.input.name === "string" ? c.input.name.trim() : "";
    if (asked) name = f.ext && !asked.toLowerCase().endsWith(`.${f.ext.toLowerCase()}`) ? `${asked}.${f.ext}` : asked;
    const said = call<Said>("velmoExportText", { format: f.id, label: f.label, name, bytes: sizeOf(data) });
    const card = el("button", { type: "button", class: "velmo-file", "data-format": f.id }, said.card ?? name);
    card.addEventListener("click", () => {
      void this.app.platform
        .saveFile(name, data)
        .then((path) => {
          if (path !== null) card.dataset.saved = path;
        })
        .catch((e: unknown) => console.warn("velmo download:", e));
    });
    extra.push(card);
    return finish(said);
  }
}

export function startVelmo(app: App): void {
  // The assistant exists only while the host is online and not locked.
  if (!app.platform.onlineAtStart) return;
  const velmo = new Velmo(app);
  if (location.hash === "#velmo") setTimeout(() => velmo.open(), T().openDelayMs);
  window.addEventListener("hashchange", () => {
    if (location.hash === "#velmo") velmo.open();
  });
  // A conversation used before picks up its thread shortly after start-up.
  if (stored().used) {
    setTimeout(() => {
      void app.platform.network.session(false).then((s) => {
        if (s) void velmo.refreshThread();
      });
    }, 4000);
  }
}

// Transient notices: short texts at the bottom of the window that go by themselves.

export interface NoticeOptions {
  ms?: number; // how long it stays (default 4 s)
  wrap?: boolean; // long text (an error sentence) wraps over several lines instead of one line
}

export type Notify = (text: string, options?: NoticeOptions) => void;

const DEFAULT_NOTICE_MS = 4000;
const NOTICE_FADE_MS = 200;

function noticeRegion(): HTMLElement {
  const existing = document.getElementById("notices");
  if (existing) return existing;
  const region = document.createElement("div");
  region.id = "notices";
  region.setAttribute("role", "status");
  region.setAttribute("aria-live", "polite");
  document.body.append(region);
  return region;
}

// Shows `text` for `ms` milliseconds; a click dismisses it early. Returns the dismiss function.
export function notify(text: string, { ms = DEFAULT_NOTICE_MS, wrap = false }: NoticeOptions = {}): () => void {
  const notice = document.createElement("div");
  notice.className = wrap ? "kv-notice kv-wrap" : "kv-notice";
  notice.textContent = text;
  let gone = false;
  const dismiss = () => {
    if (gone) return;
    gone = true;
    clearTimeout(timer);
    notice.classList.add("kv-leaving");
    setTimeout(() => notice.remove(), NOTICE_FADE_MS);
  };
  const timer = setTimeout(dismiss, ms);
  notice.addEventListener("click", dismiss);
  noticeRegion().append(notice);
  return dismiss;
}

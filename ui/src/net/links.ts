// Outside links: a link to another site (or a mail address) opens in the user's browser or mail
// program through the host, never inside the planner's window.
import type { NetBridge } from "../platform";
import type { Notify } from "../ui/notice";

const OUTSIDE_SCHEMES = new Set(["http:", "https:", "mailto:"]);
const LINK_ERROR_MS = 10_000;

// The address a click on `href` should hand to the host, or null when the page keeps it:
// links on the page's own origin and other schemes stay with the page.
export function outsideLinkUrl(href: string, pageUrl: string): string | null {
  let url: URL;
  try {
    url = new URL(href, pageUrl);
  } catch {
    return null;
  }
  if (!OUTSIDE_SCHEMES.has(url.protocol)) return null;
  if (url.protocol !== "mailto:" && url.origin === new URL(pageUrl).origin) return null;
  return url.href;
}

function linkOf(ev: MouseEvent): HTMLAnchorElement | HTMLAreaElement | null {
  for (const node of ev.composedPath()) {
    if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.hasAttribute("href")) return node;
  }
  return null;
}

// Takes over primary-button clicks on outside links anywhere in the page. A click another handler
// has already dealt with, or on a download link, is left alone. Returns the uninstall function.
export function installOutsideLinks(platform: { readonly network: Pick<NetBridge, "openLink"> }, notify: Notify): () => void {
  const onClick = (ev: MouseEvent) => {
    if (ev.defaultPrevented || ev.button !== 0) return;
    const link = linkOf(ev);
    if (!link || link.hasAttribute("download")) return;
    const url = outsideLinkUrl(link.getAttribute("href") ?? "", location.href);
    if (url === null) return;
    ev.preventDefault();
    platform.network.openLink(url).catch((e: unknown) => {
      notify(e instanceof Error ? e.message : String(e), { ms: LINK_ERROR_MS, wrap: true });
    });
  };
  document.addEventListener("click", onClick);
  return () => document.removeEventListener("click", onClick);
}

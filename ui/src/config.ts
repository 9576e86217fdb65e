// Values fixed when the page is built.

// A build may set it with esbuild's `define` (__KORVANTA_WEB_DOMAIN__: JSON text of the domain);
// without that the maker's own domain stands.
declare const __KORVANTA_WEB_DOMAIN__: string | undefined;

// The maker's web site: the only host a new-version page may be on.
export const KORVANTA_WEB_DOMAIN: string =
  typeof __KORVANTA_WEB_DOMAIN__ === "string" && __KORVANTA_WEB_DOMAIN__ !== "" ? __KORVANTA_WEB_DOMAIN__ : "korvanta.app";

// The running version of the desktop program (the host's user agent carries the same).
export const KORVANTA_VERSION = "1.0.3";

// Values fixed when the page is built.

// A build may set it with esbuild's `define` (__KORVANTA_WEB_DOMAIN__: JSON text of the domain);
// without that the maker's own domain stands.
declare const __KORVANTA_WEB_DOMAIN__: string | undefined;

// The maker's web site: the only host a new-version page may be on.
export const KORVANTA_WEB_DOMAIN: string =
  typeof __KORVANTA_WEB_DOMAIN__ === "string" && __KORVANTA_WEB_DOMAIN__ !== "" ? __KORVANTA_WEB_DOMAIN__ : "korvanta.app";

// The running version of the desktop program (the host's user agent carries the same). The build
// sets it (__KORVANTA_VERSION__: JSON text) from the project's one version; a page built by hand
// without it says so.
declare const __KORVANTA_VERSION__: string | undefined;
export const KORVANTA_VERSION: string =
  typeof __KORVANTA_VERSION__ === "string" && __KORVANTA_VERSION__ !== "" ? __KORVANTA_VERSION__ : "0.0.0-dev";

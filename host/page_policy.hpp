// What the page may load and where it may go. The page is served from the custom scheme
// "korvanta://app/"; commands travel over the web view's script message channel, not over the
// network, so "connect-src" admits the app's own origin only. The page can reach no other
// origin: every outside request goes through the host's relay command.
#pragma once

#include <string>
#include <string_view>

namespace korvanta::host {

inline constexpr std::string_view kPageScheme = "korvanta";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kPageOrigin = "korvanta://app";
inline constexpr std::string_view kStartUri = "korvanta://app/index.html";

// Name of the script message handler the page posts commands to:
// window.webkit.messageHandlers.korvanta.postMessage({cmd, args}).
inline constexpr std::string_view kCommandChannel = "korvanta";

// Attached to every HTML document served. Scripts come only from the page's own files (no inline
// script, no eval); 'wasm-unsafe-eval' lets the page compile the core's WebAssembly module, and
// nothing else. Inline styles stay allowed: the start-up screen's styles live in the page head.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; img-src 'self' data: blob:; "
    "worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; connect-src 'self'";

// True for addresses of the page's own origin (korvanta://app/…): the only ones the web view
// may navigate to, and the only documents whose commands are answered.
bool isPageUri(std::string_view uri);

// The asset path of a page request: the path part of the address, percent-decoded, without
// query or fragment. Empty when the address is not of the page's origin or cannot be decoded.
std::string pagePathOf(std::string_view uri);

// Percent-decodes an address path; false on a malformed escape or an encoded NUL.
bool percentDecode(std::string_view in, std::string& out);

}  // namespace korvanta::host

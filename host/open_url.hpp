// open_url: hands a link to the system's browser or mail program, for a narrow set of
// addresses only:
//   https   while Online Mode is on; the host a domain name with a "." (no IP address; one
//           trailing dot does not count), no user name or password, no port but the default;
//   mailto  to the maker's mail domain only, in every network mode (the mail program, not the
//           planner, sends the mail); of the query only "subject" and "body" are passed on.
// Addresses are read the way a WHATWG URL parser (a browser's address bar) reads them, and the
// system is handed the normalised form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "network_mode.hpp"
#include "result.hpp"

namespace korvanta::host {

inline constexpr std::string_view kRefusedLinkText = "Korvanta opens only web pages (https) and mail to Korvanta";
inline constexpr std::string_view kOfflineLinkText =
    "Korvanta is in Offline Mode, so it does not open web pages. Turn Online Mode on in Settings › Internet to "
    "open this link";
inline constexpr std::string_view kLinkNotOpenedText =
    "the system could not open the link (no web browser or mail app set up?)";

inline constexpr std::size_t kMaxLinkBytes = 2048;

// The scheme of an absolute address, in lower case; nothing when the text does not begin with
// one ("<letter>[letters, digits, +, -, .]*:").
std::optional<std::string> urlScheme(std::string_view text);

// An https address as read.
struct WebAddress {
  std::string host;               // ASCII, lower case, percent-decoded
  bool ipHost = false;            // an IPv4 address (in any of its number forms) or IPv6 literal
  bool userInfo = false;          // carries a user name or a password
  std::optional<unsigned> port;   // a port other than 443; nothing for the default
  std::string href;               // the normalised address
};

// Reads an address whose scheme is https; nothing when it does not parse (no host, a bad
// port, a character no host may have, or a host outside ASCII).
std::optional<WebAddress> parseWebAddress(std::string_view text);

// A mailto address as read.
struct MailLink {
  std::string address;  // the address part (before any "?"), percent-decoded
  std::string href;     // the normalised address: the address part and the query's subject and
                        // body, nothing else
};

// Reads an address whose scheme is mailto.
std::optional<MailLink> parseMailLink(std::string_view text);

// The whole check: the address to hand to the system, or the text that refuses it.
Result<std::string> checkLink(std::string_view url, const NetState& state, std::string_view mailDomain);

}  // namespace korvanta::host

#include "open_url.hpp"

#include <algorithm>
#include <vector>

#include "commands.hpp"
#include "text.hpp"

namespace korvanta::host {
namespace {

constexpr unsigned kHttpsPort = 443;
constexpr unsigned kMaxPort = 65535;

// WHATWG percent-encode sets, less the C0 controls and everything past "~" that they all hold.
constexpr std::string_view kPathSet = " \"#<>?`{}";
constexpr std::string_view kSpecialQuerySet = " \"#<>'";
constexpr std::string_view kQuerySet = " \"#<>";
constexpr std::string_view kFragmentSet = " \"<>`";
constexpr std::string_view kControlSet = "";
// Characters no domain may hold (besides controls, DEL and anything outside ASCII).
constexpr std::string_view kForbiddenInDomain = " #%/:<>?@[\\]^|";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'f'); }

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

void appendEncoded(std::string& out, std::string_view part, std::string_view set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || set.find(ch) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

int hexValue(char c) { return isDigit(c) ? c - '0' : lower(c) - 'a' + 10; }

// Percent-decoding as WHATWG does it: a "%" not followed by two hex digits stays as it is.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool isSingleDot(std::string_view s) { return s == "." || equalsNoCase(s, "%2e"); }
bool isDoubleDot(std::string_view s) {
  return s == ".." || equalsNoCase(s, ".%2e") || equalsNoCase(s, "%2e.") || equalsNoCase(s, "%2e%2e");
}

// The path of a special address, "/" and "\" both separating segments, "." and ".."
// segments resolved; serialised with a "/" before every segment.
std::string serialisedPath(std::string_view path) {
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);
  std::vector<std::string> segments;
  for (std::size_t start = 0;;) {
    const std::size_t sep = path.find_first_of("/\\", start);
    const bool last = sep == std::string_view::npos;
    const std::string_view seg = path.substr(start, last ? std::string_view::npos : sep - start);
    if (isDoubleDot(seg)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (isSingleDot(seg)) {
      if (last) segments.emplace_back();
    } else {
      std::string encoded;
      appendEncoded(encoded, seg, kPathSet);
      segments.push_back(std::move(encoded));
    }
    if (last) break;
    start = sep + 1;
  }
  std::string out;
  for (const std::string& s : segments) {
    out += '/';
    out += s;
  }
  return out;
}

// "?query" and "#fragment" of what follows the path, encoded.
std::string serialisedTail(std::string_view tail, std::string_view querySet) {
  std::string out;
  const std::size_t hash = tail.find('#');
  const std::string_view beforeHash = tail.substr(0, hash);
  if (!beforeHash.empty()) {  // begins with "?"
    out += '?';
    appendEncoded(out, beforeHash.substr(1), querySet);
  }
  if (hash != std::string_view::npos) {
    out += '#';
    appendEncoded(out, tail.substr(hash + 1), kFragmentSet);
  }
  return out;
}

// A host whose last label is a number (digits, or "0x" and hex digits) is read as an IPv4
// address, valid or not, never as a domain.
bool endsInNumber(std::string_view host) {
  if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  if (std::all_of(last.begin(), last.end(), isDigit)) return true;
  return last.size() >= 2 && last[0] == '0' && lower(last[1]) == 'x' &&
         std::all_of(last.begin() + 2, last.end(), isHexDigit);
}

// A domain name of at least two labels, none of them empty. One trailing dot (the
// fully-qualified form, "localhost.") is not a label of its own.
bool isDomainName(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.find('.') == std::string_view::npos) return false;
  return host.front() != '.' && host.back() != '.' && host.find("..") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> urlScheme(std::string_view text) {
  if (text.empty() || !isAlpha(text.front())) return std::nullopt;
  std::string scheme;
  for (const char c : text) {
    if (c == ':') return scheme;
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += lower(c);
  }
  return std::nullopt;
}

std::optional<WebAddress> parseWebAddress(std::string_view text) {
  if (urlScheme(text) != "https") return std::nullopt;
  std::string_view rest = text.substr(text.find(':') + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);

  const std::size_t authorityEnd = std::min(rest.find_first_of("/\\?#"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  const std::string_view afterAuthority = rest.substr(authorityEnd);

  WebAddress out;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    out.userInfo = at > 0 && authority.substr(0, at) != ":";
    authority.remove_prefix(at + 1);
  }
  if (authority.empty()) return std::nullopt;
  std::size_t colon = authority.find(':');
  if (authority.front() == '[') {
    // An IPv6 literal: never a host Korvanta opens, so it need be read no further.
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    if (close + 1 < authority.size() && authority[close + 1] != ':') return std::nullopt;
    out.ipHost = true;
    colon = close + 1 < authority.size() ? close + 1 : std::string_view::npos;
  }
  const std::string_view hostText = authority.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view portText = authority.substr(colon + 1);
    if (!std::all_of(portText.begin(), portText.end(), isDigit)) return std::nullopt;
    unsigned long port = 0;
    for (const char c : portText) {
      port = port * 10 + static_cast<unsigned long>(c - '0');
      if (port > kMaxPort) return std::nullopt;
    }
    if (!portText.empty() && port != kHttpsPort) out.port = static_cast<unsigned>(port);
  }

  if (!out.ipHost) {
    const std::string host = percentDecoded(hostText);
    if (host.empty()) return std::nullopt;
    for (const char ch : host) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c >= 0x7F || kForbiddenInDomain.find(ch) != std::string_view::npos) return std::nullopt;
      out.host += lower(ch);
    }
    out.ipHost = endsInNumber(out.host);
  } else {
    out.host.assign(hostText.begin(), hostText.end());
    std::transform(out.host.begin(), out.host.end(), out.host.begin(), lower);
  }

  const std::size_t pathEnd = std::min(afterAuthority.find_first_of("?#"), afterAuthority.size());
  out.href = "https://";
  out.href += out.host;
  if (out.port) {
    out.href += ':';
    out.href += std::to_string(*out.port);
  }
  out.href += serialisedPath(afterAuthority.substr(0, pathEnd));
  out.href += serialisedTail(afterAuthority.substr(pathEnd), kSpecialQuerySet);
  return out;
}

std::optional<MailLink> parseMailLink(std::string_view text) {
  if (urlScheme(text) != "mailto") return std::nullopt;
  const std::string_view rest = text.substr(text.find(':') + 1);
  const std::size_t pathEnd = std::min(rest.find_first_of("?#"), rest.size());
  const std::string_view path = rest.substr(0, pathEnd);
  MailLink out;
  out.address = percentDecoded(path);
  out.href = "mailto:";
  appendEncoded(out.href, path, kControlSet);
  // Of the query only the subject and the body go on (the first of each, in the order given):
  // other fields could add recipients (to, cc, bcc) or ask the mail program to attach a file.
  std::string_view query = rest.substr(pathEnd);
  query = query.substr(0, query.find('#'));
  if (!query.empty()) query.remove_prefix(1);  // the "?"
  bool subject = false;
  bool body = false;
  char separator = '?';
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::string name = percentDecoded(field.substr(0, field.find('=')));
    bool& seen = equalsNoCase(name, "subject") ? subject : body;
    if ((!equalsNoCase(name, "subject") && !equalsNoCase(name, "body")) || seen) continue;
    seen = true;
    out.href += separator;
    appendEncoded(out.href, field, kQuerySet);
    separator = '&';
  }
  return out;
}

Result<std::string> checkLink(std::string_view url, const NetState& state, std::string_view mailDomain) {
  using R = Result<std::string>;
  const auto refused = [] { return R::fail(std::string(kRefusedLinkText)); };
  if (url.size() > kMaxLinkBytes) return refused();
  const auto points = decodeUtf8(url);
  if (!points) return refused();
  const auto control = [](char32_t c) { return c < 32 || (c >= 127 && c <= 159); };
  if (std::any_of(points->begin(), points->end(), control)) return refused();

  const std::string_view text = trimWhiteSpace(url);
  const auto scheme = urlScheme(text);
  if (scheme == "https") {
    const auto web = parseWebAddress(text);
    if (!web) return refused();
    if (state.locked) return R::fail(std::string(kLockedText));
    if (!state.online) return R::fail(std::string(kOfflineLinkText));
    if (web->ipHost || !isDomainName(web->host) || web->userInfo || web->port) return refused();
    return R::ok(web->href);
  }
  if (scheme == "mailto") {
    const auto mail = parseMailLink(text);
    if (!mail) return refused();
    const std::size_t at = mail->address.find('@');
    if (at == std::string::npos || at == 0) return refused();
    const std::string_view local = std::string_view(mail->address).substr(0, at);
    const auto localChar = [](char c) { return isAlpha(c) || isDigit(c) || c == '.' || c == '_' || c == '-'; };
    if (!std::all_of(local.begin(), local.end(), localChar)) return refused();
    if (!equalsNoCase(std::string_view(mail->address).substr(at + 1), mailDomain)) return refused();
    return R::ok(mail->href);
  }
  return refused();
}

// ---- the command ----

Outcome openUrlCommand(const Json& args, HostServices& host) {
  const Args a("open_url", args);
  const std::string url = a.string("url");
  const auto link = checkLink(url, currentNetState(host.dirs, host.install), host.setup.mailDomain);
  if (!link) return Outcome::failure(link.error);
  if (!host.urlOpener.open(*link.value)) return Outcome::failure(std::string(kLinkNotOpenedText));
  return Outcome::ofValue(nullptr);
}

}  // namespace korvanta::host

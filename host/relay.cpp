#include "relay.hpp"

#include <algorithm>

#include "base64.hpp"
#include "commands.hpp"
#include "http_exchange.hpp"
#include "network_mode.hpp"
#include "text.hpp"

namespace korvanta::host {
namespace {

constexpr std::string_view kMethods[] = {"GET", "PUT", "POST", "DELETE"};
constexpr std::size_t kMaxUploadTypeLength = 100;

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Appends `part`, percent-encoding control characters, everything past "~" and the ASCII
// characters in `extra`.
void appendEncoded(std::string& out, std::string_view part, std::string_view extra) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || extra.find(ch) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

}  // namespace

RelayArgs readRelayArgs(const nlohmann::ordered_json& args) {
  const Args a("net_request", args);
  RelayArgs r;
  r.host = a.string("host");
  r.path = a.string("path");
  r.method = a.optionalString("method");
  r.body = a.optionalString("body");
  r.bearer = a.optionalString("bearer");
  r.binary = a.optionalBoolean("binary").value_or(false);
  r.bodyB64 = a.optionalString("bodyB64");
  r.contentType = a.optionalString("contentType");
  r.timeoutS = a.optionalWhole("timeoutS");
  return r;
}

bool isServicePath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.size() > 1 && (path.starts_with("//") || path.find("://") != std::string_view::npos)) return false;
  if (path.find('\\') != std::string_view::npos) return false;
  const auto points = decodeUtf8(path);
  return points && std::none_of(points->begin(), points->end(), isUnicodeWhiteSpace);
}

std::optional<std::string> serviceBase(std::string_view key, const ServiceSetup& setup) {
  if (key == "auth") return setup.authBase;
  if (key == "wx") return setup.wxBase;
  return std::nullopt;
}

std::chrono::seconds relayTimeLimit(std::optional<std::int64_t> timeoutS) {
  return std::chrono::seconds(std::clamp(timeoutS.value_or(kDefaultTimeLimitS), kMinTimeLimitS, kMaxTimeLimitS));
}

std::string uploadContentType(const std::optional<std::string>& contentType) {
  const auto plain = [](char c) { return isAsciiAlnum(c) || c == '+' || c == '-' || c == '.' || c == '/'; };
  if (contentType && !contentType->empty() && contentType->size() <= kMaxUploadTypeLength &&
      std::all_of(contentType->begin(), contentType->end(), plain)) {
    return *contentType;
  }
  return "application/octet-stream";
}

std::optional<std::string> bearerAuthorization(const std::optional<std::string>& token) {
  const auto visible = [](char c) { return c >= 33 && c <= 126; };
  if (!token || token->empty() || !std::all_of(token->begin(), token->end(), visible)) return std::nullopt;
  return "Bearer " + *token;
}

std::string serviceUrl(std::string_view base, std::string_view path) {
  path = path.substr(0, path.find('#'));  // a fragment is never sent
  const std::size_t q = path.find('?');
  std::string url(base);
  appendEncoded(url, path.substr(0, q), " \"<>`{}");
  if (q != std::string_view::npos) {
    url += '?';
    appendEncoded(url, path.substr(q + 1), " \"<>'");
  }
  return url;
}

Result<HttpRequest> buildRelayRequest(const RelayArgs& args, const ServiceSetup& setup) {
  using R = Result<HttpRequest>;
  const auto base = serviceBase(args.host, setup);
  if (!base || !isServicePath(args.path)) return R::fail(std::string(kNotServiceAddressText));

  HttpRequest req;
  req.method = args.method.value_or("GET");
  if (std::find(std::begin(kMethods), std::end(kMethods), req.method) == std::end(kMethods)) {
    return R::fail(std::string(kUnsupportedRequestText));
  }
  req.url = serviceUrl(*base, args.path);
  req.headers.emplace_back("User-Agent", kUserAgent);
  if (args.bodyB64) {
    auto bytes = decodeBase64(*args.bodyB64);
    if (!bytes) return R::fail(std::string(kUnreadableUploadText));
    req.body = std::move(*bytes);
    req.headers.emplace_back("Content-Type", uploadContentType(args.contentType));
  } else if (args.body) {
    req.body = *args.body;
    req.headers.emplace_back("Content-Type", "application/json");
  }
  if (auto auth = bearerAuthorization(args.bearer)) req.headers.emplace_back("Authorization", std::move(*auth));
  req.timeLimit = relayTimeLimit(args.timeoutS);
  req.connectLimit = std::chrono::seconds(kConnectLimitS);
  return R::ok(std::move(req));
}

std::string answerMediaType(const std::optional<std::string>& contentType) {
  if (!contentType) return "text/plain";
  std::string_view type = *contentType;
  type = type.substr(0, type.find(';'));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!type.empty() && blank(type.front())) type.remove_prefix(1);
  while (!type.empty() && blank(type.back())) type.remove_suffix(1);
  if (type.empty()) return "text/plain";
  return utf8Lossy(type);
}

nlohmann::ordered_json relayAnswer(const HttpAnswer& answer, bool binary) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["status"] = answer.status;
  j["content_type"] = answerMediaType(answer.contentType);
  j["body"] = binary ? encodeBase64(answer.body) : utf8Lossy(answer.body);
  return j;
}

// ---- the command ----

Outcome netRequestCommand(const Json& args, HostServices& host) {
  const RelayArgs relay = readRelayArgs(args);
  if (auto refused = networkGate(host.dirs, host.install)) return Outcome::failure(std::move(*refused));
  auto request = buildRelayRequest(relay, host.setup);
  if (!request) return Outcome::failure(std::move(request.error));
  auto answer = exchange(*request.value, exchangeOptions(host.setup));
  if (!answer) return Outcome::failure(std::move(answer.error));
  return Outcome::ofValue(relayAnswer(*answer.value, relay.binary));
}

}  // namespace korvanta::host

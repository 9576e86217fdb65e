// The HTTP relay: the page's only way to the maker's two services. `net_request` names a
// service by key ("auth" or "wx") and a path on it; the relay checks the network mode, builds
// one HTTP request from fixed rules, sends it (http_exchange.hpp) and hands the answer back as
// {status, content_type, body}. `desk_session` fetches the desktop's account session the same
// way (desk_session.hpp).
//
// Everything here except the commands themselves is pure, so every rule is tested without a
// network.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_context.hpp"
#include "result.hpp"
#include "service_config.hpp"

namespace korvanta::host {

inline constexpr std::string_view kUserAgent = korvanta::kDesktopUserAgent;
static_assert(kUserAgent.substr(16) == kVersion, "the user agent carries the program's version");

// The most of one answer's body that is kept; the rest is dropped without error.
inline constexpr std::size_t kMaxAnswerBytes = 32 * 1024 * 1024;

inline constexpr std::string_view kNotServiceAddressText = "not a Korvanta address";
inline constexpr std::string_view kUnsupportedRequestText = "unsupported request";
inline constexpr std::string_view kUnreadableUploadText = "a file to send could not be read";

// Whole-request time limit in seconds: absent means the default, anything else is held to
// the range. Connecting alone may take at most kConnectLimitS.
inline constexpr std::int64_t kDefaultTimeLimitS = 25;
inline constexpr std::int64_t kMinTimeLimitS = 5;
inline constexpr std::int64_t kMaxTimeLimitS = 120;
inline constexpr std::int64_t kConnectLimitS = 30;

// What the outside-facing commands are set up with. The defaults are the build's; tests point
// the services at a loopback server and trust its throw-away certificate.
struct ServiceSetup {
  std::string authBase{kAuthBaseUrl};
  std::string wxBase{kWxBaseUrl};
  std::string mailDomain{kMailDomain};
  std::size_t maxAnswerBytes = kMaxAnswerBytes;
  // PEM certificate(s) to trust instead of the system's roots; empty means the system's.
  std::string trustedCertificates;
  // Set when the program is closing: requests still in flight are abandoned.
  const std::atomic<bool>* abandon = nullptr;
};

// The arguments of net_request as the page sends them.
struct RelayArgs {
  std::string host;
  std::string path;
  std::optional<std::string> method;
  std::optional<std::string> body;
  std::optional<std::string> bearer;
  bool binary = false;
  std::optional<std::string> bodyB64;
  std::optional<std::string> contentType;
  std::optional<std::int64_t> timeoutS;
};

// One HTTP request, ready to send.
struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::optional<std::string> body;                           // nothing: no body at all
  std::chrono::milliseconds timeLimit{kDefaultTimeLimitS * 1000};
  std::chrono::milliseconds connectLimit{kConnectLimitS * 1000};
};

// An answer as it came: any status counts, 4xx and 5xx included.
struct HttpAnswer {
  long status = 0;
  std::optional<std::string> contentType;  // the Content-Type header as sent
  std::string body;                        // at most the cap
  bool truncated = false;                  // the body went past the cap
};

// Decodes net_request's arguments; throws ArgumentError (commands.hpp) when one is missing or
// of the wrong type.
RelayArgs readRelayArgs(const nlohmann::ordered_json& args);

// A path the relay may ask for: starts with "/", and (when longer than "/") does not start
// with "//"; no "://" anywhere, no backslash, no Unicode white space, well-formed UTF-8.
bool isServicePath(std::string_view path);

// The base address of a service key, exactly "auth" or "wx".
std::optional<std::string> serviceBase(std::string_view key, const ServiceSetup& setup);

// The whole-request limit for `timeoutS`: 25 s when absent, else held to 5…120 s.
std::chrono::seconds relayTimeLimit(std::optional<std::int64_t> timeoutS);

// The type sent with `bodyB64` bytes: `contentType` when it is a plain media type (1 to 100
// ASCII letters, digits, "+", "-", ".", "/"), otherwise "application/octet-stream".
std::string uploadContentType(const std::optional<std::string>& contentType);

// The Authorization value for a token: "Bearer <token>" when the token is not empty and made
// only of visible ASCII (33–126); nothing otherwise.
std::optional<std::string> bearerAuthorization(const std::optional<std::string>& token);

// `base` followed by `path`, with the characters a URL may not carry raw percent-encoded (as
// a WHATWG URL parser does for an https address) and any fragment left off.
std::string serviceUrl(std::string_view base, std::string_view path);

// Steps 2–8 of net_request: the request to send, or the text that refuses it.
Result<HttpRequest> buildRelayRequest(const RelayArgs& args, const ServiceSetup& setup);

// The answer's media type: the Content-Type header up to its first ";" without surrounding
// blanks, "text/plain" when there is no such header (or it is blank).
std::string answerMediaType(const std::optional<std::string>& contentType);

// The relay answer {status, content_type, body}: the body as Base64 when `binary`, else as
// UTF-8 text with every ill-formed sequence replaced by U+FFFD.
nlohmann::ordered_json relayAnswer(const HttpAnswer& answer, bool binary);

}  // namespace korvanta::host

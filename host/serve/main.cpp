// korvanta-serve: the page and the host's commands over loopback HTTP, for driving the real page
// in a browser under test.
//
//   korvanta-serve [--install DIR] [--services ORIGIN --trust CERT.pem]
//
// Binds 127.0.0.1 on a port the system picks, makes a secret for the run and prints the page's
// address with the secret ("http://127.0.0.1:PORT/?key=SECRET") as the first line on standard
// output; then serves until stopped. The first request brings the secret in its query; the
// answer sets it as a cookie and sends the browser on to the same address without it. Every
// other request must carry that cookie (403 otherwise), so the page keeps its own paths:
//   GET  /<path>  the embedded asset table, with the desktop's headers
//   POST /cmd     {cmd, args} -> {ok: true, value} or {ok: false, error}, through the same
//                 command functions as the desktop's channel
// Browsers send a cookie of 127.0.0.1 to every port of it, also from pages served by other
// programs on this PC, so /cmd also needs the request to come from this server's own origin
// (the Origin header) as JSON (Content-Type application/json, which a page of another origin
// cannot send without the server's consent); anything else gets 403.
// index.html gets one extra script (the bridge) in place of its "<!-- host-stub -->" marker: it
// installs window.webkit.messageHandlers.korvanta over POST /cmd, so that the page talks
// to the host exactly as it does in the desktop's web view.
//
// The settings folder is the desktop's (XDG_CONFIG_HOME, else ~/.config); the install folder
// (data sets, bridge lock) is the executable's unless --install names one. Addresses the page
// asks to open are written to standard error, never opened; a save is written to the folder
// save_export proposes. --services points both online services (account and weather) at one
// https origin, typically korvanta-services on loopback, and --trust names the PEM certificate to
// trust for it instead of the system's roots; the desktop's own addresses are fixed at build time.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "base64.hpp"
#include "commands.hpp"
#include "files.hpp"
#include "page_assets.hpp"
#include "page_policy.hpp"
#include "platform.hpp"

namespace korvanta::host {
namespace {

constexpr const char* kKeyParam = "key";
constexpr std::string_view kCookieName = "korvanta_serve";
constexpr std::string_view kBridgePath = "/korvanta-serve-bridge.js";
constexpr std::string_view kBridgeMarker = "<!-- host-stub -->";

// The page's command channel over HTTP. Results come back as the desktop's reply would carry
// them (byte results as Base64 text); an error rejects with the command's text.
constexpr std::string_view kBridgeScript = R"JS((() => {
  const post = async (message) => {
    const r = await fetch("/cmd", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(message),
    });
    const answer = await r.json();
    if (!answer.ok) throw answer.error;
    return answer.value;
  };
  window.webkit = { messageHandlers: { korvanta: { postMessage: post } } };
})();
)JS";

std::optional<std::filesystem::path> envPath(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::filesystem::path(v);
}

class EnvAppDirs final : public AppDirs {
 public:
  std::optional<std::filesystem::path> settingsRoot() const override {
    if (auto config = envPath("XDG_CONFIG_HOME")) return config;
    if (auto h = home()) return *h / ".config";
    return std::nullopt;
  }
  std::optional<std::filesystem::path> downloads() const override { return existing("Downloads"); }
  std::optional<std::filesystem::path> documents() const override { return existing("Documents"); }
  std::optional<std::filesystem::path> home() const override { return envPath("HOME"); }

 private:
  std::optional<std::filesystem::path> existing(const char* name) const {
    auto h = home();
    if (!h) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_directory(*h / name, ec)) return std::nullopt;
    return *h / name;
  }
};

class FixedInstallDir final : public InstallDir {
 public:
  explicit FixedInstallDir(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::optional<std::filesystem::path> find() const override { return dir_; }

 private:
  std::filesystem::path dir_;
};

// No one is there to answer a dialog: the proposed name in the proposed folder is taken.
class UnattendedSaveDialog final : public SaveDialog {
 public:
  SaveDialogAnswer ask(const SaveDialogRequest& request) override {
    std::filesystem::path path = request.folder / request.fileName;
    if (request.defaultExtension && !path.has_extension()) path += "." + *request.defaultExtension;
    return {SaveDialogAnswer::Kind::Chosen, path, {}};
  }
};

class LoggingUrlOpener final : public UrlOpener {
 public:
  bool open(const std::string& url) override {
    std::fprintf(stderr, "open_url: %s\n", url.c_str());
    return true;
  }
};

std::string makeSecret() {
  std::random_device device;
  std::string secret;
  constexpr std::string_view kHex = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    const unsigned word = device();
    for (int nibble = 0; nibble < 8; ++nibble) secret += kHex[(word >> (4 * nibble)) & 0xFu];
  }
  return secret;
}

Json answerOf(const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::Kind::Error:
      return Json{{"ok", false}, {"error", outcome.error}};
    case Outcome::Kind::Bytes:
      return Json{{"ok", true}, {"value", encodeBase64(outcome.bytes)}};
    case Outcome::Kind::Value:
      break;
  }
  return Json{{"ok", true}, {"value", outcome.value}};
}

void setAssetHeaders(httplib::Response& res, std::string_view mediaType) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-store");
  if (isHtml(mediaType)) res.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
}

// Compares a secret without letting the time taken tell how much of it matched.
bool sameSecret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(secret[i])));
  }
  return diff == 0;
}

// True when the Cookie header holds `cookie` ("name=value") as one of its pairs.
bool carriesCookie(std::string_view header, std::string_view cookie) {
  while (!header.empty()) {
    const auto end = header.find(';');
    std::string_view pair = header.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    while (!pair.empty() && pair.back() == ' ') pair.remove_suffix(1);
    if (sameSecret(pair, cookie)) return true;
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return false;
}

bool isAsync(const Json& message) {
  if (!message.is_object()) return false;
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return false;
  for (const Command& c : commandTable()) {
    if (c.name == cmd->get_ref<const std::string&>()) return c.thread == CommandThread::Async;
  }
  return false;
}

// True when a media type (parameters after ";" aside) is application/json, in any case.
bool isJsonMediaType(std::string_view type) {
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  constexpr std::string_view kJson = "application/json";
  if (type.size() != kJson.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    const char c = type[i] >= 'A' && type[i] <= 'Z' ? static_cast<char>(type[i] - 'A' + 'a') : type[i];
    if (c != kJson[i]) return false;
  }
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: korvanta-serve [--install DIR] [--services ORIGIN --trust CERT.pem]\n");
  return 2;
}

bool isHttpsOrigin(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.substr(0, kScheme.size()) != kScheme || url.size() == kScheme.size()) return false;
  for (const char c : url.substr(kScheme.size())) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace
}  // namespace korvanta::host

int main(int argc, char** argv) {
  using namespace korvanta::host;
  std::optional<std::filesystem::path> installArg;
  ServiceSetup setup;
  std::optional<std::filesystem::path> trustArg;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--install" && i + 1 < argc) {
      installArg = std::filesystem::absolute(argv[++i]);
    } else if (a == "--services" && i + 1 < argc) {
      setup.authBase = setup.wxBase = argv[++i];
      if (!isHttpsOrigin(setup.authBase)) {
        std::fprintf(stderr, "korvanta-serve: --services needs an https origin without a path\n");
        return 2;
      }
    } else if (a == "--trust" && i + 1 < argc) {
      trustArg = argv[++i];
    } else {
      return usage();
    }
  }
  if (trustArg) {
    auto pem = readWhole(*trustArg);
    if (!pem || pem->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      std::fprintf(stderr, "korvanta-serve: %s holds no PEM certificate\n", trustArg->c_str());
      return 2;
    }
    setup.trustedCertificates = std::move(*pem);
  }

  const AppContext context = buildAppContext(pageAssets());
  EnvAppDirs dirs;
  ExecutableInstallDir executableDir;
  std::optional<FixedInstallDir> fixedDir;
  if (installArg) fixedDir.emplace(*installArg);
  const InstallDir& install = fixedDir ? static_cast<const InstallDir&>(*fixedDir) : executableDir;
  UnattendedSaveDialog saveDialog;
  LoggingUrlOpener urlOpener;

  const std::string secret = makeSecret();
  const std::string cookie = std::string(kCookieName) + "=" + secret;
  // Main-thread commands run one at a time, as on the desktop; relay commands run side by side.
  std::mutex mainThread;

  httplib::Server server;
  server.set_payload_max_length(256u * 1024u * 1024u);

  // The gate: the first request brings the secret as ?key=…, gets it back as a cookie and is
  // sent on to the same address without it; every other request must carry the cookie.
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (req.has_param(kKeyParam) && sameSecret(req.get_param_value(kKeyParam), secret)) {
      httplib::Params rest = req.params;
      rest.erase(std::string(kKeyParam));
      res.set_header("Set-Cookie", cookie + "; Path=/; HttpOnly; SameSite=Strict");
      res.set_header("Cache-Control", "no-store");
      std::string target = req.path;
      if (!rest.empty()) target.append(1, '?').append(httplib::detail::params_to_query_str(rest));
      res.set_redirect(target, 303);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (carriesCookie(req.get_header_value("Cookie"), cookie)) {
      // Over loopback nothing is gained by compressing: answers go out as they are (the
      // library would otherwise Brotli-compress every text answer at its slowest setting).
      const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
      return httplib::Server::HandlerResponse::Unhandled;
    }
    res.status = 403;
    res.set_content("forbidden", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });

  // This server's own origin, known once the port is bound.
  std::string ownOrigin;

  server.Post("/cmd", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    if (req.get_header_value("Origin") != ownOrigin || !isJsonMediaType(req.get_header_value("Content-Type"))) {
      res.status = 403;
      res.set_content("commands are answered only for the Korvanta page", "text/plain; charset=utf-8");
      return;
    }
    const PageMessage read = readPageMessage(req.body);
    const Json& message = read.message;
    HostServices services{dirs, install, saveDialog, urlOpener, setup};
    Outcome outcome;
    if (!read.error.empty()) {
      outcome = Outcome::failure(read.error);
    } else if (isAsync(message)) {
      outcome = runMessage(message, services);
    } else {
      const std::lock_guard lock(mainThread);
      outcome = runMessage(message, services);
    }
    res.set_content(answerOf(outcome).dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json; charset=utf-8");
  });

  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;  // httplib has percent-decoded it
    if (path == kBridgePath) {
      res.set_header("Cache-Control", "no-store");
      res.set_content(std::string(kBridgeScript), "text/javascript; charset=utf-8");
      return;
    }
    const AssetEntry* entry = context.assets.find(path);
    std::optional<std::string> bytes = entry ? decompressAsset(*entry) : std::nullopt;
    if (!bytes) {
      // The current climatology is installed beside the program, not embedded.
      const std::optional<std::filesystem::path> dir = entry ? std::nullopt : install.find();
      if (std::optional<InstalledFile> file = dir ? installedCurrentsFile(*dir, path) : std::nullopt) {
        setAssetHeaders(res, file->mediaType);
        res.set_content(std::move(file->bytes), std::string(file->mediaType));
        return;
      }
      res.status = 404;
      res.set_content("not found", "text/plain; charset=utf-8");
      return;
    }
    if (isHtml(entry->mediaType)) {
      const std::string tag = "<script src=\"" + std::string(kBridgePath) + "\"></script>";
      if (const auto at = bytes->find(kBridgeMarker); at != std::string::npos) {
        bytes->replace(at, kBridgeMarker.size(), tag);
      } else if (const auto head = bytes->find("</head>"); head != std::string::npos) {
        bytes->insert(head, tag);
      }
    }
    setAssetHeaders(res, entry->mediaType);
    res.set_content(std::move(*bytes), std::string(entry->mediaType));
  });

  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "korvanta-serve: could not bind a loopback port\n");
    return 1;
  }
  ownOrigin = "http://127.0.0.1:" + std::to_string(port);
  std::printf("%s/?%s=%s\n", ownOrigin.c_str(), kKeyParam, secret.c_str());
  std::fflush(stdout);
  if (!server.listen_after_bind()) {
    std::fprintf(stderr, "korvanta-serve: the server stopped with an error\n");
    return 1;
  }
  return 0;
}

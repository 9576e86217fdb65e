#include "desk_session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "app_context.hpp"
#include "commands.hpp"
#include "files.hpp"
#include "http_exchange.hpp"
#include "network_mode.hpp"

namespace korvanta::host {
namespace {

// Far longer than any token the account service hands out.
constexpr std::size_t kMaxCredentialBytes = 4096;

bool isCredential(std::string_view text) {
  return !text.empty() && text.size() <= kMaxCredentialBytes &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 33 && c <= 126; });
}

std::string_view firstLineTrimmed(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string errnoText(int code) { return std::generic_category().message(code); }

// Writes `bytes` to a new file of mode 0600 beside `path` and renames it into place.
std::optional<std::string> writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp = path;
  tmp += ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  ::unlink(tmp.c_str());  // a leftover of an earlier run with the same process id
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errnoText(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(tmp.c_str());
      return errnoText(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return errnoText(err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return errnoText(err);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> deskCredentialPath(const AppDirs& dirs) {
  const auto root = dirs.settingsRoot();
  if (!root) return std::nullopt;
  return *root / kIdentifier / kCredentialFile;
}

Result<std::string> readDeskCredential(const AppDirs& dirs) {
  using R = Result<std::string>;
  const auto path = deskCredentialPath(dirs);
  if (!path) return R::fail("this PC has no app data folder");
  const auto text = readFileWhole(*path);
  const std::string_view token = text ? firstLineTrimmed(*text) : std::string_view();
  if (token.empty()) return R::fail("no Korvanta account credential is stored on this PC (" + path->string() + ")");
  if (!isCredential(token)) {
    return R::fail("the Korvanta account credential stored on this PC is not valid (" + path->string() + ")");
  }
  return R::ok(std::string(token));
}

std::optional<std::string> saveDeskCredential(const AppDirs& dirs, std::string_view credential) {
  if (!isCredential(credential)) return "an account credential is made of visible ASCII characters only";
  const auto path = deskCredentialPath(dirs);
  if (!path) return "this PC has no app data folder";
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return "could not store the account credential: " + ec.message();
  if (auto err = writePrivateFile(*path, std::string(credential) + "\n")) {
    return "could not store the account credential: " + *err;
  }
  return std::nullopt;
}

HttpRequest deskSessionRequest(std::string_view credential, const ServiceSetup& setup) {
  RelayArgs args;
  args.host = "auth";
  args.path = kDeskSessionPath;
  args.method = "POST";
  args.body = nlohmann::ordered_json{{"credential", credential}}.dump();
  // The fixed service and path always pass the relay's rules.
  return std::move(*buildRelayRequest(args, setup).value);
}

Outcome deskSessionCommand(const Json& args, HostServices& host) {
  const Args a("desk_session", args);
  if (auto refused = networkGate(host.dirs, host.install)) return Outcome::failure(std::move(*refused));
  const auto credential = readDeskCredential(host.dirs);
  if (!credential) return Outcome::failure(credential.error);
  auto answer = exchange(deskSessionRequest(*credential.value, host.setup), exchangeOptions(host.setup));
  if (!answer) return Outcome::failure(std::move(answer.error));
  return Outcome::ofValue(relayAnswer(*answer.value, false));
}

}  // namespace korvanta::host

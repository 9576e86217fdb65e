#include "files.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace korvanta::host {
namespace {

std::string errorText(int code) { return std::generic_category().message(code); }

// A name beside the target that no other writer in this process picks at the same time.
std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
  static const unsigned salt = std::random_device{}();
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp = target;
  tmp += ".part" + std::to_string(salt) + "-" + std::to_string(counter.fetch_add(1));
  return tmp;
}

}  // namespace

std::string lastSystemError() { return errorText(errno); }

std::optional<std::string> writeFileWhole(const std::filesystem::path& path, std::string_view bytes) {
  // The system reads a path only up to a NUL: the file written would not be the one named.
  if (path.native().find('\0') != std::string::npos) return errorText(EINVAL);
  std::error_code ec;
  std::filesystem::path target = path;
  if (std::filesystem::is_symlink(path, ec)) {
    target = std::filesystem::weakly_canonical(path, ec);
    if (ec) return ec.message();
  }
  const std::filesystem::path tmp = temporaryBeside(target);
  errno = 0;
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return errorText(errno);
  const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  const int writeErr = errno;
  if (written != bytes.size()) {
    std::fclose(f);
    std::filesystem::remove(tmp, ec);
    return errorText(writeErr ? writeErr : EIO);
  }
  if (std::fclose(f) != 0) {
    const int closeErr = errno;
    std::filesystem::remove(tmp, ec);
    return errorText(closeErr);
  }
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return ec.message();
  }
  return std::nullopt;
}

std::optional<std::string> readFileWhole(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) return std::nullopt;
  return out;
}

std::optional<InstalledFile> installedCurrentsFile(const std::filesystem::path& installDir, std::string_view path) {
  constexpr std::string_view prefix = "/data/currents/";
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string_view name = path.substr(prefix.size());
  std::string_view mediaType;
  std::string_view stem;
  if (name == "manifest.json") {
    mediaType = "application/json; charset=utf-8";
  } else if (name.ends_with(".png")) {
    stem = name.substr(0, name.size() - 4);
    const bool safe = !stem.empty() && stem.size() <= 32 && std::all_of(stem.begin(), stem.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!safe) return std::nullopt;
    mediaType = "image/png";
  } else {
    return std::nullopt;
  }
  std::optional<std::string> bytes = readFileWhole(installDir / "data" / "currents" / std::string(name));
  if (!bytes) return std::nullopt;
  return InstalledFile{std::move(*bytes), mediaType};
}

}  // namespace korvanta::host

// Small file helpers shared by the commands. Errors come back as the system's own text
// ("Permission denied", "No such file or directory").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::host {

// Writes `bytes` to `path` whole: into a temporary file beside it, then renamed into place, so
// a failed write leaves any previous file untouched. A symbolic link is written through. A
// path holding a NUL is refused. Returns the system error text on failure.
std::optional<std::string> writeFileWhole(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; nothing when it cannot be read.
std::optional<std::string> readFileWhole(const std::filesystem::path& path);

// The installed current climatology, which the page reads as "/data/currents/manifest.json" and
// "/data/currents/<month>.png" from <install>/data/currents (korvanta currents import puts it
// there); the page's own asset table does not carry it. Any other path, a month name with
// anything but letters, digits, '-' and '_', or a file that cannot be read: none.
struct InstalledFile {
  std::string bytes;
  std::string_view mediaType;
};
std::optional<InstalledFile> installedCurrentsFile(const std::filesystem::path& installDir, std::string_view path);

// The text of the last system error (errno).
std::string lastSystemError();

}  // namespace korvanta::host

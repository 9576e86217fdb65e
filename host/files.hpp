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

// The text of the last system error (errno).
std::string lastSystemError();

}  // namespace korvanta::host

// Whole-file reading and writing for the data tools.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvanta::databuild {

// The whole file as bytes. Throws std::runtime_error "cannot read <path>: <reason>".
std::string readFile(const std::filesystem::path& path);

// Writes the bytes to a temporary file beside `path` and renames it into place, creating the
// folder when missing, so that a reader never sees a half-written output. Throws
// std::runtime_error "cannot write <path>: <reason>".
void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace korvanta::databuild

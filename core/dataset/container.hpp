// The stored form of an installed data set ("graph", "ports"): a small header and the JSON
// document, gzip-compressed when the header's flag says so.
//
// Layout (integers little-endian):
//   0  4  magic "KVDS"
//   4  1  container version, 1
//   5  1  flags: bit 0 set = the payload is a gzip stream (RFC 1952)
//   6  2  reserved, 0
//   8  8  payload length in bytes
//  16  …  payload
// Reading and writing live side by side here so that a change to one is seen by the other.
// This file is native only (zlib): the page never sees the stored form, the host hands it the
// plain JSON text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvanta::dataset {

// A document or the reason there is none. `error` is a plain sentence when `ok` is false.
struct Opened {
  bool ok = false;
  std::string bytes;
  std::string error;
};

// Wraps a document in the container, gzip-compressing it when asked.
std::string encodeContainer(std::string_view document, bool compress);

// Opens a container and returns the plain document. Errors: "not a Korvanta data set" (bad
// magic or too short), "unsupported data set version N", "data set is truncated", or the
// decompressor's own text for a damaged gzip stream.
Opened openContainer(std::string_view stored);

// Decompresses a whole gzip stream (RFC 1952), reading in 32 KiB steps.
Opened gunzip(std::string_view stream);

// The names the host delivers: exactly "graph" and "ports".
bool isDataSetName(std::string_view name);

// Reads <installDir>/data/<name>.enc and opens it. Errors: "unknown dataset: <name>",
// "read <name>.enc: <system error>", or the container's error.
Opened loadDataSet(const std::filesystem::path& installDir, std::string_view name);

// The folder holding the running executable (the install folder), from /proc/self/exe.
std::filesystem::path executableDir();

}  // namespace korvanta::dataset

// A small ZIP archive writer (with the DEFLATE compressor of deflate.hpp) and a matching reader.
// Archives are built whole in memory: no streaming, no ZIP64, no encryption, no extra fields.
//
// The reader takes archives from outside the program, so it checks every offset and size
// against the bytes it was given, refuses names that could climb out of a folder, caps what
// the archive may unpack to, and verifies each entry's CRC-32. Deflated entries are handed to
// the caller's inflate function (see zip_inflate.hpp for the native one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::exchange {

struct ZipEntry {
  std::string name;                   // UTF-8; "/" separates folders
  std::string data;                   // bytes
  std::optional<std::int64_t> timeMs; // UTC; none: 1980-01-01 00:00:00
};

// DOS time and date of an instant (UTC); years before 1980 count as 1980.
struct DosTime {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};
DosTime dosTime(std::optional<std::int64_t> timeMs);

// The archive of the entries, in the order given. Each entry is deflated when that is shorter,
// else stored.
std::string writeZip(const std::vector<ZipEntry>& entries);

// Inflates a raw DEFLATE stream that must unpack to exactly `size` bytes; none with `error` set
// when the stream is damaged or unpacks to a different size.
using InflateFn = std::function<std::optional<std::string>(std::string_view raw, std::size_t size, std::string& error)>;

inline constexpr std::size_t kZipMaxTotalBytes = std::size_t{256} << 20;  // 256 MiB unpacked
inline constexpr double kZipMaxRatio = 1100;  // DEFLATE cannot exceed about 1,032 : 1

struct ZipReadOptions {
  InflateFn inflate;                            // empty: deflated entries are refused
  std::size_t maxTotalBytes = kZipMaxTotalBytes;
};

struct ZipFile {
  std::string name;
  std::string data;
};

struct ZipRead {
  std::vector<ZipFile> files;  // names ending "/" (folders) are skipped
  std::string error;           // empty on success; files is then complete
};

ZipRead readZip(std::string_view archive, const ZipReadOptions& options = {});

}  // namespace korvanta::exchange

// The asset table: every file of the page, keyed by its path from the site root ("/index.html",
// "/assets/app.js", "/data/…"), Brotli-compressed, with the media type taken from its extension.
// The table is generated at build time into the executable; nothing is read from disk to show
// the page.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvanta::host {

struct AssetEntry {
  std::string_view path;       // from the site root, beginning with "/"
  std::string_view mediaType;  // from the extension
  const unsigned char* data;   // Brotli stream
  std::size_t size;            // bytes of the Brotli stream
  std::size_t originalSize;    // bytes once decompressed
};

// Media type for a file name by its extension (case-insensitive); "application/octet-stream"
// for anything unknown. Text types carry "; charset=utf-8".
std::string_view mediaTypeFor(std::string_view path);

// True when the media type is an HTML document (these carry the page security policy).
bool isHtml(std::string_view mediaType);

// The table indexed by path. "/" answers as "/index.html".
class AssetIndex {
 public:
  explicit AssetIndex(std::span<const AssetEntry> entries);
  const AssetEntry* find(std::string_view path) const;
  std::size_t size() const { return byPath_.size(); }

 private:
  std::unordered_map<std::string_view, const AssetEntry*> byPath_;
};

// The file's bytes, or nothing when the stored stream is damaged.
std::optional<std::string> decompressAsset(const AssetEntry& entry);

// Brotli-compresses a file for the table (used by the build-time packer and by tests).
std::string compressAsset(std::string_view bytes);

}  // namespace korvanta::host

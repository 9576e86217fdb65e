#include "assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <cctype>
#include <utility>

namespace korvanta::host {
namespace {

struct TypeByExtension {
  std::string_view extension;
  std::string_view mediaType;
};

constexpr std::array kMediaTypes = {
    TypeByExtension{"html", "text/html; charset=utf-8"},
    TypeByExtension{"htm", "text/html; charset=utf-8"},
    TypeByExtension{"js", "text/javascript; charset=utf-8"},
    TypeByExtension{"mjs", "text/javascript; charset=utf-8"},
    TypeByExtension{"css", "text/css; charset=utf-8"},
    TypeByExtension{"json", "application/json"},
    TypeByExtension{"geojson", "application/geo+json"},
    TypeByExtension{"map", "application/json"},
    TypeByExtension{"txt", "text/plain; charset=utf-8"},
    TypeByExtension{"svg", "image/svg+xml"},
    TypeByExtension{"png", "image/png"},
    TypeByExtension{"jpg", "image/jpeg"},
    TypeByExtension{"jpeg", "image/jpeg"},
    TypeByExtension{"webp", "image/webp"},
    TypeByExtension{"gif", "image/gif"},
    TypeByExtension{"ico", "image/vnd.microsoft.icon"},
    TypeByExtension{"woff", "font/woff"},
    TypeByExtension{"woff2", "font/woff2"},
    TypeByExtension{"ttf", "font/ttf"},
    TypeByExtension{"otf", "font/otf"},
    TypeByExtension{"pbf", "application/x-protobuf"},
    TypeByExtension{"wasm", "application/wasm"},
};

constexpr std::string_view kIndex = "/index.html";

}  // namespace

std::string_view mediaTypeFor(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& t : kMediaTypes) {
    if (t.extension == ext) return t.mediaType;
  }
  return "application/octet-stream";
}

bool isHtml(std::string_view mediaType) { return mediaType.starts_with("text/html"); }

AssetIndex::AssetIndex(std::span<const AssetEntry> entries) {
  byPath_.reserve(entries.size());
  for (const AssetEntry& e : entries) byPath_.emplace(e.path, &e);
}

const AssetEntry* AssetIndex::find(std::string_view path) const {
  if (path == "/") path = kIndex;
  const auto it = byPath_.find(path);
  return it == byPath_.end() ? nullptr : it->second;
}

std::optional<std::string> decompressAsset(const AssetEntry& entry) {
  std::string out(entry.originalSize, '\0');
  std::size_t decoded = out.size();
  const auto rc = BrotliDecoderDecompress(entry.size, entry.data, &decoded,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.originalSize) return std::nullopt;
  return out;
}

}  // namespace korvanta::host

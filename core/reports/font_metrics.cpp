#include "reports/font_metrics.hpp"

#include <mutex>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace korvanta::reports {

struct FontMetrics::Impl {
  stbtt_fontinfo info{};
  double unitsPerEm = 1000;
  // Advances of the characters met so far (a report uses a few hundred).
  mutable std::mutex mutex;
  mutable std::unordered_map<char32_t, std::pair<int, double>> cache;

  std::pair<int, double> lookup(char32_t cp) const {
    std::lock_guard lock(mutex);
    if (auto it = cache.find(cp); it != cache.end()) return it->second;
    const int g = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, g, &advance, &bearing);
    const std::pair<int, double> v{g, advance / unitsPerEm};
    cache.emplace(cp, v);
    return v;
  }
};

std::string_view faceKey(Face face) {
  static constexpr std::string_view kKeys[] = {"disp", "a500", "a600", "a700", "m400", "m500", "m700", "m800"};
  return kKeys[static_cast<std::size_t>(face)];
}

bool monoFace(Face face) { return faceKey(face).front() == 'm'; }

std::string_view faceFile(Face face) {
  static constexpr std::string_view kFiles[] = {
      "NotoSansDisplay-Bold.ttf", "NotoSans-Regular.ttf",    "NotoSans-Bold.ttf",          "NotoSans-Bold.ttf",
      "JetBrainsMono-Regular.ttf", "JetBrainsMono-Medium.ttf", "JetBrainsMono-Bold.ttf", "JetBrainsMono-ExtraBold.ttf"};
  return kFiles[static_cast<std::size_t>(face)];
}

std::optional<FontMetrics> FontMetrics::read(std::string bytes) {
  FontMetrics m;
  m.bytes_ = std::make_shared<const std::string>(std::move(bytes));
  m.impl_ = std::make_shared<Impl>();
  const auto* data = reinterpret_cast<const unsigned char*>(m.bytes_->data());
  if (m.bytes_->size() < 12) return std::nullopt;
  const int offset = stbtt_GetFontOffsetForIndex(data, 0);
  if (offset < 0 || !stbtt_InitFont(&m.impl_->info, data, offset)) return std::nullopt;
  // unitsPerEm: the scale for a 1-unit em.
  const float scale = stbtt_ScaleForMappingEmToPixels(&m.impl_->info, 1.0f);
  if (!(scale > 0)) return std::nullopt;
  m.impl_->unitsPerEm = 1.0 / scale;
  return m;
}

int FontMetrics::glyph(char32_t cp) const { return impl_->lookup(cp).first; }

double FontMetrics::advanceEm(char32_t cp) const { return impl_->lookup(cp).second; }

Face FontSet::drawingFace(Face face, char32_t cp) const {
  if (monoFace(face) || at(face).glyph(cp) != 0) return face;
  const Face fallback = face == Face::A500 ? Face::M500 : Face::M700;
  return at(fallback).glyph(cp) != 0 ? fallback : face;
}

std::optional<FontSet> FontSet::read(const std::array<std::string, kFaceCount>& files, std::string& error) {
  FontSet set;
  for (std::size_t i = 0; i < kFaceCount; ++i) {
    std::optional<FontMetrics> m = FontMetrics::read(files[i]);
    if (!m) {
      error = std::string(faceFile(static_cast<Face>(i))) + ": not a TrueType font";
      return std::nullopt;
    }
    set.faces_.push_back(std::move(*m));
  }
  return set;
}

}  // namespace korvanta::reports

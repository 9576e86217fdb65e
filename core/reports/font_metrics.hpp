// Horizontal metrics of the report's TrueType fonts, read from the font files themselves (cmap
// and hmtx through stb_truetype), so that what the layout measures is what the PDF shows: the
// writer places every glyph at the advance measured here. A character a text face lacks is
// drawn, and measured, from the mono face of like weight.
//
// Widths are in layout units for a font size in layout units: advance(glyph) / unitsPerEm × size.
// No kerning and no shaping: one character, one glyph; a character the font lacks takes the
// font's missing-glyph box.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvanta::reports {

// The eight faces of the report, by their layout names.
enum class Face { Disp, A500, A600, A700, M400, M500, M700, M800 };
inline constexpr std::size_t kFaceCount = 8;

std::string_view faceKey(Face face);  // "disp", "a500", …, "m800"
bool monoFace(Face face);             // the "m" faces

// The font file each face is drawn with (under "report/fonts/"). The display faces are free
// fonts shipped by Debian: Noto Sans Display for "disp", Noto Sans for the "a" faces, JetBrains
// Mono in four weights for the "m" faces.
std::string_view faceFile(Face face);

class FontMetrics {
 public:
  // None when the bytes are not a TrueType font.
  static std::optional<FontMetrics> read(std::string bytes);

  // The glyph of a character; 0 (missing glyph) when the font has none.
  int glyph(char32_t cp) const;
  // Advance of a character in ems.
  double advanceEm(char32_t cp) const;
  const std::string& bytes() const { return *bytes_; }

 private:
  struct Impl;
  std::shared_ptr<const std::string> bytes_;
  std::shared_ptr<Impl> impl_;
};

// The eight faces; a face's metrics are found by `at`.
class FontSet {
 public:
  // `files` holds the bytes of faceFile(face) for each face, in Face order; a file that does not
  // read gives the error "{file}: not a TrueType font".
  static std::optional<FontSet> read(const std::array<std::string, kFaceCount>& files, std::string& error);
  const FontMetrics& at(Face face) const { return faces_[static_cast<std::size_t>(face)]; }
  // The face that draws a character: `face` itself, or, where a text face lacks the character
  // (arrows, the minus sign, ≤), the mono face of like weight when that has it.
  Face drawingFace(Face face, char32_t cp) const;
  // Advance in ems of a character as drawn from `face`.
  double advanceEm(Face face, char32_t cp) const { return at(drawingFace(face, cp)).advanceEm(cp); }

 private:
  std::vector<FontMetrics> faces_;
};

}  // namespace korvanta::reports

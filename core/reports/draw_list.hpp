// The page-drawing layer of the printed reports: pages as lists of drawing operations in layout
// units (1 unit = 0.75 pt; an A4 page is 794 × 1123 units, y running down from the top edge),
// and the drawing calls the layouts use to fill them. A writer (the PDF writer natively, the
// page's own in the browser) replays the list; it converts to its own units and y direction.
//
// Text is placed by its top y and a line height: the baseline sits at
//   y + (lh − (ascent + descent) × size) / 2 + ascent × size,
// with ascent 1.02 and descent 0.3 for the mono faces, 0.878 and 0.21 for the others. Letter
// spacing `ls` is a fraction of the size added after every character; the writer places each
// glyph at the advance the font metrics give plus that spacing, so measured and drawn widths
// agree.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "reports/font_metrics.hpp"

namespace korvanta::reports {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
constexpr Rgb rgb(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex)};
}

namespace colors {
inline constexpr Rgb kInk = rgb(0x0B0B0B), kAccent = rgb(0xFB6415), kGrey = rgb(0xB0B0B0), kDark = rgb(0x2A2A2A),
                     kMid = rgb(0x4A4A4A), kSoft = rgb(0x767676), kSea = rgb(0xF3F1EC), kLand = rgb(0xDCDAD3),
                     kCoast = rgb(0x9A978F), kPanel = rgb(0xEBE9E4), kBar = rgb(0xDCDAD3), kWhite = rgb(0xFFFFFF);
}

struct TextOp {
  std::string text;  // cleaned, upper-cased as asked
  double x = 0, baseline = 0;
  Face face = Face::A500;
  double size = 12;
  double ls = 0;  // letter spacing, fraction of the size
  Rgb color;
};
struct LineOp {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 1;
  Rgb color;
  std::vector<double> dash;
};
struct RectOp {
  double x = 0, y = 0, w = 0, h = 0;
  std::optional<Rgb> fill, stroke;
  double width = 0;
  std::vector<double> dash;
};
struct CircleOp {
  double cx = 0, cy = 0, r = 0;
  std::optional<Rgb> fill, stroke;
  double width = 0;
};
struct PathStep {
  char op = 'M';  // 'M' move, 'L' line, 'Z' close
  double x = 0, y = 0;
};
struct PathOp {
  std::vector<PathStep> steps;
  std::optional<Rgb> fill, stroke;
  double width = 0;
  bool round = false;  // round caps and joins
};
struct ClipOp {
  double x = 0, y = 0, w = 0, h = 0;
};
struct UnclipOp {};
struct ImageOp {
  std::string png;
  double x = 0, y = 0, w = 0, h = 0;
};
using DrawOp = std::variant<TextOp, LineOp, RectOp, CircleOp, PathOp, ClipOp, UnclipOp, ImageOp>;

struct DrawPage {
  std::vector<DrawOp> ops;
};

struct DrawDoc {
  double width = 794, height = 1123;
  std::string title, subject, author, creator, producer;
  std::vector<DrawPage> pages;
};

enum class Align { Left, Right, Center };

struct TextStyle {
  double lh = 0;  // line height; 0: (ascent + descent) × size
  double ls = 0;
  Align align = Align::Left;
  bool upper = false;
  Rgb color = colors::kInk;
};

// Text as drawn: CR removed, TAB as four spaces, other control characters removed.
std::string cleanText(std::string_view s);
// Upper case for the Latin letters (ASCII, Latin-1, Latin Extended-A); others unchanged.
std::string upperText(std::string_view s);

// The drawing calls on one page.
class PageCanvas {
 public:
  PageCanvas(const FontSet& fonts, DrawPage& page) : fonts_(fonts), page_(page) {}

  // Draws at top y; returns the drawn width.
  double text(std::string_view s, double x, double y, Face face, double size, const TextStyle& style = {});
  double width(std::string_view s, Face face, double size, double ls = 0) const;
  // The string, or its longest prefix (trailing spaces trimmed) with "…" that fits `w`.
  std::string fit(std::string_view s, Face face, double size, double w, double ls = 0) const;
  // Lines of at most `w`: words added while the line fits; a word wider than `w` is broken at its
  // longest prefix that fits.
  std::vector<std::string> wrap(std::string_view s, Face face, double size, double w) const;

  void hline(double x1, double x2, double y, double thickness, Rgb color, std::vector<double> dash = {});
  void line(double x1, double y1, double x2, double y2, double w, Rgb color, std::vector<double> dash = {});
  // Stroked inside the rectangle.
  void box(double x, double y, double w, double h, double border, Rgb color, std::vector<double> dash = {});
  void fill(double x, double y, double w, double h, Rgb color);
  void ring(double x, double y, double r, double border, Rgb color);  // white inside
  void dot(double x, double y, double r, Rgb fill, Rgb border, double width = 1);
  void diamond(double x, double y, double r, Rgb fill, Rgb border);
  void path(std::vector<PathStep> steps, std::optional<Rgb> fill, std::optional<Rgb> stroke, double width, bool round = false);
  void clipped(double x, double y, double w, double h, const std::function<void()>& draw);
  void hatch(double x, double y, double w, double h, Rgb color, double step = 4, double width = 1.2);
  void image(std::string png, double x, double y, double w, double h);

  const FontSet& fonts() const { return fonts_; }

 private:
  const FontSet& fonts_;
  DrawPage& page_;
};

}  // namespace korvanta::reports

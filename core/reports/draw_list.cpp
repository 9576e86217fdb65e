#include "reports/draw_list.hpp"

#include "text/utf8.hpp"

namespace korvanta::reports {
namespace {

constexpr double kMonoAscent = 1.02, kMonoDescent = 0.3, kSansAscent = 0.878, kSansDescent = 0.21;
constexpr std::string_view kEllipsis = "\u2026";

std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < s.size();) cps.push_back(text::nextCodePoint(s, i));
  return cps;
}

std::string utf8Of(const std::vector<char32_t>& cps, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && i < cps.size(); ++i) text::appendUtf8(out, cps[i]);
  return out;
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string cleanText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = text::nextCodePoint(s, i);
    if (cp == '\t') {
      out += "    ";
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      continue;
    } else {
      text::appendUtf8(out, cp);
    }
  }
  return out;
}

std::string upperText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = text::nextCodePoint(s, i);
    if (cp >= 'a' && cp <= 'z') {
      cp -= 0x20;
    } else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) {
      cp -= 0x20;
    } else if (cp >= 0x100 && cp <= 0x17F && cp != 0x131 && cp != 0x138 && cp != 0x149 && cp != 0x17F) {
      // Pairs upper/lower: even/odd up to U+0137, odd/even from U+0139 to U+0148, even/odd after.
      const bool oddUpper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
      if (oddUpper ? cp % 2 == 0 : cp % 2 == 1) cp -= 1;
    }
    text::appendUtf8(out, cp);
  }
  return out;
}

double PageCanvas::width(std::string_view s, Face face, double size, double ls) const {
  double w = 0;
  for (std::size_t i = 0; i < s.size();) w += fonts_.advanceEm(face, text::nextCodePoint(s, i)) * size + ls * size;
  return w;
}

std::string PageCanvas::fit(std::string_view s, Face face, double size, double w, double ls) const {
  if (width(s, face, size, ls) <= w) return std::string(s);
  const std::vector<char32_t> cps = codePoints(s);
  std::size_t lo = 0, hi = cps.size();  // lo fits (an empty prefix always counts), hi does not
  const auto candidate = [&](std::size_t n) { return std::string(trimRight(utf8Of(cps, n))) + std::string(kEllipsis); };
  if (width(kEllipsis, face, size, ls) > w) return "";
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (width(candidate(mid), face, size, ls) <= w) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return candidate(lo);
}

std::vector<std::string> PageCanvas::wrap(std::string_view s, Face face, double size, double w) const {
  std::vector<std::string> lines;
  std::string current;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t j = s.find(' ', i);
    if (j == std::string_view::npos) j = s.size();
    std::string word(s.substr(i, j - i));
    i = j;
    if (word.empty()) continue;
    const std::string joined = current.empty() ? word : current + " " + word;
    if (width(joined, face, size) <= w) {
      current = joined;
      continue;
    }
    if (!current.empty()) lines.push_back(current);
    current.clear();
    // A word wider than the line is broken at its longest prefix that fits.
    std::vector<char32_t> cps = codePoints(word);
    while (width(utf8Of(cps, cps.size()), face, size) > w && cps.size() > 1) {
      std::size_t n = 1;
      while (n < cps.size() && width(utf8Of(cps, n + 1), face, size) <= w) ++n;
      lines.push_back(utf8Of(cps, n));
      cps.erase(cps.begin(), cps.begin() + static_cast<std::ptrdiff_t>(n));
    }
    current = utf8Of(cps, cps.size());
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

double PageCanvas::text(std::string_view s, double x, double y, Face face, double size, const TextStyle& style) {
  std::string t = cleanText(s);
  if (style.upper) t = upperText(t);
  const bool mono = monoFace(face);
  const double ascent = mono ? kMonoAscent : kSansAscent, descent = mono ? kMonoDescent : kSansDescent;
  const double lh = style.lh > 0 ? style.lh : (ascent + descent) * size;
  const double baseline = y + (lh - (ascent + descent) * size) / 2 + ascent * size;
  const double w = width(t, face, size, style.ls);
  // Right and centred text ignore the spacing after the last character.
  const double visible = w - (t.empty() ? 0 : style.ls * size);
  double left = x;
  if (style.align == Align::Right) left = x - visible;
  if (style.align == Align::Center) left = x - visible / 2;
  // One operation per run of characters drawn from the same face.
  std::string run;
  Face runFace = face;
  const auto flush = [&] {
    if (run.empty()) return;
    const double rw = width(run, runFace, size, style.ls);
    page_.ops.push_back(TextOp{std::move(run), left, baseline, runFace, size, style.ls, style.color});
    left += rw;
    run.clear();
  };
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t start = i;
    const char32_t cp = text::nextCodePoint(t, i);
    const Face f = fonts_.drawingFace(face, cp);
    if (f != runFace) {
      flush();
      runFace = f;
    }
    run.append(t, start, i - start);
  }
  flush();
  return w;
}

void PageCanvas::hline(double x1, double x2, double y, double thickness, Rgb color, std::vector<double> dash) {
  line(x1, y + thickness / 2, x2, y + thickness / 2, thickness, color, std::move(dash));
}

void PageCanvas::line(double x1, double y1, double x2, double y2, double w, Rgb color, std::vector<double> dash) {
  page_.ops.push_back(LineOp{x1, y1, x2, y2, w, color, std::move(dash)});
}

void PageCanvas::box(double x, double y, double w, double h, double border, Rgb color, std::vector<double> dash) {
  page_.ops.push_back(RectOp{x + border / 2, y + border / 2, w - border, h - border, std::nullopt, color, border, std::move(dash)});
}

void PageCanvas::fill(double x, double y, double w, double h, Rgb color) {
  page_.ops.push_back(RectOp{x, y, w, h, color, std::nullopt, 0, {}});
}

void PageCanvas::ring(double x, double y, double r, double border, Rgb color) {
  page_.ops.push_back(CircleOp{x, y, r, colors::kWhite, color, border});
}

void PageCanvas::dot(double x, double y, double r, Rgb fillColor, Rgb border, double w) {
  page_.ops.push_back(CircleOp{x, y, r, fillColor, border, w});
}

void PageCanvas::diamond(double x, double y, double r, Rgb fillColor, Rgb border) {
  path({{'M', x, y - r}, {'L', x + r, y}, {'L', x, y + r}, {'L', x - r, y}, {'Z', 0, 0}}, fillColor, border, 1.2);
}

void PageCanvas::path(std::vector<PathStep> steps, std::optional<Rgb> fillColor, std::optional<Rgb> stroke, double w, bool round) {
  page_.ops.push_back(PathOp{std::move(steps), fillColor, stroke, w, round});
}

void PageCanvas::clipped(double x, double y, double w, double h, const std::function<void()>& draw) {
  page_.ops.push_back(ClipOp{x, y, w, h});
  draw();
  page_.ops.push_back(UnclipOp{});
}

void PageCanvas::hatch(double x, double y, double w, double h, Rgb color, double step, double w2) {
  clipped(x, y, w, h, [&] {
    for (double d = -h; d < w; d += step) line(x + d, y + h, x + d + h, y, w2, color);
  });
  box(x, y, w, h, 1.5, color);
}

void PageCanvas::image(std::string png, double x, double y, double w, double h) {
  page_.ops.push_back(ImageOp{std::move(png), x, y, w, h});
}

}  // namespace korvanta::reports

// The PDF rendering of a drawn report (reports/draw_list.hpp), through cairo's PDF surface:
// TrueType fonts embedded as subsets, text placed glyph by glyph at the advances the layout
// measured (with the characters kept beside the glyphs, so the text can be searched and
// copied), clipping, dashes and PNG pictures; and regions of a page rasterised to PNG. Native programs only: the page replays the same
// drawing list with its own PDF library.
#pragma once

#include <optional>
#include <string>

#include "reports/draw_list.hpp"
#include "reports/font_metrics.hpp"

namespace korvanta::pdf {

// The file's bytes, or none with the reason in `error`.
std::optional<std::string> pdfBytes(const reports::DrawDoc& doc, const reports::FontSet& fonts, std::string& error);

// The region (x, y, w, h, layout units) of a drawn page as a PNG picture on white, `scale`
// pixels per unit; none with the reason in `error`. The Word report's pictures are made so.
std::optional<std::string> regionPng(const reports::DrawPage& page, const reports::FontSet& fonts, double x, double y, double w,
                                     double h, double scale, std::string& error);

}  // namespace korvanta::pdf

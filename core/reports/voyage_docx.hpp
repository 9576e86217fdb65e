// The voyage report as a Word document: the passage plan's five sections laid out with
// fixed-width borderless tables on the PDF's 12-column grid, with the map, strip map, ECA band
// and warning dots as pictures when the caller could draw them (natively, from the PDF's own
// drawing), else the text in their place.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "reports/font_metrics.hpp"
#include "reports/ooxml.hpp"
#include "reports/report_model.hpp"

namespace korvanta::reports {

struct DocxAssets {
  std::optional<docx::WordFonts> fonts;  // none: written without embedded fonts
  std::optional<std::string> markPng;    // none: no picture in the header
  // PNG pictures by region name ("map", "strip", "band", "dots"); a missing one gives its text.
  std::map<std::string, std::string> pictures;
};

// The report fonts a Word document embeds, from the PDF's faces (display, sans, sans bold, mono,
// mono bold).
docx::WordFonts wordFonts(const FontSet& fonts);

std::string voyageDocx(const VoyageReport& r, const DocxAssets& assets);

struct WarningsReport;
// The NAVAREA warnings report as a Word document: title block, summary boxes, the table (with
// "Full text below" for the page numbers) and the full texts by NAVAREA.
std::string warningsDocx(const WarningsReport& r, const DocxAssets& assets);

}  // namespace korvanta::reports

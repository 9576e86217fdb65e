// Blocks of the passage plan shared by its page layouts: block labels, the summary map and the
// strip map.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "reports/draw_list.hpp"
#include "reports/passage_plan.hpp"

namespace korvanta::reports {

// A block label: m700 12, line height 14.4, upper case, spacing 0.08.
void blockLabel(PageCanvas& c, std::string_view text, double x, double y, Rgb color = colors::kInk);
// The same right-aligned at `right` in m500 (mid colour unless given).
void blockLabelRight(PageCanvas& c, std::string_view text, double right, double y, Rgb color = colors::kMid);

// "51°54.5'N 004°28.6'E".
std::string positionDM(double lat, double lon);

// Label positions near their wanted ones (top y, in order): pushed apart to `gap` and kept
// within [top, bottom] when all fit; otherwise those marked in `keep` first, then the others
// where they leave `gap` free, and the rest none.
std::vector<std::optional<double>> spreadLabels(const std::vector<double>& want, double gap, double top, double bottom,
                                                const std::vector<bool>& keep);

// Block A of the summary page: the map at (40, 202), 714 × 446.
void drawSummaryMap(PageCanvas& c, const VoyageReport& r, const Coastline* coastline);

// Block C of the route page: the strip map by distance at (40, 388), 412 wide, down to y 1038.
void drawStripMap(PageCanvas& c, const VoyageReport& r);

}  // namespace korvanta::reports

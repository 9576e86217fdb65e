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

// The page frame: mark, brand, heading, "{page} / {pages}", rules and the footer.
void pageFrame(PageCanvas& c, const std::string& heading, const std::string& footer, const std::optional<std::string>& markPng,
               int page, int pages);
// A section's title: the big number (two digits, or a NAVAREA numeral), label and title.
void sectionTitle(PageCanvas& c, const std::string& number, const std::string& label, const std::string& title);
// Up to `maxLines` lines of `s` from top y, the last fitted with "…" when more would follow;
// returns the y below them.
double linesOf(PageCanvas& c, const std::string& s, Face face, double size, double lh, double x, double y, double w,
               std::size_t maxLines, Rgb color);
// A figure value in Display with its unit after it in m700.
void valueWithUnit(PageCanvas& c, const std::string& value, double size, Rgb color, const std::string& unit, double unitSize,
                   double x, double y);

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

// The clock table's change column: "dep", "date +1 d", "+1 h", "−2 h".
std::string clockChangeText(const zones::ClockEntry& e, bool first);
// "North Sea ECA" from "North Sea Emission Control Area (SOx)"; "HRA" for a high-risk area.
std::string shortAreaName(const ReportArea& a);
// A warning's status at the ship's ETA: "In force at ETA" or "Ends before ship passes".
const char* atEtaText(const std::string& atEta);

// Texts the PDF and Word versions of the voyage report share.
struct SummaryTile {
  std::string label, value, caption;
};
// Row 3 of the summary page: environment, security, NAVAREA and route-file tiles.
std::vector<SummaryTile> summaryTiles(const VoyageReport& r);
// The passage time as whole days and hours to one decimal (24.0 h carried into a day).
std::pair<int, double> daysHours(double hours);
// "09:00 local · UTC+1 (CET)".
std::string localLine(const LocalTime& t);
// The note under the clock table, with the ports' local times.
std::string clockNote(const VoyageReport& r);
// "North Sea ECA + Mediterranean ECA".
std::string ecaNamesText(const VoyageReport& r);
// The key block: its title (after the letter) and its lines.
std::pair<std::string, std::vector<std::string>> keyBlock(const VoyageReport& r);

// The regions of the drawn passage plan that the Word report shows as pictures: the page index
// and the rectangle in layout units.
struct PlanRegion {
  std::string name;  // "map", "strip", "band", "dots"
  std::size_t page = 0;
  double x = 0, y = 0, w = 0, h = 0;
};
std::vector<PlanRegion> planRegions(const VoyageReport& r);

// Block A of the summary page: the map at (40, 202), 714 × 446.
void drawSummaryMap(PageCanvas& c, const VoyageReport& r, const Coastline* coastline);

// Block C of the route page: the strip map by distance at (40, 388), 412 wide, down to y 1038.
void drawStripMap(PageCanvas& c, const VoyageReport& r);

}  // namespace korvanta::reports

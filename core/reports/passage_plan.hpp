// The voyage report drawn as an A4 passage plan: five sections (summary, route, areas crossed,
// NAVAREA warnings, publications) on five or more pages, as a drawing list for a writer.
//
// Page geometry in layout units (see draw_list.hpp): left margin 40, content width 714, right
// edge 754; the body runs from y 202 to 1046. A 12-column grid with 10-unit gutters gives the
// span width W(n) = n × col + (n − 1) × 10 and the column start X(n) = 40 + n × (col + 10),
// col = (714 − 110) / 12. The page count is settled before anything is drawn.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geo/geodesy.hpp"
#include "reports/draw_list.hpp"
#include "reports/report_model.hpp"

namespace korvanta::reports {

inline constexpr double kPageW = 794, kPageH = 1123;
inline constexpr double kLeft = 40, kContentW = 714, kRight = 754;
inline constexpr double kBodyTop = 202, kBodyBottom = 1046;
inline constexpr double kGutter = 10;
inline constexpr double kColumn = (kContentW - 11 * kGutter) / 12;
constexpr double spanW(int n) { return n * kColumn + (n - 1) * kGutter; }
constexpr double colX(int n) { return kLeft + n * (kColumn + kGutter); }

// Land outlines for the map: rings of [lon, lat].
using Coastline = std::vector<std::vector<geo::LonLat>>;

// Reads land polygons from GeoJSON (Polygon and MultiPolygon features; outer rings only); none
// with the reason in `error`.
std::optional<Coastline> readCoastline(std::string_view geojson, std::string& error);

struct ReportAssets {
  const FontSet* fonts = nullptr;
  const Coastline* coastline = nullptr;  // none: the map shows sea only
  std::optional<std::string> markPng;    // none: the mark is drawn as a vector figure
};

DrawDoc passagePlan(const VoyageReport& report, const ReportAssets& assets);

// The strip map's and band's axis step: the first of 1, 2, 2.5, 5, 10 × a power of ten that is
// at least `minStep`.
double niceStep(double minStep);

// How the clock table fits its space: row height and how many rows are listed before the
// "… {n} more" line (all when `shown` equals the count).
struct ClockRows {
  double rowH = 20;
  std::size_t shown = 0;
};
ClockRows clockRows(std::size_t count, double room);

// The areas pages: how the environmental and security tables are split over pages.
struct TablePart {
  bool security = false;
  std::size_t from = 0, to = 0;  // rows [from, to)
  bool continued = false;
  int page = 0;                  // 0 for the first areas page
  double y = 0;
};
struct AreasLayout {
  std::vector<TablePart> parts;
  int pages = 1;
  int closingPage = 0;
  double closingY = 902;
};
AreasLayout layoutAreas(std::size_t envRows, std::size_t secRows);

}  // namespace korvanta::reports

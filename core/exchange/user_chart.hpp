// User-chart objects: NAVAREA warnings and risk zones as one list of points, lines and areas that
// every user-chart writer takes (JRC, Furuno and the GIS files), and the writers' shared helpers.
//
// Warnings: only those with positions and in force at the time of export, ordered by NAVAREA,
// then series, newest year first, highest number first. Lines are split where they cross 180°,
// areas are closed rings turned counter-clockwise (split at 180° into two areas), circles of at
// least 0.01 nm become rings and smaller ones points. Zones come from zones::zoneChartObjects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geo/geodesy.hpp"
#include "services/navwarn_feed.hpp"
#include "zones/zone_objects.hpp"

namespace korvanta::exchange {

struct ChartCircle {
  geo::LonLat centre;
  double radiusNm = 0;
};

struct UserChartObject {
  std::string warningId;
  std::string name;
  std::string label;
  std::string shortName;  // warnings: "Navarea {roman} {nnn}/{yy}"; zones: the name
  std::string title;
  std::string note;
  std::optional<std::int64_t> issued, cancels;  // warnings
  std::optional<std::string> cancelsDate;       // zones: the end date of the warlike list
  std::string area;                             // NAVAREA numeral (warnings)
  std::string series;                           // warnings: the series; zones: the category
  bool relay = false;
  std::string what;
  bool hazard = false, boundary = false, danger = false;
  std::optional<std::string> summary;  // zones only
  std::string kind;                    // "point", "line", "area"
  std::vector<geo::LonLat> coords;     // areas: closed ring
  std::optional<ChartCircle> circle;
  std::optional<geo::LonLat> labelAt;
  std::optional<std::pair<int, int>> part;  // [k, n]
  bool isZone() const { return summary.has_value(); }
};

// The warnings in force at `nowMs` that have positions, in chart order, as objects.
std::vector<UserChartObject> warningChartObjects(const std::vector<services::NavWarning>& warnings, std::int64_t nowMs);
// The zone objects as user-chart objects (areas closed; danger per category).
std::vector<UserChartObject> zoneUserChartObjects(const zones::ZoneObjects& zones);

// Warnings in export order: NAVAREA number (others last), series, newest year, highest number.
std::vector<const services::NavWarning*> orderedWarnings(const std::vector<services::NavWarning>& warnings);

// Objects clipped to latitudes within ±85° (JRC files): lines cut where they leave the band,
// areas clipped to it; clipped objects renumbered.
std::vector<UserChartObject> clipToJrcBand(const std::vector<UserChartObject>& objects);

// "NAV {roman} {nnnn}/{yy}" for a NAVAREA series, else "{SERIES} {nnnn}/{yy}".
std::string warningChartName(const services::NavWarning& w);
// "Navarea {roman} {nnn}/{yy}".
std::string warningShortName(const services::NavWarning& w);
// "DDHHMMZ MON YY", "DD-MON-YY", "DD-MON-YYYY HHMM", "D Mon YYYY HH:MM UTC", "YYYY-MM-DDTHH:MM:SSZ".
std::string dtgText(std::int64_t ms);
std::string dashDate(std::int64_t ms);
std::string dashDateTime(std::int64_t ms);
std::string longUtc(std::int64_t ms);
std::string isoUtc(std::int64_t ms);

// A file name part: the characters < > : " / \ | ? * and control characters as "_", white space
// runs as one space, trimmed, trailing dots and spaces removed; `fallback` when empty.
std::string cleanFileBase(std::string_view name, std::string_view fallback);

// One written file of a user-chart or GIS export.
struct ChartFile {
  std::string name;
  std::string data;
  std::optional<std::string> warning;
};

}  // namespace korvanta::exchange

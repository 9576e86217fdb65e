// Load-line zones and seasonal areas: which load line a ship may be loaded to at a place and date.
//
// Dates are compared by day index: month (0 for January) × 31 + day of month − 1, in UTC. A period
// bound "d Mon" reads to the same index (month matched without case against jan … dec; a bound
// that does not read gives kNoDay and its period is never in force). A period with from ≤ to is in
// force for from ≤ index ≤ to, one with from > to runs over the new year. Since every month counts
// 31 days, 29 February (59) lies between a period ending "28 Feb" (58) and one starting "1 Mar" (62).
// A point is in a zone when it is inside the outline (first ring) of one of its polygons and
// inside none of that polygon's holes (even–odd test, longitude reduced to −180…180).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::zones {

inline constexpr int kNoDay = -1;

struct LoadLinePeriod {
  std::string name;  // "Winter", "Summer", "Tropical", "Winter (ships >100 m)"
  std::string from;  // "16 Oct" as written
  std::string to;
  int fromDay = kNoDay;
  int toDay = kNoDay;
};

using Ring = std::vector<geo::LonLat>;
using Polygon = std::vector<Ring>;  // outline, then holes

struct LoadLineZone {
  std::string id;        // "na-wsz-1"
  std::string label;     // "North Atlantic Winter Seasonal Zone I"
  std::string category;  // "tropical", "summer", "winter", "winter-seasonal", "seasonal-tropical"
  std::vector<Polygon> polys;
  std::vector<LoadLinePeriod> periods;
  double west = 180, south = 90, east = -180, north = -90;  // bounding box of the outlines
};

// Reads "loadline.json" ({zones: [...]}); `error` says what is wrong when `zones` is empty.
struct LoadLineRead {
  std::vector<LoadLineZone> zones;
  std::string error;
};
LoadLineRead readLoadLines(std::string_view json);

// Category colour of the layer ("#ff8fa3" tropical …); "#8496ad" for an unknown category.
std::string_view loadLineColor(std::string_view category);

int dayIndex(std::int64_t utcMs);
int boundDay(std::string_view bound);
// The first period in file order in force at day index `day`; none.
const LoadLinePeriod* periodInForce(const LoadLineZone& zone, int day);
bool zoneContains(const LoadLineZone& zone, double lat, double lon);

// The hover card's line for a zone at an instant: "Now: Winter (16 Oct – 15 Apr)", or "" when no
// period is in force (zones without periods never show one).
std::string nowLine(const LoadLineZone& zone, std::int64_t atMs);

// The load line at a port (or any position) on a date: the smallest zone by bounding box that
// contains it, else the same test 0.03°, 0.06° and 0.1° away in eight directions.
struct PortLoadLine {
  const LoadLineZone* zone = nullptr;  // none when no zone was found
  std::string season;  // "Winter", "Tropical / Summer", "Summer" (all year), "" when no period
  std::string note;    // "Winter period on 10 Jan · summer from 16 Apr", "Summer all year · 10 Jan"
  std::string mark;    // first letter of the first period in force, "—" when none
  bool hot = false;    // mark "T"
};
PortLoadLine loadLineAt(const std::vector<LoadLineZone>& zones, double lat, double lon, std::int64_t atMs);

// The zones a track passes through, in order: each leg's midpoint placed as loadLineAt places a
// port (no nudges); consecutive legs in the same zone are one passage.
struct ZonePassage {
  const LoadLineZone* zone = nullptr;
  double fromNm = 0;
  double toNm = 0;
  std::optional<std::int64_t> enterMs;  // none without an ETD
};
std::vector<ZonePassage> zonesAlong(const std::vector<LoadLineZone>& zones, std::span<const geo::LonLat> coords,
                                    std::optional<std::int64_t> etdMs, double speedKn);

}  // namespace korvanta::zones

// The ship's clock along a track: the nautical zone (15° bands, zone_time.hpp) at departure and
// every change of zone on the way, for the voyage report and `korvanta clock`.
//
// The first entry is the nautical zone of the first track point (change 0). Every leg whose end
// lies in another nautical zone than the clock shows gets one entry at the crossing, found by
// bisecting (30 halvings) the leg's fraction on the longitude interpolated along it (unwrapped, so
// a leg over 180° is continuous). `change` is the difference in hours, brought into −12…12 by ±24,
// with `dateLine` +1 (the date goes forward, sailing west over 180°) or −1. Distances along the
// track are great-circle leg sums scaled so the last equals `totalNm`; the time at a crossing is
// ETD + along / speed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::zones {

struct ClockEntry {
  int offMin = 0;
  std::string label;  // offsetLabel(offMin)
  double alongNm = 0;
  std::optional<std::int64_t> atMs;  // none without an ETD
  int change = 0;                    // hours, −12…12
  int dateLine = 0;                  // +1, −1 or 0
  geo::LonLat at;                    // where the clock changes
};

std::vector<ClockEntry> shipClock(std::span<const geo::LonLat> coords, double totalNm, std::optional<std::int64_t> etdMs,
                                  double speedKn);

}  // namespace korvanta::zones

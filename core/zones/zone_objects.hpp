// Zones as chart objects for the user-chart writers: each zone's boundary as line and area
// objects with the zone's export name, category description, note and attribution.
//
// The boundary of a zone is its rings taken as areas (closing repeats removed, rings of at least
// 3 points); without a current boundary-line table every zone counts as "stale" and is listed so.
// Zones of category `corridor` are skipped ("shown on ENC charts — not exported").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geo/geodesy.hpp"
#include "zones/risk_zones.hpp"

namespace korvanta::zones {

inline constexpr const char* kCorridorSkipped = "shown on ENC charts — not exported";
inline constexpr const char* kZoneClosingLine =
    "Zones drawn by Korvanta from public sources. Planning only - not for navigation. Not produced or endorsed by any "
    "authority named.";
inline constexpr const char* kWarlikeListed = "2026-10-01";
inline constexpr const char* kWarlikeEnds = "2026-10-22";

struct ZoneChartObject {
  bool area = false;                 // a closed area, else an open line
  std::vector<geo::LonLat> points;   // areas without the closing repeat
  std::string warningId;             // the zone id
  std::string name;                  // printable ASCII, at most 63 characters
  std::string label;                 // the same
  std::string title;                 // the category description
  std::string note;                  // lines joined with "\n"
  std::optional<std::string> cancels;  // the warlike list's expiry date
  std::string series;                // the category
  bool danger = false;
  std::string summary;               // the short attribution
  std::optional<std::pair<int, int>> part;  // [index, count] of its kind when a zone gives several
};

struct ZoneObjects {
  std::vector<ZoneChartObject> objects;
  std::vector<std::pair<std::string, std::string>> skipped;  // zone id, reason
  std::vector<std::string> stale;                            // zones drawn from their rings
};

// The objects of `zones` (indices into the set; all when empty), one area per ring.
ZoneObjects zoneChartObjects(const RiskZoneSet& set, const std::vector<std::size_t>& zones);

// The short and long attribution of a zone.
std::string shortAttribution(const RiskZone& zone);
std::string longAttribution(const RiskZone& zone);

// "1 Aug 2012" from "2012-08-01"; the text unchanged when it is not such a date.
std::string zoneDateText(const std::string& ymd);

}  // namespace korvanta::zones

// Each port's time zone, from the time-zone areas of timezones.json (which take in the
// territorial sea): the zone whose area holds the port, else the zone with an outline within
// 20 nm of it (a port whose position lies just off the simplified outline), else none (the port
// keeps nautical time).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ports_document.hpp"

namespace korvanta::databuild {

struct PortZoneStats {
  std::size_t inside = 0;  // ports inside a zone's area
  std::size_t near = 0;    // ports given the zone of an outline nearby
  std::size_t none = 0;    // ports left without a zone
};

// Sets `tz` of every entry. Throws std::runtime_error when the document has no zones.
PortZoneStats assignTimeZones(std::vector<PortEntry>& ports, const nlohmann::json& timezones);

}  // namespace korvanta::databuild

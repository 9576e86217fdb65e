// The "ports" data set document: a JSON array of port records, one per line, fields in the
// order id, name, lat, lon, locode, country, size, depthM, maxVessel, restrict, node, laneEnd,
// cutoff; optional fields are left out when empty. Positions have six decimals.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geo/geodesy.hpp"
#include "wpi_ports.hpp"

namespace korvanta::databuild {

struct PortEntry {
  PortRecord record;
  std::string node;
  std::optional<geo::LatLon> laneEnd;
  std::string cutoff;
  std::string tz;  // IANA time-zone name, or empty (nautical time)
};

std::string writePortsDocument(const std::vector<PortEntry>& ports);

}  // namespace korvanta::databuild

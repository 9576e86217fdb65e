// Risk and environmental zones: the zone table, the point-in-zone test and the zones a route
// crosses with the distance it runs inside each.
//
// Positions are decimal degrees; rings are closed lists of [lon, lat] (first point repeated).
// Point in zone: longitude reduced to −180…180; a zone whose rings have no two consecutive
// points more than 180° apart in longitude has a bounding box, and a point outside the box is
// outside. Otherwise the even–odd rule along the parallel decides (an edge counts when exactly
// one end lies above the point's latitude and the crossing lies east of the point). A ring that
// crosses the 180th meridian is tested in continuous longitudes (the point at lon and lon ± 360);
// a ring that runs once round the globe (a polar cap closed along ±180 and the pole) is tested as
// written. Each ring keeps its edges in latitude bands so that a test reads only the edges of
// one band.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::zones {

// One of the twelve zone categories, in display order within its group ("env" or "sec").
struct ZoneCategory {
  std::string_view id;
  std::string_view group;      // "env" or "sec"
  std::string_view chip;       // chip label
  std::string_view full;       // full label
  std::string_view color;
  double fill = 0;             // base fill opacity
  double lineW = 0;            // line width, px
  bool dashed = false;
  std::string_view code;       // waypoint code ("ECA")
  bool eligible = false;       // may give zone waypoints
  std::string_view description;  // for exported chart objects ("Emission Control Area")
};

std::span<const ZoneCategory> zoneCategories();
const ZoneCategory* zoneCategory(std::string_view id);
// Position in the category table; categories not in it sort last.
int categoryOrder(std::string_view id);
// "MARPOL Annex I — oil discharge restrictions"; "" for an unknown annex.
std::string_view annexLabel(std::string_view annex);

// The number of zones the product lists; the table carries those with a sourced ring.
inline constexpr int kListedZones = 76;

// A ring with its edges in latitude bands (see above).
struct ZoneRing {
  std::vector<geo::LonLat> pts;  // as read, closing point included
  bool continuous = false;       // crosses ±180: pts unwrapped, tested at lon and lon ± 360
  double south = 0, north = 0;
  double bandDeg = 1;
  std::vector<std::uint32_t> bandStart;  // offsets into bandEdges, one per band + 1
  std::vector<std::uint32_t> bandEdges;  // edge index i: pts[i] → pts[i + 1]
};

struct RiskZone {
  std::string id;
  std::string label;
  std::string category;
  std::vector<ZoneRing> rings;
  std::string source;
  std::optional<std::string> effective;  // "2012-08-01"
  std::optional<std::string> note;
  std::vector<std::string> annexes;      // "I", "II", "IV", "V"
  bool hasBox = false;
  double west = 0, south = 0, east = 0, north = 0;
  double areaDeg2 = 0;  // sum of planar ring areas, square degrees (the hover card's "smallest")
  int vertices = 0;     // ring vertices without the closing repeats
  double check = 0;     // sum of those vertices' longitudes and latitudes
};

struct RiskZoneSet {
  std::vector<RiskZone> zones;
  std::string generatedAt, checkedAt, credit;
  std::vector<std::string> instruments;
};

// Reads the zone table ({generatedAt, checkedAt, zones, credit, instruments, list: [...]});
// `error` says what is wrong and the set is empty when it does not read.
struct RiskZoneRead {
  RiskZoneSet set;
  std::string error;
};
RiskZoneRead readRiskZones(std::string_view json);

// A zone built from rings (closed lists of [lon, lat]): its box, bands and area.
RiskZone makeRiskZone(std::string id, std::string label, std::string category, std::vector<std::vector<geo::LonLat>> rings);

bool riskZoneContains(const RiskZone& zone, double lat, double lon);

// A zone on the route: the index of its first vertex inside, the distance inside.
struct ZoneOnRoute {
  std::size_t zone = 0;  // index into the set
  std::size_t first = 0;
  double nm = 0;
};

struct RouteZones {
  std::vector<ZoneOnRoute> zones;  // ordered along the route (first vertex inside)
  double totalNm = 0;              // the route's length along its vertices
  double ecaNm = 0;                // min(total, inside any ECA on the route)
};

// The zones whose rings hold a vertex of `coords`, and the great-circle length of the segments
// whose midpoint lies inside (the midpoint taken with the second longitude nearest the first).
RouteZones zonesOnRoute(const RiskZoneSet& set, std::span<const geo::LonLat> coords);

}  // namespace korvanta::zones

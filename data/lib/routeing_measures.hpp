// The routeing measures (traffic separation schemes, lanes, zones, precautionary areas, areas
// to be avoided, …) read from their two sources and written as the shipped document
// "routeing_merged.json".
//
// Sources:
//   osm   OpenStreetMap seamark ways (parsed tags, one LineString per way; closed ways are
//         closed LineStrings). Lane ways run in the direction of traffic.
//   noaa  NOAA Office of Coast Survey "Shipping Fairways, Lanes and Zones" (S-57 object
//         classes in OBJL, polygons; a lane's direction only in its name, "North-eastbound").
// Where both cover one place (US waters), the NOAA measures are kept and the OSM ones left out;
// a kept NOAA measure carries the flag "preferred over osm".
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "geo/geodesy.hpp"

namespace korvanta::databuild {

struct RouteingMeasure {
  std::string id;
  std::string kind;  // "lane", "zone", "boundary", "separation_line", "itz", …
  bool area = false;  // Polygon (parts are rings) or LineString (one part)
  std::vector<std::vector<geo::LonLat>> parts;
  bool directed = false;
  std::optional<double> bearing;  // degrees, for display
  std::vector<geo::LonLat> axis;  // the arrow's line for a directed area
  std::string name, scheme, ref;
  std::string source;  // "osm" or "noaa"
  std::vector<std::string> flags;
};

struct RouteingReadStats {
  std::size_t read = 0;
  std::size_t kept = 0;
  std::map<std::string, std::size_t> dropped;  // reason → count
};

// Reads the OSM extract. Inland canal ways, the hand-drawn (non-OSM) areas, anchorages and
// ways without a seamark type are dropped (counted by reason).
std::vector<RouteingMeasure> readOsmRouteing(const nlohmann::json& document, RouteingReadStats* stats = nullptr);

// Reads the NOAA layer. Right whale speed areas and PSSAs are environmental zones, not
// routeing measures, and are dropped.
std::vector<RouteingMeasure> readNoaaRouteing(const nlohmann::json& document, RouteingReadStats* stats = nullptr);

// The direction of a lane name such as "North-eastbound traffic lane" or "Westbound San
// Francisco Bay Traffic Lane", degrees; none when the name gives no direction.
std::optional<double> boundBearing(const std::string& text);

// The OSM measures outside the places the NOAA measures cover, then the NOAA measures. An OSM
// measure is left out when one of its points lies within `marginDeg` of a NOAA traffic
// separation scheme part's bounding box. `droppedOsm` receives the count left out.
std::vector<RouteingMeasure> mergeRouteing(std::vector<RouteingMeasure> osm, std::vector<RouteingMeasure> noaa,
                                           double marginDeg = 0.05, std::size_t* droppedOsm = nullptr);

// The document, written as fixed text: one feature per line, coordinates with six decimals.
// `generated` is the build date (year-month-day).
std::string writeRouteingDocument(const std::vector<RouteingMeasure>& measures, const std::string& generated);

}  // namespace korvanta::databuild

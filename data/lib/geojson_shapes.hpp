// Polygons and lines read from GeoJSON documents (drawing order: longitude, latitude).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "geo/geodesy.hpp"

namespace korvanta::databuild {

using Ring = std::vector<geo::LonLat>;

// One polygon: its outer ring first, then its holes.
struct Polygon {
  std::vector<Ring> rings;
  std::string name;  // the feature's "name" property, when it is a text
};

struct LineString {
  std::vector<geo::LonLat> points;
  std::string tag;  // the feature property asked for, when it is a text
};

// Every polygon of the document: a FeatureCollection's features, a Feature's geometry, a
// GeometryCollection's members, each MultiPolygon member. Other geometries are skipped. Rings
// keep their vertices as written (a closing vertex equal to the first stays).
// Throws std::runtime_error for a coordinate that is not a pair of numbers.
std::vector<Polygon> readPolygons(const nlohmann::json& document);

// Every LineString (and each MultiLineString member) of the document, with the text of the
// feature property `tagKey` (empty when absent or null).
std::vector<LineString> readLineStrings(const nlohmann::json& document, const std::string& tagKey);

// Even–odd point-in-polygon over all rings (holes included), in plain longitude–latitude.
bool pointInPolygon(const Polygon& polygon, geo::LonLat p);

// True when the segment a–b (longitudes as given, not wrapped) touches the polygon: an end
// inside, or a crossing with one of its ring edges.
bool segmentTouchesPolygon(const Polygon& polygon, geo::LonLat a, geo::LonLat b);

}  // namespace korvanta::databuild

// The coastline asset "land.geojson": land polygons and minor islands with coordinates rounded
// to a fixed number of decimals (5: about a metre), written as compact GeoJSON.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "geojson_shapes.hpp"

namespace korvanta::databuild {

struct LandAssetStats {
  std::size_t polygons = 0;
  std::size_t rings = 0;
  std::size_t vertices = 0;
  std::size_t droppedRings = 0;  // rings left with fewer than four positions after rounding
};

// A ring rounded to `decimals`: consecutive repeats removed and the ring closed. Empty when
// fewer than four positions (a triangle and its closing vertex) remain.
Ring roundRing(const Ring& ring, int decimals);

// A FeatureCollection of two MultiPolygon features, {"kind":"land"} and {"kind":"minor
// island"}. A polygon whose outer ring rounds away is left out with its holes.
std::string writeLandGeoJson(const std::vector<Polygon>& land, const std::vector<Polygon>& islands, int decimals,
                             LandAssetStats* stats = nullptr);

}  // namespace korvanta::databuild

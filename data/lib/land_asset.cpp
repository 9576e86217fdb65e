#include "land_asset.hpp"

#include <cmath>

#include "json_text.hpp"

namespace korvanta::databuild {
namespace {

double roundTo(double v, double scale) { return std::round(v * scale) / scale; }

void appendMultiPolygon(std::string& out, const std::vector<Polygon>& polygons, int decimals, LandAssetStats& stats) {
  out += "{\"type\":\"MultiPolygon\",\"coordinates\":[";
  bool firstPolygon = true;
  for (const Polygon& polygon : polygons) {
    std::vector<Ring> rings;
    for (std::size_t k = 0; k < polygon.rings.size(); ++k) {
      Ring r = roundRing(polygon.rings[k], decimals);
      if (r.empty()) {
        ++stats.droppedRings;
        if (k == 0) break;  // no outer ring: the polygon is gone
        continue;
      }
      rings.push_back(std::move(r));
    }
    if (rings.empty()) continue;
    out += firstPolygon ? "[" : ",[";
    firstPolygon = false;
    ++stats.polygons;
    for (std::size_t k = 0; k < rings.size(); ++k) {
      out += k == 0 ? "[" : ",[";
      ++stats.rings;
      for (std::size_t i = 0; i < rings[k].size(); ++i) {
        out += i == 0 ? "[" : ",[";
        appendFixed(out, rings[k][i].lon, decimals);
        out += ',';
        appendFixed(out, rings[k][i].lat, decimals);
        out += ']';
        ++stats.vertices;
      }
      out += ']';
    }
    out += ']';
  }
  out += "]}";
}

}  // namespace

Ring roundRing(const Ring& ring, int decimals) {
  const double scale = std::pow(10.0, decimals);
  Ring out;
  out.reserve(ring.size() + 1);
  for (const geo::LonLat& p : ring) {
    const geo::LonLat q{roundTo(p.lon, scale), roundTo(p.lat, scale)};
    if (out.empty() || !(out.back() == q)) out.push_back(q);
  }
  if (!out.empty() && !(out.back() == out.front())) out.push_back(out.front());
  if (out.size() < 4) out.clear();
  return out;
}

std::string writeLandGeoJson(const std::vector<Polygon>& land, const std::vector<Polygon>& islands, int decimals,
                             LandAssetStats* stats) {
  LandAssetStats local;
  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
  out += "{\"type\":\"Feature\",\"properties\":{\"kind\":\"land\"},\"geometry\":";
  appendMultiPolygon(out, land, decimals, local);
  out += "},{\"type\":\"Feature\",\"properties\":{\"kind\":\"minor island\"},\"geometry\":";
  appendMultiPolygon(out, islands, decimals, local);
  out += "}]}\n";
  if (stats) *stats = local;
  return out;
}

}  // namespace korvanta::databuild

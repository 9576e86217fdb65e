#include "geojson_shapes.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace korvanta::databuild {
namespace {

using nlohmann::json;

geo::LonLat readPosition(const json& pos) {
  if (!pos.is_array() || pos.size() < 2 || !pos[0].is_number() || !pos[1].is_number())
    throw std::runtime_error("a GeoJSON position is not a pair of numbers");
  return {pos[0].get<double>(), pos[1].get<double>()};
}

Ring readRing(const json& ring) {
  Ring out;
  out.reserve(ring.size());
  for (const json& pos : ring) out.push_back(readPosition(pos));
  return out;
}

Polygon readPolygon(const json& rings, const std::string& name) {
  Polygon polygon;
  polygon.name = name;
  for (const json& ring : rings) polygon.rings.push_back(readRing(ring));
  return polygon;
}

std::string textProperty(const json& feature, const std::string& key) {
  auto props = feature.find("properties");
  if (props == feature.end() || !props->is_object()) return {};
  auto value = props->find(key);
  return value != props->end() && value->is_string() ? value->get<std::string>() : std::string{};
}

template <class Visit>
void walkGeometries(const json& node, const json* feature, Visit& visit) {
  if (!node.is_object()) return;
  const std::string type = node.value("type", "");
  if (type == "FeatureCollection") {
    for (const json& f : node.value("features", json::array())) walkGeometries(f, &f, visit);
  } else if (type == "Feature") {
    auto geometry = node.find("geometry");
    if (geometry != node.end()) walkGeometries(*geometry, &node, visit);
  } else if (type == "GeometryCollection") {
    for (const json& g : node.value("geometries", json::array())) walkGeometries(g, feature, visit);
  } else {
    visit(type, node, feature);
  }
}

}  // namespace

std::vector<Polygon> readPolygons(const json& document) {
  std::vector<Polygon> out;
  auto visit = [&](const std::string& type, const json& geometry, const json* feature) {
    const std::string name = feature ? textProperty(*feature, "name") : std::string{};
    const json& coords = geometry.at("coordinates");
    if (type == "Polygon") {
      out.push_back(readPolygon(coords, name));
    } else if (type == "MultiPolygon") {
      for (const json& member : coords) out.push_back(readPolygon(member, name));
    }
  };
  walkGeometries(document, nullptr, visit);
  return out;
}

std::vector<LineString> readLineStrings(const json& document, const std::string& tagKey) {
  std::vector<LineString> out;
  auto visit = [&](const std::string& type, const json& geometry, const json* feature) {
    const std::string tag = feature ? textProperty(*feature, tagKey) : std::string{};
    const json& coords = geometry.at("coordinates");
    if (type == "LineString") {
      out.push_back({readRing(coords), tag});
    } else if (type == "MultiLineString") {
      for (const json& member : coords) out.push_back({readRing(member), tag});
    }
  };
  walkGeometries(document, nullptr, visit);
  return out;
}

bool pointInPolygon(const Polygon& polygon, geo::LonLat p) {
  bool inside = false;
  for (const Ring& ring : polygon.rings) {
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const geo::LonLat& a = ring[i];
      const geo::LonLat& b = ring[j];
      if ((a.lat > p.lat) != (b.lat > p.lat)) {
        const double x = a.lon + (p.lat - a.lat) * (b.lon - a.lon) / (b.lat - a.lat);
        if (p.lon < x) inside = !inside;
      }
    }
  }
  return inside;
}

namespace {

double cross(geo::LonLat o, geo::LonLat a, geo::LonLat b) {
  return (a.lon - o.lon) * (b.lat - o.lat) - (a.lat - o.lat) * (b.lon - o.lon);
}

bool segmentsCross(geo::LonLat p1, geo::LonLat p2, geo::LonLat q1, geo::LonLat q2) {
  const double d1 = cross(q1, q2, p1);
  const double d2 = cross(q1, q2, p2);
  const double d3 = cross(p1, p2, q1);
  const double d4 = cross(p1, p2, q2);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

}  // namespace

bool segmentTouchesPolygon(const Polygon& polygon, geo::LonLat a, geo::LonLat b) {
  if (pointInPolygon(polygon, a) || pointInPolygon(polygon, b)) return true;
  for (const Ring& ring : polygon.rings) {
    for (std::size_t i = 1; i < ring.size(); ++i) {
      if (segmentsCross(a, b, ring[i - 1], ring[i])) return true;
    }
    if (!ring.empty() && segmentsCross(a, b, ring.back(), ring.front())) return true;
  }
  return false;
}

}  // namespace korvanta::databuild

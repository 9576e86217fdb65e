#include "port_time_zones.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "geojson_shapes.hpp"

namespace korvanta::databuild {
namespace {

constexpr double kNearNm = 20;

struct ZoneArea {
  std::string tz;
  Polygon polygon;
  double west = 180, south = 90, east = -180, north = -90;
};

std::vector<ZoneArea> readZoneAreas(const nlohmann::json& doc) {
  std::vector<ZoneArea> areas;
  for (const auto& zone : doc.value("zones", nlohmann::json::array())) {
    const std::string tz = zone.value("tz", "");
    if (tz.empty()) continue;
    for (const auto& poly : zone.value("polys", nlohmann::json::array())) {
      ZoneArea area;
      area.tz = tz;
      for (const auto& ringJson : poly) {
        Ring ring;
        for (const auto& p : ringJson) {
          const geo::LonLat v{p.at(0).get<double>(), p.at(1).get<double>()};
          area.west = std::min(area.west, v.lon), area.east = std::max(area.east, v.lon);
          area.south = std::min(area.south, v.lat), area.north = std::max(area.north, v.lat);
          ring.push_back(v);
        }
        area.polygon.rings.push_back(std::move(ring));
      }
      if (!area.polygon.rings.empty()) areas.push_back(std::move(area));
    }
  }
  return areas;
}

}  // namespace

PortZoneStats assignTimeZones(std::vector<PortEntry>& ports, const nlohmann::json& timezones) {
  const std::vector<ZoneArea> areas = readZoneAreas(timezones);
  if (areas.empty()) throw std::runtime_error("timezones.json holds no zones");
  PortZoneStats stats;
  const double marginDeg = kNearNm / 60.0;
  for (PortEntry& port : ports) {
    const geo::LonLat p{port.record.lon, port.record.lat};
    const double lonMargin = marginDeg / std::max(0.05, std::cos(p.lat * geo::kDegToRad));
    std::string nearest;
    double nearestNm = std::numeric_limits<double>::infinity();
    bool inside = false;
    for (const ZoneArea& area : areas) {
      if (p.lat < area.south - marginDeg || p.lat > area.north + marginDeg || p.lon < area.west - lonMargin ||
          p.lon > area.east + lonMargin)
        continue;
      if (pointInPolygon(area.polygon, p)) {
        port.tz = area.tz;
        inside = true;
        break;
      }
      for (const Ring& ring : area.polygon.rings)
        for (std::size_t k = 1; k < ring.size(); ++k) {
          const double nm = geo::crossTrackNm({p.lat, p.lon}, {ring[k - 1].lat, ring[k - 1].lon}, {ring[k].lat, ring[k].lon});
          if (nm < nearestNm) nearestNm = nm, nearest = area.tz;
        }
    }
    if (inside) ++stats.inside;
    else if (nearestNm <= kNearNm) port.tz = nearest, ++stats.near;
    else ++stats.none;
  }
  return stats;
}

}  // namespace korvanta::databuild

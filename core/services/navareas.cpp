#include "services/navareas.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

namespace korvanta::services {
namespace {

using nlohmann::json;

bool inRing(const std::vector<geo::LonLat>& r, double lon, double lat) {
  bool in = false;
  if (r.size() < 3) return false;
  for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const geo::LonLat& a = r[i];
    const geo::LonLat& b = r[j];
    if ((a.lat > lat) != (b.lat > lat) && lon < (b.lon - a.lon) * (lat - a.lat) / (b.lat - a.lat) + a.lon) in = !in;
  }
  return in;
}

std::vector<geo::LonLat> ringOf(const json& r) {
  std::vector<geo::LonLat> out;
  if (!r.is_array()) return out;
  for (const json& p : r)
    if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number()) out.push_back({p[0].get<double>(), p[1].get<double>()});
  return out;
}

}  // namespace

std::string_view navareaColour(int c) {
  static constexpr std::array<std::string_view, 5> colours{"#4f8fd6", "#d98a3d", "#5bb08a", "#b07ad1", "#c9b54a"};
  return colours[static_cast<std::size_t>(((c % 5) + 5) % 5)];
}

std::optional<std::vector<Navarea>> parseNavareas(std::string_view bytes, std::string* error) {
  const json doc = json::parse(bytes, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    if (error) *error = "The NAVAREA limits are not valid JSON.";
    return std::nullopt;
  }
  auto list = doc.find("areas");
  if (list == doc.end() || !list->is_array() || list->empty()) {
    if (error) *error = "The NAVAREA limits have no areas.";
    return std::nullopt;
  }
  std::vector<Navarea> out;
  for (const json& a : *list) {
    if (!a.is_object() || !a.contains("id") || !a["id"].is_string()) continue;
    Navarea n;
    n.id = a["id"].get<std::string>();
    n.coordinator = a.value("coordinator", "");
    n.c = a.contains("c") && a["c"].is_number_integer() ? a["c"].get<int>() : 0;
    if (auto at = ringOf(json::array({a.value("at", json())})); !at.empty()) n.at = at.front();
    if (auto polys = a.find("polys"); polys != a.end() && polys->is_array())
      for (const json& poly : *polys) {
        std::vector<std::vector<geo::LonLat>> rings;
        if (poly.is_array())
          for (const json& r : poly) rings.push_back(ringOf(r));
        n.polys.push_back(std::move(rings));
      }
    out.push_back(std::move(n));
  }
  return out;
}

bool inNavarea(const Navarea& a, double lat, double lon) {
  // Rings may be written past ±180° for areas across the meridian: the normalised longitude is
  // also tried a turn east and a turn west.
  const double x = geo::wrapLon(lon);
  for (const double t : {x, x + 360, x - 360})
    for (const auto& poly : a.polys)
      for (const auto& r : poly)
        if (inRing(r, t, lat)) return true;
  return false;
}

std::vector<NavareaOnRoute> navareasOnRoute(const std::vector<Navarea>& areas, const std::vector<geo::LonLat>& coords) {
  std::vector<NavareaOnRoute> out;
  for (std::size_t i = 0; i < areas.size(); ++i)
    for (std::size_t k = 0; k < coords.size(); ++k)
      if (inNavarea(areas[i], coords[k].lat, coords[k].lon)) {
        out.push_back({i, k});
        break;
      }
  std::stable_sort(out.begin(), out.end(), [](const NavareaOnRoute& a, const NavareaOnRoute& b) { return a.firstPos < b.firstPos; });
  return out;
}

std::string navareaTitle(const Navarea& a) { return "NAVAREA " + a.id; }
std::string navareaCoordinatorLine(const Navarea& a) { return "Coordinator: " + a.coordinator; }

}  // namespace korvanta::services

#include "binding/import_json.hpp"

#include "binding/editor_json.hpp"
#include "exchange/route_formats.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::binding {

using nlohmann::json;

editor::Waypoints importedWaypoints(const exchange::ImportResult& r) {
  editor::Waypoints out;
  const std::size_t n = r.route.wpts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const exchange::ExportWaypoint& w = r.route.wpts[i];
    editor::EditWaypoint e;
    e.name = w.name;
    e.lat = w.lat;
    e.lon = w.lon;
    e.radiusNm = (i == 0 || i + 1 == n) ? 0 : w.radiusNm;
    e.xtdP = w.xtdPortNm;
    e.xtdS = w.xtdStbdNm;
    e.speedKn = w.speedKn > 0 ? w.speedKn : r.route.speedKn;
    e.gc = i > 0 && w.legGc.value_or(false);
    e.k = static_cast<int>(i);
    if (i < r.imported.wpts.size()) {
      e.smin = r.imported.wpts[i].speedMinKn;
      e.smax = r.imported.wpts[i].speedMaxKn;
    }
    out.push_back(std::move(e));
  }
  return out;
}

json importJson(const exchange::ImportResult& r) {
  if (r.error) return {{"error", *r.error}};
  const exchange::RouteFormat* f = exchange::findRouteFormat(r.formatId);
  json coords = json::array();
  json legNm = json::array();
  double totalNm = 0;
  for (std::size_t i = 0; i < r.route.wpts.size(); ++i) {
    const exchange::ExportWaypoint& w = r.route.wpts[i];
    coords.push_back({w.lon, w.lat});
    if (i == 0) continue;
    const exchange::ExportWaypoint& p = r.route.wpts[i - 1];
    const double nm = geo::gcDistanceNm(p.lat, p.lon, w.lat, w.lon);
    legNm.push_back(nm);
    totalNm += nm;
  }
  json held = json::array();
  for (const exchange::ImportedWaypoint& w : r.imported.wpts) {
    json o = {{"name", w.name}, {"lat", w.lat}, {"lon", w.lon}};
    const auto put = [&](const char* key, const std::optional<double>& v) {
      if (v) o[key] = *v;
    };
    put("radiusNm", w.radiusNm);
    put("xtdPortNm", w.xtdPortNm);
    put("xtdStbdNm", w.xtdStbdNm);
    put("speedKn", w.speedKn);
    put("speedMinKn", w.speedMinKn);
    put("speedMaxKn", w.speedMaxKn);
    if (w.gc) o["gc"] = true;
    held.push_back(std::move(o));
  }
  json imported = {{"wpts", std::move(held)}};
  if (r.imported.speedKn) imported["speedKn"] = *r.imported.speedKn;
  const auto count = [](const std::optional<std::size_t>& v) { return v ? json(*v) : json(nullptr); };
  return {{"format", r.formatId},
          {"label", f ? std::string(f->label) : r.formatId == "rtz" ? "RTZ" : r.formatId},
          {"name", r.route.name},
          {"etdMs", r.route.etdMs ? json(*r.route.etdMs) : json(nullptr)},
          {"speedKn", r.route.speedKn},
          {"message", r.message},
          {"checks", {{"dropped", r.checks.dropped}, {"thinnedFrom", count(r.checks.thinnedFrom)}, {"tooMany", count(r.checks.tooMany)}}},
          {"wpts", waypointsJson(importedWaypoints(r))},
          {"coords", std::move(coords)},
          {"legNm", std::move(legNm)},
          {"totalNm", totalNm},
          {"imported", std::move(imported)}};
}

}  // namespace korvanta::binding

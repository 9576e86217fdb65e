// The risk-zone functions of the call surface.
//
// Shapes used below:
//   coords  [[lon, lat]] as the route draws them
//   Annex   {code: "I", label: "MARPOL Annex I — oil discharge restrictions"}
//   Row     {id, label, category, full, color, annexes: [Annex], nm?, dist?: "12" | "< 1", aria}
//           (nm and dist in route scope; aria is the row's accessible text)
//   Group   {count, sentence, rows: [Row]}
//   Tile    {count, text, tone}
//
// | fn                 | arguments                                  | answer                                   |
// |--------------------|--------------------------------------------|------------------------------------------|
// | "riskZoneInfo"     | {}                                         | {zones, listed, credit, checkedAt,       |
// |                    |                                            |  generatedAt, categories: [{id, group,   |
// |                    |                                            |  chip, full, color, fill, lineW, dashed}]}|
// | "riskZoneFeatures" | {}                                         | FeatureCollection of the "risk-zones"    |
// |                    |                                            |  source                                  |
// | "routeZones"       | {coords, unit?: "nm" | "km"}               | {totalNm, ecaNm, sec: Group, env: Group, |
// |                    |                                            |  tiles: {sec: Tile, env: Tile}}          |
// | "zoneGroups"       | {scope: "view" | "point" | "world",        | {sec: Group, env: Group}                 |
// |                    |  view?: {west, south, east, north},        |                                          |
// |                    |  point?: {lat, lon}}                       |                                          |
// | "zoneCard"         | {lat, lon, visible: [category], selected?} | {id, label, color, annexes: [Annex],     |
// |                    |                                            |  note} | null                            |
// | "zoneBox"          | {id}                                       | [[west, south], [east, north]] | null    |
// | "zoneWaypoints"    | {pts: [[lat, lon]], geo?: ["gc"|"rhumb"],  | [{key, zoneId, zoneLabel, category, dir, |
// |                    |  cats: [category]}                         |  lat, lon, leg, alongNm, name,           |
// |                    |                                            |  mergedInto}]                            |
#include "binding/risk_zone_calls.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/json_args.hpp"
#include "zones/zone_lists.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using args::field;
using args::number;
using args::text;

struct Loaded {
  std::shared_ptr<const zones::RiskZoneSet> set = std::make_shared<zones::RiskZoneSet>();
  std::shared_ptr<const zones::ZoneCrossingIndex> index;
};

Loaded& loaded() {
  static Loaded l;
  return l;
}

const zones::RiskZoneSet& zoneSet() { return *loaded().set; }

json annexesJson(const zones::RiskZone& z) {
  json out = json::array();
  for (const std::string& a : z.annexes) out.push_back({{"code", a}, {"label", std::string(zones::annexLabel(a))}});
  return out;
}

json groupJson(const zones::RiskZoneSet& set, std::string_view group, zones::ZoneScope scope, const zones::RouteZones* route,
               const zones::ZoneView* view, std::optional<geo::LatLon> point, geo::DistanceUnit unit) {
  const std::vector<zones::ZoneRow> rows = zones::groupRows(set, group, scope, route, view, point);
  json list = json::array();
  for (const zones::ZoneRow& r : rows) {
    const zones::RiskZone& z = set.zones[r.zone];
    const zones::ZoneCategory* c = zones::zoneCategory(z.category);
    json row{{"id", z.id}, {"label", z.label}, {"category", z.category}, {"full", std::string(c->full)},
             {"color", std::string(c->color)}, {"annexes", annexesJson(z)}};
    std::string aria = z.label + ", " + std::string(c->full) + ".";
    if (scope == zones::ZoneScope::Route) {
      row["nm"] = r.nm;
      row["dist"] = zones::rowDistance(r.nm, unit);
      aria += zones::rowAccessibleEnding(r.nm, unit);
    }
    row["aria"] = aria;
    list.push_back(std::move(row));
  }
  const std::string sentence = group == "sec" ? zones::securitySentence(set, scope, rows)
                                              : zones::environmentSentence(set, scope, rows, route, unit);
  return {{"count", rows.size()}, {"sentence", sentence}, {"rows", list}};
}

json tileJson(const zones::ZoneTile& t) { return {{"count", t.count}, {"text", t.text}, {"tone", t.tone}}; }

json featuresJson(const zones::RiskZoneSet& set) {
  json features = json::array();
  for (const zones::RiskZone& z : set.zones) {
    const zones::ZoneCategory* c = zones::zoneCategory(z.category);
    json polys = json::array();
    for (const zones::ZoneRing& r : z.rings) {
      json ring = json::array();
      for (const geo::LonLat& p : r.pts) ring.push_back({p.lon, p.lat});
      polys.push_back(json::array({ring}));
    }
    features.push_back({{"type", "Feature"},
                        {"properties",
                         {{"id", z.id}, {"label", z.label}, {"category", z.category}, {"color", std::string(c->color)},
                          {"baseFill", c->fill}, {"lineW", c->lineW},
                          {"solid", z.category == "hra" || z.category == "piracy" || z.category == "pssa"}}},
                        {"geometry", {{"type", "MultiPolygon"}, {"coordinates", polys}}}});
  }
  return {{"type", "FeatureCollection"}, {"features", features}};
}

json zoneBox(const zones::RiskZoneSet& set, const std::string& id) {
  for (const zones::RiskZone& z : set.zones) {
    if (z.id != id) continue;
    double w = 1e9, s = 1e9, e = -1e9, n = -1e9;
    for (const zones::ZoneRing& r : z.rings) {
      for (const geo::LonLat& p : r.pts) w = std::min(w, p.lon), e = std::max(e, p.lon), s = std::min(s, p.lat), n = std::max(n, p.lat);
    }
    return json::array({json::array({w, s}), json::array({e, n})});
  }
  return nullptr;
}

json waypointsJson(const json& a) {
  std::vector<geo::LatLon> pts;
  for (const geo::LonLat& p : args::coordList(a, "pts")) pts.push_back({p.lon, p.lat});  // given as [lat, lon]
  std::vector<geo::LegKind> kinds;
  if (const json* g = field(a, "geo"); g != nullptr && g->is_array()) {
    for (const json& k : *g) kinds.push_back(k == "gc" ? geo::LegKind::Gc : geo::LegKind::Rhumb);
  }
  const std::vector<std::string> cats = args::texts(a, "cats");
  json out = json::array();
  if (!loaded().index) return out;
  for (const zones::ZoneWaypoint& w : zones::zoneWaypoints(*loaded().index, pts, kinds, {cats.begin(), cats.end()})) {
    out.push_back({{"key", w.key}, {"zoneId", w.zoneId}, {"zoneLabel", w.zoneLabel}, {"category", w.category}, {"dir", w.dir},
                   {"lat", w.lat}, {"lon", w.lon}, {"leg", w.leg}, {"alongNm", w.alongNm}, {"name", w.name},
                   {"mergedInto", w.mergedInto ? json(*w.mergedInto) : json(nullptr)}});
  }
  return out;
}

}  // namespace

std::optional<json> riskZoneAnswer(std::string_view fn, const json& a) {
  const zones::RiskZoneSet& set = zoneSet();
  const geo::DistanceUnit unit = geo::distanceUnitOf(text(a, "unit", "nm"));
  if (fn == "riskZoneInfo") {
    json cats = json::array();
    for (const zones::ZoneCategory& c : zones::zoneCategories()) {
      cats.push_back({{"id", std::string(c.id)}, {"group", std::string(c.group)}, {"chip", std::string(c.chip)},
                      {"full", std::string(c.full)}, {"color", std::string(c.color)}, {"fill", c.fill}, {"lineW", c.lineW},
                      {"dashed", c.dashed}});
    }
    return json{{"zones", set.zones.size()}, {"listed", zones::kListedZones}, {"credit", set.credit},
                {"checkedAt", set.checkedAt}, {"generatedAt", set.generatedAt}, {"categories", cats}};
  }
  if (fn == "riskZoneFeatures") return featuresJson(set);
  if (fn == "routeZones") {
    const std::vector<geo::LonLat> coords = args::coordList(a, "coords");
    const zones::RouteZones route = zones::zonesOnRoute(set, coords);
    return json{{"totalNm", route.totalNm},
                {"ecaNm", route.ecaNm},
                {"sec", groupJson(set, "sec", zones::ZoneScope::Route, &route, nullptr, std::nullopt, unit)},
                {"env", groupJson(set, "env", zones::ZoneScope::Route, &route, nullptr, std::nullopt, unit)},
                {"tiles", {{"sec", tileJson(zones::securityTile(set, route))}, {"env", tileJson(zones::environmentTile(set, route, unit))}}}};
  }
  if (fn == "zoneGroups") {
    const std::optional<zones::ZoneScope> scope = zones::zoneScopeOf(text(a, "scope"));
    if (!scope || *scope == zones::ZoneScope::Route) throw std::invalid_argument("scope must be \"view\", \"point\" or \"world\"");
    std::optional<zones::ZoneView> view;
    std::optional<geo::LatLon> point;
    if (*scope == zones::ZoneScope::View) {
      const json* v = field(a, "view");
      if (v == nullptr) throw std::invalid_argument("view must be {west, south, east, north}");
      view = zones::ZoneView{number(*v, "west"), number(*v, "south"), number(*v, "east"), number(*v, "north")};
    }
    if (*scope == zones::ZoneScope::Point) {
      const json* p = field(a, "point");
      if (p == nullptr) throw std::invalid_argument("point must be {lat, lon}");
      point = geo::LatLon{number(*p, "lat"), number(*p, "lon")};
    }
    const zones::ZoneView* vp = view ? &*view : nullptr;
    return json{{"sec", groupJson(set, "sec", *scope, nullptr, vp, point, unit)},
                {"env", groupJson(set, "env", *scope, nullptr, vp, point, unit)}};
  }
  if (fn == "zoneCard") {
    const std::vector<std::string> visible = args::texts(a, "visible");
    const std::optional<std::size_t> at = zones::cardZoneAt(set, number(a, "lat"), number(a, "lon"), visible, text(a, "selected"));
    if (!at) return json(nullptr);
    const zones::RiskZone& z = set.zones[*at];
    return json{{"id", z.id}, {"label", z.label}, {"color", std::string(zones::zoneCategory(z.category)->color)},
                {"annexes", annexesJson(z)}, {"note", z.note.value_or("")}};
  }
  if (fn == "zoneBox") return zoneBox(set, text(a, "id"));
  if (fn == "zoneWaypoints") return waypointsJson(a);
  return std::nullopt;
}

std::optional<json> loadRiskZoneData(std::string_view kind, std::string_view bytes) {
  if (kind != "zones") return std::nullopt;
  zones::RiskZoneRead read = zones::readRiskZones(bytes);
  if (!read.error.empty()) return json{{"error", read.error}};
  auto set = std::make_shared<const zones::RiskZoneSet>(std::move(read.set));
  loaded().index = std::make_shared<const zones::ZoneCrossingIndex>(set);
  loaded().set = std::move(set);
  return json{{"zones", loaded().set->zones.size()}, {"listed", zones::kListedZones}};
}

std::shared_ptr<const zones::ZoneCrossingIndex> riskZoneIndex() { return loaded().index; }

std::shared_ptr<const zones::RiskZoneSet> riskZoneTable() { return loaded().index ? loaded().set : nullptr; }

}  // namespace korvanta::binding

// | fn                | arguments                                      | answer                                      |
// |-------------------|------------------------------------------------|---------------------------------------------|
// | "navtexLayer"     | {band?: "intl"|"local"|"both", light?}         | {stations: [{i, lon, lat, color, live,      |
// |                   |                                                |  label, name}], rings: [{i, f, coords,      |
// |                   |                                                |  color}], credits} | null before the load   |
// | "navtexCard"      | {i, band?}                                     | {title, sub, services: [{freq, status,      |
// |                   |                                                |  facts, times, note}], source, caution}     |
// |                   |                                                |  | null                                     |
// | "navareaCard"     | {id}                                           | {title, coordinator} | null                 |
// | "navareasOnRoute" | {coords: [[lon, lat]]}                         | [{id, coordinator, firstPos}]               |
// | "navtexOnRoute"   | {coords: [[lon, lat]], band?}                  | [{i, name, nearestNm, reachNm, declared}]   |
// | "layerGroups"     | {navwarn?, incidents?, weather?}               | [{id, name, items: [{key, label}], one,     |
// |                   |                                                |  openAll, firm, dflt}]                      |
// | "layerGroupSet"   | {services?, on: {g: [keys]}, group, value,     | {g: [keys]}: the item states after the      |
// |                   |  memory?}                                      |  change                                     |
// | "layerItemSet"    | {services?, on, group, key, value}             | {g: [keys]}                                 |
// | "layerPin"        | {services?, on, pins: [g], group, value}       | {pins: [g], switchOn}                       |
// | "layerFollow"     | {services?, on, tool, switchOthers, pins,      | {g: [keys]}                                 |
// |                   |  memory?}                                      |                                             |
// | "layerRemember"   | {before, after, memory?}                       | {g: [keys]}: the memory after the batch     |
// | "layerTexts"      | {services?, on, pins}                          | {count, groups: {g: {summary, pinTitle,     |
// |                   |                                                |  paneTitle, on}}, tools: [{id, title}]}     |
#include "binding/station_calls.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <unordered_map>

#include "binding/json_args.hpp"
#include "geo/coord_text.hpp"
#include "services/navareas.hpp"
#include "services/radio_stations.hpp"
#include "settings/layer_groups.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using namespace args;

struct StationState {
  std::optional<services::NavtexList> navtex;
  std::vector<int> colours;
  std::optional<services::DscList> dsc;
  std::optional<std::vector<services::Navarea>> navareas;
};

StationState& state() {
  static StationState s;
  return s;
}

services::NavtexBand bandArg(const json& a) {
  const std::string b = text(a, "band", "both");
  auto band = services::navtexBandOf(b);
  if (!band) throw std::invalid_argument("band must be intl, local or both");
  return *band;
}

std::vector<geo::LonLat> coordsArg(const json& a) {
  std::vector<geo::LonLat> out;
  const json* c = field(a, "coords");
  if (!c || !c->is_array()) throw std::invalid_argument("coords must be a list of [lon, lat]");
  for (const json& p : *c) {
    if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
      throw std::invalid_argument("coords must be a list of [lon, lat]");
    out.push_back({p[0].get<double>(), p[1].get<double>()});
  }
  return out;
}

settings::GroupServices servicesArg(const json& a) {
  const json* s = field(a, "services");
  const json& o = s ? *s : a;
  return {flag(o, "navwarn"), flag(o, "incidents"), flag(o, "weather")};
}

settings::ItemsOn itemsArg(const json& a, const char* key) {
  settings::ItemsOn out;
  const json* v = field(a, key);
  if (!v) return out;
  if (!v->is_object()) throw std::invalid_argument(std::string(key) + " must be an object of group → keys");
  for (const auto& [g, keys] : v->items()) {
    if (!keys.is_array()) continue;
    for (const json& k : keys)
      if (k.is_string()) out[g].insert(k.get<std::string>());
    if (out[g].empty()) out.erase(g);
  }
  return out;
}

settings::Memory memoryArg(const json& a) {
  settings::Memory out;
  const json* v = field(a, "memory");
  if (!v || !v->is_object()) return out;
  for (const auto& [g, keys] : v->items()) {
    if (!keys.is_array()) continue;
    for (const json& k : keys)
      if (k.is_string()) out[g].push_back(k.get<std::string>());
  }
  return out;
}

std::set<std::string> pinsArg(const json& a) {
  std::set<std::string> out;
  const json* v = field(a, "pins");
  if (v && v->is_array())
    for (const json& g : *v)
      if (g.is_string() && g.get<std::string>() != "chart") out.insert(g.get<std::string>());
  return out;
}

// Item states in group order, the keys in item order.
json itemsJson(const std::vector<settings::LayerGroup>& groups, const settings::ItemsOn& on) {
  json out = json::object();
  for (const settings::LayerGroup& g : groups) {
    auto it = on.find(g.id);
    if (it == on.end()) continue;
    json keys = json::array();
    for (const settings::GroupItem& i : g.items)
      if (it->second.count(i.key)) keys.push_back(i.key);
    if (!keys.empty()) out[g.id] = keys;
  }
  return out;
}

json navtexLayer(const json& a) {
  StationState& s = state();
  if (!s.navtex) return nullptr;
  const services::NavtexBand band = bandArg(a);
  const bool light = flag(a, "light");
  json stations = json::array(), rings = json::array();
  for (std::size_t i = 0; i < s.navtex->stations.size(); ++i) {
    const auto st = services::filterBand(s.navtex->stations[i], band);
    if (!st) continue;
    const auto& pair = services::kNavtexPalette[static_cast<std::size_t>(s.colours[i])];
    const std::string colour(light ? pair.day : pair.night);
    const bool live = std::any_of(st->sv.begin(), st->sv.end(), services::serviceLive);
    stations.push_back({{"i", i}, {"lon", st->lo}, {"lat", st->la}, {"color", colour}, {"live", live},
                        {"label", services::b1Label(*st)}, {"name", st->n}});
    // One ring per distinct declared range of the live services.
    std::vector<double> ranges;
    for (const auto& v : st->sv)
      if (services::serviceLive(v) && v.r && std::find(ranges.begin(), ranges.end(), *v.r) == ranges.end()) ranges.push_back(*v.r);
    for (double r : ranges) {
      double f = 0;
      for (const auto& v : st->sv)
        if (services::serviceLive(v) && v.r == r && (v.f == 518 || (v.f == 490 && f != 518) || f == 0)) f = v.f;
      json coords = json::array();
      for (int k = 0; k <= 96; ++k) {
        const geo::LatLon p = geo::destinationPoint(st->la, st->lo, 360.0 * (k % 96) / 96, r);
        coords.push_back({p.lon, p.lat});
      }
      rings.push_back({{"i", i}, {"f", f}, {"r", r}, {"coords", coords}, {"color", colour}});
    }
  }
  return json{{"stations", stations}, {"rings", rings}, {"credits", services::navtexCredits(*s.navtex)}};
}

json navtexCard(const json& a) {
  StationState& s = state();
  const double i = number(a, "i");
  if (!s.navtex || i < 0 || i >= static_cast<double>(s.navtex->stations.size())) return nullptr;
  const auto st = services::filterBand(s.navtex->stations[static_cast<std::size_t>(i)], bandArg(a));
  if (!st) return nullptr;
  json list = json::array();
  for (const auto& v : st->sv) {
    std::string status = services::statusLabel(v.st);
    if (!v.sd.empty()) status += " (" + v.sd + ")";
    json facts = json::array({"B1 " + v.b});
    if (!v.lg.empty()) facts.push_back(v.lg);
    if (v.r) facts.push_back(geo::distanceText(*v.r, geo::DistanceUnit::Nm));
    else facts.push_back("Range " + std::string(services::kNotPublished));
    std::string times = v.t.empty() ? "Times " + std::string(services::kNotPublished) : v.t + " UTC";
    if (v.tx) times += " — as printed; not the usual slot for this letter";
    list.push_back({{"freq", services::frequencyLabel(v.f)}, {"status", status}, {"facts", facts}, {"times", times}, {"note", v.sn}});
  }
  std::string source = s.navtex->attribution.empty() ? std::string() : "Source: " + s.navtex->attribution.front().text;
  std::string statusSources;
  for (const auto& v : st->sv)
    if (v.sa > 0 && static_cast<std::size_t>(v.sa) < s.navtex->attribution.size())
      statusSources += (statusSources.empty() ? "" : "; ") + s.navtex->attribution[static_cast<std::size_t>(v.sa)].text;
  if (!statusSources.empty()) source += ". Status: " + statusSources;
  return json{{"title", st->n}, {"sub", services::navtexSubtitle(*st)}, {"services", list}, {"source", source},
              {"caution", services::kNavtexCaution}};
}

using Handler = std::function<json(const json&)>;

const std::unordered_map<std::string, Handler>& handlers() {
  static const std::unordered_map<std::string, Handler> table{
      {"navtexLayer", navtexLayer},
      {"navtexCard", navtexCard},
      {"navareaCard",
       [](const json& a) -> json {
         const std::string id = text(a, "id");
         if (!state().navareas) return nullptr;
         for (const auto& n : *state().navareas)
           if (n.id == id) return json{{"title", services::navareaTitle(n)}, {"coordinator", services::navareaCoordinatorLine(n)}};
         return nullptr;
       }},
      {"navareasOnRoute",
       [](const json& a) {
         json out = json::array();
         if (!state().navareas) return out;
         for (const auto& r : services::navareasOnRoute(*state().navareas, coordsArg(a))) {
           const auto& n = (*state().navareas)[r.area];
           out.push_back({{"id", n.id}, {"coordinator", n.coordinator}, {"firstPos", r.firstPos}});
         }
         return out;
       }},
      {"navtexOnRoute",
       [](const json& a) {
         json out = json::array();
         if (!state().navtex) return out;
         for (const auto& r : services::navtexOnRoute(*state().navtex, coordsArg(a), bandArg(a)))
           out.push_back({{"i", r.station}, {"name", state().navtex->stations[r.station].n}, {"nearestNm", r.nearestNm},
                          {"reachNm", r.reachNm}, {"declared", r.declared}});
         return out;
       }},
      {"layerGroups",
       [](const json& a) {
         json out = json::array();
         for (const settings::LayerGroup& g : settings::layerGroups(servicesArg(a))) {
           json items = json::array();
           for (const auto& i : g.items) items.push_back({{"key", i.key}, {"label", i.label}});
           out.push_back({{"id", g.id}, {"name", g.name}, {"items", items}, {"one", g.one}, {"openAll", g.openAll},
                          {"firm", g.firm}, {"dflt", g.dflt}});
         }
         return out;
       }},
      {"layerGroupSet",
       [](const json& a) {
         const auto groups = settings::layerGroups(servicesArg(a));
         return itemsJson(groups, settings::setGroup(groups, itemsArg(a, "on"), text(a, "group"), flag(a, "value"), memoryArg(a)));
       }},
      {"layerItemSet",
       [](const json& a) {
         const auto groups = settings::layerGroups(servicesArg(a));
         return itemsJson(groups, settings::setItem(groups, itemsArg(a, "on"), text(a, "group"), text(a, "key"), flag(a, "value")));
       }},
      {"layerPin",
       [](const json& a) {
         const settings::PinChange p = settings::setPinned(pinsArg(a), itemsArg(a, "on"), text(a, "group"), flag(a, "value"));
         return json{{"pins", p.pins}, {"switchOn", p.switchOn}};
       }},
      {"layerFollow",
       [](const json& a) {
         const auto groups = settings::layerGroups(servicesArg(a));
         return itemsJson(groups, settings::follow(groups, itemsArg(a, "on"), text(a, "tool"), flag(a, "switchOthers", true),
                                                   pinsArg(a), memoryArg(a)));
       }},
      {"layerRemember",
       [](const json& a) {
         json out = json::object();
         for (const auto& [g, keys] : settings::rememberBatch(itemsArg(a, "before"), itemsArg(a, "after"), memoryArg(a)))
           out[g] = keys;
         return out;
       }},
      {"layerTexts",
       [](const json& a) {
         const auto groups = settings::layerGroups(servicesArg(a));
         const settings::ItemsOn on = itemsArg(a, "on");
         const std::set<std::string> pins = pinsArg(a);
         json g = json::object();
         for (const settings::LayerGroup& x : groups)
           g[x.id] = {{"summary", settings::groupSummary(x, on)}, {"pinTitle", settings::pinTitle(x, pins.count(x.id) != 0)},
                      {"paneTitle", settings::paneSwitchTitle(x)}, {"on", settings::groupOn(on, x.id)}};
         json tools = json::array();
         for (const auto& t : settings::kRailTools) tools.push_back({{"id", t.id}, {"title", t.title}, {"group", t.group}});
         return json{{"count", settings::countLabel(settings::countOn(on))}, {"groups", g}, {"tools", tools}};
       }},
  };
  return table;
}

}  // namespace

std::optional<json> stationAnswer(std::string_view fn, const json& a) {
  const auto it = handlers().find(std::string(fn));
  if (it == handlers().end()) return std::nullopt;
  return it->second(a);
}

std::optional<json> loadStationData(std::string_view kind, std::string_view bytes) {
  std::string error;
  StationState& s = state();
  if (kind == "navtex") {
    auto list = services::parseNavtexList(bytes, &error);
    if (!list) return json{{"error", error}};
    s.colours = services::navtexColours(list->stations);
    s.navtex = std::move(list);
    return json{{"count", s.navtex->stations.size()}};
  }
  if (kind == "dsc") {
    auto list = services::parseDscList(bytes, &error);
    if (!list) return json{{"error", error}};
    s.dsc = std::move(list);
    return json{{"count", s.dsc->stations.size()}};
  }
  if (kind == "navareas") {
    auto areas = services::parseNavareas(bytes, &error);
    if (!areas) return json{{"error", error}};
    s.navareas = std::move(areas);
    return json{{"count", s.navareas->size()}};
  }
  return std::nullopt;
}

}  // namespace korvanta::binding

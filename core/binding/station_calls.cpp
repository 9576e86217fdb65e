// | fn                | arguments                                      | answer                                      |
// |-------------------|------------------------------------------------|---------------------------------------------|
// | "navtexLayer"     | {band?: "intl"|"local"|"both", light?}         | {stations: [{i, lon, lat, color, live,      |
// |                   |                                                |  label, name}], rings: [{i, f, coords,      |
// |                   |                                                |  color}], credits, summary} | null before  |
// |                   |                                                |  the load                                   |
// | "navtexCard"      | {i, band?}                                     | {title, sub, services: [{freq, status,      |
// |                   |                                                |  facts, times, note}], source, caution}     |
// |                   |                                                |  | null                                     |
// | "navareaCard"     | {id}                                           | {title, coordinator} | null                 |
// | "navareasOnRoute" | {coords: [[lon, lat]]}                         | [{id, coordinator, firstPos}]               |
// | "navtexOnRoute"   | {coords: [[lon, lat]], band?}                  | [{i, name, nearestNm, reachNm, declared}]   |
// | "dscLayer"        | {}                                             | {stations: [{i, lon, lat, color, name}],    |
// |                   |                                                |  credits} | null before the load             |
// | "dscCard"         | {i}                                            | {title, description, rows: [{label, value}],|
// |                   |                                                |  test: {words, color}, foot} | null          |
// | "pilotCard"       | {station: {n?, t, c, k, rd?, la, lo, i?}}      | {title, sub, rows: [{label, value}], foot}  |
// | "pilotCredits"    | {attribution: [{text}], uses: [a]}             | "Pilot stations: …"                         |
// | "stationsOnRoute" | {coords, band?, departure: {port, pilots}}     | {navareas, pilot, navtex}: each {heading,   |
// |                   |                                                |  text?, rows?: [{title, detail}]}           |
// | "dscPanel"        | {west, south, east, north}                     | {stats: [text], rows: [{i, name, detail,    |
// |                   |                                                |  share, color}], empty, note} | null        |
// | "referenceData"   | {}                                             | {items: [{term, value}], credits: [text]}   |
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

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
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
  // What the layer shows, for the legend: how many stations, and whose ranges are drawn.
  std::set<std::size_t> ringed;
  for (const json& r : rings) ringed.insert(r["i"].get<std::size_t>());
  std::string summary = std::to_string(stations.size()) + " stations on the chart · ";
  if (ringed.empty()) {
    summary += "ranges ";
    summary += services::kNotPublished;
  } else {
    summary += "declared ranges drawn for " + std::to_string(ringed.size());
  }
  return json{{"stations", stations}, {"rings", rings}, {"credits", services::navtexCredits(*s.navtex)}, {"summary", summary}};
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


std::string nmText(double nm) { return geo::distanceText(nm, geo::DistanceUnit::Nm); }

json dscLayer(const json&) {
  StationState& s = state();
  if (!s.dsc) return nullptr;
  json stations = json::array();
  for (std::size_t i = 0; i < s.dsc->stations.size(); ++i) {
    const auto& st = s.dsc->stations[i];
    stations.push_back({{"i", i}, {"lon", st.lo}, {"lat", st.la}, {"color", services::rateColour(services::answerRate(st))},
                        {"name", services::dscName(st)}});
  }
  std::string credits;
  for (int c : s.dsc->credits)
    if (c >= 0 && static_cast<std::size_t>(c) < s.dsc->attribution.size()) {
      credits += credits.empty() ? "DSC coast stations: " : "; ";
      credits += s.dsc->attribution[static_cast<std::size_t>(c)].text;
    }
  return json{{"stations", stations}, {"credits", credits}};
}

json dscCard(const json& a) {
  StationState& s = state();
  const double i = number(a, "i");
  if (!s.dsc || i < 0 || i >= static_cast<double>(s.dsc->stations.size())) return nullptr;
  const services::DscStation& st = s.dsc->stations[static_cast<std::size_t>(i)];
  json rows = json::array();
  rows.push_back({{"label", "MMSI"}, {"value", st.m}});
  std::string watch;
  if (st.mf) watch += "MF 2187.5 kHz";
  if (!st.hf.empty()) {
    if (!watch.empty()) watch += " · ";
    watch += "HF " + st.hf;
  }
  if (!st.w.empty()) {
    if (!watch.empty()) watch += " · ";
    watch += "Watch: " + st.w;
  }
  rows.push_back({{"label", "DSC Watch"}, {"value", watch.empty() ? std::string("Watch ") + std::string(services::kNotPublished) : watch}});
  const auto rate = services::answerRate(st);
  if (st.k && st.ok && *st.k > 0) {
    std::string observed = std::to_string(static_cast<int>(std::lround(100.0 * *st.ok / *st.k))) + "% · ";
    observed += std::to_string(*st.ok) + " of " + std::to_string(*st.k) + " calls";
    rows.push_back({{"label", "Observed response"}, {"value", observed}});
  } else {
    rows.push_back({{"label", "Observed response"}, {"value", std::string("Answer rates ") + std::string(services::kNotPublished)}});
  }
  std::string foot = st.pq == "imo" ? "Position: IMO GMDSS Master Plan" : "Position: Crowd-sourced station list";
  return json{{"title", services::dscName(st)},
              {"description", services::dscDescription(st)},
              {"rows", rows},
              {"test", {{"words", services::rateWords(st)}, {"color", services::rateColour(rate)}}},
              {"foot", foot}};
}

std::string pilotTypeLabel(std::string_view t) {
  if (t == "helicopter_boarding") return "Pilot boarding by helicopter";
  if (t == "reporting_point") return "Pilot reporting point";
  if (t == "station") return "Pilot station";
  if (t == "pilot_boat_base") return "Pilot boat base";
  return "Pilot boarding place";
}

json pilotCard(const json& a) {
  const json* st = field(a, "station");
  if (!st || !st->is_object()) throw std::invalid_argument("station must be a pilot station record");
  const std::string type = pilotTypeLabel(text(*st, "t"));
  const std::string name = text(*st, "n");
  const double la = number(*st, "la"), lo = number(*st, "lo");
  checkPosition(la, lo, "station");
  std::string sub = type;
  if (!text(*st, "c").empty()) sub += " · " + text(*st, "c");
  json rows = json::array();
  rows.push_back({{"label", "Position"}, {"value", geo::positionText(la, lo, geo::coordFormatOf(text(a, "coords", "dm")))}});
  const std::string k = text(*st, "k");
  if (k == "circle") {
    if (const auto rd = optionalNumber(*st, "rd")) {
      std::string v = geo::fixedText(*rd, *rd == std::floor(*rd) ? 0 : 1);
      v += " nm radius";
      rows.push_back({{"label", "Boarding area"}, {"value", v}});
    }
  } else if (k == "polygon") {
    rows.push_back({{"label", "Boarding area"}, {"value", "Published boundary"}});
  }
  if (!text(*st, "i").empty()) rows.push_back({{"label", "Notes"}, {"value", text(*st, "i")}});
  return json{{"title", name.empty() ? type : name},
              {"sub", sub},
              {"rows", rows},
              {"foot", json::array({"For planning only.", "Confirm with your ENCs onboard or port authorities"})}};
}

json pilotCredits(const json& a) {
  const json* at = field(a, "attribution");
  const json* uses = field(a, "uses");
  if (!at || !at->is_array()) return "";
  std::vector<std::pair<int, std::size_t>> counted;  // (uses, index)
  for (std::size_t i = 0; i < at->size(); ++i) counted.push_back({0, i});
  if (uses && uses->is_array())
    for (const json& u : *uses)
      if (u.is_number_integer() && u.get<long long>() >= 0 && static_cast<std::size_t>(u.get<long long>()) < counted.size())
        ++counted[static_cast<std::size_t>(u.get<long long>())].first;
  std::stable_sort(counted.begin(), counted.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  std::string out = "Pilot stations: ";
  std::size_t shown = 0;
  for (const auto& [n, i] : counted) {
    if (shown == 4) break;
    const json& e = (*at)[i];
    if (!e.is_object() || !e.contains("text") || !e["text"].is_string()) continue;
    if (shown > 0) out += "; ";
    out += e["text"].get<std::string>();
    ++shown;
  }
  if (counted.size() > 4) {
    out += " and ";
    out += std::to_string(counted.size() - 4);
    out += " more publications";
  }
  return out;
}

json stationsOnRoute(const json& a) {
  StationState& s = state();
  const auto coords = coordsArg(a);
  json out = json::object();
  json navareas = {{"heading", "NAVAREAs on the route"}};
  if (!s.navareas) {
    navareas["text"] = "Loading the NAVAREA limits…";
  } else {
    std::string list;
    for (const auto& r : services::navareasOnRoute(*s.navareas, coords)) {
      if (!list.empty()) list += " → ";
      list += (*s.navareas)[r.area].id;
    }
    navareas["text"] = list.empty() ? std::string("The route crosses no NAVAREA of the shipped limits.") : list;
  }
  out["navareas"] = navareas;
  json pilot = {{"heading", "Pilot station at departure"}};
  const json* dep = field(a, "departure");
  if (dep && dep->is_object()) {
    const std::string port = text(*dep, "port");
    std::string names;
    if (const json* p = field(*dep, "pilots"); p && p->is_array())
      for (const json& n : *p)
        if (n.is_string()) {
          if (!names.empty()) names += "; ";
          names += n.get<std::string>();
        }
    if (!names.empty()) {
      pilot["text"] = names;
    } else {
      std::string t = "No pilot boarding place for ";
      t += port.empty() ? std::string("this departure") : port;
      t += " in the shipped list.";
      pilot["text"] = t;
    }
  } else {
    pilot["text"] = "The departure is not a port.";
  }
  out["pilot"] = pilot;
  json navtex = {{"heading", "NAVTEX stations along the route"}};
  if (!s.navtex) {
    navtex["text"] = "Loading the NAVTEX stations…";
  } else {
    json rows = json::array();
    for (const auto& r : services::navtexOnRoute(*s.navtex, coords, bandArg(a))) {
      const auto& st = s.navtex->stations[r.station];
      std::string detail = nmText(r.nearestNm);
      detail += " off the route · ";
      if (r.declared) {
        detail += "range ";
        detail += nmText(r.reachNm);
      } else {
        detail += "range ";
        detail += services::kNotPublished;
      }
      std::string title = st.n;
      if (!st.na.empty()) {
        title += " · NAVAREA ";
        title += st.na;
      }
      rows.push_back({{"i", r.station}, {"title", title}, {"detail", detail}});
    }
    if (rows.empty()) navtex["text"] = "No NAVTEX station of the shipped list within reach of the route.";
    else {
      std::string note = "Within ";
      note += nmText(services::kDefaultReachNm);
      note += " of the route where the range is not published.";
      navtex["text"] = note;
    }
    navtex["rows"] = rows;
  }
  out["navtex"] = navtex;
  return out;
}

// Whether a longitude lies in the view's span, the view compared across world copies.
bool lonInView(double lon, double west, double east) {
  if (east - west >= 360) return true;
  double x = lon;
  while (x < west) x += 360;
  while (x > west + 360) x -= 360;
  return x <= east;
}

json dscPanel(const json& a) {
  StationState& s = state();
  if (!s.dsc) return nullptr;
  const double west = number(a, "west"), south = number(a, "south"), east = number(a, "east"), north = number(a, "north");
  int measured = 0;
  long long calls = 0;
  for (const auto& st : s.dsc->stations) {
    if (st.k) {
      ++measured;
      calls += *st.k;
    }
  }
  struct Row {
    std::size_t i;
    double rate;
  };
  std::vector<Row> listed;
  int inView = 0;
  for (std::size_t i = 0; i < s.dsc->stations.size(); ++i) {
    const auto& st = s.dsc->stations[i];
    if (!(st.automated || (st.k && *st.k >= 1))) continue;
    if (st.la < south || st.la > north || !lonInView(st.lo, west, east)) continue;
    ++inView;
    const double rate = services::answerRate(st).value_or(0);
    if (rate > 0) listed.push_back({i, rate});
  }
  std::stable_sort(listed.begin(), listed.end(), [&](const Row& x, const Row& y) {
    const auto& p = s.dsc->stations[x.i];
    const auto& q = s.dsc->stations[y.i];
    if (p.automated != q.automated) return p.automated;
    if (x.rate != y.rate) return x.rate > y.rate;
    return p.k.value_or(0) > q.k.value_or(0);
  });
  json rows = json::array();
  for (const Row& r : listed) {
    const auto& st = s.dsc->stations[r.i];
    std::string detail = "MMSI " + st.m + " · ";
    if (st.automated) {
      detail += "automated";
    } else {
      detail += std::to_string(st.ok.value_or(0));
      detail += " of ";
      detail += std::to_string(st.k.value_or(0));
    }
    if (st.pb) {
      detail += " · use ";
      detail += geo::fixedText(*st.pb, *st.pb == std::floor(*st.pb) ? 0 : 1);
      detail += " kHz";
    }
    const std::string share = st.automated ? std::string("Preferred") : std::to_string(static_cast<int>(std::lround(r.rate * 100))) + "%";
    rows.push_back({{"i", r.i}, {"name", services::dscName(st)}, {"detail", detail}, {"share", share},
                    {"color", services::rateColour(r.rate)}});
  }
  std::string empty;
  if (rows.empty()) {
    if (inView > 0) {
      empty = "None of the ";
      empty += std::to_string(inView);
      empty += " measured stations in view has answered a counted test call.";
    } else {
      empty = "No measured station in view.";
    }
    empty += " Move or zoom out the chart to see more.";
  }
  std::string note = "Share of counted test calls answered within 10 minutes. Listed: every station in view that answered at least one.";
  if (s.dsc->window) {
    note += " Measured by " + std::to_string(s.dsc->window->receivers) + " volunteer receivers over ";
    note += geo::fixedText(s.dsc->window->hours, 0);
    note += " hours, " + s.dsc->window->from + " – " + s.dsc->window->to + ".";
  } else {
    note += " The shipped list carries no measurements: answer rates are ";
    note += services::kNotPublished;
    note += ".";
  }
  json stats = json::array({std::to_string(s.dsc->stations.size()) + " stations", std::to_string(measured) + " measured",
                            std::to_string(calls) + " calls counted"});
  return json{{"stats", stats}, {"rows", rows}, {"empty", empty}, {"note", note}};
}

json referenceData(const json&) {
  StationState& s = state();
  json items = json::array();
  items.push_back({{"term", "ADMIRALTY coverage"},
                   {"value", "No open source for the publication coverage areas: the ADPs layer stays empty."}});
  if (s.navareas) items.push_back({{"term", "NAVAREAs"}, {"value", std::to_string(s.navareas->size()) + " areas (coarse outlines)"}});
  if (s.navtex) items.push_back({{"term", "NAVTEX stations"}, {"value", std::to_string(s.navtex->stations.size())}});
  if (s.dsc) items.push_back({{"term", "DSC coast stations"}, {"value", std::to_string(s.dsc->stations.size())}});
  json credits = json::array();
  credits.push_back("NAVAREA limits: US Coast Guard, coarse outlines (few vertices, running over land); for orientation only");
  if (s.navtex) credits.push_back(services::navtexCredits(*s.navtex));
  return json{{"items", items}, {"credits", credits}};
}

using Handler = std::function<json(const json&)>;

const std::unordered_map<std::string, Handler>& handlers() {
  static const std::unordered_map<std::string, Handler> table{
      {"navtexLayer", navtexLayer},
      {"navtexCard", navtexCard},
      {"dscLayer", dscLayer},
      {"dscCard", dscCard},
      {"pilotCard", pilotCard},
      {"pilotCredits", pilotCredits},
      {"stationsOnRoute", stationsOnRoute},
      {"referenceData", referenceData},
      {"dscPanel", dscPanel},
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

const std::vector<services::Navarea>* loadedNavareas() { return state().navareas ? &*state().navareas : nullptr; }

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

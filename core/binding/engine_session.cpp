// The engine session's loads and functions.
//
// Shapes used below:
//   RouteStop  {id, lat, lon, node?}: id "wp:…" for a free position; lat within ±90, lon within
//              ±540; a node that is empty, absent or unknown is replaced by the nearest one
//   Route      {totalNm, legNm: [nm], coords: [[lon, lat]], legPts: [[lon, lat]], passages: [name],
//              legPassages: [[name]], wpts: [[lat, lon]], legHours?: [h], totalHours?, families: [text]}
//   Port       {id, name, lat, lon, poi, node?, laneEnd?: [lat, lon], cutoff?, locode?, locodeSrc?,
//              country?, countryName?, size?, depthM?, maxVessel?, restrict?: [code], source?, tz?,
//              sameAs?, stop: RouteStop (at the lane end when there is one)}; empty texts left out
//   Note       {level: "caution" | "alert", text} | null
//   blocked    [name], stored names of merged passages read as the merged one
//   allowArctic  false (default): the Arctic passages are avoided as well (see "defaultAvoid")
//
// | fn                   | arguments                                        | answer                                  |
// |----------------------|--------------------------------------------------|-----------------------------------------|
// | "voyage"             | {stops: [RouteStop], blocked?, allowArctic?,     | Route | null (fewer than two stops)     |
// |                      |  useOpt?, withHours?, speedKn? (≥ 0), month?}    |  | {error} (month not loaded)           |
// | "nm"                 | {stops, blocked?, allowArctic?}                  | total nm | null                         |
// | "extra"              | {stops, blocked?, allowArctic?, name, legNm?,    | total nm with `name` blocked too | null |
// |                      |  legPassages?}                                   |                                         |
// | "defaultAvoid"       | {allowArctic?}                                   | [{name, reason}] avoided by default     |
// | "arcticRefusal"      | {stops: [RouteStop + title?], allowArctic?,      | text | null: the first stop that lies   |
// |                      |  hint?: "settings" | "cli"}                      |  inside the Arctic route limits         |
// | "seasonCaution"      | {passages: [name], month: 1…12}                  | text | null                             |
// | "snap"               | {lat, lon}                                       | {node, lat, lon} | null                 |
// | "laneRoom"           | {from: {lat, lon}, to: {lat, lon}, gc?}          | {port, stbd, mirrored, inLane} | null   |
// | "engineInfo"         | {}                                               | {nodes, edges, passages: [name],        |
// |                      |                                                  |  families: [text], hasMask, hasLand,    |
// |                      |                                                  |  ports: count}                          |
// | "passageGates"       | {}                                               | [{name, lat, lon}] by name              |
// | "chokepointFamilies" | {}                                               | [{text, keyword}] present in the graph  |
// | "positionCheck"      | {lat, lon, unit?: "nm" | "km"}                   | {kind: "sea"|"land"|"inland"|"cutoff",  |
// |                      |                                                  |  joinNm, checked, note?, refusal?}      |
// | "landPrepare"        | {budgetMs? (6)}                                  | {loaded, built}                         |
// | "landmarkStep"       | {}                                               | {done}: one step of the search bounds   |
// | "hierarchyStep"      | {budgetMs? (6)}                                  | {done}: a slice of the search hierarchy |
// | "routeFormats"       | {}                                               | [{id, label, sub, ext, group, mark}]    |
// | "exportRoute"        | {format, coords: [[lon, lat]], stops: [{id, name,| {name, data, notes: [text], nameWhy,     |
// |                      |  lat, lon}], speedKn, etdMs?, settings?, name?,  |  refused: text | null, dataB64? (bytes  |
// |                      |                                                  |  that are not UTF-8; data is then "")}  |
// |                      |  today?: "YYYY-MM-DD", nowMs?, jrcSaves?: {name:  |  jrcKey: the counter to advance on save |
// |                      |  count}}, wpts?: [EditWaypoint] (an edited route,|                                         |
// |                      |  exported waypoint for waypoint)                 |                                         |
// | "passagePlan"        | as "exportRoute" without format, see              | the passage plan's drawing list         |
// |                      |  report_calls.cpp                                |                                         |
// | "passagePack"        | as "exportRoute" without format, see             | the passage pack (pack_calls.hpp)       |
// |                      |  pack_calls.hpp                                  |                                         |
// | "exportZoneSummary"  | as "exportRoute" without format                  | text: what the zone and change-over     |
// |                      |                                                  |  settings add to this route             |
// | "editConvert"        | {coords, stops, speedKn, etdMs?, settings?,      | {wpts: [EditWaypoint], orig: Origin}    |
// |                      |  tolNm? (thinning, else rtz.tolNm)} (as          |  | {error: "This route can't be edited  |
// |                      |  "exportRoute")                                  |                                         |
// |                      |                                                  |  here"}                                 |
// | "editChecks"         | {wpts: [EditWaypoint], orig?: Origin, etdMs?,    | [Check] (editor_json.hpp), with the     |
// |                      |  xtdNm? (rtz.xtdNm, 2)}                          |  session's coastline and lane room      |
// | "editSolveLocks"     | {wpts, etdMs?}                                   | {wpts, error: text | null}              |
// | "editView"           | {wpts, orig?, from?: "plan"|"file", etdMs?,       | {rows: [{num, name, position, leg, time,|
// |                      |                                                  |  badges, atMs? (with an ETD)}],         |
// |                      |  unit?, checks?: bool, xtdNm?, drag?: bool,      |  legs: [[[lon, lat]]] (leg i + 1), arcs,|
// |                      |  bearing? (chart, degrees)}                      |  arcAt, corridors: [ring], labels:      |
// |                      |                                                  |  [{leg, text, at, rotate, minZoom}],    |
// |                      |                                                  |  pts: [[lon, lat]], track: Route,       |
// |                      |                                                  |  changes? (with orig), checks?, status?}|
// |                      |  at? (the dragged waypoint)                      |  drag: only {legs, arcs, pts, totalNm,  |
// |                      |                                                  |  readout?: [line] with at}              |
// | "editOp"             | {op, wpts, settings?, speedKn?, …}: op "move"    | {wpts, label, message} | {error}: the   |
// |                      |  {i, lat, lon}, "nudge" {i, north, east, big},   |  refusal, the list unchanged;           |
// |                      |  "insert" {i, lat, lon}, "insertMid" {leg},      |  "pasteTarget" → {label, at};           |
// |                      |  "insertNear" {lat, lon}, "delete" {indices},    |  "history" {kind: "undo"|"redo", label} |
// |                      |  "reverse", "field" {indices, field, value,      |  → {message}                            |
// |                      |  unit?}, "paste" {text, at, replace?},           |                                         |
// |                      |  "pasteTarget" {selected?}, "laneLeg" {leg, lane:|                                         |
// |                      |  [[lat, lon]] | null}, "autoRouteAnchors"         |  "autoRouteAnchors" → {anchors},        |
// |                      |  {indices}, "autoRoute" {anchors, lanes: [lane   |  "bulk" → {explain, legs, speed, xtdP,  |
// |                      |  | null] per pair}, "bulk" {indices, unit?},    |  xtdS, radius, gc, speedLock},          |
// |                      |  "pastePreview" {text}                           |  "pastePreview" → {pts: [[lat, lon]]}   |
// | "importRoute"        | {name, dataB64, settings?, speedKn? (planned)}   | Import (import_json.hpp) | {error}      |
// | "loadCurrents"       | {month} (a month handed over, current_calls.hpp) | {month} | {error}: the graph's current  |
// |                      |                                                  |  tables and the router's month set      |
// | "portSearch"         | {text, coords?: "dm"|"dms"|"dec", expanded?: [id]}| [Row], [] below 2 characters            |
// | "port"               | {id} (merged-away ids find their port)           | Port | null                             |
// | "portByLocode"       | {locode} (either case, spaces ignored)           | Port | null                             |
// | "portCard"           | {id, settings?: stored settings record}          | Card | null                             |
// | "portPoints"         | {}                                               | [[lon, lat, id, name, size]] list order |
//
// Row: {kind: "port", id, name, code, sub, position, lat, lon, facilityCount, expanded, expandTitle}
//    | {kind: "heading", port, text} | {kind: "facility", id, port, name, label, badge,
//      accessibleName, lat, lon}
// Card: {flagCode, name, position, countryLine, locode, facts: [{label, value}], noFacts?,
//        pilots: List, terminals: List, lane: Note, draft: Note, footer, lines: [text]}, with
//        List {heading, buttonTitle, entries: [{id, name, lat, lon, chips: [text], dimmed}]}
// EditWaypoint, Origin and Check are the editor's records as editor_json.hpp writes them; a
// Check's `wp` is the index of the waypoint it names. An edit without `orig` counts every leg as
// changed.
// positionCheck: `checked` is false while no coastline is loaded (the answer is then "sea");
// `note` is the text under the position field, `refusal` the text of a typed position refused.
#include "binding/engine_session.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <span>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binding/current_calls.hpp"
#include "binding/editor_json.hpp"
#include "binding/forecast_calls.hpp"
#include "binding/import_json.hpp"
#include "binding/json_args.hpp"
#include "editor/convert.hpp"
#include "editor/edit_commands.hpp"
#include "editor/route_geometry.hpp"
#include "editor/eta_locks.hpp"
#include "editor/route_checks.hpp"
#include "engine/arctic_routes.hpp"
#include "binding/pack_calls.hpp"
#include "binding/report_calls.hpp"
#include "binding/risk_zone_calls.hpp"
#include "binding/station_calls.hpp"
#include "binding/zone_calls.hpp"
#include "engine/graph_loader.hpp"
#include "engine/land_check.hpp"
#include "engine/land_test.hpp"
#include "engine/lane_graph.hpp"
#include "engine/passage_avoidance.hpp"
#include "engine/position_class.hpp"
#include "engine/sea_mask.hpp"
#include "engine/voyage_router.hpp"
#include "exchange/route_export.hpp"
#include "exchange/route_formats.hpp"
#include "geo/coord_text.hpp"
#include "platform/diagnostics.hpp"
#include "settings/settings.hpp"
#include "text/base64.hpp"
#include "text/utf8.hpp"
#include "voyage/countries.hpp"
#include "engine/routeing.hpp"
#include "voyage/facilities.hpp"
#include "voyage/port_card.hpp"
#include "voyage/port_search.hpp"
#include "voyage/ports.hpp"

namespace korvanta::binding {

using nlohmann::json;

struct EngineSession::State {
  // The graph first: the router and the classifier hold references to it.
  std::unique_ptr<engine::LaneGraph> graph;
  std::unique_ptr<engine::VoyageRouter> router;
  std::unique_ptr<engine::PositionClassifier> classifier;
  std::vector<engine::PassageGate> gates;
  std::vector<engine::ChokepointFamily> families;
  std::unique_ptr<engine::SeaMask> mask;
  std::shared_ptr<engine::LandTest> land;
  std::optional<voyage::PortList> ports;
  voyage::FacilityTable facilities;
  bool hasFacilities = false;
  // Lane holding: the routeing measures and the indices built from them with the graph.
  std::optional<engine::RouteingData> routeing;
  std::shared_ptr<const engine::RouteingIndex> routeingIndex;
  std::shared_ptr<const engine::LaneIndex> laneIndex;
  bool routeingWarned = false;
  // The lane room of legs, kept between check runs and exports.
  editor::RoomCache editRooms;

  const engine::SeaMask* maskNow() const { return mask.get(); }
  void makeClassifier() {
    classifier = std::make_unique<engine::PositionClassifier>(*graph, [this] { return maskNow(); });
  }
};

namespace {

// Legs whose lane room an export keeps (the cache is emptied beyond 4 × this + 16).
constexpr std::size_t kRoomCacheLegs = 1024;

// ---- Arguments --------------------------------------------------------------------------------
// Each reader throws std::invalid_argument with a sentence naming the argument; answer() turns it
// into {"error": "<fn>: <sentence>"}.

using args::field;
using args::flag;
using args::number;
using args::numberOr;
using args::text;
using args::texts;
using args::textsOf;

// A position: latitude within ±90°, longitude within ±540°.
std::pair<double, double> position(const json& args, const std::string& where) {
  const json* la = field(args, "lat");
  const json* lo = field(args, "lon");
  if (la == nullptr || lo == nullptr || !la->is_number() || !lo->is_number())
    throw std::invalid_argument(where + "lat and lon must be numbers");
  const double lat = la->get<double>();
  const double lon = lo->get<double>();
  args::checkPosition(lat, lon, where);
  return {lat, lon};
}

// stops: [{id, lat, lon, node?}], id beginning "wp:" for a free position.
std::vector<engine::RouteStop> stopList(const json& args) {
  const json* v = field(args, "stops");
  if (v == nullptr || !v->is_array()) throw std::invalid_argument("stops must be a list of {id, lat, lon, node}");
  std::vector<engine::RouteStop> stops;
  stops.reserve(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) {
    const json& s = (*v)[i];
    const std::string where = "stops[" + std::to_string(i) + "]: ";
    if (!s.is_object()) throw std::invalid_argument(where + "a stop must be an object {id, lat, lon, node}");
    engine::RouteStop stop;
    const json* id = field(s, "id");
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty())
      throw std::invalid_argument(where + "id must be a text that is not empty");
    stop.id = id->get<std::string>();
    std::tie(stop.lat, stop.lon) = position(s, where);
    const json* node = field(s, "node");
    if (node != nullptr && !node->is_string()) throw std::invalid_argument(where + "node must be a text");
    if (node != nullptr) stop.node = node->get<std::string>();
    stops.push_back(std::move(stop));
  }
  return stops;
}

// Blocked names as the page holds them (stored names of merged passages read as the merged one),
// plus the passages avoided by default unless `allowArctic`.
std::vector<std::string> blockedList(const json& args, const engine::LaneGraph& graph) {
  return engine::effectiveBlocked(engine::mergePassageNames(texts(args, "blocked")), graph, flag(args, "allowArctic"));
}

// ---- Answers ----------------------------------------------------------------------------------

json optionalNumber(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

json gateNames(const std::vector<engine::PassageGate>& gates) {
  json a = json::array();
  for (const engine::PassageGate& g : gates) a.push_back(g.name);
  return a;
}

json familyTexts(const std::vector<engine::ChokepointFamily>& families) {
  json a = json::array();
  for (const engine::ChokepointFamily& f : families) a.push_back(std::string(f.text));
  return a;
}

// The routing position of a port: its lane end when it has one.
json portStop(const voyage::Port& p) {
  const geo::LatLon at = p.laneEnd ? *p.laneEnd : geo::LatLon{p.lat, p.lon};
  return {{"id", p.id}, {"lat", at.lat}, {"lon", at.lon}, {"node", p.node}};
}

// The record as read, text fields that are empty and optional fields that are unset left out;
// `countryName` as the list shows it and `stop` the port as a router stop.
json portJson(const voyage::Port& p) {
  json j = {{"id", p.id}, {"name", p.name}, {"lat", p.lat}, {"lon", p.lon}, {"poi", p.poi}};
  const std::pair<const char*, const std::string*> textFields[] = {
      {"node", &p.node},       {"cutoff", &p.cutoff},   {"locode", &p.locode},       {"locodeSrc", &p.locodeSrc},
      {"country", &p.country}, {"size", &p.size},       {"maxVessel", &p.maxVessel}, {"source", &p.source},
      {"tz", &p.tz}};
  for (const auto& [key, value] : textFields)
    if (!value->empty()) j[key] = *value;
  if (std::string name = voyage::countryName(p.locode, p.country); !name.empty()) j["countryName"] = std::move(name);
  if (p.laneEnd) j["laneEnd"] = {p.laneEnd->lat, p.laneEnd->lon};
  if (p.depthM) j["depthM"] = *p.depthM;
  if (!p.restrict.empty()) j["restrict"] = p.restrict;
  if (p.sameAs) j["sameAs"] = true;
  j["stop"] = portStop(p);
  return j;
}

const char* rowKindName(voyage::RowKind k) {
  switch (k) {
    case voyage::RowKind::Port: return "port";
    case voyage::RowKind::Heading: return "heading";
    case voyage::RowKind::Facility: return "facility";
  }
  return "port";
}

json rowJson(const voyage::PortList& list, const voyage::SearchRow& r) {
  const voyage::Port& p = list.ports[r.port];
  json j = {{"kind", rowKindName(r.kind)}};
  switch (r.kind) {
    case voyage::RowKind::Port:
      j["id"] = p.id;
      j["name"] = r.text;
      j["code"] = p.locode;
      j["sub"] = r.sub;
      j["position"] = r.positionTag;
      j["lat"] = p.lat;
      j["lon"] = p.lon;
      j["facilityCount"] = r.facilityCount;
      j["expanded"] = r.expanded;
      j["expandTitle"] = r.expandTitle;
      break;
    case voyage::RowKind::Heading:
      j["port"] = p.id;
      j["text"] = r.text;
      break;
    case voyage::RowKind::Facility:
      j["id"] = r.facility->id;
      j["port"] = p.id;
      j["name"] = r.text;
      j["label"] = r.label;
      j["badge"] = r.badge;
      j["accessibleName"] = r.accessibleName;
      j["lat"] = r.facility->lat;
      j["lon"] = r.facility->lon;
      break;
  }
  return j;
}

json noteJson(const voyage::CardNote& n) {
  if (n.level == voyage::NoteLevel::None) return nullptr;
  return {{"level", n.level == voyage::NoteLevel::Alert ? "alert" : "caution"}, {"text", n.text}};
}

json facilityListJson(const voyage::CardFacilityList& list) {
  json entries = json::array();
  for (const voyage::CardFacility& e : list.entries) {
    json chips = json::array();
    for (std::string_view c : e.chips) chips.push_back(std::string(c));
    entries.push_back({{"id", e.facility->id},
                       {"name", e.facility->name},
                       {"lat", e.facility->lat},
                       {"lon", e.facility->lon},
                       {"chips", std::move(chips)},
                       {"dimmed", e.dimmed}});
  }
  return {{"heading", list.heading}, {"buttonTitle", list.buttonTitle}, {"entries", std::move(entries)}};
}

json cardJson(const voyage::PortCard& card) {
  json facts = json::array();
  for (const voyage::CardFact& f : card.facts) facts.push_back({{"label", f.label}, {"value", f.value}});
  json j = {{"flagCode", card.flagCode},
            {"name", card.name},
            {"position", card.positionTag},
            {"countryLine", card.countryLine},
            {"locode", card.locode},
            {"facts", std::move(facts)},
            {"pilots", facilityListJson(card.pilots)},
            {"terminals", facilityListJson(card.terminals)},
            {"lane", noteJson(card.lane)},
            {"draft", noteJson(card.draft)},
            {"footer", card.footer},
            {"lines", voyage::portCardLines(card)}};
  if (card.facts.empty()) j["noFacts"] = std::string(voyage::kNoFacts);
  // Ports without a pilot place in the shipped table say so rather than showing nothing (points
  // of interest have no pilotage).
  if (card.pilots.entries.empty() && !card.positionTag) j["noPilots"] = "Pilot boarding place not published in the shipped list.";
  return j;
}

json errorAnswer(std::string_view text) { return {{"error", std::string(text)}}; }

// ---- The function table -----------------------------------------------------------------------

using State = EngineSession::State;
enum class Needs { Graph, Ports };
struct Function {
  Needs needs;
  json (*run)(State&, const json&);
};

engine::VoyageAnswer runVoyage(State& s, const json& a) {
  engine::VoyageQuery q;
  q.stops = stopList(a);
  q.blocked = blockedList(a, *s.graph);
  q.useOpt = flag(a, "useOpt");
  q.withHours = flag(a, "withHours") || q.useOpt;
  q.speedKn = numberOr(a, "speedKn", 0);
  if (!(q.speedKn >= 0 && std::isfinite(q.speedKn))) throw std::invalid_argument("speedKn must be 0 or more");
  if (field(a, "month") != nullptr) q.month = text(a, "month");
  return s.router->voyage(q);
}

json voyageFn(State& s, const json& a) {
  const engine::VoyageAnswer answer = runVoyage(s, a);
  if (!answer.error.empty()) return errorAnswer(answer.error);
  return answer.route ? routeJson(*answer.route, s.families) : json(nullptr);
}

json nmFn(State& s, const json& a) { return optionalNumber(s.router->nm(stopList(a), blockedList(a, *s.graph))); }

json extraFn(State& s, const json& a) {
  const std::vector<engine::RouteStop> stops = stopList(a);
  const std::string name = std::string(engine::mergedPassageName(text(a, "name")));
  if (name.empty()) throw std::invalid_argument("name must be a passage name");
  std::vector<double> legNm;
  if (const json* v = field(a, "legNm")) {
    if (!v->is_array()) throw std::invalid_argument("legNm must be a list of numbers");
    for (const json& e : *v) {
      if (!e.is_number()) throw std::invalid_argument("legNm must be a list of numbers");
      legNm.push_back(e.get<double>());
    }
  }
  std::vector<std::vector<std::string>> legPassages;
  if (const json* v = field(a, "legPassages")) {
    if (!v->is_array()) throw std::invalid_argument("legPassages must be a list of lists of texts");
    for (const json& e : *v) legPassages.push_back(textsOf(e, "legPassages"));
  }
  return optionalNumber(s.router->extra(stops, blockedList(a, *s.graph), name, legNm, legPassages));
}

json defaultAvoidFn(State& s, const json& a) {
  json out = json::array();
  for (const engine::DefaultAvoid& d : engine::defaultAvoided(*s.graph, flag(a, "allowArctic")))
    out.push_back({{"name", d.name}, {"reason", d.reason}});
  return out;
}

json arcticRefusalFn(State& s, const json& a) {
  if (flag(a, "allowArctic")) return nullptr;
  const std::string hint = text(a, "hint", "settings");
  if (hint != "settings" && hint != "cli") throw std::invalid_argument("hint must be \"settings\" or \"cli\"");
  const json& list = *field(a, "stops");
  const std::vector<engine::RouteStop> stops = stopList(a);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const engine::RouteStop stop = s.router->resolve(stops[i]);
    if (std::optional<std::string> passage = engine::arcticPassageAt(*s.graph, stop.node)) {
      const std::string title = text(list[i], "title", stop.id);
      return engine::arcticRefusalText(title, *passage,
                                       hint == "cli" ? engine::AllowHint::CommandLine : engine::AllowHint::Settings);
    }
  }
  return nullptr;
}

json seasonCautionFn(State&, const json& a) {
  const double month = number(a, "month");
  if (!(month >= 1 && month <= 12)) throw std::invalid_argument("month must be 1 to 12");
  std::string text = engine::arcticSeasonCaution(texts(a, "passages"), static_cast<int>(month));
  return text.empty() ? json(nullptr) : json(std::move(text));
}

json snapFn(State& s, const json& a) {
  const auto [lat, lon] = position(a, "");
  const std::optional<engine::SnapAnswer> snap = s.router->snap(lat, lon);
  if (!snap) return nullptr;
  return {{"node", snap->node}, {"lat", snap->lat}, {"lon", snap->lon}};
}

// The room of one leg before the nearest traffic-lane boundary; null without routeing data or
// when no boundary is near (a side without one is null).
json laneRoomFn(State& s, const json& a) {
  const json* from = field(a, "from");
  const json* to = field(a, "to");
  if (from == nullptr || to == nullptr || !from->is_object() || !to->is_object())
    throw std::invalid_argument("from and to must be positions {lat, lon}");
  const auto [la1, lo1] = position(*from, "from.");
  const auto [la2, lo2] = position(*to, "to.");
  if (!s.routeingIndex) return nullptr;
  const std::optional<engine::LegRoom> r = s.routeingIndex->room({la1, lo1}, {la2, lo2}, flag(a, "gc", true));
  if (!r) return nullptr;
  auto side = [](double nm) { return std::isinf(nm) ? json(nullptr) : json(nm); };
  return {{"port", side(r->port)}, {"stbd", side(r->stbd)}, {"mirrored", r->mirrored}, {"inLane", r->inLane}};
}

json engineInfoFn(State& s, const json&) {
  return {{"nodes", s.graph->nodeCount()},
          {"edges", s.graph->edgeCount()},
          {"passages", gateNames(s.gates)},
          {"families", familyTexts(s.families)},
          {"hasMask", s.mask != nullptr},
          {"hasLand", s.land != nullptr},
          {"ports", s.ports ? s.ports->ports.size() : std::size_t{0}}};
}

json passageGatesFn(State& s, const json&) {
  json a = json::array();
  for (const engine::PassageGate& g : s.gates) a.push_back({{"name", g.name}, {"lat", g.lat}, {"lon", g.lon}});
  return a;
}

json chokepointFamiliesFn(State& s, const json&) {
  json a = json::array();
  for (const engine::ChokepointFamily& f : s.families)
    a.push_back({{"text", std::string(f.text)}, {"keyword", std::string(f.keyword)}});
  return a;
}

json positionCheckFn(State& s, const json& a) {
  const auto [lat, lon] = position(a, "");
  const geo::DistanceUnit unit = geo::distanceUnitOf(text(a, "unit", "nm"));
  engine::LandTest* land = s.land.get();
  const engine::PositionClassifier::PolygonTest isLand = [land](double la, double lo) { return land->isLand(la, lo); };
  const engine::PositionClass c = s.classifier->classify(lat, lon, land != nullptr ? &isLand : nullptr);
  json j = {{"kind", std::string(engine::positionKindName(c.kind))}, {"joinNm", c.joinNm}, {"checked", land != nullptr}};
  const std::string d = geo::distanceText(c.joinNm, unit);
  if (std::string note = engine::positionNoteText(c, d); !note.empty()) j["note"] = std::move(note);
  if (std::string refusal = engine::positionRefusalText(c, d); !refusal.empty()) j["refusal"] = std::move(refusal);
  return j;
}

json landPrepareFn(State& s, const json& a) {
  if (!s.land) return {{"loaded", false}, {"built", false}};
  const double budgetMs = numberOr(a, "budgetMs", engine::kLandSliceMs);
  if (!(budgetMs > 0 && std::isfinite(budgetMs))) throw std::invalid_argument("budgetMs must be above 0");
  return {{"loaded", true}, {"built", s.land->prepare(budgetMs)}};
}

// The lane searches' landmark bounds, one search of the whole graph per call, so that the page
// can prepare them in idle moments without holding its thread.
json landmarkStepFn(State& s, const json&) { return {{"done", s.graph->prepareLandmarkStep()}}; }

// The lane searches' contraction hierarchy, built for about budgetMs per call in slices of a few
// dozen nodes, so that the page can build it in idle moments.
json hierarchyStepFn(State& s, const json& a) {
  const double budgetMs = numberOr(a, "budgetMs", 6.0);
  if (!(budgetMs > 0 && std::isfinite(budgetMs))) throw std::invalid_argument("budgetMs must be above 0");
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(budgetMs));
  bool done = false;
  while (!(done = s.graph->prepareHierarchyStep(32)) && Clock::now() < deadline) {
  }
  return {{"done", done}};
}

json routeFormatsFn(State&, const json&) {
  json out = json::array();
  for (const exchange::RouteFormat& f : exchange::routeFormats()) {
    out.push_back({{"id", std::string(f.id)}, {"label", std::string(f.label)}, {"sub", std::string(f.sub)},
                   {"ext", std::string(f.ext)}, {"group", std::string(f.group)}, {"mark", std::string(f.mark)}});
  }
  return out;
}

// The planned route of an export or an edit, with the session's coastline, sea mask and lanes.
exchange::ExportInput exportInput(State& s, const json& a) {
  exchange::ExportInput in;
  const json* coords = field(a, "coords");
  if (coords == nullptr || !coords->is_array()) throw std::invalid_argument("coords must be a list of [lon, lat]");
  for (const json& p : *coords) {
    if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
      throw std::invalid_argument("coords must be a list of [lon, lat]");
    in.line.push_back({p[1].get<double>(), p[0].get<double>()});
  }
  const json* stops = field(a, "stops");
  if (stops == nullptr || !stops->is_array()) throw std::invalid_argument("stops must be a list of {id, name, lat, lon}");
  for (std::size_t i = 0; i < stops->size(); ++i) {
    const json& st = (*stops)[i];
    if (!st.is_object()) throw std::invalid_argument("stops must be a list of {id, name, lat, lon}");
    const auto [lat, lon] = position(st, "stops[" + std::to_string(i) + "]: ");
    const std::string id = text(st, "id");
    in.stops.push_back({{lat, lon}, text(st, "name"), id.starts_with("wp:")});
    const voyage::Port* port = s.ports ? s.ports->findById(id) : nullptr;
    if (i == 0) in.fromLocode = port ? port->locode : "";
    if (i + 1 == stops->size()) in.toLocode = port ? port->locode : "";
  }
  in.speedKn = number(a, "speedKn");
  if (const std::optional<double> etd = args::optionalNumber(a, "etdMs")) in.etdMs = static_cast<std::int64_t>(*etd);
  in.settings = settingsArg(a);
  const engine::SeaMask* mask = s.maskNow();
  if (std::shared_ptr<engine::LandTest> land = s.land) {
    in.land = [mask, land](double lat, double lon) { return engine::land(mask, *land, lat, lon); };
  } else {
    in.landNote = std::string(engine::kCoastlineLoadingNote);
  }
  if (mask != nullptr) {
    in.unsafe = [mask](double lat, double lon) { return engine::unsafe(*mask, lat, lon); };
    in.clearNm = [mask](double lat, double lon) { return mask->safeRadiusNm(lat, lon); };
  }
  // The lane room of a leg is kept between calls (exports of one route in several formats, the
  // editor's conversion and checks ask for the same legs).
  if (exchange::RoomFn fn = exchange::roomOf(s.routeingIndex)) {
    in.room = [&s, fn = std::move(fn)](geo::LatLon from, geo::LatLon to, bool gc) {
      return s.editRooms.room(fn, from, to, gc, kRoomCacheLegs);
    };
  }
  in.lanes = exchange::laneHintsOf(s.laneIndex);
  in.zones = riskZoneIndex();
  if (const json* off = field(a, "zoneWptsOff"); off != nullptr) {
    for (const std::string& key : args::textsOf(*off, "zoneWptsOff")) in.zoneWptsOff.insert(key);
  }
  return in;
}

json exportRouteFn(State& s, const json& a) {
  exchange::ExportInput in = exportInput(s, a);
  if (const json* list = field(a, "wpts"); list != nullptr && !list->is_null()) {
    // An edited route goes out waypoint for waypoint.
    in.fixed = editor::exportRouteOf(waypointsOf(*list), "", in.etdMs, in.speedKn);
  }
  if (const json* n = field(a, "name"); n != nullptr && n->is_string()) in.callerName = n->get<std::string>();
  in.todayUtc = text(a, "today");
  if (const std::optional<double> now = args::optionalNumber(a, "nowMs")) in.nowMs = static_cast<std::int64_t>(*now);
  if (const json* saves = field(a, "jrcSaves"); saves != nullptr && saves->is_object()) {
    for (const auto& [key, count] : saves->items()) {
      if (count.is_number_integer()) in.jrcSaves[key] = count.get<int>();
    }
  }
  const exchange::RouteFile f = exchange::buildRouteFile(text(a, "format"), in);
  json out{{"name", f.name}, {"data", f.data}, {"notes", f.notes}, {"nameWhy", f.nameWhy}, {"jrcKey", f.jrcKey},
           {"refused", f.refused ? json(*f.refused) : json(nullptr)}};
  // A file that is not UTF-8 text (a Windows-1252 route, a binary route) travels as Base64 bytes.
  if (!korvanta::text::isUtf8(f.data)) {
    out["data"] = "";
    out["dataB64"] = korvanta::text::base64(f.data);
  }
  return out;
}

json editConvertFn(State& s, const json& a) {
  exchange::ExportInput in = exportInput(s, a);
  // The detail slider re-thins at a tolerance of its own.
  if (const std::optional<double> tol = args::optionalNumber(a, "tolNm"); tol && *tol > 0) in.settings.rtz.tolNm = *tol;
  const editor::Conversion c = editor::convertPlannedRoute(in);
  if (!c.error.empty()) return errorAnswer(c.error);
  return {{"wpts", waypointsJson(c.wps)}, {"orig", originJson(c.origin)}};
}

std::optional<std::int64_t> etdArg(const json& a) {
  const std::optional<double> etd = args::optionalNumber(a, "etdMs");
  return etd ? std::optional<std::int64_t>(static_cast<std::int64_t>(*etd)) : std::nullopt;
}

// The checks of a waypoint list with the session's coastline and lane room.
std::vector<editor::Check> sessionChecks(State& s, const json& a, const editor::Waypoints& wps,
                                         const editor::EditOrigin* origin) {
  editor::CheckInput in;
  in.wps = wps;
  in.origin = origin;
  in.etdMs = etdArg(a);
  in.xtdSettingNm = numberOr(a, "xtdNm", settings::defaultSettings().rtz.xtdNm);
  const engine::SeaMask* mask = s.maskNow();
  if (std::shared_ptr<engine::LandTest> land = s.land)
    in.land = [mask, land](double lat, double lon) { return engine::land(mask, *land, lat, lon); };
  if (mask != nullptr) in.clearNm = [mask](double lat, double lon) { return mask->safeRadiusNm(lat, lon); };
  in.room = exchange::roomOf(s.routeingIndex);
  in.roomCache = &s.editRooms;
  return editor::runChecks(in);
}

json editChecksFn(State& s, const json& a) {
  const json* list = field(a, "wpts");
  const editor::Waypoints wps = waypointsOf(list ? *list : json());
  std::optional<editor::EditOrigin> origin;
  if (const json* o = field(a, "orig")) origin = binding::originOf(*o);
  return checksJson(sessionChecks(s, a, wps, origin ? &*origin : nullptr));
}

geo::DistanceUnit unitArg(const json& a) { return geo::distanceUnitOf(text(a, "unit", "nm")); }

// What the editor shows for a waypoint list: the list rows, the drawn legs and turn arcs, the
// waypoint handles, the track and its totals, the change line and (with `checks`) the checks and
// the status line.
json editViewFn(State& s, const json& a) {
  const json* list = field(a, "wpts");
  const editor::Waypoints wps = waypointsOf(list ? *list : json());
  const geo::DistanceUnit unit = unitArg(a);
  const std::vector<editor::Turn> turns = editor::turnsOf(wps);
  json legs = json::array();
  json arcs = json::array();
  json pts = json::array();
  for (std::size_t i = 0; i < wps.size(); ++i) {
    pts.push_back({wps[i].lon, wps[i].lat});
    if (i > 0) legs.push_back(lonLats(editor::legLine(wps, turns, i)));
    if (!turns[i].arc.empty()) {
      json arc = json::array();
      for (const geo::LatLon& p : turns[i].arc) arc.push_back({p.lon, p.lat});
      arcs.push_back(std::move(arc));
    }
  }
  // While a waypoint is dragged only the lines and the total are redrawn.
  if (args::flag(a, "drag")) {
    double totalNm = 0;
    for (std::size_t i = 1; i < wps.size(); ++i) totalNm += editor::legNm(wps, i);
    json out = {{"legs", std::move(legs)}, {"arcs", std::move(arcs)}, {"pts", std::move(pts)}, {"totalNm", totalNm}};
    if (const std::optional<double> at = args::optionalNumber(a, "at"); at && *at >= 0 && *at < static_cast<double>(wps.size()))
      out["readout"] = editor::dragReadout(wps, static_cast<std::size_t>(*at), unit);
    return out;
  }
  json rows = json::array();
  const std::optional<std::int64_t> etd = etdArg(a);
  const std::vector<std::int64_t> arrivals = etd ? editor::arrivalsMs(wps, *etd) : std::vector<std::int64_t>{};
  for (const editor::ListRow& r : editor::listRows(wps, etd, unit)) {
    json row = {{"num", r.num}, {"name", r.name}, {"position", r.position}, {"leg", r.leg}, {"time", r.time}, {"badges", r.badges}};
    // The time field's value: the ETD on the first, the locked ETA where locked, else the
    // arrival by leg speeds to the minute.
    const std::size_t i = rows.size();
    if (i < wps.size() && (wps[i].lock & editor::kLockEta) && wps[i].eta) row["atMs"] = *wps[i].eta;
    else if (i < arrivals.size()) row["atMs"] = std::llround(static_cast<double>(arrivals[i]) / 60000.0) * 60000;
    rows.push_back(std::move(row));
  }
  const engine::ComputedRoute track = editor::editTrack(wps);
  // The XTD corridors and turn bands, the leg labels and which waypoint each arc turns at.
  json corridors = json::array();
  json labels = json::array();
  json arcAt = json::array();
  const bool km = unit == geo::DistanceUnit::Km;
  const double bearing = numberOr(a, "bearing", 0);
  for (std::size_t i = 0; i < wps.size(); ++i) {
    if (!turns[i].arc.empty()) {
      arcAt.push_back(i);
      corridors.push_back(lonLats(editor::turnBand(wps, turns, i)));
    }
    if (i == 0) continue;
    corridors.push_back(lonLats(editor::legCorridor(wps, turns, i)));
    if (const auto l = editor::legLabel(wps, turns, i, km, bearing))
      labels.push_back({{"leg", i}, {"text", l->line1 + "\n" + l->line2}, {"at", {l->at.lon, l->at.lat}},
                        {"rotate", l->rotateDeg}, {"minZoom", l->minZoom}});
  }
  json out = {{"rows", std::move(rows)}, {"legs", std::move(legs)}, {"arcs", std::move(arcs)},
              {"arcAt", std::move(arcAt)}, {"corridors", std::move(corridors)}, {"labels", std::move(labels)},
              {"pts", std::move(pts)}, {"track", routeJson(track, s.families)}};
  std::optional<editor::EditOrigin> origin;
  if (const json* o = field(a, "orig")) origin = binding::originOf(*o);
  if (origin) out["changes"] = editor::changeLine(wps, *origin, text(a, "from") == "file", unit);
  if (args::flag(a, "checks")) {
    const std::vector<editor::Check> checks = sessionChecks(s, a, wps, origin ? &*origin : nullptr);
    out["checks"] = checksJson(checks);
    out["status"] = editor::statusLine(checks, s.land != nullptr);
  }
  return out;
}

std::size_t indexArg(const json& a, const char* name) {
  const double v = number(a, name);
  if (v < 0 || v != std::floor(v)) throw std::invalid_argument(std::string(name) + " must be a waypoint index");
  return static_cast<std::size_t>(v);
}

std::vector<std::size_t> indicesOf(const json& a, const char* key) {
  const json* list = field(a, key);
  const std::string what = std::string(key) + " must be a list of waypoint indices";
  if (list == nullptr || !list->is_array()) throw std::invalid_argument(what);
  std::vector<std::size_t> out;
  for (const json& v : *list) {
    if (!v.is_number_integer() || v.get<long long>() < 0) throw std::invalid_argument(what);
    out.push_back(v.get<std::size_t>());
  }
  return out;
}

std::vector<std::size_t> indicesArg(const json& a) { return indicesOf(a, "indices"); }

// A lane route [[lat, lon]] as the page found it; none for null (no route).
std::optional<std::vector<geo::LatLon>> laneOf(const json* l) {
  if (l == nullptr || !l->is_array()) return std::nullopt;
  std::vector<geo::LatLon> lane;
  for (const json& p : *l) {
    if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
      throw std::invalid_argument("a lane must be a list of [lat, lon]");
    lane.push_back({p[0].get<double>(), p[1].get<double>()});
  }
  return lane;
}

json historyJson(const json& a) {
  return {{"message", editor::historyText(text(a, "kind") == "redo", text(a, "label"))}};
}

json commandJson(const editor::CommandResult& r) {
  if (!r.wps) return errorAnswer(r.message);
  return {{"wpts", waypointsJson(*r.wps)}, {"label", r.label}, {"message", r.message}};
}

// One editor command on a waypoint list (see the table at the top).
json editOpFn(State& s, const json& a) {
  const std::string op = text(a, "op");
  if (op == "history") return historyJson(a);
  const json* list = field(a, "wpts");
  const editor::Waypoints wps = waypointsOf(list ? *list : json());
  const settings::Settings st = settingsArg(a);
  const editor::EditDefaults d{st.rtz.radiusNm, st.rtz.xtdNm, numberOr(a, "speedKn", 14)};
  const auto at = [&a] {
    const auto [lat, lon] = position(a, "");
    return geo::LatLon{lat, lon};
  };
  if (op == "move") return commandJson(editor::moveCommand(wps, indexArg(a, "i"), at()));
  if (op == "nudge")
    return commandJson(editor::nudgeCommand(wps, indexArg(a, "i"), static_cast<int>(numberOr(a, "north", 0)),
                                            static_cast<int>(numberOr(a, "east", 0)), args::flag(a, "big")));
  if (op == "insert") return commandJson(editor::insertCommand(wps, indexArg(a, "i"), at(), d));
  if (op == "insertMid") return commandJson(editor::insertMidLegCommand(wps, indexArg(a, "leg"), d));
  if (op == "insertNear") return commandJson(editor::insertNearestCommand(wps, at(), d));
  if (op == "delete") return commandJson(editor::deleteCommand(wps, indicesArg(a)));
  if (op == "reverse") return commandJson(editor::reverseCommand(wps));
  if (op == "field") {
    const std::string name = text(a, "field");
    const std::vector<std::size_t> indices = indicesArg(a);
    editor::CommandResult r = editor::fieldCommand(wps, indices, name, text(a, "value"), unitArg(a));
    if (r.wps && (name == "xtd" || name == "xtdP" || name == "xtdS") && s.routeingIndex) {
      const exchange::RoomFn fn = exchange::roomOf(s.routeingIndex);
      const editor::Waypoints out = *r.wps;  // r moves into the call below
      r = editor::holdXtdToLanes(std::move(r), indices, [&](std::size_t i) {
        return s.editRooms.room(fn, out[i - 1].pos(), out[i].pos(), out[i].gc, out.size());
      });
    }
    return commandJson(r);
  }
  if (op == "paste")
    return commandJson(editor::pasteCommand(wps, text(a, "text"), indexArg(a, "at"), args::flag(a, "replace"), d));
  if (op == "pasteTarget") {
    const std::optional<double> sel = args::optionalNumber(a, "selected");
    const editor::PasteTarget t =
        editor::pasteTarget(wps, sel && *sel >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(*sel)) : std::nullopt);
    return {{"label", t.label}, {"at", t.at}};
  }
  if (op == "laneLeg") return commandJson(editor::laneLegCommand(wps, indexArg(a, "leg"), laneOf(field(a, "lane")), d));
  if (op == "pastePreview") {
    json pts = json::array();
    for (const geo::LatLon& p : editor::readPastedPositions(text(a, "text")).pts) pts.push_back({p.lat, p.lon});
    return {{"pts", std::move(pts)}};
  }
  if (op == "autoRouteAnchors") return {{"anchors", editor::autoRouteAnchors(wps, indicesArg(a))}};
  if (op == "autoRoute") {
    std::vector<std::optional<std::vector<geo::LatLon>>> lanes;
    if (const json* l = field(a, "lanes"); l != nullptr && l->is_array())
      for (const json& lane : *l) lanes.push_back(laneOf(lane.is_null() ? nullptr : &lane));
    return commandJson(editor::autoRouteCommand(wps, indicesOf(a, "anchors"), lanes, d));
  }
  if (op == "bulk") {
    const editor::BulkCard c = editor::bulkCard(wps, indicesArg(a), unitArg(a));
    return {{"explain", c.explain}, {"legs", c.legs},     {"speed", c.speed}, {"xtdP", c.xtdP},
            {"xtdS", c.xtdS},       {"radius", c.radius}, {"gc", c.gc},       {"speedLock", c.speedLock}};
  }
  throw std::invalid_argument("unknown editor command \"" + op + "\"");
}

json editSolveLocksFn(State&, const json& a) {
  const json* list = field(a, "wpts");
  const editor::EtaSolve solved = editor::solveEtaLocks(waypointsOf(list ? *list : json()), etdArg(a));
  return {{"wpts", waypointsJson(solved.wps)}, {"error", solved.error.empty() ? json(nullptr) : json(solved.error)}};
}

// The lane graph's current tables from a month of the climatology handed over; the router's
// month follows. A month that cannot be had leaves the tables as they were.
json loadCurrentsFn(State& s, const json& a) {
  const std::string month = text(a, "month");
  std::string error;
  const std::shared_ptr<const engine::CurrentField> field = handedCurrentField(month, error);
  if (!field) return errorAnswer(error);
  const engine::EdgeCurrentTables t = engine::edgeCurrentTables(*s.graph, *field);
  if (!s.graph->setCurrentTables(t.along, t.cross)) return errorAnswer("the currents do not fit the lane graph");
  s.router->setMonth(month);
  return {{"month", month}};
}

json importRouteFn(State&, const json& a) {
  const std::optional<std::string> bytes = korvanta::text::fromBase64(text(a, "dataB64"));
  if (!bytes) return errorAnswer(std::string(exchange::kImportUnreadable));
  const settings::Settings st = settingsArg(a);
  const exchange::ImportDefaults defaults{st.rtz.radiusNm, st.rtz.xtdNm, numberOr(a, "speedKn", 12)};
  return importJson(exchange::importRouteFile(text(a, "name"), *bytes, defaults));
}

json portSearchFn(State& s, const json& a) {
  const std::string input = text(a, "text");
  const geo::CoordFormat coords = geo::coordFormatOf(text(a, "coords", "dm"));
  const std::vector<std::string> expanded = texts(a, "expanded");
  const std::vector<voyage::SearchHit> hits = voyage::searchPorts(*s.ports, input);
  const std::vector<voyage::SearchRow> rows =
      voyage::searchRows(*s.ports, hits, s.hasFacilities ? &s.facilities : nullptr, expanded, coords);
  json out = json::array();
  for (const voyage::SearchRow& r : rows) out.push_back(rowJson(*s.ports, r));
  return out;
}

json portFn(State& s, const json& a) {
  const voyage::Port* p = s.ports->findById(text(a, "id"));
  return p ? portJson(*p) : json(nullptr);
}

json portByLocodeFn(State& s, const json& a) {
  const voyage::Port* p = s.ports->findByLocode(text(a, "locode"));
  return p ? portJson(*p) : json(nullptr);
}

json portCardFn(State& s, const json& a) {
  const voyage::Port* p = s.ports->findById(text(a, "id"));
  if (p == nullptr) return nullptr;
  return cardJson(voyage::portCard(*p, s.hasFacilities ? &s.facilities : nullptr, settingsArg(a)));
}

json portPointsFn(State& s, const json&) {
  json out = json::array();
  for (const voyage::Port& p : s.ports->ports) out.push_back({p.lon, p.lat, p.id, p.name, p.size});
  return out;
}

const std::unordered_map<std::string_view, Function>& functions() {
  static const std::unordered_map<std::string_view, Function> table = {
      {"voyage", {Needs::Graph, voyageFn}},
      {"nm", {Needs::Graph, nmFn}},
      {"extra", {Needs::Graph, extraFn}},
      {"snap", {Needs::Graph, snapFn}},
      {"defaultAvoid", {Needs::Graph, defaultAvoidFn}},
      {"arcticRefusal", {Needs::Graph, arcticRefusalFn}},
      {"seasonCaution", {Needs::Graph, seasonCautionFn}},
      {"laneRoom", {Needs::Graph, laneRoomFn}},
      {"engineInfo", {Needs::Graph, engineInfoFn}},
      {"passageGates", {Needs::Graph, passageGatesFn}},
      {"chokepointFamilies", {Needs::Graph, chokepointFamiliesFn}},
      {"positionCheck", {Needs::Graph, positionCheckFn}},
      {"landPrepare", {Needs::Graph, landPrepareFn}},
      {"landmarkStep", {Needs::Graph, landmarkStepFn}},
      {"hierarchyStep", {Needs::Graph, hierarchyStepFn}},
      {"routeFormats", {Needs::Graph, routeFormatsFn}},
      {"exportRoute", {Needs::Graph, exportRouteFn}},
      {"passagePlan", {Needs::Graph, [](State& st, const json& a) { return passagePlanJson(exportInput(st, a), a); }}},
      {"passagePack", {Needs::Graph, [](State& st, const json& a) { return passagePackJson(exportInput(st, a), a); }}},
      {"packView", {Needs::Graph, [](State& st, const json& a) { return packViewJson(exportInput(st, a), a); }}},
      {"exportZoneSummary", {Needs::Graph, [](State& st, const json& a) { return json(exchange::zoneWaypointSummary(exportInput(st, a))); }}},
      {"editConvert", {Needs::Graph, editConvertFn}},
      {"editChecks", {Needs::Graph, editChecksFn}},
      {"editSolveLocks", {Needs::Graph, editSolveLocksFn}},
      {"editView", {Needs::Graph, editViewFn}},
      {"editOp", {Needs::Graph, editOpFn}},
      {"importRoute", {Needs::Graph, importRouteFn}},
      {"loadCurrents", {Needs::Graph, loadCurrentsFn}},
      {"portSearch", {Needs::Ports, portSearchFn}},
      {"port", {Needs::Ports, portFn}},
      {"portByLocode", {Needs::Ports, portByLocodeFn}},
      {"portCard", {Needs::Ports, portCardFn}},
      {"portPoints", {Needs::Ports, portPointsFn}},
  };
  return table;
}

}  // namespace

EngineSession::EngineSession() : s_(std::make_unique<State>()) {
  voyage::LoadedFacilities shipped = voyage::parseFacilityTable(voyage::shippedFacilityTable());
  s_->hasFacilities = shipped.ok;
  if (shipped.ok) s_->facilities = std::move(shipped.table);
}

EngineSession::~EngineSession() = default;

bool EngineSession::ready() const { return s_->router != nullptr; }
bool EngineSession::hasPorts() const { return s_->ports.has_value(); }

const voyage::PortList* EngineSession::portList() const { return s_->ports ? &*s_->ports : nullptr; }

json EngineSession::load(std::string_view kind, std::string_view bytes) {
  if (kind == "graph") return loadGraph(bytes);
  if (kind == "ports") return loadPorts(bytes);
  if (kind == "seamask") return loadSeaMask(bytes);
  if (kind == "land") return loadLand(bytes);
  if (kind == "facilities") return loadFacilities(bytes);
  if (kind == "routeing") return loadRouteing(bytes);
  return errorAnswer("unknown kind of data '" + std::string(kind) +
                     "' (graph, ports, seamask, land, facilities or routeing)");
}

json EngineSession::loadGraph(std::string_view jsonText) {
  engine::GraphLoad loaded = engine::loadLaneGraph(jsonText);
  if (!loaded.graph) return errorAnswer(loaded.error);
  State& s = *s_;
  // The old router and classifier refer to the old graph: they go first.
  s.classifier.reset();
  s.router.reset();
  s.graph = std::make_unique<engine::LaneGraph>(std::move(*loaded.graph));
  s.router = std::make_unique<engine::VoyageRouter>(*s.graph, [&s] { return s.maskNow(); });
  s.makeClassifier();
  s.gates = engine::passageGates(*s.graph);
  s.families = engine::chokepointFamilies(*s.graph);
  return {{"nodes", s.graph->nodeCount()},
          {"edges", s.graph->edgeCount()},
          {"passages", gateNames(s.gates)},
          {"families", familyTexts(s.families)}};
}

json EngineSession::loadPorts(std::string_view jsonText) {
  voyage::LoadedPorts loaded = voyage::loadPortList(jsonText);
  if (!loaded.ok) return errorAnswer(loaded.error);
  s_->ports = std::move(loaded.list);
  const voyage::PortList& list = *s_->ports;
  return {{"count", list.ports.size()},
          {"placeholder", voyage::searchPlaceholder(list)},
          {"countsText", voyage::portCountsText(list)}};
}

json EngineSession::loadSeaMask(std::string_view bytes) {
  engine::SeaMaskDecode decoded = engine::decodeSeaMask(bytes);
  if (!decoded.mask) {
    // Whatever mask was in use stays (none at start-up): positions then join at one node.
    if (!s_->mask) platform::warn(engine::kSeaMaskUnavailable);
    return errorAnswer(decoded.error);
  }
  State& s = *s_;
  s.mask = std::make_unique<engine::SeaMask>(std::move(*decoded.mask));
  // Joins and position checks made under another mask (or none) no longer hold.
  if (s.router) s.router->legBuilder().clearCaches();
  if (s.graph) s.makeClassifier();
  return {{"n", s.mask->n}, {"cols", s.mask->cols}, {"rows", s.mask->rows}};
}

json EngineSession::loadLand(std::string_view bytes) {
  engine::LandTestBuild built = engine::buildLandTest(bytes);
  if (!built.test) return errorAnswer(built.error);
  State& s = *s_;
  s.land = std::move(built.test);
  if (s.graph) s.makeClassifier();
  return {{"built", s.land->built()}};
}

json EngineSession::loadFacilities(std::string_view jsonText) {
  voyage::LoadedFacilities loaded = voyage::parseFacilityTable(jsonText);
  if (!loaded.ok) return errorAnswer(loaded.error);
  s_->facilities = std::move(loaded.table);
  s_->hasFacilities = true;
  return {{"facilities", s_->facilities.facilities.size()},
          {"ports", s_->facilities.portIds.size()},
          {"skipped", loaded.skipped}};
}

json EngineSession::loadRouteing(std::string_view jsonText) {
  State& s = *s_;
  engine::RouteingRead read = engine::parseRouteingData(jsonText);
  if (!read.data) {
    // Whatever was loaded before stays; without any, XTD is not held to lanes. Said once.
    if (!s.routeing && !s.routeingWarned) platform::warn(engine::kRouteingUnavailable);
    s.routeingWarned = true;
    return errorAnswer(read.error);
  }
  s.routeing = std::move(read.data);
  const std::vector<double> shortEdges = s.graph ? s.graph->laneEdges(2.5) : std::vector<double>{};
  s.routeingIndex = std::make_shared<const engine::RouteingIndex>(*s.routeing, shortEdges);
  s.editRooms = {};
  s.laneIndex = std::make_shared<const engine::LaneIndex>(s.graph ? s.graph->laneEdges(25) : std::vector<double>{});
  const engine::RouteingCounts counts = engine::countRouteing(*s.routeing);
  return {{"measures", counts.features},
          {"segments", s.routeingIndex->segments().size()},
          {"laneEdges", s.laneIndex->edges()},
          {"credit", engine::routeingCredit(*s.routeing)}};
}

std::optional<json> EngineSession::answer(std::string_view fn, const json& args) {
  const auto it = functions().find(fn);
  if (it == functions().end()) return std::nullopt;
  const Function& f = it->second;
  if (f.needs == Needs::Graph && !s_->router) return errorAnswer(kEngineNotReady);
  if (f.needs == Needs::Ports && !s_->ports) return errorAnswer(kPortsNotReady);
  if (!args.is_object()) return errorAnswer(std::string(fn) + ": the arguments must be a JSON object");
  try {
    return f.run(*s_, args);
  } catch (const std::exception& e) {
    return errorAnswer(std::string(fn) + ": " + e.what());
  }
}

std::optional<std::string> EngineSession::answerText(std::string_view fn, const json& args) {
  // The planner asks for voyages most, and their answers are the longest: written straight to
  // text, with the same content as the document.
  if (fn == "voyage" && s_->router && args.is_object()) {
    try {
      const engine::VoyageAnswer answer = runVoyage(*s_, args);
      if (!answer.error.empty()) return errorAnswer(answer.error).dump(-1, ' ', false, json::error_handler_t::replace);
      return answer.route ? routeText(*answer.route, s_->families) : std::string("null");
    } catch (const std::exception& e) {
      return errorAnswer(std::string(fn) + ": " + e.what()).dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  std::optional<json> answer = this->answer(fn, args);
  if (!answer) return std::nullopt;
  return answer->dump(-1, ' ', false, json::error_handler_t::replace);
}

EngineSession& engineSession() {
  static EngineSession session;
  return session;
}

std::string loadData(std::string_view kind, std::string_view bytes) {
  try {
    if (std::optional<json> zones = loadZoneData(kind, bytes)) return zones->dump();
    if (std::optional<json> zones = loadRiskZoneData(kind, bytes)) return zones->dump();
    if (std::optional<json> report = loadReportData(kind, bytes)) return report->dump();
    if (std::optional<json> stations = loadStationData(kind, bytes)) return stations->dump();
    if (std::optional<json> currents = loadCurrentData(kind, bytes)) return currents->dump(-1, ' ', false, json::error_handler_t::replace);
    if (std::optional<json> forecast = loadForecastData(kind, bytes)) return forecast->dump(-1, ' ', false, json::error_handler_t::replace);
    // A reader's sentence may quote damaged input: bytes that are not UTF-8 become U+FFFD.
    return engineSession().load(kind, bytes).dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return errorAnswer(std::string("loading ") + std::string(kind) + ": " + e.what()).dump();
  }
}

}  // namespace korvanta::binding

// The planner's functions of the call surface.
//
// Shapes used below:
//   Stop      {id, name, lat, lon, node?, laneEnd?: [lat, lon], cutoff?, tz?, locode?, country?,
//              poi?, size?, depthM?, maxVessel?, restrict?: [text], source?, portName?,
//              facilityName?, pilot?}    (answers leave out fields that are empty or unset)
//   Port      a record of the port list, as the session's "port" answer or the "ports" data set
//   Facility  {id, name, lat, lon, pilot?} or a facility-table entry {id, n, la, lo, t}
//   Face      {kind: "port" | "facility" | "waypoint", title, sub, code, routing: [lat, lon]}
//   Route     {totalNm, legNm, coords: [[lon, lat]], legPts: [[lon, lat]], passages, legPassages,
//              wpts: [[lat, lon]], legHours?, totalHours?, families}  (as the session's "voyage")
//   unit      "nm" (default) or "km";  coords  "dm" (default), "dms" or "dec"
//   Speed     {kn, clamped}: knots kept within 1…40, clamped when the value asked lay outside
//
// | fn               | arguments                                               | answer                                   |
// |------------------|---------------------------------------------------------|------------------------------------------|
// | "durationText"   | {hours}                                                 | "≈ 1 hour 30.0 mins"                     |
// | "shortHoursText" | {hours}                                                 | "2h 05m" / "1d 3h"                       |
// | "routeTiming"    | {totalNm, totalHours?, speedKn, etdMs?}                 | {hours|null, speedKn, etaMs|null,        |
// |                  |                                                         |  duration|null}  speedKn: timing speed   |
// | "speedText"      | {kn, unit?}                                             | {text: "14.0 kn", field: "14.0"}         |
// | "parseSpeed"     | {text, unit?}                                           | Speed | null (leave the speed unchanged) |
// | "speedForEta"    | {totalNm, etdMs, etaMs}                                 | Speed | null (ignore the ETA)            |
// | "rowLabel"       | {index, count, portMode}                                | {label, clearTitle}                      |
// | "portStop"       | {port, facilities?: [Facility], pilotDefault?, n, node?}| Stop: the port, or its first pilot place |
// |                  |                                                         | when pilotDefault (default true)         |
// | "facilityStop"   | {port, facility, n, node?}                              | Stop "term:<n>:<facility id>"            |
// | "waypointStop"   | {lat, lon, n, typed?, name?, node?}                     | Stop "wp:<n>", typed: "wp:c<n>" at 4 dp  |
// | "stopFace"       | {stop, coords?}                                         | Face                                     |
// | "laneMessage"    | {stop, unit?}                                           | {level: "alert"|"caution", text} | null  |
// | "laneNotes"      | {stops, unit?}                                          | [text] distinct, in stop order           |
// | "draftNotes"     | {stops, draftM}                                         | {level: "alert"|"caution"|null, lines}   |
// | "passagePills"   | {passages, viaStops}                                    | ["Via Suez Canal", …, "2 stops"]         |
// | "routeTab"       | {stops, blocked?, passages?, badge?, savedHours?,       | {title, context, from: Face, to: Face,   |
// |                  |  waypoints?, saved?: {name, changed}, coords?}          |  badge: {text, sub, title} | null,       |
// |                  |  badge: "opt" | "twin" | "edited" | "imported"          |  savedTitle: text | null}                |
// | "optCard"        | {distHours, optHours, month}                            | {faster, saved, percent, note}           |
// | "savedHours"     | {distHours?, optHours?}                                 | number | null                            |
// | "monthName"      | {month}  ("2025-03" or "03")                            | "March" ("" when not a month key)        |
// | "voyageQuery"    | {stops, blocked?, optimise?, month?, speedKn?, mode?,   | {stops: [{id, lat, lon, node}], blocked, |
// |                  |  allowArctic?}                                          |  allowArctic?,                           |
// |                  |  mode: "auto" (default) | "dist"                        |  useOpt, withHours, speedKn, month?}     |
// |                  |                                                         |  (the arguments of the session "voyage") |
// | "signature"      | {stops, blocked?, optimise?, month?, speedKn?,          | text: the cache key of the stop list     |
// |                  |  allowArctic?}                                          |                                          |
// | "exportMenuTexts"| {}                                                      | {key: text} of the route's export menu   |
// |                  |                                                         |  ("{path}", "{error}" filled in there)   |
// | "editPanelTexts" | {}                                                      | {key: text} of the waypoint editor       |
// | "editDetail"     | {tolNm?, count?}                                        | {steps: [nm], start: step index,         |
// |                  |                                                         |  count?: "<n> waypoint(s)"}              |
// | "sameStops"      | {a: [Stop], b: [Stop]}                                  | bool (same node and position to 4 dp)    |
// | "straightRoute"  | {points: [[lat, lon]], speedKn?}                        | Route | null (fewer than two points)     |
// | "splitLeg"       | {stops: [Stop | [lat, lon]], lat, lon}                  | leg index | null                         |
// | "tagPoints"      | {a: [[lon, lat]], b: [[lon, lat]]}                      | {a: [lon, lat], b: [lon, lat]} | null    |
//
// `node` (portStop, facilityStop, waypointStop) is the node the new stop joins: the session's
// "snap" answer for the position, or a known node the caller keeps. It is used where the rules ask
// for the nearest node (a facility of a port without a lane end; a waypoint).
#include "binding/voyage_calls.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "binding/json_args.hpp"
#include "editor/edit_commands.hpp"
#include "engine/passage_avoidance.hpp"
#include "geo/coord_text.hpp"
#include "voyage/facilities.hpp"
#include "voyage/ports.hpp"
#include "voyage/route_lines.hpp"
#include "voyage/stops.hpp"
#include "voyage/voyage_text.hpp"

namespace korvanta::binding {

namespace {

using nlohmann::json;
using voyage::Stop;

// ---- Arguments ---------------------------------------------------------------------------------

using args::field;
using args::flag;
using args::number;
using args::optionalNumber;
using args::text;
using args::texts;

[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument(what); }

std::int64_t instant(const json& args, const char* key) {
  const double v = number(args, key);
  if (!(std::abs(v) < 9e15)) bad(std::string(key) + " must be milliseconds since the epoch");
  return static_cast<std::int64_t>(std::llround(v));
}

int count(const json& args, const char* key) {
  const double v = number(args, key);
  if (v < 0 || v > 2e9 || v != std::floor(v)) bad(std::string(key) + " must be a whole number 0 or more");
  return static_cast<int>(v);
}

geo::DistanceUnit unitArg(const json& args) { return geo::distanceUnitOf(text(args, "unit", "nm")); }
geo::CoordFormat coordsArg(const json& args) { return geo::coordFormatOf(text(args, "coords", "dm")); }

using args::checkPosition;

// A pair of numbers [a, b].
std::pair<double, double> pair(const json& v, const std::string& what) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) bad(what + " must be a pair of numbers");
  return {v[0].get<double>(), v[1].get<double>()};
}

geo::LatLon latLon(const json& v, const std::string& what) {
  const auto [lat, lon] = pair(v, what + " [lat, lon]");
  checkPosition(lat, lon, what + ": ");
  return {lat, lon};
}

geo::LonLat lonLat(const json& v, const std::string& what) {
  const auto [lon, lat] = pair(v, what + " [lon, lat]");
  checkPosition(lat, lon, what + ": ");
  return {lon, lat};
}

template <class Point, class Read>
std::vector<Point> points(const json& args, const char* key, Read read) {
  const json* v = field(args, key);
  if (v == nullptr || !v->is_array()) bad(std::string(key) + " must be a list of positions");
  std::vector<Point> out;
  out.reserve(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) out.push_back(read((*v)[i], std::string(key) + "[" + std::to_string(i) + "]"));
  return out;
}

Stop stopOf(const json& s, const std::string& where) {
  if (!s.is_object()) bad(where + " must be a stop {id, name, lat, lon, …}");
  const std::string at = where + ": ";
  Stop stop;
  stop.id = text(s, "id");
  if (stop.id.empty()) bad(at + "id must be a text that is not empty");
  stop.name = text(s, "name");
  const json* la = field(s, "lat");
  const json* lo = field(s, "lon");
  if (la == nullptr || lo == nullptr || !la->is_number() || !lo->is_number()) bad(at + "lat and lon must be numbers");
  stop.lat = la->get<double>();
  stop.lon = lo->get<double>();
  checkPosition(stop.lat, stop.lon, at);
  try {
    stop.node = text(s, "node");
    if (const json* v = field(s, "laneEnd")) stop.laneEnd = latLon(*v, "laneEnd");
    stop.cutoff = text(s, "cutoff");
    stop.tz = text(s, "tz");
    stop.locode = text(s, "locode");
    stop.country = text(s, "country");
    stop.poi = flag(s, "poi", false);
    stop.size = text(s, "size");
    if (const json* v = field(s, "depthM")) {
      if (!v->is_number() || !std::isfinite(v->get<double>())) bad("depthM must be a number");
      stop.depthM = v->get<double>();
    }
    stop.maxVessel = text(s, "maxVessel");
    stop.restrict = texts(s, "restrict");
    stop.source = text(s, "source");
    stop.portName = text(s, "portName");
    stop.facilityName = text(s, "facilityName");
    stop.pilot = flag(s, "pilot", false);
  } catch (const std::invalid_argument& e) {
    bad(at + e.what());
  }
  return stop;
}

std::vector<Stop> stopsOf(const json& args, const char* key) {
  const json* v = field(args, key);
  if (v == nullptr || !v->is_array()) bad(std::string(key) + " must be a list of stops");
  std::vector<Stop> out;
  out.reserve(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) out.push_back(stopOf((*v)[i], std::string(key) + "[" + std::to_string(i) + "]"));
  return out;
}

Stop stopArg(const json& args) {
  const json* v = field(args, "stop");
  if (v == nullptr) bad("stop must be a stop {id, name, lat, lon, …}");
  return stopOf(*v, "stop");
}

// A port record, read by the port list's own reader so that it is checked the same way.
voyage::Port portArg(const json& args) {
  const json* v = field(args, "port");
  if (v == nullptr || !v->is_object()) bad("port must be a port record {id, name, lat, lon, …}");
  voyage::ParsedPorts parsed = voyage::parsePorts(json::array({*v}).dump());
  if (!parsed.ok || parsed.ports.size() != 1) bad("port must be a port record with an id and a position");
  return std::move(parsed.ports.front());
}

voyage::Facility facilityOf(const json& f, const std::string& where) {
  if (!f.is_object()) bad(where + " must be a facility {id, name, lat, lon, pilot?}");
  const std::string at = where + ": ";
  voyage::Facility out;
  out.id = text(f, "id");
  if (out.id.empty()) bad(at + "id must be a text that is not empty");
  out.name = field(f, "name") != nullptr ? text(f, "name") : text(f, "n");
  const char* latKey = field(f, "lat") != nullptr ? "lat" : "la";
  const char* lonKey = field(f, "lon") != nullptr ? "lon" : "lo";
  const json* la = field(f, latKey);
  const json* lo = field(f, lonKey);
  if (la == nullptr || lo == nullptr || !la->is_number() || !lo->is_number()) bad(at + "lat and lon must be numbers");
  out.lat = la->get<double>();
  out.lon = lo->get<double>();
  checkPosition(out.lat, out.lon, at);
  for (const std::string& code : texts(f, "t")) {
    if (const auto kind = voyage::facilityKindOf(code); kind && !out.has(*kind)) out.kinds.push_back(*kind);
  }
  if (flag(f, "pilot", false) && !out.isPilot()) out.kinds.insert(out.kinds.begin(), voyage::FacilityKind::Pilot);
  return out;
}

// The nearest-node lookup of the call surface: the node the caller supplies.
voyage::NearestNode suppliedNode(const json& args) {
  return [node = text(args, "node")](double, double) { return node; };
}

voyage::PlanOptions planOptions(const json& args) {
  voyage::PlanOptions o;
  o.avoid = engine::mergePassageNames(texts(args, "blocked"));
  o.optimise = flag(args, "optimise", false);
  if (field(args, "month") != nullptr) o.month = text(args, "month");
  o.speedKn = optionalNumber(args, "speedKn").value_or(0);
  return o;
}

// ---- Answers -----------------------------------------------------------------------------------

json latLonJson(const geo::LatLon& p) { return json::array({p.lat, p.lon}); }
json lonLatJson(const geo::LonLat& p) { return json::array({p.lon, p.lat}); }

json stopJson(const Stop& s) {
  json j = {{"id", s.id}, {"name", s.name}, {"lat", s.lat}, {"lon", s.lon}, {"node", s.node}};
  auto put = [&](const char* key, const std::string& v) {
    if (!v.empty()) j[key] = v;
  };
  if (s.laneEnd) j["laneEnd"] = latLonJson(*s.laneEnd);
  put("cutoff", s.cutoff);
  put("tz", s.tz);
  put("locode", s.locode);
  put("country", s.country);
  if (s.poi) j["poi"] = true;
  put("size", s.size);
  if (s.depthM) j["depthM"] = *s.depthM;
  put("maxVessel", s.maxVessel);
  if (!s.restrict.empty()) j["restrict"] = s.restrict;
  put("source", s.source);
  put("portName", s.portName);
  put("facilityName", s.facilityName);
  if (s.pilot) j["pilot"] = true;
  return j;
}

const char* kindName(voyage::StopKind k) {
  switch (k) {
    case voyage::StopKind::Port: return "port";
    case voyage::StopKind::Facility: return "facility";
    case voyage::StopKind::Waypoint: return "waypoint";
  }
  return "port";
}

json faceJson(const Stop& s, geo::CoordFormat coords) {
  const voyage::StopFace f = voyage::stopFace(s, coords);
  return {{"kind", kindName(voyage::stopKindOf(s.id))},
          {"title", f.title},
          {"sub", f.sub},
          {"code", f.code},
          {"routing", latLonJson(voyage::routingPosition(s))}};
}

json levelJson(voyage::NoteLevel level) {
  switch (level) {
    case voyage::NoteLevel::Alert: return "alert";
    case voyage::NoteLevel::Caution: return "caution";
    case voyage::NoteLevel::None: break;
  }
  return nullptr;
}

json speedJson(const std::optional<voyage::SpeedInput>& s) {
  if (!s) return nullptr;
  return {{"kn", s->kn}, {"clamped", s->clamped}};
}

json optionalJson(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

json routeJson(const engine::ComputedRoute& r) {
  json coords = json::array();
  for (const geo::LonLat& p : r.coords) coords.push_back(lonLatJson(p));
  json legPts = json::array();
  for (const geo::LonLat& p : r.legPts) legPts.push_back(lonLatJson(p));
  json wpts = json::array();
  for (const geo::LatLon& p : r.wpts) wpts.push_back(latLonJson(p));
  json j = {{"totalNm", r.totalNm},
            {"legNm", r.legNm},
            {"coords", std::move(coords)},
            {"legPts", std::move(legPts)},
            {"passages", r.passages},
            {"legPassages", r.legPassages},
            {"wpts", std::move(wpts)}};
  if (r.legHours) j["legHours"] = *r.legHours;
  if (r.totalHours) j["totalHours"] = *r.totalHours;
  j["families"] = engine::familiesOf(r.passages, engine::chokepointFamilyTable());
  return j;
}

// ---- Functions ---------------------------------------------------------------------------------

using Handler = std::function<json(const json&)>;

json routeTimingFn(const json& a) {
  const double totalNm = number(a, "totalNm");
  const std::optional<double> totalHours = optionalNumber(a, "totalHours");
  const double speed = number(a, "speedKn");
  const std::optional<double> hours = voyage::routeHours(totalNm, totalHours, speed);
  json j = {{"hours", optionalJson(hours)},
            {"speedKn", voyage::timingSpeedKn(totalNm, totalHours, speed)},
            {"etaMs", nullptr},
            {"duration", hours ? json(voyage::durationText(*hours)) : json(nullptr)}};
  if (hours && field(a, "etdMs") != nullptr) j["etaMs"] = voyage::etaMs(instant(a, "etdMs"), *hours);
  return j;
}

json portStopFn(const json& a) {
  const voyage::Port port = portArg(a);
  std::vector<voyage::Facility> facilities;
  if (const json* v = field(a, "facilities")) {
    if (!v->is_array()) bad("facilities must be a list of facilities");
    for (std::size_t i = 0; i < v->size(); ++i)
      facilities.push_back(facilityOf((*v)[i], "facilities[" + std::to_string(i) + "]"));
  }
  return stopJson(voyage::chosenPortStop(port, facilities, flag(a, "pilotDefault", true), count(a, "n"),
                                         suppliedNode(a)));
}

json facilityStopFn(const json& a) {
  const voyage::Port port = portArg(a);
  const json* f = field(a, "facility");
  if (f == nullptr) bad("facility must be a facility {id, name, lat, lon, pilot?}");
  return stopJson(voyage::facilityStop(port, facilityOf(*f, "facility"), count(a, "n"), suppliedNode(a)));
}

json waypointStopFn(const json& a) {
  const double lat = number(a, "lat");
  const double lon = number(a, "lon");
  checkPosition(lat, lon, "");
  const int n = count(a, "n");
  if (flag(a, "typed", false)) return stopJson(voyage::typedStop(lat, lon, n, suppliedNode(a)));
  const std::string node = text(a, "node");
  return stopJson(voyage::waypointStop(voyage::waypointStopId(n), lat, lon, text(a, "name"), node,
                                       [](std::string_view) { return true; }, suppliedNode(a)));
}

json draftNotesFn(const json& a) {
  const double draft = number(a, "draftM");
  const voyage::DraftNotes notes = voyage::draftNotes(stopsOf(a, "stops"), draft);
  return {{"level", levelJson(notes.level)}, {"lines", notes.lines}};
}

voyage::RouteBadgeKind badgeKind(const std::string& name) {
  if (name.empty()) return voyage::RouteBadgeKind::None;
  if (name == "opt") return voyage::RouteBadgeKind::Optimised;
  if (name == "twin") return voyage::RouteBadgeKind::Twin;
  if (name == "edited") return voyage::RouteBadgeKind::Edited;
  if (name == "imported") return voyage::RouteBadgeKind::Imported;
  bad("badge must be \"opt\", \"twin\", \"edited\" or \"imported\"");
}

json routeTabFn(const json& a) {
  const std::vector<Stop> stops = stopsOf(a, "stops");
  if (stops.size() < 2) bad("stops must hold a departure and an arrival");
  const std::vector<std::string> blocked = texts(a, "blocked");
  const std::vector<std::string> passages = texts(a, "passages");
  const geo::CoordFormat coords = coordsArg(a);
  const std::size_t via = stops.size() - 2;
  const double waypoints = optionalNumber(a, "waypoints").value_or(static_cast<double>(stops.size()));
  if (waypoints < 0 || waypoints > 1e9) bad("waypoints must be a count");
  json j = {{"title", voyage::routeTitle(stops)},
            {"context", voyage::routeContext(blocked, passages, via)},
            {"from", faceJson(stops.front(), coords)},
            {"to", faceJson(stops.back(), coords)},
            {"badge", nullptr},
            {"savedTitle", nullptr}};
  const std::optional<voyage::RouteBadge> badge = voyage::routeBadge(
      badgeKind(text(a, "badge")), optionalNumber(a, "savedHours"), static_cast<std::size_t>(waypoints));
  if (badge) j["badge"] = {{"text", badge->text}, {"sub", badge->sub}, {"title", badge->title}};
  if (const json* saved = field(a, "saved")) {
    if (!saved->is_object()) bad("saved must be {name, changed}");
    j["savedTitle"] = voyage::savedMarkTitle(text(*saved, "name"), flag(*saved, "changed", false));
  }
  return j;
}

json optCardFn(const json& a) {
  const voyage::OptCard c = voyage::optCard(number(a, "distHours"), number(a, "optHours"), text(a, "month"));
  return {{"faster", c.faster}, {"saved", c.saved}, {"percent", c.percent}, {"note", c.note}};
}

json voyageQueryFn(const json& a) {
  const std::string mode = text(a, "mode", "auto");
  if (mode != "auto" && mode != "dist") bad("mode must be \"auto\" or \"dist\"");
  const engine::VoyageQuery q = voyage::voyageQuery(stopsOf(a, "stops"), planOptions(a),
                                                    mode == "dist" ? voyage::QueryMode::Dist : voyage::QueryMode::Auto);
  json stops = json::array();
  for (const engine::RouteStop& s : q.stops)
    stops.push_back({{"id", s.id}, {"lat", s.lat}, {"lon", s.lon}, {"node", s.node}});
  json j = {{"stops", std::move(stops)},
            {"blocked", q.blocked},
            {"useOpt", q.useOpt},
            {"withHours", q.withHours},
            {"speedKn", q.speedKn}};
  if (q.month) j["month"] = *q.month;
  if (flag(a, "allowArctic", false)) j["allowArctic"] = true;
  return j;
}

json signatureFn(const json& a) {
  const voyage::PlanOptions o = planOptions(a);
  std::string sig = voyage::routeSignature(stopsOf(a, "stops"), o.avoid, voyage::optimisationState(o));
  if (flag(a, "allowArctic", false)) sig += "#arctic";
  return sig;
}

json straightRouteFn(const json& a) {
  const std::vector<geo::LatLon> pts = points<geo::LatLon>(a, "points", latLon);
  const std::optional<engine::ComputedRoute> r = voyage::straightRoute(pts, optionalNumber(a, "speedKn").value_or(0));
  return r ? routeJson(*r) : json(nullptr);
}

json splitLegFn(const json& a) {
  const json* v = field(a, "stops");
  if (v == nullptr || !v->is_array()) bad("stops must be a list of stops or [lat, lon] positions");
  std::vector<geo::LatLon> stops;
  for (std::size_t i = 0; i < v->size(); ++i) {
    const std::string where = "stops[" + std::to_string(i) + "]";
    stops.push_back((*v)[i].is_array() ? latLon((*v)[i], where) : voyage::routingPosition(stopOf((*v)[i], where)));
  }
  const double lat = number(a, "lat");
  const double lon = number(a, "lon");
  checkPosition(lat, lon, "");
  const std::optional<std::size_t> leg = voyage::splitLeg(stops, {lat, lon});
  return leg ? json(*leg) : json(nullptr);
}

json tagPointsFn(const json& a) {
  const std::vector<geo::LonLat> la = points<geo::LonLat>(a, "a", lonLat);
  const std::vector<geo::LonLat> lb = points<geo::LonLat>(a, "b", lonLat);
  const auto tags = voyage::tagPoints(la, lb);
  if (!tags) return nullptr;
  return {{"a", lonLatJson(tags->first)}, {"b", lonLatJson(tags->second)}};
}

const std::unordered_map<std::string_view, Handler>& table() {
  static const std::unordered_map<std::string_view, Handler> handlers = {
      {"durationText", [](const json& a) { return json(voyage::durationText(number(a, "hours"))); }},
      {"editPanelTexts", [](const json&) { return editor::panelTexts(); }},
      {"exportMenuTexts",
       [](const json&) {
         return json{{"button", "Export route"},
                     {"planFirst", "Plan a voyage first."},
                     {"groups", {"Standard", "ECDIS", "Chartplotter", "Routing & weather", "Office"}},
                     {"reportGroup", "Report"},
                     {"reportLabel", "Passage plan (PDF)"},
                     {"reportSub", "A4 voyage report to print"},
                     {"reportDocxLabel", "Passage plan (Word)"},
                     {"reportDocxSub", "The same report, to edit"},
                     {"making", "Making it\u2026"},
                     {"reportFailed", "The report could not be made. Check the connection and try again."},
                     {"savedTo", "Saved to {path}"},
                     {"exportSaveFailed", "Couldn't save the export: {error}"},
                     {"reportSaveFailed", "Couldn't save the report: {error}"}};
       }},
      {"editDetail",
       [](const json& a) {
         const std::optional<double> tol = args::optionalNumber(a, "tolNm");
         const std::optional<double> count = args::optionalNumber(a, "count");
         json steps = json::array();
         for (const double t : editor::kDetailStepsNm) steps.push_back(t);
         json out = {{"steps", std::move(steps)}, {"start", editor::detailStep(tol.value_or(1))}};
         if (count && *count >= 0) out["count"] = editor::waypointCount(static_cast<std::size_t>(*count));
         return out;
       }},
      {"shortHoursText", [](const json& a) { return json(voyage::shortHoursText(number(a, "hours"))); }},
      {"routeTiming", routeTimingFn},
      {"speedText",
       [](const json& a) {
         const double kn = number(a, "kn");
         const geo::DistanceUnit unit = unitArg(a);
         return json{{"text", geo::speedText(kn, unit)}, {"field", voyage::speedFieldText(kn, unit)}};
       }},
      {"parseSpeed", [](const json& a) { return speedJson(voyage::parseSpeed(text(a, "text"), unitArg(a))); }},
      {"speedForEta",
       [](const json& a) {
         return speedJson(voyage::speedForEta(number(a, "totalNm"), instant(a, "etdMs"), instant(a, "etaMs")));
       }},
      {"rowLabel",
       [](const json& a) {
         const int index = count(a, "index");
         const int rows = count(a, "count");
         if (rows < 2 || index >= rows) bad("index must be a row of count rows (at least 2)");
         const std::string label = voyage::rowLabel(static_cast<std::size_t>(index), static_cast<std::size_t>(rows),
                                                    flag(a, "portMode", true));
         return json{{"label", label}, {"clearTitle", voyage::clearTitle(label)}};
       }},
      {"portStop", portStopFn},
      {"facilityStop", facilityStopFn},
      {"waypointStop", waypointStopFn},
      {"stopFace", [](const json& a) { return faceJson(stopArg(a), coordsArg(a)); }},
      {"laneMessage",
       [](const json& a) {
         const Stop stop = stopArg(a);
         const voyage::CardNote note =
             voyage::stopLaneMessage(stop, voyage::stopFace(stop, geo::CoordFormat::Dm).title, unitArg(a));
         if (note.level == voyage::NoteLevel::None) return json(nullptr);
         return json{{"level", levelJson(note.level)}, {"text", note.text}};
       }},
      {"laneNotes", [](const json& a) { return json(voyage::laneNotes(stopsOf(a, "stops"), unitArg(a))); }},
      {"draftNotes", draftNotesFn},
      {"passagePills",
       [](const json& a) {
         return json(voyage::passagePills(texts(a, "passages"), static_cast<std::size_t>(count(a, "viaStops"))));
       }},
      {"routeTab", routeTabFn},
      {"optCard", optCardFn},
      {"savedHours",
       [](const json& a) {
         return optionalJson(voyage::savedHours(optionalNumber(a, "distHours"), optionalNumber(a, "optHours")));
       }},
      {"monthName", [](const json& a) { return json(voyage::monthName(text(a, "month"))); }},
      {"voyageQuery", voyageQueryFn},
      {"signature", signatureFn},
      {"sameStops", [](const json& a) { return json(voyage::sameStops(stopsOf(a, "a"), stopsOf(a, "b"))); }},
      {"straightRoute", straightRouteFn},
      {"splitLeg", splitLegFn},
      {"tagPoints", tagPointsFn},
  };
  return handlers;
}

}  // namespace

std::optional<json> voyageAnswer(std::string_view fn, const json& args) {
  const auto it = table().find(fn);
  if (it == table().end()) return std::nullopt;
  return it->second(args);
}

}  // namespace korvanta::binding

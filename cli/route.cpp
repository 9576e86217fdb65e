// korvanta route: plans a voyage over the lane graph, as the planner does.
//
//   korvanta route FROM TO [VIA…] [--speed KN] [--etd ISO8601] [--avoid NAME]… [--json]
//                  [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE]
//
// Stops are UN/LOCODEs, port ids, port names or typed positions; the voyage sails FROM, the
// VIA stops in order, then TO. Prints the stops as resolved, the distance, the sea time at the
// speed, the ETA when an ETD is given, the passages and chokepoint families, and each leg.
// Exit status: 0 planned, 1 data could not be read, 2 bad usage, an unknown stop or a typed
// position that is on land far from the sea lanes or cut off from them.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <date/date.h>

#include "commands.hpp"
#include "dataset/container.hpp"
#include "engine/land_test.hpp"
#include "engine/passage_avoidance.hpp"
#include "engine/position_class.hpp"
#include "engine/voyage_router.hpp"
#include "geo/coord_text.hpp"
#include "route_data.hpp"
#include "route_plan.hpp"
#include "settings/settings.hpp"
#include "voyage/name_text.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta route FROM TO [VIA...] [--speed KN] [--etd ISO8601] [--avoid NAME]... [--json]\n"
    "                      [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE]\n";
constexpr double kDefaultSpeedKn = settings::kDefaultSpeedKn;

std::optional<std::int64_t> parseEtd(std::string_view text) {
  for (const char* fmt : {"%FT%H:%M:%SZ", "%FT%H:%M:%S%Ez", "%FT%H:%MZ", "%FT%H:%M%Ez", "%FT%H:%M:%S", "%FT%H:%M",
                          "%F %H:%M", "%F"}) {
    std::istringstream in{std::string(text)};
    date::sys_time<std::chrono::milliseconds> t;
    in >> date::parse(fmt, t);
    if (!in.fail() && in.peek() == std::char_traits<char>::eof()) return t.time_since_epoch().count();
  }
  return std::nullopt;
}

std::string utcText(std::int64_t ms) {
  const date::sys_time<std::chrono::minutes> t =
      std::chrono::floor<std::chrono::minutes>(date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
  return date::format("%F %H:%M UTC", t);
}

std::string hoursText(double hours) {
  const auto minutes = static_cast<long long>(std::llround(hours * 60));
  char buf[64];
  if (minutes >= 24 * 60) {
    std::snprintf(buf, sizeof buf, "%lld d %lld h", minutes / 1440, (minutes % 1440 + 30) / 60 % 24);
  } else {
    std::snprintf(buf, sizeof buf, "%lld h %02lld min", minutes / 60, minutes % 60);
  }
  return buf;
}

bool parseOptions(const char* command, Args args, RouteOptions& o, ExtraOptions& extra) {
  auto value = [&](std::size_t& i, const char* name) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "korvanta %s: %s needs a value\n", command, name);
      return std::nullopt;
    }
    return std::string(args[++i]);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    std::optional<std::string> v;
    if (std::find(extra.valued.begin(), extra.valued.end(), a) != extra.valued.end()) {
      if (!(v = value(i, std::string(a).c_str()))) return false;
      extra.values[std::string(a)] = *v;
    } else if (a == "--json" && extra.json) {
      o.json = true;
    } else if (a == "--speed") {
      if (!(v = value(i, "--speed"))) return false;
      char* end = nullptr;
      const double s = std::strtod(v->c_str(), &end);
      if (end == v->c_str() || *end != '\0' || !(s >= settings::kMinSpeedKn && s <= settings::kMaxSpeedKn)) {
        std::fprintf(stderr, "korvanta %s: the speed must be a number of knots from 1 to 40 (got '%s')\n",
                     command, v->c_str());
        return false;
      }
      o.speedKn = s;
    } else if (a == "--etd") {
      if (!(v = value(i, "--etd"))) return false;
      o.etdMs = parseEtd(*v);
      if (!o.etdMs) {
        std::fprintf(stderr, "korvanta %s: the ETD '%s' is not an ISO 8601 time such as 2026-03-01T08:00Z\n",
                     command, v->c_str());
        return false;
      }
    } else if (a == "--avoid") {
      if (!(v = value(i, "--avoid"))) return false;
      o.avoid.push_back(*v);
    } else if (a == "--graph" || a == "--ports" || a == "--mask" || a == "--land") {
      if (!(v = value(i, std::string(a).c_str()))) return false;
      (a == "--graph" ? o.graphFile : a == "--ports" ? o.portsFile : a == "--mask" ? o.maskFile : o.landFile) = *v;
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "korvanta %s: unknown option '%.*s'\n", command, static_cast<int>(a.size()), a.data());
      return false;
    } else {
      o.stops.emplace_back(a);
    }
  }
  return o.stops.size() >= 2;
}

// A port by id or UN/LOCODE, else by exact name (letters compared without case; the
// best-ranked of several), else none.
const voyage::Port* findPort(const voyage::PortList& ports, std::string_view query) {
  if (const voyage::Port* p = ports.find(query)) return p;
  const std::string want = voyage::lowerText(voyage::trimText(query));
  const voyage::Port* best = nullptr;
  std::int32_t bestBonus = -1;
  for (std::size_t i = 0; i < ports.ports.size(); ++i) {
    if (ports.nameKey(i) != want) continue;
    if (ports.keys[i].staticBonus > bestBonus) {
      best = &ports.ports[i];
      bestBonus = ports.keys[i].staticBonus;
    }
  }
  return best;
}

std::string stopLabel(const ResolvedStop& s) {
  std::string text = s.name;
  if (!s.locode.empty()) text += " (" + s.locode + ")";
  return text;
}

nlohmann::json routeJson(const engine::ComputedRoute& r) {
  nlohmann::json j;
  j["totalNm"] = r.totalNm;
  j["legNm"] = r.legNm;
  auto lonLats = [](const std::vector<geo::LonLat>& pts) {
    nlohmann::json a = nlohmann::json::array();
    for (const geo::LonLat& p : pts) a.push_back({p.lon, p.lat});
    return a;
  };
  j["coords"] = lonLats(r.coords);
  j["legPts"] = lonLats(r.legPts);
  j["passages"] = r.passages;
  j["legPassages"] = r.legPassages;
  nlohmann::json w = nlohmann::json::array();
  for (const geo::LatLon& p : r.wpts) w.push_back({p.lat, p.lon});
  j["wpts"] = w;
  if (r.legHours) j["legHours"] = *r.legHours;
  if (r.totalHours) j["totalHours"] = *r.totalHours;
  return j;
}

}  // namespace

int planVoyage(const char* command, Args args, ExtraOptions& extra, bool wantLand, PlannedVoyage& plan) {
  RouteOptions& o = plan.options;
  if (!parseOptions(command, args, o, extra)) return kUsageError;
  plan.graph = readGraph(command, o.graphFile);
  if (!plan.graph) return 1;
  std::optional<voyage::PortList> ports = readPorts(command, o.portsFile);
  if (!ports) return 1;
  plan.mask = readMask(o.maskFile);
  if (!plan.mask.mask) {
    std::fprintf(stderr, "korvanta %s: %.*s (%s)\n", command, static_cast<int>(engine::kSeaMaskUnavailable.size()),
                 engine::kSeaMaskUnavailable.data(), plan.mask.note.c_str());
  }
  engine::LaneGraph* graph = &*plan.graph;
  const engine::SeaMask* mask = plan.mask.mask ? &*plan.mask.mask : nullptr;
  const engine::SeaMaskGetter maskGetter = [mask] { return mask; };

  // The typed order FROM TO VIA… becomes the sailing order FROM VIA… TO.
  std::vector<std::string> order;
  order.push_back(o.stops[0]);
  order.insert(order.end(), o.stops.begin() + 2, o.stops.end());
  order.push_back(o.stops[1]);

  std::vector<ResolvedStop>& stops = plan.stops;
  int typedCount = 0;
  for (const std::string& q : order) {
    ResolvedStop r;
    r.query = q;
    if (const voyage::Port* p = findPort(*ports, q)) {
      r.name = p->name.empty() ? p->id : p->name;
      r.locode = p->locode;
      r.stop.id = p->id;
      r.stop.lat = p->laneEnd ? p->laneEnd->lat : p->lat;
      r.stop.lon = p->laneEnd ? p->laneEnd->lon : p->lon;
      r.stop.node = p->node;
    } else {
      const geo::ParsedPosition pos = geo::parsePosition(q);
      if (!pos.ok) {
        std::fprintf(stderr, "korvanta %s: no port, UN/LOCODE or position matches '%s'\n", command, q.c_str());
        return 2;
      }
      r.typed = true;
      r.name = geo::positionText(pos.lat, pos.lon);
      r.stop.id = "wp:c" + std::to_string(++typedCount);
      r.stop.lat = pos.lat;
      r.stop.lon = pos.lon;
    }
    stops.push_back(std::move(r));
  }

  // Typed positions are checked against the land polygons when the coastline is at hand.
  if (typedCount > 0 || wantLand) {
    std::optional<std::string> landText;
    if (o.landFile) {
      landText = readFileBytes(*o.landFile);
    } else {
      const std::filesystem::path exe = dataset::executableDir();
      for (const std::filesystem::path& p : {exe / ".." / "data" / "land.geojson", exe / "data" / "land.geojson"}) {
        if ((landText = readFileBytes(p))) break;
      }
    }
    std::shared_ptr<engine::LandTest> land;
    if (landText) {
      engine::LandTestBuild built = engine::buildLandTest(*landText);
      if (built.test) land = built.test;
      else std::fprintf(stderr, "korvanta %s: %s\n", command, built.error.c_str());
    }
    if (!land) std::fprintf(stderr, "korvanta %s: no coastline (land.geojson): typed positions are not checked for land\n", command);
    plan.land = land;
    engine::PositionClassifier classifier(*graph, maskGetter);
    const engine::PositionClassifier::PolygonTest isLand = [&land](double la, double lo) { return land->isLand(la, lo); };
    for (const ResolvedStop& s : stops) {
      if (!s.typed) continue;
      const engine::PositionClass c = classifier.classify(s.stop.lat, s.stop.lon, land ? &isLand : nullptr);
      const std::string d = geo::distanceText(c.joinNm, geo::DistanceUnit::Nm);
      if (engine::refusesTypedPosition(c.kind)) {
        std::fprintf(stderr, "korvanta %s: %s: %s\n", command, s.query.c_str(), engine::positionRefusalText(c, d).c_str());
        return 2;
      }
      const std::string note = engine::positionNoteText(c, d);
      if (!note.empty()) std::fprintf(stderr, "korvanta %s: %s: %s\n", command, s.query.c_str(), note.c_str());
    }
  }

  engine::VoyageRouter router(*graph, maskGetter);
  engine::VoyageQuery& query = plan.query;
  for (const ResolvedStop& s : stops) query.stops.push_back(s.stop);
  query.blocked = engine::mergePassageNames(o.avoid);
  std::sort(query.blocked.begin(), query.blocked.end());
  query.withHours = true;
  query.speedKn = o.speedKn;
  const std::vector<engine::PassageGate> gates = engine::passageGates(*graph);
  for (const std::string& name : query.blocked) {
    if (std::none_of(gates.begin(), gates.end(), [&](const engine::PassageGate& g) { return g.name == name; })) {
      std::fprintf(stderr, "korvanta %s: '%s' is not a passage of the lane graph (see korvanta passages)\n",
                   command, name.c_str());
      return 2;
    }
  }
  engine::VoyageAnswer answer = router.voyage(query);
  if (!answer.route) {
    std::fprintf(stderr, "korvanta %s: %s\n", command, answer.error.empty() ? "no route" : answer.error.c_str());
    return 1;
  }
  plan.route = std::move(*answer.route);
  plan.families = engine::familiesOf(plan.route.passages, engine::chokepointFamilies(*graph));
  for (std::size_t i = 0; i < stops.size(); ++i) stops[i].stop = router.resolve(stops[i].stop);
  return 0;
}

int routeCommand(Args args) {
  PlannedVoyage plan;
  ExtraOptions extra;
  extra.json = true;
  if (const int rc = planVoyage("route", args, extra, false, plan); rc != 0) {
    if (rc == kUsageError) std::fputs(kUsage, stderr);
    return rc == kUsageError ? 2 : rc;
  }
  const RouteOptions& o = plan.options;
  const std::vector<ResolvedStop>& stops = plan.stops;
  const engine::VoyageQuery& query = plan.query;
  const engine::ComputedRoute& route = plan.route;
  const std::vector<std::string>& families = plan.families;

  if (o.json) {
    nlohmann::json out;
    nlohmann::json js = nlohmann::json::array();
    for (const ResolvedStop& s : stops) {
      js.push_back({{"query", s.query}, {"id", s.stop.id}, {"name", s.name}, {"locode", s.locode},
                    {"lat", s.stop.lat}, {"lon", s.stop.lon}, {"node", s.stop.node}});
    }
    out["stops"] = js;
    out["speedKn"] = o.speedKn;
    out["blocked"] = query.blocked;
    out["families"] = families;
    out["route"] = routeJson(route);
    if (o.etdMs && route.totalHours) {
      out["etd"] = *o.etdMs;
      out["eta"] = *o.etdMs + static_cast<std::int64_t>(std::llround(*route.totalHours * 3600e3));
    }
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }

  for (std::size_t i = 0; i < stops.size(); ++i) {
    const char* role = i == 0 ? "From" : i + 1 == stops.size() ? "To" : "Via";
    std::printf("%-5s %s  %s\n", role, stopLabel(stops[i]).c_str(),
                geo::positionText(stops[i].stop.lat, stops[i].stop.lon).c_str());
  }
  const double hours = route.totalHours.value_or(0);
  std::printf("Distance  %s\n", geo::distanceText(route.totalNm, geo::DistanceUnit::Nm).c_str());
  std::printf("Sea time  %s at %s\n", hoursText(hours).c_str(), geo::speedText(o.speedKn, geo::DistanceUnit::Nm).c_str());
  if (o.etdMs) {
    std::printf("ETD  %s\n", utcText(*o.etdMs).c_str());
    std::printf("ETA  %s\n", utcText(*o.etdMs + static_cast<std::int64_t>(std::llround(hours * 3600e3))).c_str());
  }
  if (!query.blocked.empty()) {
    std::string list;
    for (const std::string& n : query.blocked) list += (list.empty() ? "" : ", ") + n;
    std::printf("Avoiding  %s\n", list.c_str());
  }
  std::string passages;
  for (const std::string& n : route.passages) passages += (passages.empty() ? "" : ", ") + n;
  std::printf("Passages  %s\n", passages.empty() ? "none" : passages.c_str());
  for (const std::string& f : families) std::printf("%s\n", f.c_str());
  for (std::size_t l = 0; l < route.legNm.size(); ++l) {
    std::string names;
    for (const std::string& n : route.legPassages[l]) names += (names.empty() ? "" : ", ") + n;
    std::printf("Leg %zu  %s → %s  %s  %s%s%s\n", l + 1, stopLabel(stops[l]).c_str(), stopLabel(stops[l + 1]).c_str(),
                geo::distanceText(route.legNm[l], geo::DistanceUnit::Nm).c_str(),
                hoursText(route.legHours ? (*route.legHours)[l] : 0).c_str(), names.empty() ? "" : "  ", names.c_str());
  }
  return 0;
}

}  // namespace korvanta::cli

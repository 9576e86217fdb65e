// korvanta route: plans a voyage over the lane graph, as the planner does.
//
//   korvanta route FROM TO [VIA…] [--speed KN] [--etd ISO8601] [--avoid NAME]… [--allow-arctic]
//                  [--json] [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE] [--routeing FILE]
//
// Stops are read as the planner reads them: a UN/LOCODE or port id, a typed position, else the
// port search's best match (several equally good matches are refused and listed). The voyage
// sails FROM, the VIA stops in order, then TO. The Arctic passages are avoided unless
// --allow-arctic is given. Prints the stops as resolved, the distance, the sea time at the
// speed, the ETA when an ETD is given, the passages, the season caution of an Arctic route, and
// each leg.
// Exit status: 0 planned, 1 data could not be read, 2 bad usage, an unknown or ambiguous stop, a
// typed position that is on land far from the sea lanes or cut off from them, or a stop inside
// the Arctic route limits without --allow-arctic.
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
#include "engine/arctic_routes.hpp"
#include "engine/land_test.hpp"
#include "engine/passage_avoidance.hpp"
#include "engine/position_class.hpp"
#include "engine/voyage_router.hpp"
#include "geo/coord_text.hpp"
#include "route_data.hpp"
#include "routeing_room.hpp"
#include "settings/settings.hpp"
#include "voyage/name_text.hpp"
#include "voyage/port_search.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta route FROM TO [VIA...] [--speed KN] [--etd ISO8601] [--avoid NAME]... [--allow-arctic]\n"
    "                      [--json]\n"
    "                      [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE] [--routeing FILE]\n";
constexpr double kDefaultSpeedKn = settings::kDefaultSpeedKn;

struct RouteOptions {
  std::vector<std::string> stops;  // as typed: FROM, TO, VIA…
  double speedKn = kDefaultSpeedKn;
  std::optional<std::int64_t> etdMs;
  std::vector<std::string> avoid;
  bool allowArctic = false;
  bool json = false;
  std::optional<std::string> graphFile, portsFile, maskFile, landFile, routeingFile;
};

// A stop as resolved from the command line.
struct ResolvedStop {
  std::string query;
  std::string name;    // port name, or the position text
  std::string locode;
  bool typed = false;  // a typed position
  engine::RouteStop stop;
};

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

bool parseOptions(Args args, RouteOptions& o) {
  auto value = [&](std::size_t& i, const char* name) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "korvanta route: %s needs a value\n", name);
      return std::nullopt;
    }
    return std::string(args[++i]);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    std::optional<std::string> v;
    if (a == "--json") {
      o.json = true;
    } else if (a == "--allow-arctic") {
      o.allowArctic = true;
    } else if (a == "--speed") {
      if (!(v = value(i, "--speed"))) return false;
      char* end = nullptr;
      const double s = std::strtod(v->c_str(), &end);
      if (end == v->c_str() || *end != '\0' || !(s >= settings::kMinSpeedKn && s <= settings::kMaxSpeedKn)) {
        std::fprintf(stderr, "korvanta route: the speed must be a number of knots from 1 to 40 (got '%s')\n",
                     v->c_str());
        return false;
      }
      o.speedKn = s;
    } else if (a == "--etd") {
      if (!(v = value(i, "--etd"))) return false;
      o.etdMs = parseEtd(*v);
      if (!o.etdMs) {
        std::fprintf(stderr, "korvanta route: the ETD '%s' is not an ISO 8601 time such as 2026-03-01T08:00Z\n",
                     v->c_str());
        return false;
      }
    } else if (a == "--avoid") {
      if (!(v = value(i, "--avoid"))) return false;
      o.avoid.push_back(*v);
    } else if (a == "--graph" || a == "--ports" || a == "--mask" || a == "--land") {
      if (!(v = value(i, std::string(a).c_str()))) return false;
      (a == "--graph" ? o.graphFile : a == "--ports" ? o.portsFile : a == "--mask" ? o.maskFile : o.landFile) = *v;
    } else if (a == "--routeing") {
      if (!(v = value(i, "--routeing"))) return false;
      o.routeingFile = *v;
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "korvanta route: unknown option '%.*s'\n", static_cast<int>(a.size()), a.data());
      return false;
    } else {
      o.stops.emplace_back(a);
    }
  }
  return o.stops.size() >= 2;
}

constexpr std::size_t kMaxTiesListed = 5;

// A stop's port: by id or UN/LOCODE, else the port search's best match. `error` is set when
// several ports match equally well (they are listed); both are empty when nothing matches.
struct PortLookup {
  const voyage::Port* port = nullptr;
  std::string error;
};

PortLookup findPort(const voyage::PortList& ports, std::string_view query) {
  if (const voyage::Port* p = ports.find(query)) return {p, {}};
  const std::vector<voyage::SearchHit> hits = voyage::searchPorts(ports, query);
  if (hits.empty()) return {};
  std::size_t tied = 1;
  while (tied < hits.size() && hits[tied].score == hits[0].score) ++tied;
  if (tied == 1) return {&ports.ports[hits[0].port], {}};
  std::string list;
  for (std::size_t i = 0; i < std::min(tied, kMaxTiesListed); ++i) {
    const voyage::Port& p = ports.ports[hits[i].port];
    if (i) list += "; ";
    list.append(p.name).append(" (").append(p.locode.empty() ? p.id : p.locode).append(")");
  }
  if (tied > kMaxTiesListed) list += "; …";
  std::string error = "'";
  error.append(query).append("' matches ").append(std::to_string(tied)).append(" ports equally well: ");
  error.append(list).append(". Give the UN/LOCODE of the one you mean.");
  return {nullptr, std::move(error)};
}

bool hasDigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The month (1–12, UTC) of an instant in ms since the epoch.
int utcMonth(std::int64_t ms) {
  const date::sys_days day = std::chrono::floor<date::days>(date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
  return static_cast<int>(static_cast<unsigned>(date::year_month_day(day).month()));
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

int routeCommand(Args args) {
  RouteOptions o;
  if (!parseOptions(args, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::optional<engine::LaneGraph> graph = readGraph("route", o.graphFile);
  if (!graph) return 1;
  std::optional<voyage::PortList> ports = readPorts("route", o.portsFile);
  if (!ports) return 1;
  MaskRead maskRead = readMask(o.maskFile);
  if (!maskRead.mask) {
    std::fprintf(stderr, "korvanta route: %.*s (%s)\n", static_cast<int>(engine::kSeaMaskUnavailable.size()),
                 engine::kSeaMaskUnavailable.data(), maskRead.note.c_str());
  }
  const engine::SeaMask* mask = maskRead.mask ? &*maskRead.mask : nullptr;
  const engine::SeaMaskGetter maskGetter = [mask] { return mask; };

  // The typed order FROM TO VIA… becomes the sailing order FROM VIA… TO.
  std::vector<std::string> order;
  order.push_back(o.stops[0]);
  order.insert(order.end(), o.stops.begin() + 2, o.stops.end());
  order.push_back(o.stops[1]);

  std::vector<ResolvedStop> stops;
  int typedCount = 0;
  for (const std::string& q : order) {
    ResolvedStop r;
    r.query = q;
    const geo::ParsedPosition pos = geo::parsePosition(q);
    const PortLookup found = pos.ok ? PortLookup{} : findPort(*ports, q);
    if (!found.error.empty()) {
      std::fprintf(stderr, "korvanta route: %s\n", found.error.c_str());
      return 2;
    }
    if (const voyage::Port* p = found.port) {
      r.name = p->name.empty() ? p->id : p->name;
      r.locode = p->locode;
      r.stop.id = p->id;
      r.stop.lat = p->laneEnd ? p->laneEnd->lat : p->lat;
      r.stop.lon = p->laneEnd ? p->laneEnd->lon : p->lon;
      r.stop.node = p->node;
    } else {
      if (!pos.ok) {
        // Text with figures was meant as a position: the reader says what is wrong with it.
        if (hasDigit(q)) std::fprintf(stderr, "korvanta route: '%s': %s\n", q.c_str(), pos.msg.c_str());
        else std::fprintf(stderr, "korvanta route: no port, UN/LOCODE or position matches '%s'\n", q.c_str());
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
  if (typedCount > 0) {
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
      else std::fprintf(stderr, "korvanta route: %s\n", built.error.c_str());
    }
    if (!land) std::fputs("korvanta route: no coastline (land.geojson): typed positions are not checked for land\n", stderr);
    engine::PositionClassifier classifier(*graph, maskGetter);
    const engine::PositionClassifier::PolygonTest isLand = [&land](double la, double lo) { return land->isLand(la, lo); };
    for (const ResolvedStop& s : stops) {
      if (!s.typed) continue;
      const engine::PositionClass c = classifier.classify(s.stop.lat, s.stop.lon, land ? &isLand : nullptr);
      const std::string d = geo::distanceText(c.joinNm, geo::DistanceUnit::Nm);
      if (engine::refusesTypedPosition(c.kind)) {
        std::fprintf(stderr, "korvanta route: %s: %s\n", s.query.c_str(), engine::positionRefusalText(c, d).c_str());
        return 2;
      }
      const std::string note = engine::positionNoteText(c, d);
      if (!note.empty()) std::fprintf(stderr, "korvanta route: %s: %s\n", s.query.c_str(), note.c_str());
    }
  }

  engine::VoyageRouter router(*graph, maskGetter);
  engine::VoyageQuery query;
  for (const ResolvedStop& s : stops) query.stops.push_back(s.stop);
  const std::vector<std::string> userBlocked = engine::mergePassageNames(o.avoid);
  query.blocked = engine::effectiveBlocked(userBlocked, *graph, o.allowArctic);
  query.withHours = true;
  query.speedKn = o.speedKn;
  const std::vector<engine::PassageGate> gates = engine::passageGates(*graph);
  for (const std::string& name : userBlocked) {
    if (std::none_of(gates.begin(), gates.end(), [&](const engine::PassageGate& g) { return g.name == name; })) {
      std::fprintf(stderr, "korvanta route: '%s' is not a passage of the lane graph (see korvanta passages)\n",
                   name.c_str());
      return 2;
    }
  }
  if (!o.allowArctic) {
    for (const ResolvedStop& s : stops) {
      if (std::optional<std::string> passage = engine::arcticPassageAt(*graph, router.resolve(s.stop).node)) {
        std::fprintf(stderr, "korvanta route: %s\n",
                     engine::arcticRefusalText(stopLabel(s), *passage, engine::AllowHint::CommandLine).c_str());
        return 2;
      }
    }
  }
  engine::VoyageAnswer answer = router.voyage(query);
  if (!answer.route) {
    std::fprintf(stderr, "korvanta route: %s\n", answer.error.empty() ? "no route" : answer.error.c_str());
    return 1;
  }
  const engine::ComputedRoute& route = *answer.route;
  const std::vector<std::string> families = engine::familiesOf(route.passages, engine::chokepointFamilies(*graph));
  for (std::size_t i = 0; i < stops.size(); ++i) stops[i].stop = router.resolve(stops[i].stop);
  const std::int64_t departMs = o.etdMs ? *o.etdMs
                                        : std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string caution = engine::arcticSeasonCaution(route.passages, utcMonth(departMs));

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
    out["allowArctic"] = o.allowArctic;
    if (!caution.empty()) out["caution"] = caution;
    out["route"] = routeJson(route);
    const RouteingLoad routeing = readRouteing(o.routeingFile);
    if (routeing.data) out["laneRoom"] = laneRoomJson(*graph, *routeing.data, route);
    else std::fprintf(stderr, "korvanta route: %s (%s)\n", engine::kRouteingUnavailable.data(), routeing.note.c_str());
    if (o.etdMs && route.totalHours) {
      out["etd"] = *o.etdMs;
      out["eta"] = *o.etdMs + static_cast<std::int64_t>(std::llround(*route.totalHours * 3600e3));
    }
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }

  for (std::size_t i = 0; i < stops.size(); ++i) {
    const char* role = i == 0 ? "From" : i + 1 == stops.size() ? "To" : "Via";
    // A typed position is its own label: printed once.
    if (stops[i].typed) std::printf("%-5s %s\n", role, stopLabel(stops[i]).c_str());
    else std::printf("%-5s %s  %s\n", role, stopLabel(stops[i]).c_str(),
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
  if (!o.allowArctic) std::printf("Arctic    passages avoided by default (add --allow-arctic to allow them)\n");
  if (!caution.empty()) std::printf("Caution   %s\n", caution.c_str());
  for (std::size_t l = 0; l < route.legNm.size(); ++l) {
    std::string names;
    // A voyage of one leg has its passages on the Passages line already.
    if (route.legNm.size() > 1)
      for (const std::string& n : route.legPassages[l]) names += (names.empty() ? "" : ", ") + n;
    std::printf("Leg %zu  %s → %s  %s  %s%s%s\n", l + 1, stopLabel(stops[l]).c_str(), stopLabel(stops[l + 1]).c_str(),
                geo::distanceText(route.legNm[l], geo::DistanceUnit::Nm).c_str(),
                hoursText(route.legHours ? (*route.legHours)[l] : 0).c_str(), names.empty() ? "" : "  ", names.c_str());
  }
  return 0;
}

}  // namespace korvanta::cli

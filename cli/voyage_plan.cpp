#include "voyage_plan.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include <date/date.h>

#include "dataset/container.hpp"
#include "engine/land_test.hpp"
#include "engine/passage_avoidance.hpp"
#include "engine/position_class.hpp"
#include "geo/coord_text.hpp"
#include "route_data.hpp"
#include "settings/settings.hpp"
#include "voyage/name_text.hpp"

namespace korvanta::cli {
namespace {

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

}  // namespace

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

std::int64_t etaOf(std::int64_t etdMs, const engine::ComputedRoute& route) {
  return etdMs + static_cast<std::int64_t>(std::llround(route.totalHours.value_or(0) * 3600e3));
}

std::string stopLabel(const ResolvedStop& s) {
  std::string text = s.name;
  if (!s.locode.empty()) text += " (" + s.locode + ")";
  return text;
}

bool parsePlanOptions(const char* command, Args args, PlanOptions& o) {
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
    if (a == "--json") {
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
    } else if (a == "--graph" || a == "--ports" || a == "--mask" || a == "--land" || a == "--loadline") {
      if (!(v = value(i, std::string(a).c_str()))) return false;
      (a == "--graph"  ? o.graphFile
       : a == "--ports" ? o.portsFile
       : a == "--mask"  ? o.maskFile
       : a == "--land"  ? o.landFile
                        : o.loadlineFile) = *v;
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "korvanta %s: unknown option '%.*s'\n", command, static_cast<int>(a.size()), a.data());
      return false;
    } else {
      o.stops.emplace_back(a);
    }
  }
  if (o.speedKn == 0) o.speedKn = settings::kDefaultSpeedKn;
  return o.stops.size() >= 2;
}

std::optional<PlannedVoyage> planVoyage(const char* command, const PlanOptions& o, int& status) {
  const auto fail = [&status](int code) -> std::optional<PlannedVoyage> {
    status = code;
    return std::nullopt;
  };
  std::optional<engine::LaneGraph> graph = readGraph(command, o.graphFile);
  if (!graph) return fail(1);
  std::optional<voyage::PortList> ports = readPorts(command, o.portsFile);
  if (!ports) return fail(1);
  MaskRead maskRead = readMask(o.maskFile);
  if (!maskRead.mask) {
    std::fprintf(stderr, "korvanta %s: %.*s (%s)\n", command, static_cast<int>(engine::kSeaMaskUnavailable.size()),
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
    if (const voyage::Port* p = findPort(*ports, q)) {
      r.name = p->name.empty() ? p->id : p->name;
      r.locode = p->locode;
      r.stop.id = p->id;
      r.stop.lat = p->laneEnd ? p->laneEnd->lat : p->lat;
      r.stop.lon = p->laneEnd ? p->laneEnd->lon : p->lon;
      r.stop.node = p->node;
      r.tz = p->tz;
    } else {
      const geo::ParsedPosition pos = geo::parsePosition(q);
      if (!pos.ok) {
        std::fprintf(stderr, "korvanta %s: no port, UN/LOCODE or position matches '%s'\n", command, q.c_str());
        return fail(2);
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
      else std::fprintf(stderr, "korvanta %s: %s\n", command, built.error.c_str());
    }
    if (!land) std::fprintf(stderr, "korvanta %s: no coastline (land.geojson): typed positions are not checked for land\n", command);
    engine::PositionClassifier classifier(*graph, maskGetter);
    const engine::PositionClassifier::PolygonTest isLand = [&land](double la, double lo) { return land->isLand(la, lo); };
    for (const ResolvedStop& s : stops) {
      if (!s.typed) continue;
      const engine::PositionClass c = classifier.classify(s.stop.lat, s.stop.lon, land ? &isLand : nullptr);
      const std::string d = geo::distanceText(c.joinNm, geo::DistanceUnit::Nm);
      if (engine::refusesTypedPosition(c.kind)) {
        std::fprintf(stderr, "korvanta %s: %s: %s\n", command, s.query.c_str(), engine::positionRefusalText(c, d).c_str());
        return fail(2);
      }
      const std::string note = engine::positionNoteText(c, d);
      if (!note.empty()) std::fprintf(stderr, "korvanta %s: %s: %s\n", command, s.query.c_str(), note.c_str());
    }
  }

  engine::VoyageRouter router(*graph, maskGetter);
  engine::VoyageQuery query;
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
      return fail(2);
    }
  }
  engine::VoyageAnswer answer = router.voyage(query);
  if (!answer.route) {
    std::fprintf(stderr, "korvanta %s: %s\n", command, answer.error.empty() ? "no route" : answer.error.c_str());
    return fail(1);
  }
  PlannedVoyage plan;
  plan.families = engine::familiesOf(answer.route->passages, engine::chokepointFamilies(*graph));
  for (std::size_t i = 0; i < stops.size(); ++i) stops[i].stop = router.resolve(stops[i].stop);
  plan.stops = std::move(stops);
  plan.route = std::move(*answer.route);
  plan.blocked = std::move(query.blocked);
  status = 0;
  return plan;

}

std::optional<PlannedVoyage> planTimedVoyage(const char* command, Args args, const char* usage, PlanOptions& o,
                                             int& status) {
  if (!parsePlanOptions(command, args, o)) {
    std::fputs(usage, stderr);
    status = 2;
    return std::nullopt;
  }
  if (!o.etdMs) {
    std::fprintf(stderr, "korvanta %s: give the departure time with --etd, for example --etd 2027-03-27T12:00Z\n", command);
    status = 2;
    return std::nullopt;
  }
  return planVoyage(command, o, status);
}

double timingSpeedKn(const engine::ComputedRoute& route, double setSpeedKn) {
  return route.totalHours && *route.totalHours > 0 ? route.totalNm / *route.totalHours : setSpeedKn;
}

}  // namespace korvanta::cli

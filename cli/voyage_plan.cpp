/*
 * Turns command-line text into a planned voyage. `parsePlanOptions` fills a `PlanOptions`, and
 * `planVoyage` then reads the lane graph, ports and sea mask. It puts the stops into sailing order
 * and resolves each with `resolveStop`, which tries a position first, then an id or UN/LOCODE,
 * then the port search. Typed positions are checked against the network and, when `readLand` finds
 * one, the coastline. Passages are blocked (Arctic by default), and the route is asked of a
 * `VoyageRouter`, optionally timed under one month's currents. `typedCount` is shared across
 * `resolveStop` calls so that each typed position gets a distinct "wp:c<n>" id.
 */
#include "voyage_plan.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include <date/date.h>

#include "dataset/container.hpp"
#include "engine/arctic_routes.hpp"
#include "engine/currents.hpp"
#include "engine/land_test.hpp"
#include "engine/passage_avoidance.hpp"
#include "engine/position_class.hpp"
#include "geo/coord_text.hpp"
#include "services/current_field.hpp"
#include "services/navwarn_feed.hpp"
#include "settings/settings.hpp"
#include "voyage/name_text.hpp"
#include "voyage/port_search.hpp"

namespace korvanta::cli {
namespace {

// At most this many equally good ports are named in the ambiguity error; the count in the message
// still gives them all.
constexpr std::size_t kMaxTiesListed = 5;

// A stop's port: by id or UN/LOCODE, else the port search's best match. `error` is set when
// several ports match equally well (they are listed); both are empty when nothing matches.
struct PortLookup {
  const voyage::Port* port = nullptr;
  std::string error;
};

// An exact id or UN/LOCODE hit wins outright. Otherwise the leading search hits that share the
// first hit's score are counted: scores 9, 9, 9, 7 give three ties and an error, while 9, 8 gives
// the first port.
PortLookup findPort(const voyage::PortList& ports, std::string_view query) {
  if (const voyage::Port* p = ports.find(query)) return {p, {}};
  const std::vector<voyage::SearchHit> hits = voyage::searchPorts(ports, query);
  // Nothing matched: port and error are both empty, which `resolveStop` reports as no match.
  if (hits.empty()) return {};
  std::size_t tied = 1;
  while (tied < hits.size() && hits[tied].score == hits[0].score) ++tied;
  if (tied == 1) return {&ports.ports[hits[0].port], {}};
  std::string list;
  for (std::size_t i = 0; i < std::min(tied, kMaxTiesListed); ++i) {
    const voyage::Port& p = ports.ports[hits[i].port];
    if (i) list += "; ";
    // Each tied port is shown as "Name (LOCODE)", or with its id when it has no UN/LOCODE.
    list.append(p.name).append(" (").append(p.locode.empty() ? p.id : p.locode).append(")");
  }
  // With 7 ties, five are listed, then "; …", and the message says "matches 7 ports".
  if (tied > kMaxTiesListed) list += "; …";
  std::string error = "'";
  error.append(query).append("' matches ").append(std::to_string(tied)).append(" ports equally well: ");
  error.append(list).append(". Give the UN/LOCODE of the one you mean.");
  return {nullptr, std::move(error)};
}

// Only chooses which error `resolveStop` gives for text that is neither a port nor a position.
bool hasDigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The month (1–12, UTC) of an instant in ms since the epoch.
int utcMonth(std::int64_t ms) {
  // `floor`, unlike truncation, rounds instants before 1970 down to their own day, so a negative
  // `ms` still gets the right month.
  const date::sys_days day = std::chrono::floor<date::days>(date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
  return static_cast<int>(static_cast<unsigned>(date::year_month_day(day).month()));
}

}  // namespace

// A file given on the command line is the only one tried. Otherwise land.bin is looked for in
// ../data and then data beside the program, and only then land.geojson in the same two places. If
// no file is found, the result is null and nothing is printed.
std::shared_ptr<engine::LandTest> readLand(const char* command, const std::optional<std::string>& file) {
  std::optional<std::string> landText;
  if (file) {
    landText = readFileBytes(*file);
  } else {
    const std::filesystem::path exe = dataset::executableDir();
    // The compact file first (read without parsing text), else the GeoJSON.
    for (const char* name : {"land.bin", "land.geojson"}) {
      for (const std::filesystem::path& p : {exe / ".." / "data" / name, exe / "data" / name}) {
        if ((landText = readFileBytes(p))) break;
      }
      if (landText) break;
    }
  }
  std::shared_ptr<engine::LandTest> land;
  if (landText) {
    // A file that was read but cannot be built into a land test prints the builder's error and
    // also yields null.
    engine::LandTestBuild built = engine::buildLandTest(*landText);
    if (built.test) land = built.test;
    else std::fprintf(stderr, "korvanta %s: %s\n", command, built.error.c_str());
  }
  return land;
}

std::optional<std::int64_t> parseEtd(std::string_view text) { return services::parseIsoMs(text); }

std::string utcText(std::int64_t ms) {
  // Seconds are floored away, so 08:00:59 prints as "08:00".
  const date::sys_time<std::chrono::minutes> t =
      std::chrono::floor<std::chrono::minutes>(date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
  return date::format("%F %H:%M UTC", t);
}

std::int64_t etaOf(std::int64_t etdMs, const engine::ComputedRoute& route) {
  // Hours become ms by multiplying by 3,600,000: 1.5 h adds 5,400,000 ms. A route without hours
  // gives an ETA equal to the ETD.
  return etdMs + static_cast<std::int64_t>(std::llround(route.totalHours.value_or(0) * 3600e3));
}

std::string stopLabel(const ResolvedStop& s) {
  std::string text = s.name;
  if (!s.locode.empty()) text += " (" + s.locode + ")";
  return text;
}

std::optional<ResolvedStop> resolveStop(const voyage::PortList& ports, const std::string& q, int& typedCount,
                                        std::string& error) {
  ResolvedStop r;
  r.query = q;
  // Text that parses as a position is never looked up as a port, because `findPort` is skipped
  // when `pos.ok`.
  const geo::ParsedPosition pos = geo::parsePosition(q);
  const PortLookup found = pos.ok ? PortLookup{} : findPort(ports, q);
  if (!found.error.empty()) {
    error = found.error;
    return std::nullopt;
  }
  if (const voyage::Port* p = found.port) {
    r.name = p->name.empty() ? p->id : p->name;
    r.locode = p->locode;
    r.tz = p->tz;
    r.stop.id = p->id;
    // A port with a lane end is routed from that point rather than from its own coordinates; the
    // node is carried over as it stands.
    r.stop.lat = p->laneEnd ? p->laneEnd->lat : p->lat;
    r.stop.lon = p->laneEnd ? p->laneEnd->lon : p->lon;
    r.stop.node = p->node;
    return r;
  }
  if (!pos.ok) {
    // Text with figures was meant as a position: the reader says what is wrong with it.
    error = hasDigit(q) ? "'" + q + "': " + pos.msg : "no port, UN/LOCODE or position matches '" + q + "'";
    return std::nullopt;
  }
  r.typed = true;
  r.name = geo::positionText(pos.lat, pos.lon);
  // The counter is incremented first, so the first typed position is "wp:c1". Callers that share
  // one counter over several lists keep the ids distinct.
  r.stop.id = "wp:c" + std::to_string(++typedCount);
  r.stop.lat = pos.lat;
  r.stop.lon = pos.lon;
  return r;
}

std::optional<std::string> checkTypedStop(engine::PositionClassifier& classifier, engine::LandTest* land,
                                          const ResolvedStop& s, std::string& note) {
  // The lambda dereferences `land` unguarded, so it is handed to the classifier only when `land`
  // is non-null.
  const engine::PositionClassifier::PolygonTest isLand = [land](double la, double lo) { return land->isLand(la, lo); };
  const engine::PositionClass c = classifier.classify(s.stop.lat, s.stop.lon, land ? &isLand : nullptr);
  const std::string d = geo::distanceText(c.joinNm, geo::DistanceUnit::Nm);
  // On a refusal, `note` is left as the caller passed it.
  if (engine::refusesTypedPosition(c.kind)) return engine::positionRefusalText(c, d);
  note = engine::positionNoteText(c, d);
  return std::nullopt;
}

// An empty list answers true. Checking stops at the first unknown name, so only that one is
// printed.
bool passagesKnown(const char* command, const engine::LaneGraph& graph, const std::vector<std::string>& names) {
  const std::vector<engine::PassageGate> gates = engine::passageGates(graph);
  for (const std::string& name : names) {
    if (std::none_of(gates.begin(), gates.end(), [&](const engine::PassageGate& g) { return g.name == name; })) {
      std::fprintf(stderr, "korvanta %s: '%s' is not a passage of the lane graph (see korvanta passages)\n", command,
                   name.c_str());
      return false;
    }
  }
  return true;
}

bool parsePlanOptions(const char* command, Args args, PlanOptions& o, const std::vector<std::string_view>& extraValued) {
  auto value = [&](std::size_t& i, std::string_view name) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "korvanta %s: %.*s needs a value\n", command, static_cast<int>(name.size()), name.data());
      return std::nullopt;
    }
    // The next argument is taken whatever it is: in "--avoid --json", "--json" becomes the passage
    // name.
    return std::string(args[++i]);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    std::optional<std::string> v;
    // The command's own valued options are checked before the built-in ones, so a name listed
    // there that matches a built-in is stored in `extra` instead. A repeated one keeps its last
    // value.
    if (std::find(extraValued.begin(), extraValued.end(), a) != extraValued.end()) {
      if (!(v = value(i, a))) return false;
      o.extra[std::string(a)] = *v;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--optimise" || a == "--optimize") {
      o.optimise = true;
    } else if (a == "--currents") {
      if (!(v = value(i, a))) return false;
      o.currentsDir = *v;
    } else if (a == "--allow-arctic") {
      o.allowArctic = true;
    } else if (a == "--speed") {
      if (!(v = value(i, a))) return false;
      char* end = nullptr;
      const double s = std::strtod(v->c_str(), &end);
      // The check is written as `!(in range)` so that NaN is refused too. Trailing text such as
      // "12kn" is refused because `end` must reach the terminating NUL.
      if (end == v->c_str() || *end != '\0' || !(s >= settings::kMinSpeedKn && s <= settings::kMaxSpeedKn)) {
        std::fprintf(stderr, "korvanta %s: the speed must be a number of knots from 1 to 40 (got '%s')\n", command,
                     v->c_str());
        return false;
      }
      o.speedKn = s;
    } else if (a == "--etd") {
      if (!(v = value(i, a))) return false;
      o.etdMs = parseEtd(*v);
      if (!o.etdMs) {
        std::fprintf(stderr, "korvanta %s: the ETD '%s' is not an ISO 8601 time such as 2026-03-01T08:00Z\n", command,
                     v->c_str());
        return false;
      }
    } else if (a == "--avoid") {
      if (!(v = value(i, a))) return false;
      o.avoid.push_back(*v);
    } else if (a == "--graph" || a == "--ports" || a == "--mask" || a == "--land" || a == "--routeing") {
      if (!(v = value(i, a))) return false;
      (a == "--graph"   ? o.graphFile
       : a == "--ports" ? o.portsFile
       : a == "--mask"  ? o.maskFile
       : a == "--land"  ? o.landFile
                        : o.routeingFile) = *v;
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "korvanta %s: unknown option '%.*s'\n", command, static_cast<int>(a.size()), a.data());
      return false;
    } else {
      // Every non-option word is a stop, in typed order: the first is FROM, the second TO, and the
      // rest are VIA stops.
      o.stops.emplace_back(a);
    }
  }
  // 0 stands for no `--speed` and is replaced by the default.
  if (o.speedKn == 0) o.speedKn = settings::kDefaultSpeedKn;
  // Too few stops answers false without a message of its own; `planTimedVoyage` prints the usage
  // in that case.
  return o.stops.size() >= 2;
}

namespace {

// Loads the departure month's currents into the router's graph: the month's key, or none with
// "Ocean-currents data unavailable" and the reason printed (the voyage is then planned for
// distance).
std::optional<std::string> loadCurrents(const char* command, engine::VoyageRouter& router, const PlanOptions& o) {
  // The directory comes from `--currents`, else data/currents beside the executable, else the
  // `dataFileBesideProgram` lookup. The `error_code` overload keeps a failing filesystem check
  // from throwing.
  std::filesystem::path dir;
  if (o.currentsDir) {
    dir = *o.currentsDir;
  } else if (std::error_code ec; std::filesystem::is_regular_file(dataset::executableDir() / "data/currents/manifest.json", ec)) {
    dir = dataset::executableDir() / "data/currents";  // where korvanta currents import installs
  } else if (const std::optional<std::filesystem::path> manifest = dataFileBesideProgram("currents/manifest.json")) {
    dir = manifest->parent_path();
  }
  std::string reason = "no currents/manifest.json installed (see korvanta currents import)";
  if (!dir.empty()) {
    // Month files are read by name relative to `dir`, through this callback.
    services::CurrentMonths months([dir](const std::string& name) { return readFileBytes(dir / name); });
    const std::int64_t nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Both the ETD, which may be absent, and the current time are handed over. On success the
    // router's loaded month key is the answer.
    if (engine::loadCurrentMonth(router, months, o.etdMs, nowMs)) return router.month();
    // A reader error is reported as it stands; with none, the data was read but did not fit the
    // graph.
    reason = months.error().empty() ? "the currents do not fit the lane graph" : months.error();
  }
  std::fprintf(stderr, "korvanta %s: Ocean-currents data unavailable (%s)\n", command, reason.c_str());
  return std::nullopt;
}

}  // namespace

std::optional<PlannedVoyage> planVoyage(const char* command, const PlanOptions& o, int& status, bool wantLand) {
  const auto fail = [&status](int code) -> std::optional<PlannedVoyage> {
    status = code;
    return std::nullopt;
  };
  PlannedVoyage plan;
  plan.graph = readGraph(command, o.graphFile);
  if (!plan.graph) return fail(1);
  engine::LaneGraph& graph = *plan.graph;
  std::optional<voyage::PortList> ports = readPorts(command, o.portsFile);
  if (!ports) return fail(1);
  plan.mask = readMask(o.maskFile);
  if (!plan.mask.mask) {
    std::fprintf(stderr, "korvanta %s: %.*s (%s)\n", command, static_cast<int>(engine::kSeaMaskUnavailable.size()),
                 engine::kSeaMaskUnavailable.data(), plan.mask.note.c_str());
  }
  const engine::SeaMask* mask = plan.maskPtr();
  const engine::SeaMaskGetter maskGetter = [mask] { return mask; };

  // The typed order FROM TO VIA… becomes the sailing order FROM VIA… TO.
  std::vector<std::string> order;
  // Typed FROM TO VIA1 VIA2 becomes FROM VIA1 VIA2 TO. Entries 0 and 1 always exist because
  // `parsePlanOptions` required two stops.
  order.push_back(o.stops[0]);
  order.insert(order.end(), o.stops.begin() + 2, o.stops.end());
  order.push_back(o.stops[1]);

  std::vector<ResolvedStop>& stops = plan.stops;
  int typedCount = 0;
  // Stops are resolved in sailing order, so the typed-position ids count in that order. The first
  // bad stop ends planning with status 2.
  for (const std::string& q : order) {
    std::string error;
    std::optional<ResolvedStop> r = resolveStop(*ports, q, typedCount, error);
    if (!r) {
      std::fprintf(stderr, "korvanta %s: %s\n", command, error.c_str());
      return fail(2);
    }
    stops.push_back(std::move(*r));
  }

  // Typed positions are checked against the land polygons when the coastline is at hand.
  if (typedCount > 0 || wantLand) {
    plan.land = readLand(command, o.landFile);
    if (!plan.land && typedCount > 0)
      std::fprintf(stderr, "korvanta %s: no coastline (land.bin): typed positions are not checked for land\n", command);
  }
  if (typedCount > 0) {
    engine::PositionClassifier classifier(graph, maskGetter);
    for (const ResolvedStop& s : stops) {
      if (!s.typed) continue;
      std::string note;
      // Without a coastline, the classifier judges the position by the network and mask alone.
      if (std::optional<std::string> refusal = checkTypedStop(classifier, plan.land.get(), s, note)) {
        std::fprintf(stderr, "korvanta %s: %s: %s\n", command, s.query.c_str(), refusal->c_str());
        return fail(2);
      }
      if (!note.empty()) std::fprintf(stderr, "korvanta %s: %s: %s\n", command, s.query.c_str(), note.c_str());
    }
  }

  engine::VoyageRouter router(graph, maskGetter);
  engine::VoyageQuery query;
  for (const ResolvedStop& s : stops) query.stops.push_back(s.stop);
  plan.userBlocked = engine::mergePassageNames(o.avoid);
  // Sorted before `effectiveBlocked` adds the Arctic default, so `userBlocked` holds only what was
  // asked for.
  std::sort(plan.userBlocked.begin(), plan.userBlocked.end());
  query.blocked = engine::effectiveBlocked(plan.userBlocked, graph, o.allowArctic);
  query.withHours = true;
  query.speedKn = o.speedKn;
  // Only the names the user gave are checked; the Arctic ones added by default are not.
  if (!passagesKnown(command, graph, plan.userBlocked)) return fail(2);
  if (!o.allowArctic) {
    for (const ResolvedStop& s : stops) {
      // Each stop is resolved to its graph node to see whether it lies inside an Arctic passage.
      if (std::optional<std::string> passage = engine::arcticPassageAt(graph, router.resolve(s.stop).node)) {
        std::fprintf(stderr, "korvanta %s: %s\n", command,
                     engine::arcticRefusalText(stopLabel(s), *passage, engine::AllowHint::CommandLine).c_str());
        return fail(2);
      }
    }
  }
  // When the currents cannot be loaded, `month` stays empty and the distance query built above is
  // used unchanged.
  if (o.optimise) plan.month = loadCurrents(command, router, o);
  if (plan.month) {
    // The optimised route, and the shortest one timed under the same month's currents.
    query = engine::planQuery(engine::RequestMode::Auto, query.stops, query.blocked, true, plan.month, o.speedKn);
    engine::VoyageAnswer dist = router.voyage(
        engine::planQuery(engine::RequestMode::Dist, query.stops, query.blocked, true, plan.month, o.speedKn));
    if (dist.route) plan.shortest = std::move(*dist.route);
  }
  engine::VoyageAnswer answer = router.voyage(query);
  if (!answer.route) {
    std::fprintf(stderr, "korvanta %s: %s\n", command, answer.error.empty() ? "no route" : answer.error.c_str());
    return fail(1);
  }
  plan.route = std::move(*answer.route);
  plan.families = engine::familiesOf(plan.route.passages, engine::chokepointFamilies(graph));
  // The stops are replaced by the router's resolved copies, so `plan.stops` carry their nodes.
  for (ResolvedStop& s : stops) s.stop = router.resolve(s.stop);
  plan.blocked = std::move(query.blocked);
  // The season caution uses the UTC month of the ETD, else of the current time.
  const std::int64_t departMs = o.etdMs ? *o.etdMs
                                        : std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch()).count();
  plan.caution = engine::arcticSeasonCaution(plan.route.passages, utcMonth(departMs));
  status = 0;
  return plan;
}

std::optional<PlannedVoyage> planTimedVoyage(const char* command, Args args, const char* usage, PlanOptions& o,
                                             int& status, const std::vector<std::string_view>& extraValued) {
  if (!parsePlanOptions(command, args, o, extraValued)) {
    std::fputs(usage, stderr);
    status = 2;
    return std::nullopt;
  }
  // Timing needs a fixed departure; without one the command fails with status 2 before any data is
  // read.
  if (!o.etdMs) {
    std::fprintf(stderr, "korvanta %s: give the departure time with --etd, for example --etd 2027-03-27T12:00Z\n", command);
    status = 2;
    return std::nullopt;
  }
  return planVoyage(command, o, status);
}

double timingSpeedKn(const engine::ComputedRoute& route, double setSpeedKn) {
  // The average over the route: 1,200 nm in 100 h gives 12 kn. Missing or zero hours fall back to
  // the set speed, which also avoids dividing by zero.
  return route.totalHours && *route.totalHours > 0 ? route.totalNm / *route.totalHours : setSpeedKn;
}

}  // namespace korvanta::cli

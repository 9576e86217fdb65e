// Planning a voyage from the command line, shared by the commands that take stops (`route`,
// `export`, `clock`, `loadline`). Options and stops are read the same way everywhere:
//
//   FROM TO [VIA…] [--speed KN] [--etd ISO8601] [--avoid NAME]… [--allow-arctic] [--json]
//                  [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE] [--routeing FILE]
//                  [--optimise [--currents DIR]]
//
// plus the options of the command itself that take a value (its `extraValued`).
// Stops are read as the planner reads them: a UN/LOCODE or port id, a typed position, else the
// port search's best match (several equally good matches are refused and listed). The voyage
// sails FROM, the VIA stops in order, then TO. The Arctic passages are avoided unless
// --allow-arctic is given; a stop inside the Arctic route limits is then refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "engine/land_test.hpp"
#include "engine/lane_graph.hpp"
#include "engine/position_class.hpp"
#include "engine/voyage_router.hpp"
#include "route_data.hpp"
#include "voyage/ports.hpp"

namespace korvanta::cli {

struct PlanOptions {
  std::vector<std::string> stops;  // as typed: FROM, TO, VIA…
  double speedKn = 0;              // 0: the planner's default
  std::optional<std::int64_t> etdMs;
  std::vector<std::string> avoid;
  bool allowArctic = false;
  bool json = false;
  std::optional<std::string> graphFile, portsFile, maskFile, landFile, routeingFile;
  bool optimise = false;                  // plan for time with the departure month's currents
  std::optional<std::string> currentsDir;  // the installed climatology, else data/currents beside the program
  std::map<std::string, std::string> extra;  // the command's own valued options, by name ("--format")
};

// A stop as resolved from the command line.
struct ResolvedStop {
  std::string query;
  std::string name;    // port name, or the position text
  std::string locode;
  std::string tz;      // the port's time zone; empty for a typed position
  bool typed = false;  // a typed position
  engine::RouteStop stop;
};

struct PlannedVoyage {
  std::optional<engine::LaneGraph> graph;
  MaskRead mask;
  std::shared_ptr<engine::LandTest> land;  // when the coastline was read
  std::vector<ResolvedStop> stops;         // in sailing order, resolved to their nodes
  engine::ComputedRoute route;
  std::vector<std::string> userBlocked;    // the passages asked to be avoided, merged and sorted
  std::vector<std::string> blocked;        // those with the Arctic default added
  std::vector<std::string> families;       // chokepoint families passed
  std::string caution;                     // the season caution of an Arctic route, or empty
  // With --optimise and a month loaded: the month's key, and the shortest route timed under the
  // same currents (the optimised one is `route`).
  std::optional<std::string> month;
  std::optional<engine::ComputedRoute> shortest;

  const engine::SeaMask* maskPtr() const { return mask.mask ? &*mask.mask : nullptr; }
};

// Resolves one stop as typed (UN/LOCODE or port id, typed position, else the port search's one
// best match); a typed position gets the id "wp:c<n>" with n counted in `typedCount`. None with
// the reason in `error` otherwise.
std::optional<ResolvedStop> resolveStop(const voyage::PortList& ports, const std::string& query, int& typedCount,
                                        std::string& error);

// A typed position against the network and, when given, the coastline: the refusal sentence, or
// none (with `note` set to what the planner would say about it, or empty).
std::optional<std::string> checkTypedStop(engine::PositionClassifier& classifier, engine::LandTest* land,
                                          const ResolvedStop& stop, std::string& note);

// True when every name is a passage of the graph; otherwise prints "korvanta <command>: '<name>'
// is not a passage of the lane graph …" for the first that is not.
bool passagesKnown(const char* command, const engine::LaneGraph& graph, const std::vector<std::string>& names);

// Reads the options above and the command's `extraValued` ones; prints "korvanta <command>:
// <reason>" and answers false on a bad option or fewer than two stops.
bool parsePlanOptions(const char* command, Args args, PlanOptions& o,
                      const std::vector<std::string_view>& extraValued = {});

// Resolves the stops, checks typed positions against the coastline and plans the voyage. On
// failure prints "korvanta <command>: <reason>" and answers none with the exit status in `status`
// (1 the data could not be read or no route, 2 an unknown or ambiguous stop, an unknown passage,
// a refused position or an Arctic stop). `wantLand` reads the coastline even when no position was
// typed (for the commands that check a route against it).
std::optional<PlannedVoyage> planVoyage(const char* command, const PlanOptions& o, int& status, bool wantLand = false);

// For the commands that time a voyage (`clock`, `loadline`): reads the options, insists on an ETD
// and plans. On failure prints the reason (and `usage` for bad options) and answers none with the
// exit status in `status`.
std::optional<PlannedVoyage> planTimedVoyage(const char* command, Args args, const char* usage, PlanOptions& o,
                                             int& status, const std::vector<std::string_view>& extraValued = {});

// The coastline's land test from `file` (the compact land.bin or GeoJSON), else land.bin or
// land.geojson beside the program; none (with the reason printed) when it cannot be read.
std::shared_ptr<engine::LandTest> readLand(const char* command, const std::optional<std::string>& file);

// The speed a voyage is timed at: the route's own hours where it has them, else the set speed.
double timingSpeedKn(const engine::ComputedRoute& route, double setSpeedKn);

// "2026-03-01T08:00Z", "…:00+01:00", "2026-03-01 08:00", "2026-03-01" (UTC when no offset).
std::optional<std::int64_t> parseEtd(std::string_view text);
// "2026-03-01 08:00 UTC".
std::string utcText(std::int64_t ms);
// "Rotterdam (NLRTM)".
std::string stopLabel(const ResolvedStop& s);
// ms of the ETA: ETD + the route's hours.
std::int64_t etaOf(std::int64_t etdMs, const engine::ComputedRoute& route);

}  // namespace korvanta::cli

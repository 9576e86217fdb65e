// Planning a voyage from the command line, shared by the commands that take stops: `route`,
// `clock`, `loadline`. Options and stops are read the same way everywhere:
//
//   FROM TO [VIA…] [--speed KN] [--etd ISO8601] [--avoid NAME]… [--json]
//                  [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE] [--loadline FILE]
//
// Stops are UN/LOCODEs, port ids, port names or typed positions; the voyage sails FROM, the VIA
// stops in order, then TO.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "engine/voyage_router.hpp"

namespace korvanta::cli {

struct PlanOptions {
  std::vector<std::string> stops;  // as typed: FROM, TO, VIA…
  double speedKn = 0;              // 0: the planner's default
  std::optional<std::int64_t> etdMs;
  std::vector<std::string> avoid;
  bool json = false;
  std::optional<std::string> graphFile, portsFile, maskFile, landFile;
  std::optional<std::string> loadlineFile;  // --loadline FILE: read by `loadline` only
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
  std::vector<ResolvedStop> stops;  // in sailing order
  engine::ComputedRoute route;
  std::vector<std::string> blocked;   // sorted, merged passage names
  std::vector<std::string> families;  // chokepoint families passed
};

// Reads the options above; prints "korvanta <command>: <reason>" and answers false on a bad option
// or fewer than two stops.
bool parsePlanOptions(const char* command, Args args, PlanOptions& o);

// Resolves the stops, checks typed positions against the coastline and plans the voyage. On
// failure prints "korvanta <command>: <reason>" and answers none with the exit status in `status`
// (1 the data could not be read or no route, 2 an unknown stop or passage, a refused position).
std::optional<PlannedVoyage> planVoyage(const char* command, const PlanOptions& o, int& status);

// For the commands that time a voyage (`clock`, `loadline`): reads the options, insists on an ETD
// and plans. On failure prints the reason (and `usage` for bad options) and answers none with the
// exit status in `status`.
std::optional<PlannedVoyage> planTimedVoyage(const char* command, Args args, const char* usage, PlanOptions& o,
                                             int& status);

// The speed a voyage is timed at: the route's own hours where it has them (with currents), else
// the set speed.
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

// Planning a voyage from command-line arguments, shared by the commands that plan one (route,
// export): the options FROM TO [VIA…] --speed --etd --avoid and the data files, stop
// resolution (port ids, UN/LOCODEs, names, typed positions checked against the coastline) and
// the engine's answer.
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
#include "engine/voyage_router.hpp"
#include "route_data.hpp"
#include "settings/settings.hpp"

namespace korvanta::cli {

struct RouteOptions {
  std::vector<std::string> stops;  // as typed: FROM, TO, VIA…
  double speedKn = settings::kDefaultSpeedKn;
  std::optional<std::int64_t> etdMs;
  std::vector<std::string> avoid;
  bool json = false;
  std::optional<std::string> graphFile, portsFile, maskFile, landFile;
};

// Options of the calling command: those that take a value (their values land in `values`), and
// whether --json is one of them.
struct ExtraOptions {
  std::vector<std::string_view> valued;
  std::map<std::string, std::string> values;
  bool json = false;
};

// A stop as resolved from the command line.
struct ResolvedStop {
  std::string query;
  std::string name;    // port name, or the position text
  std::string locode;
  bool typed = false;  // a typed position
  engine::RouteStop stop;
};

struct PlannedVoyage {
  RouteOptions options;
  std::optional<engine::LaneGraph> graph;
  MaskRead mask;
  std::shared_ptr<engine::LandTest> land;  // when the coastline was read
  std::vector<ResolvedStop> stops;         // in sailing order
  engine::VoyageQuery query;
  engine::ComputedRoute route;
  std::vector<std::string> families;
};

inline constexpr int kUsageError = -1;

// Plans the voyage the arguments describe; messages go to stderr as "korvanta COMMAND: …".
// Returns 0, kUsageError (the caller prints its usage), 1 (data unreadable, no route) or 2 (an
// unknown stop or passage, a refused position). `wantLand` reads the coastline even when no
// position was typed.
int planVoyage(const char* command, Args args, ExtraOptions& extra, bool wantLand, PlannedVoyage& plan);

}  // namespace korvanta::cli

// The route editor's checks on the shipped data: Rotterdam → Singapore converted into editor
// waypoints, its legs split at their middles until it has 300 waypoints, then every check
// (ETA drift, zero legs, speeds, land on legs and in XTD corridors, lane room, waypoints on land,
// turn radii, sharp turns) per iteration. Two cases: nothing changed against the origin (the lane
// room and turn checks only), and every leg changed (every land test runs as well). Land and
// routeing indices are built before timing; the lane room of legs is kept between runs (as the
// editor keeps it between edits), warmed by one run before timing. Reports mean/median/stddev over 5 repetitions;
// asserts nothing. Target: 20 ms natively for the checks of a 300-waypoint route.
//
//   build/bin/bench_editor_checks
//
// Needs <data root>/data/graph.json, ports.json, seamask.bin, land.geojson and
// routeing_merged.json from the data build.
#include <benchmark/benchmark.h>

#include "bench_data.hpp"

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "editor/convert.hpp"
#include "editor/route_checks.hpp"
#include "engine/graph_loader.hpp"
#include "engine/land_check.hpp"
#include "engine/land_test.hpp"
#include "engine/routeing.hpp"
#include "engine/voyage_router.hpp"
#include "voyage/ports.hpp"

namespace {

using namespace korvanta;

constexpr std::size_t kWaypoints = 300;

struct Data {
  bench::PlannedVoyage planned;
  editor::Waypoints wps;  // kWaypoints of them
  editor::EditOrigin unchanged;
  bool ok = false;
};

Data* data() {
  static Data d = [] {
    Data x;
    x.planned = bench::planRotterdamSingapore();
    std::optional<engine::RouteingData> routeing =
        std::move(engine::parseRouteingData(bench::readDataText("routeing_merged.json")).data);
    if (!x.planned.ok || !routeing) return x;
    exchange::ExportInput& input = x.planned.input;
    input.etdMs = 1'772'352'000'000;
    input.lanes = exchange::laneHintsOf(std::make_shared<const engine::LaneIndex>(x.planned.graph->laneEdges(25)));
    input.room = exchange::roomOf(std::make_shared<const engine::RouteingIndex>(*routeing, x.planned.graph->laneEdges(2.5)));
    x.wps = editor::convertPlannedRoute(input).wps;
    // Split the longest leg at its middle until there are enough waypoints.
    while (x.wps.size() < kWaypoints && x.wps.size() >= 2) {
      std::size_t longest = 1;
      for (std::size_t i = 1; i < x.wps.size(); ++i)
        if (editor::legNm(x.wps, i) > editor::legNm(x.wps, longest)) longest = i;
      const geo::LatLon mid = geo::legInterpolate(x.wps[longest - 1].pos(), x.wps[longest].pos(),
                                                  x.wps[longest].legKind(), 0.5);
      x.wps = editor::insertWaypoint(x.wps, longest, mid, {});
    }
    for (std::size_t i = 0; i < x.wps.size(); ++i) x.wps[i].k = static_cast<int>(i);
    x.unchanged = editor::originOf(x.wps);
    x.ok = x.wps.size() == kWaypoints;
    return x;
  }();
  return d.ok ? &d : nullptr;
}

// Arg 0: nothing changed; 1: every leg changed (no origin).
void BM_ChecksOf300Waypoints(benchmark::State& state) {
  Data* d = data();
  if (d == nullptr) return state.SkipWithError("no shipped data: run the data build first");
  editor::CheckInput in;
  in.wps = d->wps;
  in.origin = state.range(0) == 0 ? &d->unchanged : nullptr;
  in.etdMs = d->planned.input.etdMs;
  in.land = d->planned.input.land;
  in.clearNm = d->planned.input.clearNm;
  in.room = d->planned.input.room;
  editor::RoomCache cache;
  in.roomCache = &cache;
  std::size_t found = editor::runChecks(in).size();
  for (auto _ : state) {
    const std::vector<editor::Check> checks = editor::runChecks(in);
    found = checks.size();
    benchmark::DoNotOptimize(checks);
  }
  state.counters["waypoints"] = static_cast<double>(d->wps.size());
  state.counters["checks"] = static_cast<double>(found);
}
BENCHMARK(BM_ChecksOf300Waypoints)->Arg(0)->Arg(1)->ArgName("all_changed")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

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

#include "editor/route_checks.hpp"

namespace {

using namespace korvanta;

constexpr std::size_t kWaypoints = 300;

bench::EditorRoute* data() {
  static bench::EditorRoute d = bench::editorRoute(kWaypoints);
  return d.ok ? &d : nullptr;
}

// Arg 0: nothing changed; 1: every leg changed (no origin).
void BM_ChecksOf300Waypoints(benchmark::State& state) {
  bench::EditorRoute* d = data();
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

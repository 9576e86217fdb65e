// The route export pipeline on the shipped data: Rotterdam → Singapore planned once, then the
// export track, fitting and RTZ writer per iteration — as the tool and the page export it (land
// check with the coastline polygons and sea mask, index built before timing; lane hints; XTD held
// to the lane room), without the lanes, and without the land check. Also the ZIP writer on 1 MB of route
// text. Reports mean/median/stddev over 5 repetitions; asserts nothing. The target for the RTZ
// export with the land check is 5 ms.
//
//   build/bin/bench_exchange_export
//
// Needs <data root>/data/graph.json, ports.json, seamask.bin, land.geojson and routeing_merged.json
// from the data build.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "bench_data.hpp"
#include "exchange/route_export.hpp"
#include "exchange/zip.hpp"

namespace {

using namespace korvanta;

// Rotterdam → Singapore as the export takes it, once.
const bench::PlannedVoyage* data() {
  static const bench::PlannedVoyage d = [] {
    bench::PlannedVoyage x = bench::planRotterdamSingapore();
    x.input.todayUtc = "2026-03-01";
    x.ok = bench::addLanes(x);
    return x;
  }();
  return d.ok ? &d : nullptr;
}

void BM_RtzRotterdamSingapore(benchmark::State& state) {
  const bench::PlannedVoyage* d = data();
  if (d == nullptr) return state.SkipWithError("no shipped data: run the data build first");
  exchange::ExportInput in = d->input;
  // 2: as exported; 1: without lane hints and room; 0: without the land check either.
  if (state.range(0) <= 1) in.lanes = {}, in.room = {};
  if (state.range(0) == 0) in.land = {};
  std::size_t wpts = 0;
  for (auto _ : state) {
    const exchange::RouteFile f = exchange::buildRouteFile("rtz", in);
    wpts = f.data.size();
    benchmark::DoNotOptimize(f);
  }
  state.counters["line_pts"] = static_cast<double>(in.line.size());
  state.counters["rtz_bytes"] = static_cast<double>(wpts);
}
BENCHMARK(BM_RtzRotterdamSingapore)->Arg(2)->Arg(1)->Arg(0)->ArgName("checks")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ZipWrite1MB(benchmark::State& state) {
  std::string text;
  for (int i = 0; text.size() < (1 << 20); ++i)
    text += "    <waypoint id=\"" + std::to_string(i) + "\" revision=\"0\" radius=\"2\">\n";
  for (auto _ : state) benchmark::DoNotOptimize(exchange::writeZip({{"route.rtz", text, std::nullopt}}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ZipWrite1MB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

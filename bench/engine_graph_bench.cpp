// The lane graph on the real data set: building it from the JSON text, node-to-node routes
// (median and p95 per call over 1,000 seeded random pairs) and a cold fan in open ocean.
// Needs <data root>/data/graph.json from the data build.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graph_loader.hpp"

namespace {

using korvanta::engine::LaneGraph;

const std::string& graphText() {
  static const std::string text = [] {
    std::ifstream in(std::string(KORVANTA_DATA_ROOT) + "/data/graph.json", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

const LaneGraph* baseGraph() {
  static const std::optional<LaneGraph> graph = [] {
    korvanta::engine::GraphLoad load = korvanta::engine::loadLaneGraph(graphText());
    return std::move(load.graph);
  }();
  return graph ? &*graph : nullptr;
}

bool haveGraph(benchmark::State& state) {
  if (baseGraph()) return true;
  state.SkipWithError("no lane graph: run the data build (data/graph.json)");
  return false;
}

// CPU time of this thread, µs: unlike the wall clock it does not count time lost to other
// processes on a busy machine.
double threadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

void BM_LoadGraphFromJson(benchmark::State& state) {
  if (!haveGraph(state)) return;
  for (auto _ : state) {
    korvanta::engine::GraphLoad load = korvanta::engine::loadLaneGraph(graphText());
    benchmark::DoNotOptimize(load.graph);
  }
  state.counters["nodes"] = baseGraph()->nodeCount();
  state.counters["edges"] = baseGraph()->edgeCount();
  state.counters["MB"] = static_cast<double>(graphText().size()) / 1e6;
}
BENCHMARK(BM_LoadGraphFromJson)->Unit(benchmark::kMillisecond);

// 1,000 random pairs of nodes that have a way out (seed fixed), each timed on its own.
void BM_Route1000(benchmark::State& state) {
  if (!haveGraph(state)) return;
  LaneGraph graph = *baseGraph();
  std::vector<int> usable;
  for (int n = 0; n < graph.nodeCount(); ++n) {
    if (graph.outDegree(n) > 0) usable.push_back(n);
  }
  std::mt19937_64 rng(20261213);
  std::uniform_int_distribution<std::size_t> pick(0, usable.size() - 1);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 1000; ++i) pairs.emplace_back(graph.nodeId(usable[pick(rng)]), graph.nodeId(usable[pick(rng)]));

  std::vector<double> micros, cpuMicros;
  int found = 0;
  for (auto _ : state) {
    for (const auto& [from, to] : pairs) {
      const double c0 = threadCpuMicros();
      const auto t0 = std::chrono::steady_clock::now();
      const auto route = graph.route(from, to);
      const auto t1 = std::chrono::steady_clock::now();
      const double c1 = threadCpuMicros();
      benchmark::DoNotOptimize(route);
      found += route ? 1 : 0;
      micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      cpuMicros.push_back(c1 - c0);
    }
  }
  state.counters["median_us"] = percentile(micros, 0.5);
  state.counters["p95_us"] = percentile(micros, 0.95);
  state.counters["median_cpu_us"] = percentile(cpuMicros, 0.5);
  state.counters["p95_cpu_us"] = percentile(cpuMicros, 0.95);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Route1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// A fan on a graph that has never made one (scratch not yet allocated), every line accepted.
void BM_FanOfColdMidOcean(benchmark::State& state) {
  if (!haveGraph(state)) return;
  const korvanta::geo::LatLon midAtlantic{30.0, -40.0};
  std::size_t joins = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LaneGraph graph = *baseGraph();
    state.ResumeTiming();
    joins = graph.fanOf(midAtlantic, [](korvanta::geo::LatLon) { return true; }).size();
    benchmark::DoNotOptimize(joins);
  }
  state.counters["joins"] = static_cast<double>(joins);
}
BENCHMARK(BM_FanOfColdMidOcean)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// Lane holding on the real data: reading routeing_merged.json, building the routeing index
// (boundaries and short lane edges) and the lane index, and the room of one leg in the Dover
// Strait's south-west-bound lane. Targets: both indices built within 300 ms; room within 20 µs
// per leg. Needs <data root>/data/graph.json and routeing_merged.json from the data build.
#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/graph_loader.hpp"
#include "engine/routeing.hpp"

namespace {

using namespace korvanta;

std::string readData(const char* name) {
  std::ifstream in(std::string(KORVANTA_DATA_ROOT) + "/data/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Inputs {
  std::optional<engine::LaneGraph> graph;
  std::optional<engine::RouteingData> routeing;
};

const Inputs& inputs() {
  static const Inputs in = [] {
    Inputs i;
    i.graph = std::move(engine::loadLaneGraph(readData("graph.json")).graph);
    i.routeing = std::move(engine::parseRouteingData(readData("routeing_merged.json")).data);
    return i;
  }();
  return in;
}

bool ready(benchmark::State& state) {
  if (inputs().graph && inputs().routeing) return true;
  state.SkipWithError("no graph.json or routeing_merged.json: run the data build");
  return false;
}

void BM_ParseRouteing(benchmark::State& state) {
  const std::string text = readData("routeing_merged.json");
  for (auto _ : state) benchmark::DoNotOptimize(engine::parseRouteingData(text));
}
BENCHMARK(BM_ParseRouteing)->Unit(benchmark::kMillisecond);

// Both indices from the loaded document and graph, as the page builds them in idle time.
void BM_BuildRouteingAndLaneIndex(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    engine::RouteingIndex r(*inputs().routeing, inputs().graph->laneEdges(2.5));
    engine::LaneIndex l(inputs().graph->laneEdges(25));
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(l);
  }
}
BENCHMARK(BM_BuildRouteingAndLaneIndex)->Unit(benchmark::kMillisecond);

// A 2 nm leg in the Dover Strait's south-west-bound lane (a lane edge's length).
void BM_RoomOneLeg(benchmark::State& state) {
  if (!ready(state)) return;
  const engine::RouteingIndex index(*inputs().routeing, inputs().graph->laneEdges(2.5));
  const geo::LatLon from{51.10, 1.55}, to{51.08, 1.50};
  for (auto _ : state) benchmark::DoNotOptimize(index.room(from, to, true));
}
BENCHMARK(BM_RoomOneLeg)->Unit(benchmark::kMicrosecond);

// A 10 nm leg through the same lane.
void BM_RoomTenMileLeg(benchmark::State& state) {
  if (!ready(state)) return;
  const engine::RouteingIndex index(*inputs().routeing, inputs().graph->laneEdges(2.5));
  const geo::LatLon from{51.15, 1.65}, to{51.03, 1.42};
  for (auto _ : state) benchmark::DoNotOptimize(index.room(from, to, true));
}
BENCHMARK(BM_RoomTenMileLeg)->Unit(benchmark::kMicrosecond);

}  // namespace

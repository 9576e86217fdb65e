// The voyage router on the shipped data (graph, ports, sea mask): a "voyage" request between
// ports on different oceans (warm), the same between two free positions in open water (cold:
// join cache emptied every time; and warm), an "extra" request for one passage on a 3-leg
// voyage, and 500 seeded random port-to-port voyages as the command line plans them.
// Needs <data root>/data/graph.json, ports.json and seamask.bin from the data build.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "engine/graph_loader.hpp"
#include "engine/sea_mask.hpp"
#include "engine/voyage_router.hpp"
#include "voyage/ports.hpp"

namespace {

using namespace korvanta;

using bench::readDataText;

struct Data {
  std::optional<engine::LaneGraph> graph;
  std::optional<voyage::PortList> ports;
  std::optional<engine::SeaMask> mask;
  std::unique_ptr<engine::VoyageRouter> router;
};

Data* data() {
  static Data d = [] {
    Data x;
    x.graph = std::move(engine::loadLaneGraph(readDataText("graph.json")).graph);
    voyage::LoadedPorts p = voyage::loadPortList(readDataText("ports.json"));
    if (p.ok) x.ports = std::move(p.list);
    x.mask = std::move(engine::decodeSeaMask(readDataText("seamask.bin")).mask);
    return x;
  }();
  if (!d.graph || !d.ports || !d.mask) return nullptr;
  if (!d.router) d.router = std::make_unique<engine::VoyageRouter>(*d.graph, [] { return &*data()->mask; });
  return &d;
}

using bench::portStop;

engine::RouteStop portStop(const char* locode) { return portStop(*data()->ports->find(locode)); }

bool ready(benchmark::State& state) {
  if (data() != nullptr) return true;
  state.SkipWithError("no shipped data: run the data build first");
  return false;
}

void BM_VoyagePortsWarm(benchmark::State& state) {
  if (!ready(state)) return;
  engine::VoyageQuery q;
  q.stops = {portStop("NLRTM"), portStop("SGSIN")};
  for (auto _ : state) benchmark::DoNotOptimize(data()->router->voyage(q));
}
BENCHMARK(BM_VoyagePortsWarm)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// North Atlantic to the Indian Ocean, both ends in open water.
engine::VoyageQuery freeQuery() {
  engine::VoyageQuery q;
  q.stops = {{"wp:c1", 45.0, -30.0, ""}, {"wp:c2", -10.0, 75.0, ""}};
  return q;
}

void BM_VoyageFreePositionsCold(benchmark::State& state) {
  if (!ready(state)) return;
  const engine::VoyageQuery q = freeQuery();
  for (auto _ : state) {
    data()->router->legBuilder().clearCaches();
    benchmark::DoNotOptimize(data()->router->voyage(q));
  }
}
BENCHMARK(BM_VoyageFreePositionsCold)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_VoyageFreePositionsWarm(benchmark::State& state) {
  if (!ready(state)) return;
  const engine::VoyageQuery q = freeQuery();
  data()->router->voyage(q);
  for (auto _ : state) benchmark::DoNotOptimize(data()->router->voyage(q));
}
BENCHMARK(BM_VoyageFreePositionsWarm)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ExtraOnThreeLegs(benchmark::State& state) {
  if (!ready(state)) return;
  engine::VoyageQuery q;
  q.stops = {portStop("NLRTM"), portStop("ESALG"), portStop("SGSIN"), portStop("CNSHA")};
  const engine::ComputedRoute r = *data()->router->voyage(q).route;
  for (auto _ : state) {
    benchmark::DoNotOptimize(data()->router->extra(q.stops, {}, "Suez Canal", r.legNm, r.legPassages));
  }
}
BENCHMARK(BM_ExtraOnThreeLegs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FiveHundredRandomPortVoyages(benchmark::State& state) {
  if (!ready(state)) return;
  std::vector<const voyage::Port*> withNode;
  for (const voyage::Port& p : data()->ports->ports) {
    if (!p.node.empty()) withNode.push_back(&p);
  }
  for (auto _ : state) {
    std::mt19937 rng(20260301);
    std::uniform_int_distribution<std::size_t> pick(0, withNode.size() - 1);
    double total = 0;
    for (int i = 0; i < 500; ++i) {
      engine::VoyageQuery q;
      q.stops = {portStop(*withNode[pick(rng)]), portStop(*withNode[pick(rng)])};
      q.withHours = true;
      q.speedKn = 14;
      total += data()->router->voyage(q).route->totalNm;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_FiveHundredRandomPortVoyages)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

}  // namespace

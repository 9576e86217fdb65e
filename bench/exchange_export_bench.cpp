// The route export pipeline on the shipped data: Rotterdam → Singapore planned once, then the
// export track, fitting and RTZ writer per iteration — with the land check (coastline polygons
// and sea mask, index built before timing) and without it. Also the ZIP writer on 1 MB of route
// text. Reports mean/median/stddev over 5 repetitions; asserts nothing. The target for the RTZ
// export with the land check is 5 ms.
//
//   build/bin/bench_exchange_export
//
// Needs <data root>/data/graph.json, ports.json, seamask.bin and land.geojson from the data build.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "engine/graph_loader.hpp"
#include "engine/land_check.hpp"
#include "engine/land_test.hpp"
#include "engine/sea_mask.hpp"
#include "engine/voyage_router.hpp"
#include "exchange/route_export.hpp"
#include "exchange/zip.hpp"
#include "voyage/ports.hpp"

namespace {

using namespace korvanta;

std::string readText(const char* name) {
  std::ifstream in(std::string(KORVANTA_DATA_ROOT) + "/data/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Data {
  std::optional<engine::LaneGraph> graph;
  std::optional<engine::SeaMask> mask;
  std::shared_ptr<engine::LandTest> land;
  exchange::ExportInput input;
  bool ok = false;
};

Data* data() {
  static Data d = [] {
    Data x;
    x.graph = std::move(engine::loadLaneGraph(readText("graph.json")).graph);
    voyage::LoadedPorts p = voyage::loadPortList(readText("ports.json"));
    x.mask = std::move(engine::decodeSeaMask(readText("seamask.bin")).mask);
    engine::LandTestBuild built = engine::buildLandTest(readText("land.geojson"));
    x.land = built.test;
    if (!x.graph || !p.ok || !x.mask || !x.land) return x;
    while (!x.land->prepare(1000)) {
    }
    const engine::SeaMask* mask = &*x.mask;
    engine::VoyageRouter router(*x.graph, [mask] { return mask; });
    engine::VoyageQuery q;
    for (const char* locode : {"NLRTM", "SGSIN"}) {
      const voyage::Port& port = *p.list.find(locode);
      const geo::LatLon at = port.laneEnd ? *port.laneEnd : geo::LatLon{port.lat, port.lon};
      q.stops.push_back({port.id, at.lat, at.lon, port.node});
      x.input.stops.push_back({at, port.name, false});
    }
    const engine::VoyageAnswer a = router.voyage(q);
    if (!a.route) return x;
    for (const geo::LonLat& c : a.route->coords) x.input.line.push_back({c.lat, c.lon});
    x.input.speedKn = 14;
    x.input.todayUtc = "2026-03-01";
    std::shared_ptr<engine::LandTest> land = x.land;
    x.input.land = [mask, land](double lat, double lon) { return engine::land(mask, *land, lat, lon); };
    x.input.unsafe = [mask](double lat, double lon) { return engine::unsafe(*mask, lat, lon); };
    x.ok = true;
    return x;
  }();
  return d.ok ? &d : nullptr;
}

void BM_RtzRotterdamSingapore(benchmark::State& state) {
  Data* d = data();
  if (d == nullptr) return state.SkipWithError("no shipped data: run the data build first");
  exchange::ExportInput in = d->input;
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
BENCHMARK(BM_RtzRotterdamSingapore)->Arg(1)->Arg(0)->ArgName("land")->Unit(benchmark::kMillisecond)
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

// Risk zones on the shipped zone table: the zones on a 5,000-vertex route (Rotterdam → Singapore
// by Suez, the great circles between 13 turning points cut into equal pieces) with the distance
// inside each, and the zone waypoints of the same line as an export track. Reports
// mean/median/stddev over 5 repetitions; asserts nothing. Target: 5 ms natively for the zones on
// the route.
//
//   build/bin/bench_zones
//
// Needs <data root>/data/zones.json from the data build.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zones/risk_zones.hpp"
#include "zones/zone_waypoints.hpp"

namespace {

using namespace korvanta;

constexpr int kVertices = 5000;

std::shared_ptr<const zones::RiskZoneSet> table() {
  static const std::shared_ptr<const zones::RiskZoneSet> set = [] {
    std::ifstream in(std::string(KORVANTA_DATA_ROOT) + "/data/zones.json", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return std::make_shared<const zones::RiskZoneSet>(zones::readRiskZones(s.str()).set);
  }();
  return set;
}

std::vector<geo::LatLon> route() {
  const std::vector<geo::LatLon> turns{{51.95, 4.05},  {51.0, 1.6},   {48.8, -5.6},  {36.9, -9.2},  {35.95, -5.6},
                                       {37.3, 11.0},   {31.4, 32.3},  {29.9, 32.6},  {12.6, 43.4},  {12.5, 53.0},
                                       {6.0, 80.0},    {5.8, 95.2},   {1.2, 103.8}};
  std::vector<geo::LatLon> out;
  const int per = kVertices / static_cast<int>(turns.size() - 1);
  for (std::size_t i = 0; i + 1 < turns.size(); ++i) {
    for (int k = 0; k < per; ++k) out.push_back(geo::gcInterpolate(turns[i], turns[i + 1], static_cast<double>(k) / per));
  }
  while (out.size() < static_cast<std::size_t>(kVertices)) out.push_back(turns.back());
  return out;
}

void BM_ZonesOnRoute(benchmark::State& state) {
  const std::shared_ptr<const zones::RiskZoneSet> set = table();
  std::vector<geo::LonLat> coords;
  for (const geo::LatLon& p : route()) coords.push_back({p.lon, p.lat});
  std::size_t found = 0;
  for (auto _ : state) {
    const zones::RouteZones r = zones::zonesOnRoute(*set, coords);
    found = r.zones.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["zones"] = static_cast<double>(set->zones.size());
  state.counters["onRoute"] = static_cast<double>(found);
  state.counters["vertices"] = static_cast<double>(coords.size());
}
BENCHMARK(BM_ZonesOnRoute)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ZoneWaypoints(benchmark::State& state) {
  const zones::ZoneCrossingIndex index(table());
  const std::vector<geo::LatLon> pts = route();
  const std::vector<geo::LegKind> kinds(pts.size() - 1, geo::LegKind::Gc);
  const std::set<std::string> cats{"eca", "hra", "war-risk", "warlike", "piracy", "vra", "corridor", "special-area", "pssa"};
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<zones::ZoneWaypoint> w = zones::zoneWaypoints(index, pts, kinds, cats);
    found = w.size();
    benchmark::DoNotOptimize(w);
  }
  state.counters["waypoints"] = static_cast<double>(found);
}
BENCHMARK(BM_ZoneWaypoints)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

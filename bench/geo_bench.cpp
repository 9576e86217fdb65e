// Geodesy kernel: the per-call cost of the distance every search uses, and thinning a long track.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "geo/geodesy.hpp"

namespace {
using namespace korvanta::geo;

std::vector<LatLon> randomPositions(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> lat(-80, 80), lon(-180, 180);
  std::vector<LatLon> v(n);
  for (auto& p : v) p = {lat(rng), lon(rng)};
  return v;
}

void BM_gcDistanceNm(benchmark::State& state) {
  const auto pts = randomPositions(4096, 1);
  std::size_t i = 0;
  for (auto _ : state) {
    const LatLon& a = pts[i & 4095];
    const LatLon& b = pts[(i + 1) & 4095];
    benchmark::DoNotOptimize(gcDistanceNm(a.lat, a.lon, b.lat, b.lon));
    ++i;
  }
}
BENCHMARK(BM_gcDistanceNm);

// A 10,000-point wandering track (0.05° steps with noise), thinned at 0.5 nm.
void BM_thinPolyline10k(benchmark::State& state) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> noise(0, 0.02);
  std::vector<LatLon> track;
  track.reserve(10000);
  LatLon p{10, -40};
  for (int i = 0; i < 10000; ++i) {
    p = {p.lat + 0.01 + noise(rng), p.lon + 0.05 + noise(rng)};
    track.push_back(p);
  }
  for (auto _ : state) benchmark::DoNotOptimize(thinPolyline(track, 0.5));
}
BENCHMARK(BM_thinPolyline10k)->Unit(benchmark::kMillisecond);

}  // namespace

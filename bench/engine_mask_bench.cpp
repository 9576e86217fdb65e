// The sea mask and the coastline index on the shipped data (<data root>/data/seamask.bin,
// land.geojson and land.bin): decoding, safeAt, lineSafe on a 500 nm ocean line, reading the
// coastline from either file, the index build (whole and in 6 ms idle-time slices) and isLand. Positions are drawn with a fixed seed.
//
//   build/bin/bench_engine_mask
//
// The sliced build reports the longest slice both in wall-clock time (what the page feels) and
// in the thread's CPU time (the work itself, without time the machine gave to other programs).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/land_check.hpp"
#include "engine/land_test.hpp"
#include "engine/sea_mask.hpp"
#include "geo/geodesy.hpp"

namespace {

using namespace korvanta;

std::optional<std::string> readData(const char* name) {
  std::ifstream in(std::filesystem::path(KORVANTA_DATA_ROOT) / "data" / name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::optional<std::string>& maskBytes() {
  static const auto bytes = readData("seamask.bin");
  return bytes;
}
const std::optional<std::string>& landText() {
  static const auto text = readData("land.geojson");
  return text;
}
const std::optional<std::string>& landFile() {
  static const auto bytes = readData("land.bin");
  return bytes;
}
const engine::SeaMask* mask() {
  static const auto decoded = maskBytes() ? engine::decodeSeaMask(*maskBytes()) : engine::SeaMaskDecode{};
  return decoded.mask ? &*decoded.mask : nullptr;
}
engine::LandTest* landIndex() {
  static const std::shared_ptr<engine::LandTest> test = [] {
    std::shared_ptr<engine::LandTest> t = landText() ? engine::buildLandTest(*landText()).test : nullptr;
    if (t) t->isLand(0, 0);  // completes the build
    return t;
  }();
  return test.get();
}

std::vector<geo::LatLon> randomPositions(double latLo, double latHi, double lonLo, double lonHi) {
  std::mt19937_64 rng(20240601);
  std::uniform_real_distribution<double> lat(latLo, latHi), lon(lonLo, lonHi);
  std::vector<geo::LatLon> out(4096);
  for (auto& p : out) p = {lat(rng), lon(rng)};
  return out;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double wallMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_DecodeSeaMask(benchmark::State& state) {
  if (!maskBytes()) return state.SkipWithError("no seamask.bin: run the data build first");
  for (auto _ : state) {
    auto decoded = engine::decodeSeaMask(*maskBytes());
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * maskBytes()->size()));
}
BENCHMARK(BM_DecodeSeaMask)->Unit(benchmark::kMillisecond);

void BM_SafeAt(benchmark::State& state) {
  const engine::SeaMask* m = mask();
  if (m == nullptr) return state.SkipWithError("no seamask.bin");
  const auto points = randomPositions(-80, 80, -180, 180);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = points[i++ & 4095];
    benchmark::DoNotOptimize(m->safeAt(p.lat, p.lon));
  }
}
BENCHMARK(BM_SafeAt);

// 500 nm due east from 35°N 45°W, all of it open Atlantic.
void BM_LineSafe500nmOcean(benchmark::State& state) {
  const engine::SeaMask* m = mask();
  if (m == nullptr) return state.SkipWithError("no seamask.bin");
  const geo::LatLon a{35, -45};
  const geo::LatLon b = geo::destinationPoint(a.lat, a.lon, 90, 500);
  if (!m->lineSafe(a.lat, a.lon, b.lat, b.lon)) return state.SkipWithError("the test line is not open sea");
  for (auto _ : state) benchmark::DoNotOptimize(m->lineSafe(a.lat, a.lon, b.lat, b.lon));
}
BENCHMARK(BM_LineSafe500nmOcean)->Unit(benchmark::kMicrosecond);

// Reading the coastline's polygons (done once, before any slice): arg 0 parses land.geojson,
// arg 1 decodes land.bin (what the page and the program read).
void BM_LandRead(benchmark::State& state) {
  const auto& bytes = state.range(0) == 0 ? landText() : landFile();
  if (!bytes) return state.SkipWithError("no land.geojson or land.bin");
  for (auto _ : state) {
    auto built = engine::buildLandTest(*bytes);
    benchmark::DoNotOptimize(built.test);
    state.PauseTiming();
    built = {};
    state.ResumeTiming();
  }
  state.SetLabel(state.range(0) == 0 ? "land.geojson" : "land.bin");
}
BENCHMARK(BM_LandRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The index build after reading land.bin: arg 0 runs the build steps back to back, arg 1 in idle-time
// slices of prepare(6 ms). Counters: the longest slice or step, wall and CPU, and their count.
void BM_LandIndexBuild(benchmark::State& state) {
  if (!landFile()) return state.SkipWithError("no land.bin");
  const bool sliced = state.range(0) == 1;
  double longestWall = 0, longestCpu = 0, pieces = 0, totalWall = 0, totalCpu = 0;
  std::size_t edges = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto built = engine::buildLandTest(*landFile());
    state.ResumeTiming();
    for (bool done = false; !done;) {
      const double w = wallMs(), c = threadCpuMs();
      done = sliced ? built.test->prepare(engine::kLandSliceMs) : built.test->buildStep();
      const double dw = wallMs() - w, dc = threadCpuMs() - c;
      longestWall = std::max(longestWall, dw);
      longestCpu = std::max(longestCpu, dc);
      totalWall += dw;
      totalCpu += dc;
      ++pieces;
    }
    edges = built.test->bandEdgeCount();
    state.PauseTiming();
    built = {};
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["longest_ms"] = longestWall;
  state.counters["longest_cpu_ms"] = longestCpu;
  state.counters["total_cpu_ms"] = totalCpu / n;
  state.counters["pieces"] = pieces / n;
  state.counters["band_edges"] = static_cast<double>(edges);
  (void)totalWall;
}
BENCHMARK(BM_LandIndexBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// isLand over the whole globe (mostly open sea and bare bands) and along the European coast
// (the densest bands).
void BM_IsLand(benchmark::State& state) {
  engine::LandTest* land = landIndex();
  if (land == nullptr) return state.SkipWithError("no land.geojson");
  const auto points = state.range(0) == 0 ? randomPositions(-80, 80, -180, 180) : randomPositions(36, 62, -10, 30);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = points[i++ & 4095];
    benchmark::DoNotOptimize(land->isLand(p.lat, p.lon));
  }
  state.SetLabel(state.range(0) == 0 ? "globe" : "Europe");
}
BENCHMARK(BM_IsLand)->Arg(0)->Arg(1);

}  // namespace

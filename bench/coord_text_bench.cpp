// Coordinate text per call: the free-text reader on the forms people type and paste, and the
// display formats the planner redraws with every refresh.
#include <benchmark/benchmark.h>

#include <string_view>

#include "geo/coord_text.hpp"

namespace {

using korvanta::geo::CoordFormat;

constexpr std::string_view kInputs[] = {
    "14°35.2'N 120°59.8'E",       // degrees and minutes with marks, suffix letters
    "N 14 35.2 E 120 59.8",       // prefix letters, no marks
    "14.5867, 120.9978",          // decimal degrees
    "14°35′12″N 120°59′48″E",     // typographic primes, seconds
    "−33.9 151.2",                // minus sign, split in halves
    "12°61'N 10°E",               // refused: minutes
};

void BM_parsePosition(benchmark::State& state) {
  const std::string_view text = kInputs[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(korvanta::geo::parsePosition(text));
  state.SetLabel(std::string(text));
}
BENCHMARK(BM_parsePosition)->DenseRange(0, std::size(kInputs) - 1);

void BM_positionText(benchmark::State& state) {
  const auto format = static_cast<CoordFormat>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(korvanta::geo::positionText(14.586667, -120.996667, format));
}
BENCHMARK(BM_positionText)->Arg(0)->Arg(1)->Arg(2);

void BM_formatDM(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(korvanta::geo::formatDM(14.586667, -120.996667));
}
BENCHMARK(BM_formatDM);

}  // namespace

// The editor's and the export's timings in both builds, on the shipped data: export track +
// RTZ of Rotterdam → Singapore, and every check of that route split into 300 waypoints with
// nothing changed and with every leg changed. Median of 21 runs each, in ms.
// Natively: build/bin/edit_timing build. WebAssembly: node build/wasm/bin/edit_timing.js build
// (the argument is the data build's root, whose data/ folder holds the files).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "../bench_data.hpp"

namespace {

using namespace korvanta;

double medianMs(const std::function<std::size_t()>& run) {
  std::vector<double> ms;
  std::size_t keep = run();  // warm-up (also fills the editor's lane-room cache)
  for (int i = 0; i < 21; ++i) {
    const auto a = std::chrono::steady_clock::now();
    keep += run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  if (keep == 0) std::fputc(' ', stderr);  // keeps the work alive
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: edit_timing DATA_ROOT\n");
    return 2;
  }
  bench::dataRoot() = argv[1];
  bench::EditorRoute route = bench::editorRoute(300);
  if (!route.ok) {
    std::fprintf(stderr, "edit_timing: no shipped data under %s/data\n", argv[1]);
    return 1;
  }
  const exchange::ExportInput& input = route.planned.input;
  const double exportMs = medianMs([&] { return exchange::buildRouteFile("rtz", input).data.size(); });
  editor::RoomCache cache;
  editor::CheckInput in;
  in.wps = route.wps;
  in.etdMs = input.etdMs;
  in.land = input.land;
  in.clearNm = input.clearNm;
  in.room = input.room;
  in.roomCache = &cache;
  in.origin = &route.unchanged;
  const double unchangedMs = medianMs([&] { return editor::runChecks(in).size() + 1; });
  in.origin = nullptr;
  const double changedMs = medianMs([&] { return editor::runChecks(in).size() + 1; });
  std::printf("export_rtz_ms %.2f checks300_unchanged_ms %.2f checks300_changed_ms %.2f\n", exportMs, unchangedMs,
              changedMs);
  return 0;
}

// Prints the native core's answers for the cases that tests/wasm/smoke.cjs asks the
// WebAssembly core, one "name args => value" line each, so the two builds can be compared.
// With a data folder as argument (holding graph.json) it also loads the lane graph into the
// engine session ("load graph FILE => answer") and plans the engine cases.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "binding/call_surface.hpp"
#include "binding/engine_session.hpp"
#include "geo/geodesy.hpp"
#include "wasm_cases.hpp"

int main(int argc, char** argv) {
  using namespace korvanta::geo;
  for (const auto& c : korvanta::wasmcheck::kPairs) {
    std::printf("gcDistanceNm %.17g %.17g %.17g %.17g => %.17g\n", c[0], c[1], c[2], c[3],
                gcDistanceNm(c[0], c[1], c[2], c[3]));
    std::printf("initialCourse %.17g %.17g %.17g %.17g => %.17g\n", c[0], c[1], c[2], c[3],
                initialCourse({c[0], c[1]}, {c[2], c[3]}));
    std::printf("rhumbDistanceNm %.17g %.17g %.17g %.17g => %.17g\n", c[0], c[1], c[2], c[3],
                rhumbDistanceNm(c[0], c[1], c[2], c[3]));
  }
  for (double x : korvanta::wasmcheck::kLons) std::printf("wrapLon %.17g => %.17g\n", x, wrapLon(x));
  for (const char* request : korvanta::wasmcheck::kCalls) {
    std::printf("call %s => %s\n", request, korvanta::binding::call(request).c_str());
  }
  if (argc < 2) return 0;
  const std::filesystem::path graphFile = std::filesystem::path(argv[1]) / "graph.json";
  std::ifstream in(graphFile, std::ios::binary);
  if (!in) return 0;  // no data build: the engine cases are left out
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::printf("call %s => %s\n", korvanta::wasmcheck::kEngineCalls[0],
              korvanta::binding::call(korvanta::wasmcheck::kEngineCalls[0]).c_str());
  std::printf("load graph %s => %s\n", graphFile.string().c_str(),
              korvanta::binding::loadData("graph", bytes.str()).c_str());
  for (const char* request : korvanta::wasmcheck::kEngineCalls) {
    std::printf("call %s => %s\n", request, korvanta::binding::call(request).c_str());
  }
  return 0;
}

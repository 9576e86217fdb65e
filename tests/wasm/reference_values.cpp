// Prints the native core's answers for the cases that tests/wasm/smoke.cjs asks the
// WebAssembly core, one "name args => value" line each, so the two builds can be compared.
#include <cstdio>

#include "binding/call_surface.hpp"
#include "geo/geodesy.hpp"
#include "wasm_cases.hpp"

int main() {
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
  return 0;
}

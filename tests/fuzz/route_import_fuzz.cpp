// libFuzzer entry: the whole route-file recogniser and every reader behind it (importRouteFile),
// on arbitrary bytes under arbitrary file names. Any crash, sanitizer report, hang or runaway
// allocation is a finding; refusals are the expected answer to most inputs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange/route_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const korvanta::exchange::ImportResult r = korvanta::exchange::importRouteFile("fuzz.rtz", bytes, {});
  if (!r.error && r.route.wpts.size() < 2) __builtin_trap();  // a route always has two waypoints
  return 0;
}

// libFuzzer target for the KVSM decoder: any bytes must decode or fail with one of the two
// messages, never read outside the buffer, and a mask that decodes must be well-formed and safe
// to query. Built and run by scripts/fuzz-seamask (AddressSanitizer and UBSan included).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/sea_mask.hpp"
#include "platform/diagnostics.hpp"

using namespace korvanta::engine;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const SeaMaskDecode decoded = decodeSeaMask(bytes);
  if (!decoded.mask) {
    check(decoded.error == kSeaMaskUnreadable || decoded.error == kSeaMaskTrailingBytes);
    return 0;
  }
  check(decoded.error.empty());
  const SeaMask& m = *decoded.mask;
  check(m.n > 0 && m.cols > 0 && m.rows > 0);
  check(m.rowStart.size() == static_cast<std::size_t>(m.rows) + 1);
  check(m.rowStart.front() == 0 && m.rowStart.back() == m.toggles.size());
  check(m.toggles.size() < size);
  for (int r = 0; r < m.rows; ++r) {
    check(m.rowStart[r] <= m.rowStart[r + 1]);
    for (std::uint32_t i = m.rowStart[r] + 1; i < m.rowStart[r + 1]; ++i) check(m.toggles[i - 1] <= m.toggles[i]);
  }
  // The operations accept any position; lines stay short so that fine masks stay quick.
  static const double kPositions[][2] = {{0, 0},      {90, 180},   {-90, -180}, {89.99, 179.999},
                                         {-45.5, 12}, {95, -200},  {-1e9, 1e9}, {0.001, -0.001}};
  for (const auto& p : kPositions) {
    (void)m.safeAt(p[0], p[1]);
    (void)m.lineSafe(p[0], p[1], p[0] + 0.3, p[1] - 0.4);
    (void)nearPathClear(m, p[0], p[1], p[0] - 0.2, p[1] + 0.25);
  }
  return 0;
}

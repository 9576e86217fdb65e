// The KVSM decoder, the three mask operations and the coarse join check on hand-made masks.
#include "engine/sea_mask.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/sea_mask_fixture.hpp"
#include "platform/diagnostics.hpp"

namespace korvanta::engine {
namespace {

using masks::encodeMask;
using masks::MaskSpec;
using masks::uniformMask;

// A 1° mask (n = 1, 360 × 180). Row 0 (90°N…89°N) safe throughout; row 89 (1°N…0°) safe only
// in column 0 (180°W…179°W); row 90 (0°…1°S) safe only in column 359 (179°E…180°); row 91 has
// an odd count (safe from column 10 to the east end); row 92 toggles twice at column 5 (a
// zero-width run: still unsafe there); the rest, including the last row, unsafe.
MaskSpec degreeMask() {
  MaskSpec spec{1, 360, 180, 1, {}};
  spec.toggles.resize(180);
  spec.toggles[0] = {0};
  spec.toggles[89] = {0, 1};
  spec.toggles[90] = {359};
  spec.toggles[91] = {10};
  spec.toggles[92] = {5, 5, 7, 300};
  return spec;
}

TEST(SeaMaskDecode, ReadsHeaderAndRowsIncludingMultiByteVarints) {
  MaskSpec spec = degreeMask();
  spec.toggles[93] = {200, 330};  // differences of 200 and 130 take two bytes each
  const SeaMaskDecode d = decodeSeaMask(encodeMask(spec));
  ASSERT_TRUE(d.mask) << d.error;
  const SeaMask& m = *d.mask;
  EXPECT_EQ(m.n, 1);
  EXPECT_EQ(m.cols, 360);
  EXPECT_EQ(m.rows, 180);
  EXPECT_DOUBLE_EQ(m.cellDeg(), 1.0);
  ASSERT_EQ(m.rowStart.size(), 181u);
  const auto row = [&](int r) {
    return std::vector<std::uint16_t>(m.toggles.begin() + m.rowStart[r], m.toggles.begin() + m.rowStart[r + 1]);
  };
  EXPECT_EQ(row(0), (std::vector<std::uint16_t>{0}));
  EXPECT_EQ(row(92), (std::vector<std::uint16_t>{5, 5, 7, 300}));
  EXPECT_EQ(row(93), (std::vector<std::uint16_t>{200, 330}));
  EXPECT_TRUE(row(179).empty());
  EXPECT_EQ(m.toggles.size(), 11u);
}

TEST(SeaMaskDecode, EveryFailureHasItsMessage) {
  const std::string good = encodeMask(degreeMask());
  std::string version2 = good;
  version2[4] = 2;
  std::string badMagic = good;
  badMagic[0] = 'k';
  std::string zeroN = good;
  zeroN[5] = 0;
  std::string zeroRows = good;
  zeroRows[8] = 0;
  zeroRows[9] = 0;
  // Header of a one-row mask followed by a row whose varint never ends.
  MaskSpec oneRow{1, 360, 1, 1, {{}}};
  const std::string oneRowHeader = encodeMask(oneRow).substr(0, 10);
  // A row claiming more toggles than bytes remain.
  std::string countTooLarge = oneRowHeader;
  masks::putVarint(countTooLarge, 1000);
  countTooLarge += std::string(4, '\0');
  // A column beyond 16 bits (differences of 65535 and 1).
  std::string columnOverflow = oneRowHeader;
  masks::putVarint(columnOverflow, 2);
  masks::putVarint(columnOverflow, 65535);
  masks::putVarint(columnOverflow, 1);
  // A varint of more than 32 significant bits.
  std::string hugeVarint = oneRowHeader + std::string("\x80\x80\x80\x80\x80\x01", 6);

  const std::string unreadable{kSeaMaskUnreadable};
  const std::string trailing{kSeaMaskTrailingBytes};
  const struct {
    const char* name;
    std::string bytes;
    const std::string& error;
  } cases[] = {
      {"empty", "", unreadable},
      {"nine bytes", good.substr(0, 9), unreadable},
      {"version 2", version2, unreadable},
      {"bad magic", badMagic, unreadable},
      {"zero cells per degree", zeroN, unreadable},
      {"zero rows", zeroRows, unreadable},
      {"one byte appended", good + '\0', trailing},
      {"last byte removed", good.substr(0, good.size() - 1), trailing},
      {"header only", good.substr(0, 10), trailing},
      {"varint runs past the end", oneRowHeader + "\x81", trailing},
      {"difference runs past the end", oneRowHeader + "\x01\x85", trailing},
      {"count beyond the bytes left", countTooLarge, trailing},
      {"column beyond 16 bits", columnOverflow, trailing},
      {"varint beyond 32 bits", hugeVarint, trailing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An exactly sized heap copy: a read past the end would land outside the allocation.
    const std::vector<char> exact(c.bytes.begin(), c.bytes.end());
    const SeaMaskDecode d = decodeSeaMask(std::string_view(exact.data(), exact.size()));
    EXPECT_FALSE(d.mask);
    EXPECT_EQ(d.error, c.error);
  }
}

class RecordingSink : public platform::DiagnosticsSink {
 public:
  RecordingSink() : previous_(platform::setDiagnosticsSink(this)) {}
  ~RecordingSink() override { platform::setDiagnosticsSink(previous_); }
  void warn(std::string_view message) override { messages.emplace_back(message); }
  std::vector<std::string> messages;

 private:
  platform::DiagnosticsSink* previous_;
};

TEST(SeaMaskLoad, FailuresAreLoggedWithTheFixedWarningOnly) {
  const std::string good = encodeMask(degreeMask());
  const std::vector<std::string> once{std::string(kSeaMaskUnavailable)};
  {
    RecordingSink sink;
    EXPECT_TRUE(loadSeaMask(good));
    EXPECT_TRUE(sink.messages.empty());
  }
  {
    RecordingSink sink;
    EXPECT_FALSE(loadSeaMask(good + "x"));
    EXPECT_EQ(sink.messages, once);
  }
  {
    RecordingSink sink;
    EXPECT_FALSE(loadSeaMask(std::nullopt));  // the download failed
    EXPECT_EQ(sink.messages, once);
  }
}

TEST(SeaMaskSafeAt, ColumnsRowsAndWrapping) {
  const SeaMask m = masks::decodeOrDie(encodeMask(degreeMask()));
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double lat, lon;
    bool safe;
  } cases[] = {
      // ±180 read column 0; 179.999 the last column; unreduced longitudes wrap.
      {0.5, 180.0, true},     {0.5, -180.0, true},    {0.5, 179.999, false},  {0.5, 540.0, true},
      {0.5, -179.5, true},    {0.5, -178.5, false},   {0.5, 181.5, false},    {-0.5, 179.999, true},
      {-0.5, 180.0, false},   {-0.5, -180.0, false},  {-0.5, -180.5, true},   {-0.5, 539.5, true},
      // Latitude 0 belongs to the row below it; beyond ±90 to the first or last row.
      {0.0, -179.5, false},   {0.0, 179.5, true},     {90.0, 0.0, true},      {95.0, 10.0, true},
      {kInf, 10.0, true},     {-89.5, 0.0, false},    {-90.0, 0.0, false},    {-200.0, 0.0, false},
      // An odd count leaves the row safe to its east end; a repeated toggle opens nothing.
      {-1.5, -170.0, true},   {-1.5, 179.9, true},    {-1.5, -170.5, false},  {-2.5, -175.5, false},
      {-2.5, -174.5, false},  {-2.5, -173.5, false},  {-2.5, -172.5, true},   {-2.5, 119.5, true},
      {-2.5, 120.5, false},
      // No cell for a NaN or an infinite longitude.
      {kNaN, 0.0, false},     {0.5, kNaN, false},     {0.5, kInf, false},     {89.5, -kInf, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m.safeAt(c.lat, c.lon), c.safe) << c.lat << ", " << c.lon;
  }
}

// A 3′ mask, safe everywhere except one column of cells (175°W … 174.95°W is col 100).
SeaMask maskWithUnsafeColumn(std::uint16_t col) { return masks::decodeOrDie(encodeMask(uniformMask({0, col, static_cast<std::uint16_t>(col + 1)}))); }

TEST(SeaMaskLineSafe, EndsAndCoincidentPoints) {
  const SeaMask m = maskWithUnsafeColumn(100);  // unsafe between 175°W and 174.95°W
  EXPECT_TRUE(m.lineSafe(10, 10, 10, 10));
  EXPECT_TRUE(m.lineSafe(10, 10, 10.3, 10.4));
  // An unsafe end fails even though everything between is safe.
  EXPECT_FALSE(m.lineSafe(10, -174.97, 10, -172));
  EXPECT_FALSE(m.lineSafe(10, -172, 10, -174.97));
  EXPECT_FALSE(m.lineSafe(10, -174.97, 10, -174.97));
  // A line crossing the unsafe column, either way round.
  EXPECT_FALSE(m.lineSafe(10, -176, 10, -174));
  EXPECT_FALSE(m.lineSafe(10, -174, 10, -176));
}

TEST(SeaMaskLineSafe, StepShrinksWithTheCellWidthAtHighLatitude) {
  // At 80°N a cell is 0.52 nm wide; steps of half a cell's height (1.5 nm) would jump it.
  const SeaMask m = maskWithUnsafeColumn(100);
  for (double start = -175.30; start < -175.0; start += 0.013) {
    EXPECT_FALSE(m.lineSafe(80.02, start, 80.02, start + 0.6)) << start;
  }
  EXPECT_TRUE(m.lineSafe(80.02, -176.0, 80.02, -175.1));
  // Near the pole the step is floored at 5 % of the base step: long lines still end.
  const SeaMask open = masks::decodeOrDie(encodeMask(uniformMask({0})));
  EXPECT_TRUE(open.lineSafe(89.99, 0, 89.99, 180));
  EXPECT_TRUE(open.lineSafe(-60, 20, 60, -150));
}

TEST(SeaMaskLineSafe, FollowsTheGreatCircleNotTheRhumbLine) {
  // Along 60°N from 30°W to 30°E the great circle rises to about 63.4°N. Rows between 61°N and
  // 63°N unsafe: the rhumb line would pass, the great circle does not.
  MaskSpec spec = uniformMask({0});
  for (int row = (90 - 63) * 20; row < (90 - 61) * 20; ++row) spec.toggles[static_cast<std::size_t>(row)] = {};
  const SeaMask m = masks::decodeOrDie(encodeMask(spec));
  EXPECT_FALSE(m.lineSafe(60, -30, 60, 30));
  EXPECT_TRUE(m.lineSafe(60, -30, 60, -29));
}

TEST(NearPathClear, LastEightMilesAreNotChecked) {
  const SeaMask land = masks::decodeOrDie(encodeMask(uniformMask({})));  // no safe cell anywhere
  // 7.9 nm to go: clear without looking at the mask; 8.5 nm: the first sample fails.
  EXPECT_TRUE(nearPathClear(land, 0, 0, 7.9 / 60.0, 0));
  EXPECT_TRUE(nearPathClear(land, 0, 0, 0, 7.9 / 60.0));
  EXPECT_FALSE(nearPathClear(land, 0, 0, 8.5 / 60.0, 0));
  EXPECT_TRUE(nearPathClear(land, 5, 5, 5, 5));
  EXPECT_FALSE(nearPathClear(land, std::nan(""), 0, 1, 1));
}

TEST(NearPathClear, UnsafeCellsPassWhenANeighbourIsSafe) {
  // One unsafe column: every sample in it has safe cells beside it.
  EXPECT_TRUE(nearPathClear(maskWithUnsafeColumn(100), 10, -176, 10, -174));
  // Three unsafe columns (175.05°W … 174.9°W): the middle one has no safe neighbour.
  const SeaMask wide = masks::decodeOrDie(encodeMask(uniformMask({0, 99, 102})));
  EXPECT_FALSE(nearPathClear(wide, 10, -176, 10, -174));
  // A node inside the wall: the last 8 nm before it are not looked at.
  EXPECT_TRUE(nearPathClear(wide, 10, -175.2, 10, -174.92));
}

TEST(NearPathClear, CrossesTheAntimeridianTheShortWay) {
  // Safe only within 0.5° of the antimeridian: the join from 179.8°E to 179.8°W (24 nm) stays
  // there; sampling the long way round would meet unsafe cells at once.
  const SeaMask m = masks::decodeOrDie(encodeMask(uniformMask({0, 10, 7190})));
  EXPECT_TRUE(nearPathClear(m, 0.3, 179.8, 0.3, -179.8));
  EXPECT_TRUE(nearPathClear(m, 0.3, -179.8, 0.3, 179.8));
  EXPECT_FALSE(nearPathClear(m, 0.3, 179.8, 0.3, 179.0));
}

}  // namespace
}  // namespace korvanta::engine

#include "kvsm_writer.hpp"

#include <gtest/gtest.h>

#include "engine/leb128.hpp"
#include "engine/sea_mask.hpp"

namespace korvanta::databuild {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(KvsmWriter, VarintsAreLittleEndianBase128) {
  struct Case {
    std::uint32_t value;
    std::string encoded;
  };
  const Case cases[] = {
      {0, bytes({0x00})},          {1, bytes({0x01})},          {127, bytes({0x7F})},
      {128, bytes({0x80, 0x01})},  {300, bytes({0xAC, 0x02})},  {7199, bytes({0x9F, 0x38})},
      {16383, bytes({0xFF, 0x7F})}, {16384, bytes({0x80, 0x80, 0x01})},
  };
  for (const Case& c : cases) {
    std::string out;
    engine::appendLeb128(out, c.value);
    EXPECT_EQ(out, c.encoded) << c.value;
  }
}

TEST(KvsmWriter, RowTogglesStartUnsafe) {
  //  column   0123456789
  //  row      ##..#....#   (# safe)
  const std::uint8_t row[] = {1, 1, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(rowToggles(row, 10), (std::vector<std::uint16_t>{0, 2, 4, 5, 9}));
  const std::uint8_t none[] = {0, 0, 0};
  EXPECT_TRUE(rowToggles(none, 3).empty());
}

// A 1-cell-per-degree world (360 × 180) with a few rows drawn in, written and read back with
// the program's own decoder: every cell must come back as written.
TEST(KvsmWriter, RoundTripsThroughTheDecoder) {
  CellFlags safe(GridShape{1});
  for (int c = 0; c < 360; ++c) safe.set(0, c, true);            // a whole safe row: toggles {0}
  for (int c = 200; c < 360; ++c) safe.set(1, c, true);          // safe to the east end: odd k
  for (int c : {5, 6, 7, 300}) safe.set(90, c, true);            // two runs
  for (int c = 0; c < 360; c += 2) safe.set(45, c, true);        // 360 toggles in one row
  const std::string file = encodeKvsm(safe);
  ASSERT_EQ(file.substr(0, 10), bytes({'K', 'V', 'S', 'M', 1, 1, 0x68, 0x01, 0xB4, 0x00}));

  const engine::SeaMaskDecode decoded = engine::decodeSeaMask(file);
  ASSERT_TRUE(decoded.mask) << decoded.error;
  const CellFlags back = decodeKvsmFlags(file);
  EXPECT_EQ(back.on, safe.on);
  EXPECT_TRUE(decoded.mask->safeAt(89.5, -180));
  EXPECT_TRUE(decoded.mask->safeAt(88.5, 179.5));
  EXPECT_FALSE(decoded.mask->safeAt(88.5, 19.5));
  EXPECT_TRUE(decoded.mask->safeAt(44.5, -180 + 0.5));
  EXPECT_FALSE(decoded.mask->safeAt(44.5, -180 + 1.5));

  const KvsmStats stats = kvsmStats(safe);
  EXPECT_EQ(stats.cells, 360u * 180u);
  EXPECT_EQ(stats.safeCells, 360u + 160u + 4u + 180u);
  EXPECT_EQ(stats.maxTogglesPerRow, 360u);
}

TEST(KvsmWriter, RefusesWhatTheHeaderCannotHold) {
  EXPECT_THROW(encodeKvsm(0, 10, {{}}), std::invalid_argument);
  EXPECT_THROW(encodeKvsm(20, 70000, {{}}), std::invalid_argument);
  EXPECT_THROW(encodeKvsm(1, 10, {{3, 2}}), std::invalid_argument);   // not ascending
  EXPECT_THROW(encodeKvsm(1, 10, {{10}}), std::invalid_argument);     // beyond the row
  EXPECT_THROW(decodeKvsmFlags("KVSM"), std::runtime_error);
}

}  // namespace
}  // namespace korvanta::databuild

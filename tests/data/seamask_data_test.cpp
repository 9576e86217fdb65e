// Checks of the shipped sea mask (data/seamask.bin), read with the program's own decoder.
#include <span>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data_outputs.hpp"
#include "engine/sea_mask.hpp"
#include "kvsm_writer.hpp"

namespace korvanta {
namespace {

const std::string& maskBytes() {
  static const std::string bytes = testdata::readOutput("data/seamask.bin");
  return bytes;
}

const engine::SeaMask& mask() {
  static const engine::SeaMaskDecode decoded = engine::decodeSeaMask(maskBytes());
  static const engine::SeaMask none{};
  return decoded.mask ? *decoded.mask : none;
}

std::span<const std::uint16_t> row(int r) {
  const auto& m = mask();
  return {m.toggles.data() + m.rowStart[r], m.toggles.data() + m.rowStart[r + 1]};
}

TEST(SeaMaskData, HeaderAndFixedRows) {
  const engine::SeaMaskDecode decoded = engine::decodeSeaMask(maskBytes());
  ASSERT_TRUE(decoded.mask) << decoded.error;
  EXPECT_EQ(mask().n, 20);
  EXPECT_EQ(mask().cols, 7200);
  EXPECT_EQ(mask().rows, 3600);
  ASSERT_EQ(row(0).size(), 1u);  // open polar sea: safe from column 0 to the end
  EXPECT_EQ(row(0)[0], 0);
  EXPECT_TRUE(row(3598).empty());
  EXPECT_TRUE(row(3599).empty());
}

TEST(SeaMaskData, TheSquareRoundZeroZeroIsClosed) {
  for (int r = 1797; r <= 1802; ++r)
    for (int c = 3597; c <= 3602; ++c) EXPECT_FALSE(mask().safeAt(90.0 - (r + 0.5) / 20, -180.0 + (c + 0.5) / 20));
  EXPECT_FALSE(mask().safeAt(0, 0));
  EXPECT_TRUE(mask().safeAt(0, 0.5));
  EXPECT_TRUE(mask().safeAt(0, -0.5));
  EXPECT_TRUE(mask().safeAt(0.2, 0));
}

TEST(SeaMaskData, LandCanalsAndStraitsAreClosedOpenSeaIsNot) {
  struct Place {
    const char* what;
    double lat, lon;
    bool safe;
  };
  const Place places[] = {
      {"Paris", 48.85, 2.35, false},              {"Mato Grosso", -15, -55, false},
      {"Antarctica", -89, 0, false},              {"near the pole", 89.9, 0, true},
      {"mid Atlantic", 30, -40, true},             {"mid Pacific", 0, -150, true},
      {"Indian Ocean", -20, 80, true},             {"North Sea", 55, 3, true},
      {"Suez Canal, Great Bitter Lake", 30.33, 32.38, false},
      {"Suez Canal, El Ballah", 30.75, 32.31, false},
      {"Panama Canal, Gatun Lake", 9.2, -79.85, false},
      {"Kiel Canal", 54.2, 9.55, false},           {"Corinth Canal", 37.93, 22.99, false},
      {"Dover Strait", 51.0, 1.45, false},         {"Strait of Gibraltar", 35.95, -5.6, false},
      {"Bab-el-Mandeb", 12.6, 43.35, false},       {"Bosporus", 41.12, 29.07, false},
      {"Dardanelles", 40.2, 26.45, false},         {"Singapore Strait", 1.2, 103.9, false},
      {"Strait of Hormuz", 26.5, 56.45, false},    {"Sunda Strait", -5.95, 105.85, false},
      {"Gulf of Oman", 25, 58, true},              {"English Channel", 50.2, -1, true},
  };
  for (const Place& p : places) EXPECT_EQ(mask().safeAt(p.lat, p.lon), p.safe) << p.what;
}

// The mask must not close the narrow waters the lanes run through (canals and closed straits
// aside).
TEST(SeaMaskData, MostLaneNodesSitInSafeCells) {
  const auto graph = nlohmann::json::parse(testdata::readOutput("data/graph.json"), nullptr, false);
  ASSERT_TRUE(graph.is_object());
  std::size_t safe = 0, all = 0;
  for (const auto& [id, pos] : graph["nodes"].items()) {
    if (id[0] != 'n') continue;  // lane nodes only, not the port approaches
    ++all;
    safe += mask().safeAt(pos[0], pos[1]) ? 1 : 0;
  }
  EXPECT_GT(static_cast<double>(safe), 0.9 * static_cast<double>(all));
}

// The writer gives back the very bytes the decoder read.
TEST(SeaMaskData, WriterAndDecoderRoundTrip) {
  const auto& m = mask();
  std::vector<std::vector<std::uint16_t>> rows;
  for (int r = 0; r < m.rows; ++r) rows.emplace_back(row(r).begin(), row(r).end());
  EXPECT_TRUE(databuild::encodeKvsm(m.n, m.cols, rows) == maskBytes());
}

}  // namespace
}  // namespace korvanta

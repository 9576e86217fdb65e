#include "land_asset.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace korvanta::databuild {
namespace {

TEST(LandAsset, RingsRoundDropRepeatsAndStayClosed) {
  const Ring ring{{1.000001, 2.000001}, {1.000002, 2.000002}, {3.123456, 2.0}, {3.0, 4.0}, {1.0, 2.0}};
  const Ring rounded = roundRing(ring, 5);
  ASSERT_EQ(rounded.size(), 4u);  // the first two and the last round to one point
  EXPECT_EQ(rounded.front(), rounded.back());
  EXPECT_DOUBLE_EQ(rounded[1].lon, 3.12346);
  // An open ring is closed.
  EXPECT_EQ(roundRing({{0, 0}, {1, 0}, {1, 1}}, 5).size(), 4u);
  // A sliver that rounds to a line is gone.
  EXPECT_TRUE(roundRing({{0, 0}, {0.000001, 0}, {0, 0.000001}, {0, 0}}, 5).empty());
}

TEST(LandAsset, WritesTwoMultiPolygonsWithFiveDecimals) {
  Polygon island{{{{10.123456789, 20.987654321}, {11, 20}, {11, 21}, {10.123456789, 20.987654321}}}, ""};
  Polygon sliver{{{{0, 0}, {0.000001, 0}, {0, 0.000001}, {0, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, ""};
  LandAssetStats stats;
  const std::string text = writeLandGeoJson({island, sliver}, {island}, 5, &stats);
  const auto doc = nlohmann::json::parse(text);
  ASSERT_EQ(doc["features"].size(), 2u);
  EXPECT_EQ(doc["features"][0]["properties"]["kind"], "land");
  EXPECT_EQ(doc["features"][1]["properties"]["kind"], "minor island");
  const auto& land = doc["features"][0]["geometry"]["coordinates"];
  ASSERT_EQ(land.size(), 1u);  // the sliver's outer ring rounds away and takes its hole along
  EXPECT_EQ(stats.polygons, 2u);
  EXPECT_EQ(stats.droppedRings, 1u);
  EXPECT_NE(text.find("[10.12346,20.98765]"), std::string::npos);
}

}  // namespace
}  // namespace korvanta::databuild

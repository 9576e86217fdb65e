// Checks of the shipped coastline (data/land.geojson and the compact data/land.bin), read with
// the program's own land test.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data_outputs.hpp"
#include "engine/land_file.hpp"
#include "engine/land_test.hpp"

namespace korvanta {
namespace {

const std::string& landText() {
  static const std::string text = testdata::readOutput("data/land.geojson");
  return text;
}

TEST(LandData, PolygonsAreClosedRingsWithFiveDecimals) {
  const auto doc = nlohmann::json::parse(landText(), nullptr, false);
  ASSERT_TRUE(doc.is_object());
  std::size_t polygons = 0;
  for (const auto& feature : doc.at("features")) {
    ASSERT_EQ(feature.at("geometry").at("type"), "MultiPolygon");
    for (const auto& polygon : feature["geometry"]["coordinates"]) {
      ++polygons;
      for (const auto& ring : polygon) {
        ASSERT_GE(ring.size(), 4u);
        EXPECT_EQ(ring.front(), ring.back());
        for (const auto& pos : ring) {
          EXPECT_LE(std::fabs(pos[0].get<double>()), 180.0);
          EXPECT_LE(std::fabs(pos[1].get<double>()), 90.0);
        }
      }
    }
  }
  EXPECT_GT(polygons, 6000u);
  // No number carries more than five decimals.
  std::size_t longest = 0, run = 0;
  bool fraction = false;
  for (char c : landText()) {
    if (c == '.') {
      fraction = true;
      run = 0;
    } else if (fraction && c >= '0' && c <= '9') {
      longest = std::max(longest, ++run);
    } else {
      fraction = false;
    }
  }
  EXPECT_EQ(longest, 5u);
}

TEST(LandData, TheProgramsLandTestFindsLandAndSea) {
  engine::LandTestBuild built = engine::buildLandTest(landText());
  ASSERT_TRUE(built.test) << built.error;
  EXPECT_TRUE(built.test->isLand(48.85, 2.35));     // Paris
  EXPECT_TRUE(built.test->isLand(-25, 135));        // Australia
  EXPECT_TRUE(built.test->isLand(1.35, 103.82));    // Singapore island
  EXPECT_FALSE(built.test->isLand(30, -40));        // mid Atlantic
  EXPECT_FALSE(built.test->isLand(1.22, 104.03));    // Singapore Strait
  EXPECT_FALSE(built.test->isLand(-33.85, 151.26)); // Sydney Harbour
}

// The page and the program read land.bin: it must hold exactly the positions of land.geojson,
// so that both give the same land test.
TEST(LandData, TheCompactFileHoldsTheSamePolygonsAsTheGeoJson) {
  const engine::LandFileDecode decoded = engine::decodeLandFile(testdata::readOutput("data/land.bin"));
  ASSERT_TRUE(decoded.shapes) << decoded.error;
  const engine::LandShapes fromText = engine::readLandShapes(nlohmann::json::parse(landText()));
  EXPECT_EQ(decoded.shapes->polygonRings, fromText.polygonRings);
  EXPECT_EQ(decoded.shapes->ringPositions, fromText.ringPositions);
  EXPECT_TRUE(decoded.shapes->coords == fromText.coords);  // not printed: half a million pairs
}

}  // namespace
}  // namespace korvanta

// The coastline index: GeoJSON shapes, holes, band boundaries, a brute-force oracle, and the
// resumable build.
#include "engine/land_test.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace korvanta::engine {
namespace {

using nlohmann::json;

// A closed rectangular ring, counter-clockwise, in GeoJSON (longitude, latitude) order.
json box(double lon0, double lat0, double lon1, double lat1) {
  return json::array({{lon0, lat0}, {lon1, lat0}, {lon1, lat1}, {lon0, lat1}, {lon0, lat0}});
}
json polygon(std::vector<json> rings) { return {{"type", "Polygon"}, {"coordinates", rings}}; }
json feature(json geometry) { return {{"type", "Feature"}, {"properties", json::object()}, {"geometry", geometry}}; }
json collection(std::vector<json> features) { return {{"type", "FeatureCollection"}, {"features", features}}; }

std::shared_ptr<LandTest> build(const json& doc) {
  LandTestBuild b = buildLandTest(doc.dump());
  EXPECT_TRUE(b.test) << b.error;
  return b.test;
}

//  lat
//  10 +-----------------------+   continent 0…10 × 0…10, with the lake 3…7 × 3…7 as a hole
//     |     +-----------+     |
//     |     |   +---+   |     |   island 4…6 × 4…6: a polygon of its own inside the lake
//     |     |   +---+   |     |
//     |     +-----------+     |
//   0 +-----------------------+
//     0     3   4   6   7    10  lon
TEST(LandTest, LakeIsAHoleAndTheIslandInItIsLand) {
  const auto land = build(collection({feature(polygon({box(0, 0, 10, 10), box(3, 3, 7, 7)})),
                                      feature(polygon({box(4, 4, 6, 6)}))}));
  ASSERT_TRUE(land);
  const struct {
    double lat, lon;
    bool land;
  } cases[] = {
      {1, 1, true},   {9, 5, true},    {5, 9.5, true},   // continent around the lake
      {3.5, 5, false}, {5, 3.5, false}, {6.5, 6.5, false},  // lake
      {5, 5, true},   {4.5, 5.9, true},                   // island
      {5, -1, false}, {5, 11, false},  {11, 5, false},  {-0.5, 5, false},  // sea
  };
  for (const auto& c : cases) EXPECT_EQ(land->isLand(c.lat, c.lon), c.land) << c.lat << ", " << c.lon;
}

// Band boundaries at 0.1 and 0.2 (exact multiples of 0.05 in binary): a position on a boundary
// belongs to the band above it, where the ray test counts the edges whose lower end it is on.
//   lat 0.2  +---+
//            | A |
//   lat 0.1  +---+    +---+
//                     | B |
//   lat 0.0           +---+
//            1   2    3   4   lon
TEST(LandTest, PointOnABandBoundaryUsesTheBandAbove) {
  const auto land = build(collection({feature(polygon({box(1, 0.1, 2, 0.2)})), feature(polygon({box(3, 0.0, 4, 0.1)}))}));
  ASSERT_TRUE(land);
  EXPECT_TRUE(land->isLand(0.1, 1.5));     // bottom edge of A
  EXPECT_FALSE(land->isLand(0.2, 1.5));    // top edge of A
  EXPECT_FALSE(land->isLand(0.1, 3.5));    // top edge of B
  EXPECT_TRUE(land->isLand(0.0, 3.5));     // bottom edge of B
  EXPECT_TRUE(land->isLand(0.0999, 3.5));
  EXPECT_TRUE(land->isLand(0.15, 1.5));
}

TEST(LandTest, TakesEveryGeoJsonShapeThatHoldsPolygons) {
  const json square = polygon({box(0, 0, 1, 1)});
  const json multi = {{"type", "MultiPolygon"}, {"coordinates", {json::array({box(0, 0, 1, 1)}), json::array({box(2, 2, 3, 3)})}}};
  const json nested = {{"type", "GeometryCollection"},
                       {"geometries", {{{"type", "Point"}, {"coordinates", {9, 9}}},
                                       {{"type", "GeometryCollection"}, {"geometries", {square}}}}}};
  const struct {
    const char* name;
    json doc;
    bool second;  // the square 2…3 × 2…3 is land too
  } cases[] = {
      {"Polygon", square, false},
      {"MultiPolygon", multi, true},
      {"Feature", feature(square), false},
      {"FeatureCollection", collection({feature(square), feature(nullptr), feature(multi)}), true},
      {"nested GeometryCollection in a Feature", feature(nested), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto land = build(c.doc);
    ASSERT_TRUE(land);
    EXPECT_TRUE(land->isLand(0.5, 0.5));
    EXPECT_EQ(land->isLand(2.5, 2.5), c.second);
    EXPECT_FALSE(land->isLand(1.5, 1.5));
  }
}

TEST(LandTest, RefusesDocumentsWithoutPolygons) {
  const json inProperties = {{"type", "Feature"},
                             {"properties", {{"outline", polygon({box(0, 0, 1, 1)})}}},
                             {"geometry", {{"type", "LineString"}, {"coordinates", box(0, 0, 1, 1)}}}};
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"not JSON", "{\"type\": \"Polygon\", ", "land.geojson is not valid JSON"},
      {"empty text", "", "land.geojson is not valid JSON"},
      {"an array", "[1, 2]", "land.geojson holds no land polygons"},
      {"empty collection", collection({}).dump(), "land.geojson holds no land polygons"},
      {"polygon only among properties", inProperties.dump(), "land.geojson holds no land polygons"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LandTestBuild b = buildLandTest(c.text);
    EXPECT_FALSE(b.test);
    EXPECT_EQ(b.error, c.error);
  }
}

TEST(LandTest, SkipsPositionsThatAreNotPairsOfNumbers) {
  json ring = box(0, 0, 1, 1);
  ring.insert(ring.begin() + 2, json::array({"x", 0.5}));
  ring.insert(ring.begin() + 1, json::array({0.5}));
  ring.insert(ring.begin() + 1, "junk");
  const auto land = build(feature(polygon({ring, "not a ring"})));
  ASSERT_TRUE(land);
  EXPECT_TRUE(land->isLand(0.5, 0.5));
  EXPECT_FALSE(land->isLand(0.5, 1.5));
  EXPECT_EQ(land->ringCount(), 2u);
}

// Seeded star-shaped islands, each with a star-shaped lake around the same centre (the lake's
// radii stay inside the island's), overlapping one another at random.
struct Star {
  std::vector<std::pair<double, double>> outer, hole;  // (lon, lat)
};

std::vector<Star> randomStars(std::mt19937_64& rng, int count, int vertices) {
  std::uniform_real_distribution<double> lat(-60, 60), lon(-170, 170), radius(0.5, 3.0), u(0, 1);
  std::vector<Star> stars;
  for (int s = 0; s < count; ++s) {
    const double cLat = lat(rng), cLon = lon(rng), r = radius(rng);
    Star star;
    for (int i = 0; i < vertices; ++i) {
      const double a = 2 * std::numbers::pi * i / vertices;
      const double ro = r * (0.5 + 0.5 * u(rng)), rh = r * (0.1 + 0.3 * u(rng));
      star.outer.emplace_back(cLon + ro * std::cos(a), cLat + ro * std::sin(a));
      star.hole.emplace_back(cLon + rh * std::cos(a), cLat + rh * std::sin(a));
    }
    star.outer.push_back(star.outer.front());
    star.hole.push_back(star.hole.front());
    stars.push_back(std::move(star));
  }
  return stars;
}

json starsDocument(const std::vector<Star>& stars) {
  std::vector<json> features;
  for (const Star& s : stars) {
    json outer = json::array(), hole = json::array();
    for (auto [x, y] : s.outer) outer.push_back({x, y});
    for (auto [x, y] : s.hole) hole.push_back({x, y});
    features.push_back(feature(polygon({outer, hole})));
  }
  return collection(features);
}

// Even–odd crossing test over a whole ring: the oracle.
bool inRing(const std::vector<std::pair<double, double>>& ring, double lat, double lon) {
  bool in = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const auto [xi, yi] = ring[i];
    const auto [xj, yj] = ring[j];
    if ((yi > lat) != (yj > lat) && lon < xi + (lat - yi) * (xj - xi) / (yj - yi)) in = !in;
  }
  return in;
}

TEST(LandTest, AgreesWithABruteForceRingTest) {
  std::mt19937_64 rng(20240521);
  // 40 × 302 positions: the build pauses inside a ring in each pass.
  const std::vector<Star> stars = randomStars(rng, 40, 150);
  const auto land = build(starsDocument(stars));
  ASSERT_TRUE(land);
  std::uniform_int_distribution<std::size_t> pick(0, stars.size() - 1);
  std::uniform_real_distribution<double> offset(-3.5, 3.5);
  int landCount = 0;
  for (int i = 0; i < 6000; ++i) {
    const Star& near = stars[pick(rng)];
    const double lat = near.outer.front().second + offset(rng), lon = near.outer.front().first + offset(rng);
    bool expected = false;
    for (const Star& s : stars) expected = expected || (inRing(s.outer, lat, lon) && !inRing(s.hole, lat, lon));
    landCount += expected;
    ASSERT_EQ(land->isLand(lat, lon), expected) << lat << ", " << lon;
  }
  EXPECT_GT(landCount, 600);  // the sample really probes land as well as sea and lakes
}

TEST(LandTestBuild, StepsOf8000PositionsInEachOfTwoPasses) {
  // 100 polygons of two rings of 101 positions: each pass reads 20,200 positions in three steps,
  // and between them the edge array is claimed 8,000 edges a step.
  std::mt19937_64 rng(7);
  const json doc = starsDocument(randomStars(rng, 100, 100));
  for (auto& f : doc["features"]) ASSERT_EQ(f["geometry"]["coordinates"][1].size(), 101u);
  LandTestBuild stepped = buildLandTest(doc.dump());
  ASSERT_TRUE(stepped.test);
  int steps = 1;
  while (!stepped.test->buildStep()) ++steps;
  const auto edges = static_cast<int>(stepped.test->bandEdgeCount());
  EXPECT_EQ(steps, 3 + (edges + 7999) / 8000 + 3);
  EXPECT_TRUE(stepped.test->built());

  // prepare with no time budget stops after its first group of positions; with ample time it
  // takes one slice per pass. The index is the same however the work is cut.
  LandTestBuild sliced = buildLandTest(doc.dump());
  int slices = 1;
  while (!sliced.test->prepare(0.0)) ++slices;
  EXPECT_GE(slices, 2 * 20200 / 128);
  LandTestBuild whole = buildLandTest(doc.dump());
  EXPECT_FALSE(whole.test->prepare(1e9));
  EXPECT_TRUE(whole.test->prepare(1e9));
  EXPECT_EQ(whole.test->bandEdgeCount(), stepped.test->bandEdgeCount());
  EXPECT_EQ(sliced.test->bandEdgeCount(), stepped.test->bandEdgeCount());
  std::uniform_real_distribution<double> dLat(-65, 65), dLon(-175, 175);
  for (int i = 0; i < 3000; ++i) {
    const double lat = dLat(rng), lon = dLon(rng);
    const bool expected = whole.test->isLand(lat, lon);
    ASSERT_EQ(sliced.test->isLand(lat, lon), expected);
    ASSERT_EQ(stepped.test->isLand(lat, lon), expected);
  }
}

TEST(LandTestBuild, QueryBeforeTheEndCompletesTheBuildAndAnswersAsAWholeBuild) {
  std::mt19937_64 rng(11);
  const std::vector<Star> stars = randomStars(rng, 60, 300);
  const std::string text = starsDocument(stars).dump();
  LandTestBuild early = buildLandTest(text);
  LandTestBuild whole = buildLandTest(text);
  ASSERT_TRUE(early.test && whole.test);
  EXPECT_FALSE(early.test->buildStep());
  EXPECT_FALSE(early.test->built());
  const double lat = stars[0].outer.front().second, lon = stars[0].outer.front().first;
  (void)early.test->isLand(lat, lon);
  EXPECT_TRUE(early.test->built());
  while (!whole.test->buildStep()) {
  }
  std::uniform_real_distribution<double> dLat(-61, 61), dLon(-171, 171);
  for (int i = 0; i < 5000; ++i) {
    const double qLat = dLat(rng), qLon = dLon(rng);
    ASSERT_EQ(early.test->isLand(qLat, qLon), whole.test->isLand(qLat, qLon));
  }
}

TEST(LandTestBuild, TimedSlicesOverLargePolygonsGiveTheSameIndex) {
  // Polygons of 2 × 3,000 positions cut into slices of half a millisecond.
  std::mt19937_64 rng(5);
  const std::string text = starsDocument(randomStars(rng, 6, 3000)).dump();
  LandTestBuild sliced = buildLandTest(text);
  LandTestBuild whole = buildLandTest(text);
  int slices = 1;
  while (!sliced.test->prepare(0.5)) ++slices;
  EXPECT_GT(slices, 6);
  while (!whole.test->buildStep()) {
  }
  EXPECT_EQ(sliced.test->bandEdgeCount(), whole.test->bandEdgeCount());
  std::uniform_real_distribution<double> dLat(-61, 61), dLon(-171, 171);
  for (int i = 0; i < 3000; ++i) {
    const double lat = dLat(rng), lon = dLon(rng);
    ASSERT_EQ(sliced.test->isLand(lat, lon), whole.test->isLand(lat, lon));
  }
}

TEST(LandTest, OutOfRangeAndNonNumberPositionsAreNotLand) {
  const auto land = build(feature(polygon({box(-10, -10, 10, 10)})));
  ASSERT_TRUE(land);
  EXPECT_FALSE(land->isLand(std::nan(""), 0));
  EXPECT_FALSE(land->isLand(0, std::nan("")));
  EXPECT_FALSE(land->isLand(95, 0));
  EXPECT_FALSE(land->isLand(-1e300, 0));
  EXPECT_TRUE(land->isLand(0, 0));
}

}  // namespace
}  // namespace korvanta::engine

#include "voyage/route_lines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace korvanta::voyage {
namespace {

double nm(geo::LatLon a, geo::LatLon b) { return geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon); }

TEST(StraightRoute, ThroughTheGivenPointsAcrossTheAntimeridian) {
  const std::vector<geo::LatLon> pts{{10, 179}, {10, -179}, {11, -178}};
  const std::optional<engine::ComputedRoute> r = straightRoute(pts, 10);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->legNm.size(), 2u);
  EXPECT_DOUBLE_EQ(r->legNm[0], nm(pts[0], pts[1]));
  EXPECT_NEAR(r->legNm[0], 118.2, 0.1);  // 2° of longitude at 10°N, not 358°
  EXPECT_DOUBLE_EQ(r->totalNm, r->legNm[0] + r->legNm[1]);
  EXPECT_EQ(r->coords, (std::vector<geo::LonLat>{{179, 10}, {181, 10}, {182, 11}}));  // unwrapped
  EXPECT_EQ(r->legPts, (std::vector<geo::LonLat>{{179, 10}, {-179, 10}, {-178, 11}}));
  EXPECT_EQ(r->wpts, pts);
  EXPECT_TRUE(r->passages.empty());
  EXPECT_EQ(r->legPassages.size(), 2u);
  ASSERT_TRUE(r->legHours && r->totalHours);
  EXPECT_DOUBLE_EQ((*r->legHours)[1], r->legNm[1] / 10);
  EXPECT_DOUBLE_EQ(*r->totalHours, r->totalNm / 10);

  const std::optional<engine::ComputedRoute> untimed = straightRoute(pts, 0);
  ASSERT_TRUE(untimed);
  EXPECT_FALSE(untimed->legHours);
  EXPECT_FALSE(untimed->totalHours);
  EXPECT_FALSE(straightRoute(std::span(pts).first(1), 10));
}

// Three stops, the pointer near each leg:
//
//   lat 10         C (10,10)
//                  |
//                  P2 (5, 10.3)
//                  |
//   lat 0  A ------P1------ B (0,10)      P1 = (0.3, 5)
TEST(SplitLeg, PicksTheLegWithTheSmallestDetour) {
  const std::vector<geo::LatLon> stops{{0, 0}, {0, 10}, {10, 10}};
  EXPECT_EQ(splitLeg(stops, {0.3, 5}), 0u);
  EXPECT_EQ(splitLeg(stops, {5, 10.3}), 1u);
  EXPECT_EQ(splitLeg(stops, {4, 8}), 1u);  // nearer the second leg's line than the first's
  EXPECT_EQ(splitLeg(stops, {0, 10}), 0u);  // on the shared stop: no detour either way, the first wins
  EXPECT_FALSE(splitLeg(std::span(stops).first(1), {0, 0}));
}

bool onLine(const std::vector<geo::LonLat>& line, geo::LonLat p) {
  return std::find(line.begin(), line.end(), p) != line.end();
}

// Two lines between the same ends: `a` along the equator, `b` bulging to 3°N at 5°E.
TEST(TagPoints, FarthestPointOfEachLineFromTheOther) {
  std::vector<geo::LonLat> a;
  for (int i = 0; i <= 1000; ++i) a.push_back({i * 0.01, 0});  // 1001 points: sampled
  std::vector<geo::LonLat> b;
  for (int i = 0; i <= 20; ++i) {
    const double lon = i * 0.5;
    b.push_back({lon, 3 - std::abs(lon - 5) * 0.6});
  }
  const auto tags = tagPoints(a, b);
  ASSERT_TRUE(tags);
  EXPECT_TRUE(onLine(a, tags->first));
  EXPECT_TRUE(onLine(b, tags->second));
  EXPECT_NEAR(tags->first.lon, 5, 0.1);
  EXPECT_EQ(tags->second, (geo::LonLat{5, 3}));

  EXPECT_FALSE(tagPoints({}, b));
  EXPECT_FALSE(tagPoints(a, {}));
  // A single point against itself.
  const std::vector<geo::LonLat> one{{1, 1}};
  EXPECT_EQ(tagPoints(one, one)->first, (geo::LonLat{1, 1}));
}

}  // namespace
}  // namespace korvanta::voyage

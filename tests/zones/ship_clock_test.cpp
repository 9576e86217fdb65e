// The ship's clock: nautical zone changes along a track, over 180° both ways.
#include "zones/ship_clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvanta::zones {
namespace {

TEST(ShipClock, ChangesAlongAnEastboundTrack) {
  // 0°E → 40°E along the equator: zones 0, +1 (7.5°), +2 (22.5°), +3 (37.5°).
  const std::vector<geo::LonLat> track = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
  const double total = 2400;  // the route's own figure; crossings are scaled to it
  const std::vector<ClockEntry> c = shipClock(track, total, 1'000'000'000'000, 10);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].label, "UTC");
  EXPECT_EQ(c[0].change, 0);
  EXPECT_EQ(c[0].atMs, 1'000'000'000'000);
  EXPECT_EQ(c[1].offMin, 60);
  EXPECT_EQ(c[1].change, 1);
  EXPECT_NEAR(c[1].at.lon, 7.5, 1e-6);
  EXPECT_NEAR(c[1].alongNm, total * 7.5 / 40, 1e-3);
  EXPECT_EQ(*c[1].atMs, 1'000'000'000'000 + static_cast<std::int64_t>(std::llround(c[1].alongNm / 10 * 3'600'000)));
  EXPECT_EQ(c[3].label, "UTC+3");
  EXPECT_NEAR(c[3].at.lon, 37.5, 1e-6);
  EXPECT_EQ(c[3].dateLine, 0);
}

TEST(ShipClock, DateLine) {
  // Eastward over 180°: +11 → −11 is two hours on and the same date again.
  const std::vector<ClockEntry> east = shipClock(std::vector<geo::LonLat>{{165, 10}, {171, 10}, {177, 10}, {-177, 10}, {-171, 10}}, 0, std::nullopt, 12);
  ASSERT_EQ(east.size(), 4u);
  EXPECT_EQ(east[1].offMin, 720);
  EXPECT_EQ(east[2].offMin, -720);
  EXPECT_EQ(east[2].change, 0);
  EXPECT_EQ(east[2].dateLine, -1);
  EXPECT_NEAR(std::abs(east[2].at.lon), 180, 1e-6);
  EXPECT_EQ(east[3].change, 1);
  EXPECT_FALSE(east[1].atMs);
  // Westward: −11 → +11 is two hours back and the next date.
  const std::vector<ClockEntry> west = shipClock(std::vector<geo::LonLat>{{-168, 0}, {168, 0}}, 0, 0, 12);
  ASSERT_EQ(west.size(), 2u);
  EXPECT_EQ(west[1].change, -2);
  EXPECT_EQ(west[1].dateLine, 1);
  for (const ClockEntry& e : west) EXPECT_LE(std::abs(e.change), 12);
}

TEST(ShipClock, Degenerate) {
  EXPECT_TRUE(shipClock({}, 0, 0, 10).empty());
  EXPECT_EQ(shipClock(std::vector<geo::LonLat>{{5, 5}}, 0, 0, 10).size(), 1u);
}

}  // namespace
}  // namespace korvanta::zones

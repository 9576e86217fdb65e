// Load-line zones: reading the file, day indices and periods, points in zones, the port rule.
#include "zones/load_lines.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "zones/utc_text.hpp"

namespace korvanta::zones {
namespace {

// Noon of the day.
std::int64_t utc(const std::string& day) { return utcMs(day) + 12 * 3'600'000; }

// Three zones drawn as squares, one with a hole:
//
//   40N +-----------------+        "wsz"  winter, 0…40N 0…40E with a hole 10…20N 10…20E
//       |  +---+          |        "sum"  summer, 10…20N 10…20E (the hole) and 45…50N 0…10E
//       |  |sum|          |        "npe"  two tropical and two summer periods, 0…5S 0…5E
//    0N +--+---+----------+
const char* kZones = R"json({"zones": [
  {"id": "wsz", "label": "Winter Zone", "category": "winter",
   "polys": [[[[0,0],[40,0],[40,40],[0,40],[0,0]], [[10,10],[20,10],[20,20],[10,20],[10,10]]]],
   "periods": [{"name": "Winter", "from": "16 Oct", "to": "15 Apr"}, {"name": "Summer", "from": "16 Apr", "to": "15 Oct"}]},
  {"id": "sum", "label": "Summer Zone", "category": "summer",
   "polys": [[[[10,10],[20,10],[20,20],[10,20],[10,10]]], [[[0,45],[10,45],[10,50],[0,50],[0,45]]]]},
  {"id": "china", "label": "China Sea", "category": "seasonal-tropical", "polys": [[[[100,5],[110,5],[110,10],[100,10],[100,5]]]],
   "periods": [{"name": "Tropical", "from": "21 Jan", "to": "30 Apr"}, {"name": "Summer", "from": "1 May", "to": "20 Jan"}]},
  {"id": "npe", "label": "North Pacific (east)", "category": "seasonal-tropical", "polys": [[[[0,-5],[5,-5],[5,0],[0,0],[0,-5]]]],
   "periods": [{"name": "Tropical", "from": "1 Mar", "to": "30 Jun"}, {"name": "Tropical", "from": "1 Nov", "to": "30 Nov"},
               {"name": "Summer", "from": "1 Jul", "to": "31 Oct"}, {"name": "Summer", "from": "1 Dec", "to": "28 Feb"},
               {"name": "Broken", "from": "31 Foo", "to": "1 Jan"}]}
]})json";

class LoadLines : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadLineRead r = readLoadLines(kZones);
    ASSERT_EQ(r.error, "");
    zones = std::move(r.zones);
    ASSERT_EQ(zones.size(), 4u);
  }
  const LoadLineZone& zone(const std::string& id) const {
    for (const LoadLineZone& z : zones) {
      if (z.id == id) return z;
    }
    throw std::runtime_error(id);
  }
  std::vector<LoadLineZone> zones;
};

TEST_F(LoadLines, DayIndicesAndBounds) {
  EXPECT_EQ(dayIndex(utc("2027-01-01")), 0);
  EXPECT_EQ(dayIndex(utc("2028-02-29")), 59);
  EXPECT_EQ(dayIndex(utc("2027-03-01")), 62);
  EXPECT_EQ(dayIndex(utc("2027-12-31")), 371);
  EXPECT_EQ(boundDay("16 Oct"), 9 * 31 + 15);
  EXPECT_EQ(boundDay("1 MAR"), 62);
  EXPECT_EQ(boundDay("28 Feb"), 58);
  EXPECT_EQ(boundDay("31 Foo"), kNoDay);
  EXPECT_EQ(boundDay("Oct"), kNoDay);
  EXPECT_EQ(boundDay(""), kNoDay);
}

TEST_F(LoadLines, PeriodsInForce) {
  const struct {
    const char* id;
    const char* day;
    const char* line;
  } cases[] = {
      {"china", "2027-01-10", "Now: Summer (1 May \u2013 20 Jan)"},  // runs over the new year
      {"china", "2027-01-21", "Now: Tropical (21 Jan \u2013 30 Apr)"},
      {"npe", "2028-02-29", ""},  // between 28 Feb (58) and 1 Mar (62)
      {"npe", "2027-11-15", "Now: Tropical (1 Nov \u2013 30 Nov)"},
      {"npe", "2027-12-01", "Now: Summer (1 Dec \u2013 28 Feb)"},
      {"wsz", "2027-01-15", "Now: Winter (16 Oct \u2013 15 Apr)"},
      {"wsz", "2027-07-15", "Now: Summer (16 Apr \u2013 15 Oct)"},
      {"sum", "2027-07-15", ""},  // the summer zone never shows a line
  };
  for (const auto& c : cases) EXPECT_EQ(nowLine(zone(c.id), utc(c.day)), c.line) << c.id << " " << c.day;
}

TEST_F(LoadLines, PointsAndPorts) {
  EXPECT_TRUE(zoneContains(zone("wsz"), 30, 30));
  EXPECT_FALSE(zoneContains(zone("wsz"), 15, 15));  // in the hole
  EXPECT_TRUE(zoneContains(zone("sum"), 15, 15));
  EXPECT_TRUE(zoneContains(zone("sum"), 47, 365));  // longitude reduced
  EXPECT_FALSE(zoneContains(zone("sum"), 30, 30));
  // Winter, and which period comes next.
  PortLoadLine p = loadLineAt(zones, 30, 30, utc("2027-01-10"));
  ASSERT_NE(p.zone, nullptr);
  EXPECT_EQ(p.zone->id, "wsz");
  EXPECT_EQ(p.season, "Winter");
  EXPECT_EQ(p.note, "Winter period on 10 Jan \u00b7 summer from 16 Apr");
  EXPECT_EQ(p.mark, "W");
  EXPECT_FALSE(p.hot);
  // A zone without periods is its season all year.
  p = loadLineAt(zones, 47, 5, utc("2027-01-10"));
  EXPECT_EQ(p.note, "Summer all year \u00b7 10 Jan");
  // Just outside every zone: found by the nudged tests; far outside: none.
  p = loadLineAt(zones, 7.5, 110.05, utc("2027-02-01"));
  ASSERT_NE(p.zone, nullptr);
  EXPECT_EQ(p.zone->id, "china");
  EXPECT_EQ(p.mark, "T");
  EXPECT_TRUE(p.hot);
  EXPECT_EQ(loadLineAt(zones, -60, -60, 0).zone, nullptr);
  // No period on the day: a dash and the next period.
  p = loadLineAt(zones, -2, 2, utc("2028-02-29"));
  EXPECT_EQ(p.mark, "\u2014");
  EXPECT_EQ(p.note, "No period on 29 Feb \u00b7 tropical from 1 Mar");
}

TEST_F(LoadLines, ZonesAlongATrack) {
  const std::vector<geo::LonLat> track = {{5, 47}, {5, 44}, {5, 35}, {15, 25}, {30, 30}};
  const std::vector<ZonePassage> along = zonesAlong(zones, track, utc("2027-01-10"), 10);
  ASSERT_EQ(along.size(), 2u);
  EXPECT_EQ(along[0].zone->id, "sum");
  EXPECT_EQ(along[1].zone->id, "wsz");
  EXPECT_GT(along[1].fromNm, 0);
  ASSERT_TRUE(along[1].enterMs);
}

TEST(LoadLineFile, DamagedFilesSayWhy) {
  EXPECT_EQ(readLoadLines("not json").error, "the load-line file is not a JSON object with a list of zones");
  EXPECT_EQ(readLoadLines(R"({"zones": []})").error, "the load-line file has no zones");
  EXPECT_EQ(readLoadLines(R"({"zones": [{"id": "x"}]})").error, "load-line zone 'x' has no polygons");
  EXPECT_EQ(readLoadLines(R"({"zones": [{"id": "x", "polys": [[[[0, "a"]]]]}]})").error,
            "load-line zone 'x': a ring must be a list of [lon, lat]");
}

}  // namespace
}  // namespace korvanta::zones

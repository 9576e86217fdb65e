// The sun's position against published sunrise and sunset times, and the night stretches.
#include "zones/sun.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "zones/utc_text.hpp"

namespace korvanta::zones {
namespace {

std::int64_t utc(const std::string& iso) { return utcMs(iso); }

// The first minute from `fromMs` on at which the sun's altitude crosses the horizon altitude
// going up (rise) or down (set).
std::int64_t crossing(double lat, double lon, std::int64_t fromMs, bool rising) {
  double before = sunAltitudeDeg(lat, lon, fromMs);
  for (std::int64_t t = fromMs + 60'000; t < fromMs + 86'400'000; t += 60'000) {
    const double a = sunAltitudeDeg(lat, lon, t);
    if (rising ? (before < kSunriseAltitudeDeg && a >= kSunriseAltitudeDeg) : (before >= kSunriseAltitudeDeg && a < kSunriseAltitudeDeg)) return t;
    before = a;
  }
  return 0;
}

// Published times (the places' almanac tables, local times converted to UTC), to ±3 minutes:
// the formula is good to about a minute, the tables are rounded to the minute.
TEST(Sun, RiseAndSetAgainstPublishedTimes) {
  const struct {
    const char* place;
    double lat, lon;
    const char* searchFrom;
    const char* rise;
    const char* set;
  } cases[] = {
      {"London, 21 Jun 2024 (04:43 / 21:21 BST)", 51.5074, -0.1278, "2024-06-21T00:00Z", "2024-06-21T03:43Z", "2024-06-21T20:21Z"},
      {"New York, 21 Dec 2024 (07:16 / 16:32 EST)", 40.7128, -74.0060, "2024-12-21T05:00Z", "2024-12-21T12:16Z", "2024-12-21T21:32Z"},
      {"Sydney, 21 Dec 2024 (05:41 / 20:05 AEDT)", -33.8688, 151.2093, "2024-12-20T13:00Z", "2024-12-20T18:41Z", "2024-12-21T09:05Z"},
  };
  for (const auto& c : cases) {
    const std::int64_t from = utc(c.searchFrom);
    EXPECT_NEAR(static_cast<double>(crossing(c.lat, c.lon, from, true) - utc(c.rise)) / 60'000, 0, 3) << c.place << " rise";
    EXPECT_NEAR(static_cast<double>(crossing(c.lat, c.lon, from, false) - utc(c.set)) / 60'000, 0, 3) << c.place << " set";
  }
  // At the June solstice the sun stands over the Tropic of Cancer.
  EXPECT_NEAR(sunPosition(utc("2024-06-20T20:51Z")).latDeg, 23.44, 0.01);
  // At 12:00 UTC it is over the Greenwich meridian to within the equation of time (at most
  // about 16 minutes, 4°; near zero in mid-April).
  EXPECT_NEAR(sunPosition(utc("2024-04-15T12:00Z")).lonDeg, 0, 4.5);
}

std::vector<geo::LonLat> line(double lat, double lon0, double lon1, double stepDeg) {
  std::vector<geo::LonLat> out;
  const int n = static_cast<int>(std::round(std::abs(lon1 - lon0) / stepDeg));
  for (int i = 0; i <= n; ++i) out.push_back({lon0 + (lon1 - lon0) * i / n, lat});
  return out;
}

TEST(Sun, NightStretches) {
  // Along the equator night is about 12 hours a day (a little less: refraction and the disc).
  const double speed = 12;
  const NightStretches eq = nightStretches(line(0, -40, 40, 0.1), utc("2027-03-01T00:00Z"), speed);
  const double days = eq.totalNm / speed / 24;
  EXPECT_GT(days, 15);
  EXPECT_NEAR(eq.nightNm / speed / days, 12, 0.5);
  EXPECT_NEAR(eq.share, 0.5, 0.03);
  EXPECT_NEAR(static_cast<double>(eq.lines.size()), days, 1.5);  // one stretch a night
  // A winter Arctic route is night throughout; a midsummer one has no night.
  const NightStretches winter = nightStretches(line(78, 5, 25, 0.1), utc("2027-12-20T00:00Z"), speed);
  EXPECT_EQ(winter.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(winter.share, 1.0);
  const NightStretches summer = nightStretches(line(78, 5, 25, 0.1), utc("2027-06-20T00:00Z"), speed);
  EXPECT_TRUE(summer.lines.empty());
  EXPECT_EQ(summer.nightNm, 0);
  // Degenerate input: nothing to shade.
  EXPECT_TRUE(nightStretches(line(0, 0, 0.1, 0.1), 0, 0).lines.empty());
  EXPECT_EQ(nightStretches({}, 0, 12).share, 0);
}

}  // namespace
}  // namespace korvanta::zones

#include "voyage/voyage_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvanta::voyage {
namespace {

TEST(DurationText, RoundsAndRollsOverAtEachUnit) {
  const struct {
    double hours;
    const char* text;
  } cases[] = {
      {23.9999, "\u2248 1 day"},                 // 59.994 min round to 60.0: the hour, then the day, rolls
      {23.99, "\u2248 23 hours 59.4 mins"},
      {47.96, "\u2248 2 days"},                  // 23.96 h rounds to 24.0: the day rolls
      {1.5, "\u2248 1 hour 30.0 mins"},
      {1, "\u2248 1 hour"},
      {0.999999, "\u2248 1 hour"},
      {2 + 5.0 / 60, "\u2248 2 hours 05.0 mins"},
      {0.5, "\u2248 30.0 mins"},
      {0.001, "\u2248 0.1 mins"},
      {0, "\u2248 0.0 mins"},
      {24, "\u2248 1 day"},
      {25, "\u2248 1 day 01.0 hours"},
      {53.5, "\u2248 2 days 05.5 hours"},
      {72.04, "\u2248 3 days"},                  // 0.04 h rounds to 0.0
      {58, "\u2248 2 days 10.0 hours"},
      // Not a duration: read as none.
      {-3, "\u2248 0.0 mins"},
      {std::numeric_limits<double>::quiet_NaN(), "\u2248 0.0 mins"},
  };
  for (const auto& c : cases) EXPECT_EQ(durationText(c.hours), c.text) << c.hours;
}

TEST(ShortHoursText, WholeMinutesThenDaysAndHours) {
  const struct {
    double hours;
    const char* text;
  } cases[] = {
      {0, "0h 00m"},        {2 + 5.0 / 60, "2h 05m"}, {0.999, "1h 00m"},  // 59.94 min → 60
      {23.999, "1d 0h"},    {25.5, "1d 1h"},          {49.99, "2d 1h"},   // minutes dropped from a day up
      {-1, "0h 00m"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortHoursText(c.hours), c.text) << c.hours;
}

TEST(RouteTime, HoursSpeedAndEta) {
  EXPECT_EQ(routeHours(240, std::nullopt, 12), 20.0);
  EXPECT_EQ(routeHours(240, 18.5, 12), 18.5);  // the route's own hours win
  EXPECT_EQ(routeHours(240, std::nullopt, 0), std::nullopt);

  EXPECT_DOUBLE_EQ(timingSpeedKn(240, 20.0, 14), 12.0);
  EXPECT_DOUBLE_EQ(timingSpeedKn(240, std::nullopt, 14), 14.0);
  EXPECT_DOUBLE_EQ(timingSpeedKn(240, 0.0, 14), 14.0);

  const std::int64_t etd = 1'700'000'000'000;
  EXPECT_EQ(etaMs(etd, 1.5), etd + 5'400'000);
  EXPECT_EQ(etaMs(etd, 1.0 / 3'600'000 / 3), etd);  // to the whole millisecond
  EXPECT_EQ(etaMs(etd, std::numeric_limits<double>::infinity()), etd);
}

TEST(Speed, FieldTextInEitherUnit) {
  EXPECT_EQ(speedFieldText(14, geo::DistanceUnit::Nm), "14.0");
  EXPECT_EQ(speedFieldText(8.5, geo::DistanceUnit::Nm), "8.50");
  EXPECT_EQ(speedFieldText(9.996, geo::DistanceUnit::Nm), "10.0");
  EXPECT_EQ(speedFieldText(14, geo::DistanceUnit::Km), "25.9");
  EXPECT_EQ(speedFieldText(5, geo::DistanceUnit::Km), "9.26");
}

TEST(Speed, TypedValuesAreReadKeptOrIgnored) {
  const struct {
    const char* text;
    geo::DistanceUnit unit;
    std::optional<double> kn;
    bool clamped;
  } cases[] = {
      {"12", geo::DistanceUnit::Nm, 12, false},
      {" 12.5 ", geo::DistanceUnit::Nm, 12.5, false},
      {"12,5", geo::DistanceUnit::Nm, 12.5, false},
      {"25.928", geo::DistanceUnit::Km, 14, false},
      {"45", geo::DistanceUnit::Nm, 40, true},
      {"0.5", geo::DistanceUnit::Nm, 1, true},
      {"+9.75", geo::DistanceUnit::Nm, 9.75, false},
      {"007.", geo::DistanceUnit::Nm, 7, false},
      // Cleared, zero, negative or not a number: the speed stays as it was.
      {"", geo::DistanceUnit::Nm, std::nullopt, false},
      {"0", geo::DistanceUnit::Nm, std::nullopt, false},
      {"-3", geo::DistanceUnit::Nm, std::nullopt, false},
      {"abc", geo::DistanceUnit::Nm, std::nullopt, false},
      {"12 kn", geo::DistanceUnit::Nm, std::nullopt, false},
      {"12.5.1", geo::DistanceUnit::Nm, std::nullopt, false},
      {".", geo::DistanceUnit::Nm, std::nullopt, false},
      {"1e3", geo::DistanceUnit::Nm, std::nullopt, false},
      {"nan", geo::DistanceUnit::Nm, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const std::optional<SpeedInput> s = parseSpeed(c.text, c.unit);
    ASSERT_EQ(s.has_value(), c.kn.has_value()) << c.text;
    if (!s) continue;
    EXPECT_NEAR(s->kn, *c.kn, 1e-9) << c.text;
    EXPECT_EQ(s->clamped, c.clamped) << c.text;
  }
}

TEST(Speed, FromEtaIgnoresAnEtaNotAfterTheEtd) {
  const std::int64_t etd = 1'700'000'000'000;
  const std::int64_t hour = 3'600'000;
  EXPECT_EQ(speedForEta(240, etd, etd), std::nullopt);
  EXPECT_EQ(speedForEta(240, etd, etd - hour), std::nullopt);
  const std::optional<SpeedInput> s = speedForEta(240, etd, etd + 20 * hour);
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->kn, 12);
  EXPECT_FALSE(s->clamped);
  const std::optional<SpeedInput> slow = speedForEta(10, etd, etd + 100 * hour);
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->kn, 1);
  EXPECT_TRUE(slow->clamped);
}

TEST(PassagePills, FamiliesInTableOrderAtMostThreeThenStops) {
  const std::vector<std::string> passages{"Singapore Strait", "Strait of Malacca", "Dover Strait", "Suez Canal",
                                          "Strait of Gibraltar", "Bosporus"};
  EXPECT_EQ(passagePills(passages, 2),
            (std::vector<std::string>{"Via Suez Canal", "Via Strait of Malacca", "Via Singapore Strait", "2 stops"}));
  EXPECT_EQ(passagePills(std::vector<std::string>{"Bosporus", "Panama Canal Cocoli locks"}, 1),
            (std::vector<std::string>{"Via Panama Canal", "1 stop"}));
  EXPECT_TRUE(passagePills({}, 0).empty());
}

TEST(RouteTab, ContextLine) {
  const std::vector<std::string> passages{"Strait of Gibraltar", "Suez Canal"};
  const struct {
    std::vector<std::string> blocked;
    std::vector<std::string> passages;
    std::size_t via;
    const char* text;
  } cases[] = {
      {{"Suez Canal"}, passages, 0, "avoiding Suez Canal"},
      {{"Kiel Canal", "Suez Canal", "Panama Canal"}, passages, 2, "avoiding Kiel Canal +2 \u00b7 2 stops"},
      {{}, passages, 1, "via Suez Canal \u00b7 1 stop"},
      {{}, {"Bosporus"}, 3, "3 stops"},
      {{}, {}, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(routeContext(c.blocked, c.passages, c.via), c.text);

  std::vector<Stop> stops(3);
  stops[0].name = "Rotterdam";
  stops[2].name = "Singapore";
  EXPECT_EQ(routeTitle(stops), "Rotterdam \u2192 Singapore");
}

TEST(RouteTab, BadgesAndSavedMarks) {
  EXPECT_EQ(routeBadge(RouteBadgeKind::None, 3.0, 2), std::nullopt);
  EXPECT_EQ(routeBadge(RouteBadgeKind::Optimised, 2 + 5.0 / 60, 2)->text,
            "Optimized for Currents \u00b7 2h 05m faster");
  EXPECT_EQ(routeBadge(RouteBadgeKind::Optimised, 0.01, 2)->text, "Optimized for Currents");  // 0.6 min
  EXPECT_EQ(routeBadge(RouteBadgeKind::Optimised, std::nullopt, 2)->text, "Optimized for Currents");
  EXPECT_EQ(routeBadge(RouteBadgeKind::Twin, 3.0, 2)->text, "Current route");

  const RouteBadge edited = *routeBadge(RouteBadgeKind::Edited, std::nullopt, 12);
  EXPECT_EQ(edited.text, "Edited route");
  EXPECT_EQ(edited.sub, "12 waypoints");
  EXPECT_EQ(edited.title,
            "Waypoints edited by hand. Korvanta does not re-route this line, so the chokepoint check does not apply "
            "to it.");
  const RouteBadge imported = *routeBadge(RouteBadgeKind::Imported, std::nullopt, 7);
  EXPECT_EQ(imported.text, "Imported route");
  EXPECT_EQ(imported.sub, "7 waypoints, drawn as given");
  EXPECT_EQ(imported.title,
            "Drawn exactly as the file states it. Korvanta did not route this line, so the chokepoint check does not "
            "apply to it.");

  EXPECT_EQ(savedMarkTitle("Baltic run", false), "Saved as \u201cBaltic run\u201d");
  EXPECT_EQ(savedMarkTitle("Baltic run", true), "Saved voyage with unsaved changes");
}

TEST(OptCard, FasterOrAlreadyFastest) {
  const OptCard faster = optCard(100, 100 - (2 + 5.0 / 60), "2025-03");
  EXPECT_TRUE(faster.faster);
  EXPECT_EQ(faster.saved, "2h 05m");
  EXPECT_EQ(faster.percent, "2.1% faster");
  EXPECT_EQ(faster.note, "Riding March currents at your set speed.");

  for (const double opt : {99.99, 100.0, 101.0}) {  // 0.6 min saved, none, slower
    const OptCard same = optCard(100, opt, "12");
    EXPECT_FALSE(same.faster) << opt;
    EXPECT_EQ(same.saved, "");
    EXPECT_EQ(same.percent, "");
    EXPECT_EQ(same.note, "Already the fastest track for December currents.");
  }
  EXPECT_EQ(optCard(100, 90, "bad").note, "Riding currents at your set speed.");
  // Hours that cannot be (a saving larger than the passage, a passage time too small to divide
  // by) never print more than 100%, nor "inf%".
  EXPECT_EQ(optCard(5e-324, -1, "03").percent, "100.0% faster");
  EXPECT_EQ(optCard(10, -5, "03").percent, "100.0% faster");
  EXPECT_EQ(optCard(1e308, -1e308, "03").percent, "100.0% faster");
  EXPECT_EQ(optCard(10, 0, "03").percent, "100.0% faster");

  EXPECT_EQ(savedHours(100.0, 97.5), 2.5);
  EXPECT_EQ(savedHours(100.0, 101.0), 0.0);
  EXPECT_EQ(savedHours(std::nullopt, 101.0), std::nullopt);
}

TEST(OptCard, MonthNames) {
  const struct {
    const char* key;
    const char* name;
  } cases[] = {{"2025-01", "January"}, {"2024-09", "September"}, {"03", "March"}, {"12", "December"},
               {"2025-13", ""},        {"2025-3", ""},           {"00", ""},    {"March", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(monthName(c.key), c.name) << c.key;
}

}  // namespace
}  // namespace korvanta::voyage

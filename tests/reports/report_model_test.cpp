// The voyage report's figures: areas crossed and ECA distance, local times at the ports, the
// file name and the number forms.
#include "reports/report_model.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tzdb/os_tz_database.hpp"

namespace korvanta::reports {
namespace {

zones::RiskZone squareZone(const std::string& id, const std::string& category, double west, double south, double east,
                           double north) {
  return zones::makeRiskZone(id, id + " label", category,
                             {{{west, south}, {east, south}, {east, north}, {west, north}, {west, south}}});
}

TEST(ReportModel, ZoneTypeLabels) {
  const std::vector<std::string> none, annexes{"I", "V"};
  const std::pair<const char*, const char*> cases[] = {
      {"eca", "ECA"},           {"pssa", "PSSA"},
      {"hra", "HRA"},           {"war-risk", "War risk \u00b7 JWC"},
      {"warlike", "Warlike \u00b7 ITF/IBF"}, {"vra", "VRA \u00b7 voluntary"},
      {"piracy", "Piracy hotspot"}, {"corridor", "Transit corridor"},
      {"speed-zone", "Whale speed zone"}, {"scrubber-ban", "Scrubber ban"},
      {"hfo-ban", "HFO ban \u00b7 MARPOL I"}, {"special-area", "MARPOL SA"},
  };
  for (const auto& [category, label] : cases) EXPECT_EQ(zoneTypeLabel(category, none), label) << category;
  EXPECT_EQ(zoneTypeLabel("special-area", annexes), "MARPOL I+V \u00b7 SA");
  EXPECT_TRUE(securityCategory("corridor"));
  EXPECT_FALSE(securityCategory("eca"));
  EXPECT_TRUE(hotCategory("warlike"));
  EXPECT_FALSE(hotCategory("piracy"));
}

TEST(ReportModel, AreasCrossedJoinInsideLegsIntoSpans) {
  // Along the equator from 0° to 10°E in 1° legs; the zone covers 2°…5°E, so the legs whose
  // midpoints lie at 2.5°, 3.5° and 4.5° are inside: one span from 2° to 5°. A second zone is
  // touched by one short leg only (0.5 nm inside at most) and is dropped.
  std::vector<geo::LonLat> track;
  for (int i = 0; i <= 10; ++i) track.push_back({static_cast<double>(i), 0});
  track.insert(track.begin() + 1, {0.004, 0});
  zones::RiskZoneSet set;
  set.zones.push_back(squareZone("tiny", "pssa", -0.1, -1, 0.003, 1));
  set.zones.push_back(squareZone("eca", "eca", 2, -1, 5, 1));
  const double total = 600;
  const std::vector<ReportArea> areas = areasCrossed(set, track, total);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].id, "eca");
  EXPECT_EQ(areas[0].typeLabel, "ECA");
  EXPECT_TRUE(areas[0].hot);
  ASSERT_EQ(areas[0].spans.size(), 1u);
  EXPECT_NEAR(areas[0].spans[0].first, total * 0.2, 0.5);
  EXPECT_NEAR(areas[0].spans[0].second, total * 0.5, 0.5);
  EXPECT_NEAR(areas[0].nm, total * 0.3, 0.5);
  EXPECT_NEAR(areas[0].first, areas[0].spans[0].first, 1e-9);
}

TEST(ReportModel, OverlappingEcaSpansCountOnce) {
  // Two ECAs overlapping over 2°…4°E, a track from 0° to 10°E: 1°…6°E inside some ECA.
  std::vector<geo::LonLat> track;
  for (int i = 0; i <= 10; ++i) track.push_back({static_cast<double>(i), 0});
  VoyageReportInput in;
  in.coords = track;
  in.totalNm = 1000;
  in.speedKn = 10;
  zones::RiskZoneSet set;
  set.zones.push_back(squareZone("a", "eca", 1, -1, 4, 1));
  set.zones.push_back(squareZone("b", "eca", 2, -1, 6, 1));
  set.zones.push_back(squareZone("c", "hra", 7, -1, 9, 1));
  in.zones = &set;
  const VoyageReport r = buildVoyageReport(in);
  ASSERT_EQ(r.areas.size(), 3u);
  EXPECT_NEAR(r.ecaNm, 500, 1e-6);
  EXPECT_EQ(r.ecaNames, (std::vector<std::string>{"a label", "b label"}));
  EXPECT_EQ(mergedSpanNm({{0, 10}, {5, 20}, {30, 40}, {32, 35}}, 1000), 30);
  EXPECT_EQ(mergedSpanNm({{0, 900}, {100, 1200}}, 1000), 1000);  // never above the total
}

TEST(ReportModel, OffsetsUseATrueMinus) {
  const std::pair<int, const char*> cases[] = {
      {0, "UTC\u00b10"}, {60, "UTC+1"}, {-180, "UTC\u22123"}, {330, "UTC+5:30"}, {-210, "UTC\u22123:30"}, {765, "UTC+12:45"}};
  for (const auto& [off, text] : cases) EXPECT_EQ(reportOffset(off), text) << off;
}

TEST(ReportModel, LocalTimeAtThePorts) {
  tzdb::installOsTzDatabase();
  // 2026-12-20 08:00:29 UTC: Amsterdam in winter time, the minute rounded down.
  const std::int64_t ms = 1'797'753'629'000;
  const LocalTime ams = portLocalTime("Europe/Amsterdam", 4.9, ms);
  EXPECT_EQ(ams.time, "09:00");
  EXPECT_EQ(ams.offset, "UTC+1");
  EXPECT_EQ(ams.abbr, "CET");
  EXPECT_FALSE(ams.dst);
  // Half a minute or more rounds up.
  EXPECT_EQ(portLocalTime("Europe/Amsterdam", 4.9, ms + 1000).time, "09:01");
  // Singapore's abbreviation is "+08", not capitals: none.
  const LocalTime sin = portLocalTime("Asia/Singapore", 103.8, ms);
  EXPECT_EQ(sin.offset, "UTC+8");
  EXPECT_EQ(sin.abbr, "");
  // Without a zone name: nautical time from the longitude.
  const LocalTime sea = portLocalTime("", -52.6, ms);
  EXPECT_EQ(sea.offset, "UTC\u22124");
  EXPECT_EQ(sea.time, "04:00");
}

TEST(ReportModel, FileBase) {
  const std::int64_t ms = 1'797'753'600'000;  // 2026-12-20
  const auto stop = [](std::string name, bool free = false) {
    ReportStop s;
    s.name = std::move(name);
    s.free = free;
    return s;
  };
  EXPECT_EQ(voyageFileBase(stop("Rotterdam"), stop("Port of Singapore"), ms), "VOYAGE REPORT ROTTERDAM-PORT 2026-12-20");
  EXPECT_EQ(voyageFileBase(stop("Göteborg"), stop("São Paulo"), ms), "VOYAGE REPORT GOTEBORG-SAO 2026-12-20");
  EXPECT_EQ(voyageFileBase(stop("12 Maasvlakte-Oost"), stop("01° N", true), ms), "VOYAGE REPORT MAASVLAKTE-POSITION 2026-12-20");
  EXPECT_EQ(voyageFileBase(stop("Vladivostokskiyport"), stop("123"), ms), "VOYAGE REPORT VLADIVOSTOKS-PORT 2026-12-20");
}

TEST(ReportModel, NumbersDatesAndTimes) {
  EXPECT_EQ(groupedNumber(0), "0");
  EXPECT_EQ(groupedNumber(999.4), "999");
  EXPECT_EQ(groupedNumber(8519.2), "8,519");
  EXPECT_EQ(groupedNumber(1234567), "1,234,567");
  const std::int64_t ms = 1'797'753'600'000 + 59'999;  // 2026-12-20 08:00:59.999
  EXPECT_EQ(dateText(ms), "20 Dec 2026");
  EXPECT_EQ(dayMonthText(ms), "20 Dec");
  EXPECT_EQ(clockText(ms), "08:01");  // shown to the nearest minute
  EXPECT_EQ(clockText(1'797'811'140'000), "23:59");
  EXPECT_EQ(dateText(1'797'811'170'000), "21 Dec 2026");  // 23:59:30 rounds into the next day
}

TEST(ReportModel, WithoutEtdTheTimesAreAbsent) {
  VoyageReportInput in;
  in.coords = {{170, 0}, {-170, 0}};
  in.totalNm = 1200;
  in.speedKn = 12;
  in.from.name = "A";
  in.to.name = "B";
  in.plannedMs = 1'797'753'600'000;
  const VoyageReport r = buildVoyageReport(in);
  EXPECT_EQ(r.heading, "Voyage report \u00b7 A \u2192 B");
  EXPECT_EQ(r.plannedText, "Planned 20 Dec 2026");
  EXPECT_DOUBLE_EQ(r.hours, 100);
  EXPECT_FALSE(r.etaMs);
  EXPECT_FALSE(r.from.local);
  ASSERT_GE(r.clocks.size(), 2u);
  for (const zones::ClockEntry& e : r.clocks) EXPECT_FALSE(e.atMs);
  // Over 180° eastward: the date goes back and the labels carry a true minus.
  const auto over = std::find_if(r.clocks.begin(), r.clocks.end(), [](const zones::ClockEntry& e) { return e.dateLine != 0; });
  ASSERT_NE(over, r.clocks.end());
  EXPECT_EQ(over->dateLine, -1);
  EXPECT_LE(std::abs(over->change), 12);
  EXPECT_EQ(over->label, "UTC\u221211");  // one leg from the +11 zone to the −11 zone
  // With an ETD: ETA = ETD + hours.
  in.etdMs = in.plannedMs;
  EXPECT_EQ(*buildVoyageReport(in).etaMs, in.plannedMs + 100 * 3'600'000LL);
}

}  // namespace
}  // namespace korvanta::reports

// The NAVAREA warnings feed reader, the warnings report's content (nearest approach, order,
// status at ETA, subjects) and its printed layout.
#include "reports/warnings_report.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "reports/report_fixtures.hpp"
#include "reports/warnings_plan.hpp"
#include "services/navwarn_feed.hpp"

namespace korvanta::reports {
namespace {

using services::NavwarnFeed;

NavwarnFeed fixtureFeed() {
  std::ifstream in(std::string(KORVANTA_TEST_DATA_DIR) + "/reports/navwarn_feed.json");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string error;
  const auto feed = services::readNavwarnFeed(ss.str(), error);
  if (!feed) throw std::runtime_error(error);
  return *feed;
}

std::int64_t at(const char* iso) { return *services::parseIsoMs(iso); }

TEST(NavwarnFeed, ReadsValidWarningsAndLeavesOutTheRest) {
  const NavwarnFeed feed = fixtureFeed();
  EXPECT_EQ(feed.generatedMs, at("2026-12-14T06:00:00Z"));
  EXPECT_EQ(feed.warnings.size(), 9u);
  EXPECT_EQ(feed.skipped, 1u);          // NAVAREA "XXII"
  EXPECT_EQ(feed.skippedFeatures, 1u);  // latitude 91
  EXPECT_EQ(feed.areas.at("I").link, "https://example.org/navarea1");
  EXPECT_EQ(feed.areas.at("III").link, "");  // not an http(s) address
  EXPECT_EQ(feed.areas.at("IX").status, "stale");

  const struct {
    const char* json;
    const char* error;
  } refused[] = {
      {"[1]", "the warnings feed is not JSON"},
      {"{\"v\":2,\"generated\":\"2026-12-14T06:00:00Z\",\"warnings\":[]}", "the warnings feed is not of format version 1"},
      {"{\"v\":1,\"generated\":\"yesterday\",\"warnings\":[]}", "the warnings feed has no generation time or no warning list"},
      {"{\"v\":1,\"generated\":\"2026-12-14T06:00:00Z\"}", "the warnings feed has no generation time or no warning list"},
  };
  for (const auto& c : refused) {
    std::string error;
    EXPECT_FALSE(services::readNavwarnFeed(c.json, error)) << c.json;
    EXPECT_EQ(error, c.error);
  }
  // A malformed cancel time never cancels.
  std::string error;
  const auto feed2 = services::readNavwarnFeed(
      R"({"v":1,"generated":"2026-12-14T06:00:00Z","warnings":[{"id":"a","a":"I","n":1,"y":2026,"x":"T","cx":"soon"}]})", error);
  ASSERT_TRUE(feed2);
  EXPECT_TRUE(services::inForce(feed2->warnings[0], at("2099-01-01T00:00:00Z")));
}

TEST(WarningsReport, NearestApproachOfPointsCirclesLinesAndAreas) {
  // A track due east along the equator, 0°E to 10°E (600 nm).
  const std::vector<geo::LonLat> track{{0, 0}, {10, 0}};
  const auto off = [&](std::vector<services::WarnFeature> f) { return nearestApproach(f, track, 600, 50); };
  // A circle of radius 5 nm whose centre is 3 nm off the track: 0.
  const auto circle = off({{'c', {{5, 3.0 / 60}}, 5}});
  ASSERT_TRUE(circle);
  EXPECT_DOUBLE_EQ(circle->offNm, 0);
  EXPECT_NEAR(circle->alongNm, 300, 0.5);
  // A point 20 nm north at 2°E.
  const auto point = off({{'p', {{2, 20.0 / 60}}, 0}});
  ASSERT_TRUE(point);
  EXPECT_NEAR(point->offNm, 20, 0.05);
  EXPECT_NEAR(point->alongNm, 120, 0.5);
  // A line crossing the track between vertices far off it: crossing segments give 0.
  const auto line = off({{'l', {{7, -3}, {7, 3}}, 0}});
  ASSERT_TRUE(line);
  EXPECT_DOUBLE_EQ(line->offNm, 0);
  EXPECT_NEAR(line->alongNm, 420, 0.5);
  // An area holding the whole track: 0 at the first track point.
  const auto area = off({{'a', {{-5, -5}, {15, -5}, {15, 5}, {-5, 5}}, 0}});
  ASSERT_TRUE(area);
  EXPECT_DOUBLE_EQ(area->offNm, 0);
  EXPECT_DOUBLE_EQ(area->alongNm, 0);
  // Out of reach.
  EXPECT_FALSE(off({{'p', {{5, 1}}, 0}}));  // 60 nm
}

WarnRouteInput route(bool ended) {
  WarnRouteInput in;
  in.coords = {{0, 0}, {10, 0}};
  in.totalNm = 600;
  in.speedKn = 10;  // 60 h
  in.etdMs = at("2026-12-20T00:00:00Z");
  in.from = {"Alpha Port", "", "", 0, 0, "", false};
  in.to = {"Beta", "", "", 10, 0, "", false};
  in.corridorNm = 50;
  in.includeEnded = ended;
  return in;
}

NavwarnFeed routeFeed() {
  NavwarnFeed f;
  f.generatedMs = at("2026-12-14T06:00:00Z");
  const auto w = [](std::string id, std::string area, int n, double lon, double lat, std::optional<std::int64_t> cx) {
    services::NavWarning x{id, area, "S", n, 2026, "Subject " + id, "SUBJECT\nLINE", std::nullopt, cx, false, {}};
    x.features.push_back({'p', {{lon, lat}}, 0});
    return x;
  };
  f.warnings.push_back(w("late", "II", 3, 8, 0.2, at("2027-01-01T00:00:00Z")));  // in force at ETA (ship there at 48 h)
  f.warnings.push_back(w("ends", "I", 2, 5, 0, at("2026-12-21T05:00:00Z")));     // ship there 30 h after ETD: ended an hour before
  f.warnings.push_back(w("none", "I", 1, 2, -0.3, std::nullopt));
  f.warnings.push_back(w("gone", "I", 4, 3, 0, at("2026-12-01T00:00:00Z")));    // not in force now
  f.warnings.push_back(w("far", "I", 5, 3, 5, std::nullopt));
  return f;
}

TEST(WarningsReport, RouteItemsInRouteOrderWithTheirStatusAtEta) {
  const WarningsReport r = buildRouteReport(routeFeed(), route(false), at("2026-12-14T09:00:00Z"));
  EXPECT_EQ(r.heading, "NAVAREA warnings \u00b7 Alpha Port \u2192 Beta");
  EXPECT_EQ(r.route->chartName, "NAVWARN 50NM ALPHA-BETA");
  EXPECT_EQ(r.total, 2u);
  EXPECT_EQ(r.worldwide, 4u);
  ASSERT_EQ(r.groups.size(), 2u);
  EXPECT_EQ(r.groups[0].area, "I");
  EXPECT_EQ(r.groups[0].items[0].no, "1/26");
  EXPECT_EQ(r.groups[0].items[0].atEta, "none");
  EXPECT_EQ(r.groups[1].area, "II");
  EXPECT_EQ(r.groups[1].country, "France");
  EXPECT_EQ(r.groups[1].items[0].atEta, "late");
  EXPECT_EQ(*r.groups[1].items[0].etaMs, at("2026-12-22T00:00:00Z"));
  // The warning cancelled an hour before the ship passes is "ends", kept only when asked.
  const WarningsReport withEnded = buildRouteReport(routeFeed(), route(true), at("2026-12-14T09:00:00Z"));
  EXPECT_EQ(withEnded.total, 3u);
  EXPECT_EQ(withEnded.groups[0].items[1].atEta, "ends");
  EXPECT_EQ(reportFileBase(r, at("2026-12-14T09:00:00Z")), "NAVAREA warnings ALPHA-BETA 2026-12-14");
  EXPECT_EQ(warningsTitle(r), "NAVAREA warnings, Alpha Port to Beta");
}

TEST(WarningsReport, AreaAndAllReportsArePublishedOrder) {
  const NavwarnFeed feed = fixtureFeed();
  const std::int64_t now = at("2026-12-14T09:00:00Z");
  const WarningsReport area = buildAreaReport(feed, "III", now);
  ASSERT_EQ(area.groups.size(), 1u);
  std::vector<std::string> nos;
  for (const WarnItem& it : area.groups[0].items) nos.push_back(it.no);
  EXPECT_EQ(nos, (std::vector<std::string>{"1200/25", "1490/26", "1501/26"}));  // oldest first; 1400 cancelled
  EXPECT_FALSE(area.groups[0].items[0].hasPos);
  EXPECT_EQ(reportFileBase(area, now), "NAVAREA III warnings 2026-12-14");
  const WarningsReport all = buildAllAreasReport(feed, now);
  std::vector<std::string> areas;
  for (const WarnGroup& g : all.groups) areas.push_back(g.area);
  EXPECT_EQ(areas, (std::vector<std::string>{"I", "III", "VIII", "IX", "XI"}));
  EXPECT_EQ(warningsTitle(buildAllAreasReport(feed, now, {"IX", "I", "III"})), "NAVAREAs I, III and IX warnings");
}

TEST(WarningsReport, SubjectsFollowThePublishedTitleOrText) {
  const auto subject = [](std::string title, std::string text) {
    return warningSubject({"id", "I", "S", 1, 2026, std::move(title), std::move(text), {}, {}, false, {}});
  };
  EXPECT_EQ(subject("DOVER STRAIT. Survey vessel...", "X"), "DOVER STRAIT. Survey vessel");
  EXPECT_EQ(subject("", "123/26\nGULF OF ADEN.\nMORE"), "GULF OF ADEN");
  EXPECT_EQ(subject("123/26", "123/26\n1. FIRST\nWRECK."), "WRECK");
  EXPECT_EQ(subject("CABLE OPERATIONS AND", "CABLE OPERATIONS AND\nREPAIR SHIP.\nX"), "CABLE OPERATIONS AND REPAIR SHIP");
  EXPECT_EQ(subject("Cable laying -", "OTHER\nTEXT"), "Cable laying - OTHER");
  EXPECT_EQ(subject("", "1.\n2."), "Navigational warning 1/26");
}

TEST(WarningsPlan, OnTrackWarningShowsZeroInAccentAndLongTextsContinue) {
  NavwarnFeed feed = routeFeed();
  feed.warnings.resize(1);
  feed.warnings[0].features[0].coords[0] = {8, 0};  // on the track
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "LINE " + std::to_string(i) + "\n";
  feed.warnings[0].text = text;
  const WarningsReport r = buildRouteReport(feed, route(false), at("2026-12-14T09:00:00Z"));
  const DrawDoc doc = warningsPlan(r, {&testFonts(), nullptr, std::nullopt});
  ASSERT_GE(doc.pages.size(), 4u);  // table, then 200 lines at 15 units over several pages
  bool accentZero = false;
  for (const DrawOp& op : doc.pages[0].ops) {
    if (const auto* t = std::get_if<TextOp>(&op)) accentZero = accentZero || (t->text == "0.0" && t->color == colors::kAccent);
  }
  EXPECT_TRUE(accentZero);
  EXPECT_TRUE(pageHas(doc.pages[0], "FULL TEXT: P. 2\u2013"));
  EXPECT_TRUE(pageHas(doc.pages[1], "route passes through"));
  EXPECT_TRUE(pageHas(doc.pages[2], "NAVAREA II 3/26 \u00b7 continued"));
  EXPECT_TRUE(pageHas(doc.pages.back(), "LINE 200"));
  EXPECT_TRUE(pageHas(doc.pages.back(), fmt::format("{:02} / {:02}", doc.pages.size(), doc.pages.size())));
}

TEST(WarningsPlan, AreaReportOfXiShowsItsNumeralAndEmptyReportsSaySo) {
  NavwarnFeed feed = routeFeed();
  feed.warnings[0].area = "XI";
  const std::int64_t now = at("2026-12-14T09:00:00Z");
  const DrawDoc xi = warningsPlan(buildAreaReport(feed, "XI", now), {&testFonts(), nullptr, std::nullopt});
  const std::vector<std::string> first = texts(xi.pages[0]);
  EXPECT_NE(std::find(first.begin(), first.end(), "XI"), first.end());
  EXPECT_TRUE(pageHas(xi.pages[0], "NAVAREA XI \u00b7 JAPAN \u00b7 ALL IN FORCE"));
  EXPECT_TRUE(pageHas(xi.pages[0], "D \u00b7 IN PUBLISHED ORDER"));
  const DrawDoc none = warningsPlan(buildAreaReport(feed, "V", now), {&testFonts(), nullptr, std::nullopt});
  EXPECT_EQ(none.pages.size(), 1u);
  EXPECT_TRUE(pageHas(none.pages[0], "No NAVAREA V warning in force."));
  WarnRouteInput far = route(false);
  far.coords = {{100, 50}, {110, 50}};
  const DrawDoc empty = warningsPlan(buildRouteReport(feed, far, now), {&testFonts(), nullptr, std::nullopt});
  EXPECT_TRUE(pageHas(empty.pages[0], "No NAVAREA warning in force within 50 nm of the route."));
}

}  // namespace
}  // namespace korvanta::reports

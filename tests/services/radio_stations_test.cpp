// The NAVTEX and DSC station lists: reading, the band filter, the reach and colours, the DSC
// answer rate with its colour and words, and the stations in reach along a route.
#include "services/radio_stations.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvanta::services {
namespace {

NavtexService service(double f, std::string b, std::optional<double> r = std::nullopt, std::string st = "operational") {
  NavtexService s;
  s.f = f;
  s.b = std::move(b);
  s.r = r;
  s.st = std::move(st);
  return s;
}

NavtexStation station(double la, double lo, std::vector<NavtexService> sv, std::string name = "S") {
  return NavtexStation{std::move(name), "XX", "I", la, lo, std::move(sv)};
}

TEST(NavtexList, ReadsStationsAndSkipsThoseWithoutPosition) {
  const std::string doc = R"({"generated":"2026-12-14","attribution":[{"text":"A","licence":"L"},{"text":"B","licence":"M"}],
    "credits":[0,1],"navtex":[
      {"n":"Niton","c":"GB","la":50.58,"lo":-1.3,"na":"I","sv":[{"f":518,"b":"E","t":"0040 0440"},{"f":490,"b":"I","t":"0120","lg":"English"}]},
      {"n":"Nowhere","c":"GB","la":"x","lo":0,"na":"I","sv":[]}]})";
  std::string error;
  const auto list = parseNavtexList(doc, &error);
  ASSERT_TRUE(list) << error;
  ASSERT_EQ(list->stations.size(), 1u);
  EXPECT_EQ(b1Label(list->stations[0]), "E · I");
  EXPECT_EQ(navtexSubtitle(list->stations[0]), "NAVTEX · GB · NAVAREA I");
  EXPECT_EQ(navtexCredits(*list), "NAVTEX stations: A; B");
  // The shipped list has no status: no service is live and the card says so.
  EXPECT_FALSE(serviceLive(list->stations[0].sv[0]));
  EXPECT_EQ(statusLabel(list->stations[0].sv[0].st), "Status not published in the shipped list");
}

TEST(NavtexList, RefusesBadDocumentsWithASentence) {
  std::string error;
  EXPECT_FALSE(parseNavtexList("{", &error));
  EXPECT_EQ(error, "The NAVTEX station list is not valid JSON.");
  EXPECT_FALSE(parseNavtexList(R"({"stations":[]})", &error));
  EXPECT_EQ(error, "The NAVTEX station list has no station list.");
  EXPECT_FALSE(parseDscList("[]", &error));
  EXPECT_EQ(error, "The DSC coast station list is not valid JSON.");
}

TEST(NavtexBandFilter, KeepsOnlyTheBandsServices) {
  const NavtexStation local = station(50, 0, {service(490, "I")});
  const NavtexStation both = station(50, 0, {service(518, "E"), service(490, "I")});
  EXPECT_FALSE(filterBand(local, NavtexBand::Intl));
  const auto l = filterBand(both, NavtexBand::Local);
  ASSERT_TRUE(l);
  ASSERT_EQ(l->sv.size(), 1u);
  EXPECT_EQ(l->sv[0].f, 490);
  EXPECT_EQ(b1Label(*l), "I");
  EXPECT_EQ(filterBand(both, NavtexBand::Both)->sv.size(), 2u);
  EXPECT_EQ(filterBand(station(50, 0, {service(4209.5, "X")}), NavtexBand::Local)->sv.size(), 1u);
}

TEST(NavtexReach, LargestLiveRangeElse150) {
  EXPECT_EQ(reachNm(station(0, 0, {service(518, "A", 250), service(490, "B", 300, "off")})), 250);
  EXPECT_EQ(reachNm(station(0, 0, {service(518, "A", 250, "")})), 150);  // no status: not live
  EXPECT_EQ(reachNm(station(0, 0, {service(518, "A")})), 150);
  EXPECT_FALSE(reachDeclared(station(0, 0, {service(518, "A")})));
}

TEST(NavtexColours, OverlappingNeighboursDiffer) {
  // 200 nm apart (about 3.33° of latitude), ranges 250 and 300: ratio 0.36.
  const std::vector<NavtexStation> s{station(50, 0, {service(518, "A", 250)}), station(50 + 200.0 / 60, 0, {service(518, "B", 300)})};
  const auto c = navtexColours(s);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_NE(c[0], c[1]);
  // Far apart stations each take the least-used colour: the first two palette entries.
  const std::vector<NavtexStation> far{station(0, 0, {service(518, "A")}), station(0, 90, {service(518, "B")})};
  EXPECT_EQ(navtexColours(far), (std::vector<int>{0, 1}));
}

TEST(NavtexLabels, Frequencies) {
  EXPECT_EQ(frequencyLabel(518), "518 kHz · international");
  EXPECT_EQ(frequencyLabel(490), "490 kHz · national");
  EXPECT_EQ(frequencyLabel(4209.5), "4209.5 kHz · HF");
  EXPECT_EQ(frequencyLabel(424), "424 kHz");
}

DscStation dsc(std::optional<int> k, std::optional<int> ok, bool automated = false, std::optional<double> pb = std::nullopt) {
  DscStation s;
  s.n = "Radio (MRCC)";
  s.c = "GB";
  s.k = k;
  s.ok = ok;
  s.automated = automated;
  s.pb = pb;
  return s;
}

TEST(DscRate, RateColourAndWords) {
  struct Case {
    DscStation s;
    std::optional<double> rate;
    const char* colour;
    const char* words;
  };
  const Case cases[] = {
      {dsc(80, 20), 0.25, "#ef7c25", "Sometimes answers"},  // 60 % of the way from red (0.10) to amber (0.35)
      {dsc(50, 0), 0.0, "#e5484d", "Rarely answered"},
      {dsc(10, 7), 0.7, "#1faa5f", "Usually answers"},
      {dsc(100, 35), 0.35, "#f59e0b", "Often answers"},
      {dsc(std::nullopt, std::nullopt, true), 0.9, "#1faa5f", "Always answers (automated)"},
      {dsc(std::nullopt, std::nullopt, false, 2187.5), 0.35, "#f59e0b", "Answers on 2187.5 kHz, per the operator"},
      {dsc(std::nullopt, std::nullopt), std::nullopt, "#8496ad", "Not measured"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const auto rate = answerRate(c.s);
    ASSERT_EQ(rate.has_value(), c.rate.has_value());
    if (rate) {
      EXPECT_NEAR(*rate, *c.rate, 1e-12);
    }
    EXPECT_EQ(rateColour(rate), c.colour);
    EXPECT_EQ(rateWords(c.s), c.words);
  }
}

TEST(DscNames, BracketedDescription) {
  DscStation s = dsc(std::nullopt, std::nullopt);
  EXPECT_EQ(dscName(s), "Radio");
  EXPECT_EQ(dscDescription(s), "MRCC");
  s.n = "Valentia Radio";
  EXPECT_EQ(dscName(s), "Valentia Radio");
  EXPECT_EQ(dscDescription(s), "MF/HF DSC coast station · GB");
}

TEST(StationsOnRoute, InReachInRouteOrder) {
  NavtexList list;
  // The route runs east along the equator from 0°E to 20°E.
  list.stations = {station(2, 15, {service(518, "B")}, "East"),       // 120 nm off, reach 150: in
                   station(-2, 5, {service(518, "A")}, "West"),       // 120 nm off: in, met first
                   station(4, 10, {service(518, "C")}, "Far"),        // 240 nm off: out
                   station(3, 10, {service(490, "D", 200, "")}, "Local")};  // no status: reach 150, 180 nm: out
  const std::vector<geo::LonLat> route{{0, 0}, {10, 0}, {20, 0}};
  const auto on = navtexOnRoute(list, route, NavtexBand::Both);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(list.stations[on[0].station].n, "West");
  EXPECT_EQ(list.stations[on[1].station].n, "East");
  EXPECT_NEAR(on[0].nearestNm, 120, 0.5);
  EXPECT_FALSE(on[0].declared);
  // A declared live range widens the reach.
  list.stations[2].sv[0].r = 300;
  EXPECT_EQ(navtexOnRoute(list, route, NavtexBand::Both).size(), 3u);
  EXPECT_EQ(navtexOnRoute(list, route, NavtexBand::Local).size(), 0u);

  DscList d;
  d.stations = {dsc(std::nullopt, std::nullopt)};
  d.stations[0].la = 1;
  d.stations[0].lo = 19;
  EXPECT_EQ(dscOnRoute(d, route, 100).size(), 1u);
  EXPECT_EQ(dscOnRoute(d, route, 50).size(), 0u);
}

}  // namespace
}  // namespace korvanta::services

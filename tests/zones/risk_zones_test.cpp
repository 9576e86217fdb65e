// Risk zones: the point test (boxes, rings over the 180th meridian, polar caps), the zones on a
// route with the distances inside, the group sentences and the tiles.
#include "zones/risk_zones.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "zones/zone_lists.hpp"

namespace korvanta::zones {
namespace {

using Ring = std::vector<geo::LonLat>;

constexpr double kNmPerDeg = geo::kEarthRadiusNm * std::numbers::pi / 180;  // along the equator

Ring box(double west, double south, double east, double north) {
  return {{west, south}, {east, south}, {east, north}, {west, north}, {west, south}};
}

RiskZone zone(const std::string& id, const std::string& category, std::vector<Ring> rings, const std::string& label = "") {
  return makeRiskZone(id, label.empty() ? id : label, category, std::move(rings));
}

TEST(RiskZonePointTest, BoxesAntimeridianRingsAndPolarCaps) {
  // A ring written across ±180 (170°E → 170°W), the Antarctic ring as the data writes it (60°S
  // round the globe, closed along 90°S), and an Arctic cap running −180…180 along 60°N.
  const RiskZone dateLine = zone("dl", "eca", {{{170, 10}, {-170, 10}, {-170, 20}, {170, 20}, {170, 10}}});
  Ring antarctic;
  for (int lon = -180; lon <= 180; lon += 10) antarctic.push_back({static_cast<double>(lon), -60});
  antarctic.insert(antarctic.end(), {{180, -90}, {-180, -90}, {-180, -60}});
  const RiskZone south = zone("sa-antarctic", "special-area", {antarctic});
  const RiskZone north = zone("hfo", "hfo-ban", {{{-180, 60}, {0, 60}, {180, 60}, {180, 90}, {-180, 90}, {-180, 60}}});
  const RiskZone plain = zone("b", "eca", {box(0, 0, 10, 10)});
  EXPECT_FALSE(dateLine.hasBox);
  EXPECT_FALSE(south.hasBox);
  EXPECT_TRUE(plain.hasBox);
  struct Case {
    const RiskZone* z;
    double lat, lon;
    bool inside;
  };
  const Case cases[] = {
      {&dateLine, 15, 175, true},   {&dateLine, 15, -175, true},  {&dateLine, 15, 180, true},
      {&dateLine, 15, 185, true},   {&dateLine, 15, 0, false},    {&dateLine, 25, 175, false},
      {&dateLine, 15, 165, false},  {&dateLine, 15, -165, false}, {&south, -75, 0, true},
      {&south, -85, 179.9, true},   {&south, -61, -179.9, true},  {&south, -50, 0, false},
      {&north, 80, 10, true},       {&north, 89.9, -170, true},   {&north, 50, 10, false},
      {&plain, 5, 5, true},         {&plain, 5, 365, true},       {&plain, 11, 5, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(riskZoneContains(*c.z, c.lat, c.lon), c.inside) << c.z->id << " at " << c.lat << ", " << c.lon;
  }
}

TEST(RiskZoneReadTest, ReadsTheTableAndRefusesDamage) {
  const RiskZoneRead ok = readRiskZones(
      R"({"generatedAt":"2026-12-14","checkedAt":"2026-12-13","zones":1,"credit":"c","instruments":["i"],)"
      R"("list":[{"id":"sa-x","label":"X area","category":"special-area","rings":[[[0,0],[1,0],[1,1],[0,0]]],)"
      R"("source":"s","annexes":["I","V"],"note":"n"}]})");
  ASSERT_TRUE(ok.error.empty()) << ok.error;
  ASSERT_EQ(ok.set.zones.size(), 1u);
  EXPECT_EQ(ok.set.zones[0].annexes, (std::vector<std::string>{"I", "V"}));
  EXPECT_EQ(ok.set.checkedAt, "2026-12-13");
  EXPECT_EQ(annexLabel("IV"), "MARPOL Annex IV — sewage discharge restrictions");
  for (const char* bad : {"not json", R"({"list":[{"id":"a","label":"A","category":"nope","rings":[[[0,0],[1,0],[1,1],[0,0]]]}]})",
                          R"({"list":[{"id":"a","label":"A","category":"eca","rings":[[[0,0],[1,0]]]}]})", R"({"zones":3})"}) {
    const RiskZoneRead r = readRiskZones(bad);
    EXPECT_TRUE(r.set.zones.empty()) << bad;
    EXPECT_NE(r.error.find("risk zones: "), std::string::npos) << bad;
  }
}

// A route along the equator, positions given in nautical miles east of 0°.
std::vector<geo::LonLat> equator(std::initializer_list<double> nm) {
  std::vector<geo::LonLat> out;
  for (const double d : nm) out.push_back({d / kNmPerDeg, 0});
  return out;
}

RiskZoneSet setOf(std::vector<RiskZone> zs) {
  RiskZoneSet s;
  s.zones = std::move(zs);
  return s;
}

std::string envSentence(const RiskZoneSet& set, const RouteZones& r) {
  return environmentSentence(set, ZoneScope::Route, groupRows(set, "env", ZoneScope::Route, &r, nullptr, std::nullopt), &r,
                             geo::DistanceUnit::Nm);
}

TEST(RouteZonesTest, CornerCutWithoutAVertexInsideIsNotOnTheRoute) {
  //   the route runs 0 → 100 nm along the equator; the zone's corner dips below it between the
  //   vertices, the other zone holds the second vertex.
  const RiskZoneSet set = setOf({zone("corner", "eca", {box(40 / kNmPerDeg, -1, 60 / kNmPerDeg, 0.01)}),
                                 zone("held", "pssa", {box(90 / kNmPerDeg, -1, 110 / kNmPerDeg, 1)})});
  const RouteZones r = zonesOnRoute(set, equator({0, 100}));
  ASSERT_EQ(r.zones.size(), 1u);
  EXPECT_EQ(set.zones[r.zones[0].zone].id, "held");
  EXPECT_EQ(r.zones[0].first, 1u);
}

TEST(RouteZonesTest, EnvironmentSentenceByShareOfTheVoyageInsideEcas) {
  struct Case {
    double insideNm;
    std::string sentence;
  };
  // A 1,000 nm route; the ECA holds the start and the first leg of `insideNm`.
  const Case cases[] = {
      {3, "Your route crosses 1 environmental area and runs 3 nm inside an Emission Control Area — under 1% of the voyage."},
      {0.5, "Your route crosses 1 environmental area and only clips the edge of an Emission Control Area."},
      {280, "Your route crosses 1 environmental area and runs 280 nm inside an Emission Control Area — about 28% of the voyage."},
      {999.7, "Your route crosses 1 environmental area and runs 1,000 nm inside an Emission Control Area — the whole voyage."},
      {996, "Your route crosses 1 environmental area and runs 996 nm inside an Emission Control Area — nearly all of the voyage."},
  };
  for (const Case& c : cases) {
    const RiskZoneSet set = setOf({zone("eca-x", "eca", {box(-1, -1, (c.insideNm + 0.01) / kNmPerDeg, 1)})});
    const RouteZones r = zonesOnRoute(set, equator({0, c.insideNm, 1000}));
    EXPECT_NEAR(r.totalNm, 1000, 1e-6);
    EXPECT_NEAR(r.ecaNm, c.insideNm, 1e-6);
    EXPECT_EQ(envSentence(set, r), c.sentence) << c.insideNm;
  }
}

TEST(RouteZonesTest, GroupListsSentencesAndTiles) {
  //   0 nm ── 100 ── 200 ── 300 ── 400 nm along the equator:
  //   vra 0–150, war-risk 180–260, pssa 290–310, speed zone 290–310, no ECA.
  const auto span = [](double a, double b) { return box(a / kNmPerDeg, -1, b / kNmPerDeg, 1); };
  const RiskZoneSet set = setOf({zone("v", "vra", {span(-10, 150)}, "V box"), zone("w", "war-risk", {span(180, 260)}, "W box"),
                                 zone("p", "pssa", {span(290, 310)}, "P reef"), zone("s", "speed-zone", {span(290, 310)}, "S zone")});
  const RouteZones r = zonesOnRoute(set, equator({0, 100, 200, 300, 400}));
  const std::vector<ZoneRow> sec = groupRows(set, "sec", ZoneScope::Route, &r, nullptr, std::nullopt);
  ASSERT_EQ(sec.size(), 2u);
  EXPECT_EQ(set.zones[sec[0].zone].id, "w");  // category order before route order
  EXPECT_EQ(securitySentence(set, ZoneScope::Route, sec), "Your route crosses 2 security areas, the W box and the V box.");
  EXPECT_EQ(securitySentence(set, ZoneScope::Route, {sec[0]}), "Your route crosses 1 security area, the W box.");
  EXPECT_EQ(securitySentence(set, ZoneScope::Route, {}), "No piracy, war-risk or reporting areas on this route.");
  EXPECT_EQ(envSentence(set, r),
            "Your route crosses 2 environmental areas and stays outside every Emission Control Area. Slow to 10 kn in a whale "
            "speed zone when in season (each zone's card says which ships).");
  const ZoneTile st = securityTile(set, r);
  EXPECT_EQ(st.count, 2);
  EXPECT_EQ(st.text, "W box · V box");
  EXPECT_EQ(st.tone, "bad");
  const ZoneTile et = environmentTile(set, r, geo::DistanceUnit::Nm);
  EXPECT_EQ(et.text, "No ECA · 1 whale speed zone");
  EXPECT_EQ(rowDistance(0.4, geo::DistanceUnit::Nm), "< 1");
  EXPECT_EQ(rowAccessibleEnding(0.4, geo::DistanceUnit::Km), " Under 1 km of the route inside.");
  EXPECT_EQ(rowAccessibleEnding(1234, geo::DistanceUnit::Nm), " 1,234 nm of the route inside.");

  const std::vector<ZoneRow> spot = groupRows(set, "env", ZoneScope::Point, nullptr, nullptr, geo::LatLon{0, 300 / kNmPerDeg});
  EXPECT_EQ(environmentSentence(set, ZoneScope::Point, spot, nullptr, geo::DistanceUnit::Nm),
            "This spot is inside 2 environmental areas, the S zone and the P reef. It is outside every Emission Control Area.");
  const std::vector<ZoneRow> world = groupRows(set, "env", ZoneScope::World, nullptr, nullptr, std::nullopt);
  EXPECT_EQ(environmentSentence(set, ZoneScope::World, world, nullptr, geo::DistanceUnit::Nm),
            "0 Emission Control Areas, 1 whale speed zones, 0 scrubber-ban areas, 0 HFO-ban areas, 0 MARPOL Special Areas and "
            "1 PSSAs are on the chart worldwide.");
  const ZoneView view{4, -5, 6, 5};  // holds a corner of the war-risk box only
  const std::vector<ZoneRow> inView = groupRows(set, "sec", ZoneScope::View, nullptr, &view, std::nullopt);
  ASSERT_EQ(inView.size(), 1u);
  EXPECT_EQ(set.zones[inView[0].zone].id, "w");
  // The hover card: only visible categories or the selected zone; the smallest zone wins.
  EXPECT_FALSE(cardZoneAt(set, 0, 300 / kNmPerDeg, {}, ""));
  EXPECT_EQ(cardZoneAt(set, 0, 300 / kNmPerDeg, {"pssa", "speed-zone"}, "").value_or(99), 2u);
  EXPECT_EQ(cardZoneAt(set, 0, 300 / kNmPerDeg, {}, "s").value_or(99), 3u);
}

}  // namespace
}  // namespace korvanta::zones

// Zone waypoints: entry and exit detection with grouping, clipped corners, merging and adjoining
// zones; change-over placement; insertion into a track.
#include "zones/zone_waypoints.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace korvanta::zones {
namespace {

constexpr double kNmPerDeg = geo::kEarthRadiusNm * std::numbers::pi / 180;

// A box between two distances (nm east of 0° along the equator), 1° either side of it.
RiskZone span(const std::string& id, const std::string& category, double fromNm, double toNm) {
  const double w = fromNm / kNmPerDeg, e = toNm / kNmPerDeg;
  return makeRiskZone(id, id, category, {{{w, -1}, {e, -1}, {e, 1}, {w, 1}, {w, -1}}});
}

struct Fixture {
  std::shared_ptr<const RiskZoneSet> set;
  ZoneCrossingIndex index;
  explicit Fixture(std::vector<RiskZone> zs) : set(std::make_shared<RiskZoneSet>(RiskZoneSet{std::move(zs), {}, {}, {}, {}})), index(set) {}
};

std::vector<geo::LatLon> equator(std::initializer_list<double> nm) {
  std::vector<geo::LatLon> out;
  for (const double d : nm) out.push_back({0, d / kNmPerDeg});
  return out;
}

const std::set<std::string> kEcaPssa{"eca", "pssa"};

TEST(ZoneWaypointsTest, EntryAndExitWithKeysNamesAndDistances) {
  // 0 ── 100 nm ECA 100–200 and again 300–400 ── 500 nm, one great-circle leg.
  const Fixture f({span("eca-nseca", "eca", 100, 200), span("eca-nseca2", "eca", 300, 400)});
  const std::vector<geo::LatLon> pts = equator({0, 500});
  const std::vector<geo::LegKind> kinds{geo::LegKind::Gc};
  const std::vector<ZoneWaypoint> w = zoneWaypoints(f.index, pts, kinds, kEcaPssa);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].key, "eca-nseca:in:1");
  EXPECT_EQ(w[0].name, "ECA-IN NSEA");
  EXPECT_NEAR(w[0].alongNm, 100, 1e-6);
  EXPECT_EQ(w[1].key, "eca-nseca:out:1");
  EXPECT_EQ(w[1].name, "ECA-OUT NSEA");
  EXPECT_EQ(w[2].name, "ECA-IN NSECA");  // short name derived from the id
  EXPECT_NEAR(w[3].alongNm, 400, 1e-6);
  EXPECT_NEAR(w[3].lon, 400 / kNmPerDeg, 1e-9);
  EXPECT_EQ(w[3].leg, 0u);
  // A second entry into the same zone counts on.
  const Fixture same({span("eca-med", "eca", 100, 200)});
  const std::vector<ZoneWaypoint> back = zoneWaypoints(same.index, equator({0, 300, 50}), {}, kEcaPssa);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[2].key, "eca-med:in:2");
  EXPECT_EQ(back[3].key, "eca-med:out:2");
}

TEST(ZoneWaypointsTest, ClippedCornersAdjoiningZonesAndMerging) {
  // In and out 0.3 nm apart: no waypoints.
  const Fixture clip({span("eca-a", "eca", 100, 100.3)});
  EXPECT_TRUE(zoneWaypoints(clip.index, equator({0, 200}), {}, kEcaPssa).empty());
  // Two ECAs sharing the limit at 200 nm: entry at 100 and exit at 300 only.
  const Fixture joined({span("eca-a", "eca", 100, 200), span("eca-b", "eca", 200, 300)});
  const std::vector<ZoneWaypoint> j = zoneWaypoints(joined.index, equator({0, 400}), {}, kEcaPssa);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].key, "eca-a:in:1");
  EXPECT_EQ(j[1].key, "eca-b:out:1");
  // An ECA entry 0.2 nm before a PSSA entry absorbs the PSSA waypoint.
  const Fixture merged({span("eca-a", "eca", 100, 300), span("pssa-x", "pssa", 100.2, 200)});
  const std::vector<ZoneWaypoint> m = zoneWaypoints(merged.index, equator({0, 400}), {}, kEcaPssa);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[1].key, "pssa-x:in:1");
  EXPECT_EQ(m[1].mergedInto.value_or(""), "eca-a:in:1");
  EXPECT_FALSE(m[0].mergedInto);
  // Categories not chosen give nothing.
  EXPECT_TRUE(zoneWaypoints(merged.index, equator({0, 400}), {}, {"hra"}).empty());
}

TEST(ZoneWaypointsTest, ChangeoverBeforeEcaEntry) {
  const Fixture f({span("eca-nseca", "eca", 100, 200), span("eca-baltic", "eca", 220, 300)});
  const std::vector<geo::LatLon> pts = equator({0, 150, 400});
  std::vector<ZoneWaypoint> w = zoneWaypoints(f.index, pts, {}, {"eca"});
  ASSERT_EQ(w.size(), 4u);
  const std::vector<ChangeoverWaypoint> co = changeoverWaypoints(w, pts, {}, 14, 2);
  ASSERT_EQ(co.size(), 2u);
  EXPECT_EQ(co[0].name, "C/O-NSEA");
  EXPECT_EQ(co[0].forKey, "eca-nseca:in:1");
  EXPECT_NEAR(co[0].alongNm, 72, 1e-6);
  EXPECT_NEAR(co[0].lon, 72 / kNmPerDeg, 1e-9);
  EXPECT_EQ(co[0].leg, 0u);
  EXPECT_NEAR(co[1].alongNm, 192, 1e-6);
  EXPECT_EQ(co[1].leg, 1u);
  // An entry 20 nm from the start: a change-over 28 nm before it would lie before the start.
  const Fixture near({span("eca-med", "eca", 20, 100)});
  const std::vector<geo::LatLon> p2 = equator({0, 200});
  EXPECT_TRUE(changeoverWaypoints(zoneWaypoints(near.index, p2, {}, {"eca"}), p2, {}, 14, 2).empty());
  EXPECT_TRUE(changeoverWaypoints(w, pts, {}, 0, 2).empty());
}

TEST(ZoneWaypointsTest, InsertionRenamesNearPointsAndSplitsLegs) {
  const std::vector<geo::LatLon> pts = equator({0, 100, 200});
  const std::vector<geo::LegKind> kinds{geo::LegKind::Gc, geo::LegKind::Rhumb};
  const double d = 1 / kNmPerDeg;
  const std::vector<TrackInsert> ins{{1, 0, 150 * d, "ECA-IN B"},
                                     {0, 0, 99.95 * d, "ECA-OUT A"},  // 0.05 nm from the point at 100 nm
                                     {1, 0, 120 * d, "C/O-B"},
                                     {1, 0, 100.02 * d, "SA-IN X"}};  // the point already took a name
  const InsertedTrack t = insertTrackPoints(pts, kinds, ins);
  ASSERT_EQ(t.pts.size(), 5u);
  EXPECT_EQ(t.oldToNew, (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(t.named.at(1), "ECA-OUT A");
  EXPECT_EQ(t.named.at(2), "C/O-B");
  EXPECT_EQ(t.named.at(3), "ECA-IN B");
  EXPECT_EQ(t.kinds, (std::vector<geo::LegKind>{geo::LegKind::Gc, geo::LegKind::Rhumb, geo::LegKind::Rhumb, geo::LegKind::Rhumb}));
  EXPECT_EQ(zoneShortName("seca-kr-ulsan"), "KRULS");
  EXPECT_EQ(zoneShortName("irtc-gulf-of-aden"), "IRTC");
}

}  // namespace
}  // namespace korvanta::zones

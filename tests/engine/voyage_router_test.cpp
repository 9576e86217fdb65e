// The voyage router and leg builder on small hand-made graphs along the equator, where one
// degree of longitude is about 60 nm. Masks are global 3′ rasters, all safe or all unsafe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/voyage_router.hpp"
#include "geo/geodesy.hpp"
#include "graph_fixture.hpp"
#include "sea_mask_fixture.hpp"

namespace korvanta::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::GraphBuilder;

double gc(double lat1, double lon1, double lat2, double lon2) { return geo::gcDistanceNm(lat1, lon1, lat2, lon2); }

const SeaMask& allSafe() {
  static const SeaMask m = masks::decodeOrDie(masks::encodeMask(masks::uniformMask({0})));
  return m;
}
const SeaMask& allUnsafe() {
  static const SeaMask m = masks::decodeOrDie(masks::encodeMask(masks::uniformMask({})));
  return m;
}

// Nodes along the equator with gc-length edges between consecutive ones.
GraphBuilder& chain(GraphBuilder& b, const std::vector<std::pair<std::string, double>>& lonById) {
  for (const auto& [id, lon] : lonById) b.node(id, 0, lon);
  for (std::size_t i = 1; i < lonById.size(); ++i) {
    b.edge(lonById[i - 1].first, lonById[i].first, gc(0, lonById[i - 1].second, 0, lonById[i].second));
  }
  return b;
}

RouteStop port(std::string id, std::string node, double lat, double lon) { return {std::move(id), lat, lon, std::move(node)}; }
RouteStop free(std::string id, double lat, double lon) { return {std::move(id), lat, lon, ""}; }

struct Fixture {
  explicit Fixture(GraphBuilder& b, const SeaMask* m) : graph(b.build()), mask(m), router(graph, [this] { return mask; }) {}
  LaneGraph graph;
  const SeaMask* mask;
  VoyageRouter router;
};

TEST(VoyageRouter, FewerThanTwoStopsHaveNoAnswer) {
  GraphBuilder b;
  chain(b, {{"A", 0}, {"B", 1}});
  Fixture f(b, nullptr);
  VoyageQuery q;
  q.stops = {port("p", "A", 0, 0)};
  const VoyageAnswer a = f.router.voyage(q);
  EXPECT_FALSE(a.route);
  EXPECT_THAT(a.error, IsEmpty());
  EXPECT_FALSE(f.router.nm(q.stops, {}));
}

TEST(VoyageRouter, TwoPortsOnOneNodeMakeAZeroLegDrawnStraight) {
  GraphBuilder b;
  chain(b, {{"A", 0}, {"B", 1}});
  Fixture f(b, &allSafe());
  VoyageQuery q;
  q.stops = {port("p1", "A", 0.1, 0.0), port("p2", "A", 0.0, 0.1)};
  q.withHours = true;
  q.speedKn = 12;
  const ComputedRoute r = *f.router.voyage(q).route;
  EXPECT_THAT(r.legNm, ElementsAre(0.0));
  EXPECT_THAT(*r.legHours, ElementsAre(0.0));
  EXPECT_THAT(r.coords, ElementsAre(geo::LonLat{0.0, 0.1}, geo::LonLat{0.1, 0.0}));
  EXPECT_THAT(r.legPassages, ElementsAre(IsEmpty()));
  EXPECT_EQ(f.router.nm(q.stops, {}), 0.0);
}

// A ── B ── C ── D along the equator, ports at A and D; B–C is the passage "Kiel Canal".
TEST(VoyageRouter, NodeToNodeLegAddsTheJoinsAndCollectsPassagesAndTurningPoints) {
  GraphBuilder b;
  chain(b, {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}}).passage("B|C", "Kiel Canal");
  Fixture f(b, nullptr);
  VoyageQuery q;
  q.stops = {port("p1", "A", 0.1, 0), port("p2", "D", 0, 3.1), port("p3", "A", 0.1, 0)};
  q.withHours = true;
  q.speedKn = 10;
  const ComputedRoute r = *f.router.voyage(q).route;
  const double leg = gc(0, 0, 0, 3) + gc(0.1, 0, 0, 0) + gc(0, 3.1, 0, 3);
  ASSERT_EQ(r.legNm.size(), 2u);
  EXPECT_NEAR(r.legNm[0], leg, 1e-9);
  EXPECT_NEAR(r.totalNm, 2 * leg, 1e-9);
  EXPECT_NEAR(*r.totalHours, 2 * leg / 10, 1e-9);
  EXPECT_THAT(r.passages, ElementsAre("Kiel Canal"));
  EXPECT_THAT(r.legPassages, ElementsAre(ElementsAre("Kiel Canal"), ElementsAre("Kiel Canal")));
  // Each stop and every node passed: p1 A B C D p2 D C B A p3.
  EXPECT_EQ(r.wpts.size(), 1u + 4 + 1 + 4 + 1);
  EXPECT_EQ(r.wpts.front(), (geo::LatLon{0.1, 0}));
  EXPECT_EQ(r.coords.front(), (geo::LonLat{0, 0.1}));
  EXPECT_EQ(r.coords.back(), (geo::LonLat{0, 0.1}));
  EXPECT_NEAR(*f.router.nm(q.stops, {}), 2 * leg, 1e-9);
}

TEST(VoyageRouter, ABlockedOnlyRouteFallsBackToAStraightLeg) {
  GraphBuilder b;
  chain(b, {{"A", 0}, {"B", 1}}).passage("A|B", "Suez Canal");
  Fixture f(b, nullptr);
  VoyageQuery q;
  q.stops = {port("p1", "A", 0, 0), port("p2", "B", 0.5, 1)};
  q.blocked = {"Suez Canal"};
  const ComputedRoute r = *f.router.voyage(q).route;
  EXPECT_NEAR(r.totalNm, gc(0, 0, 0.5, 1), 1e-9);
  EXPECT_THAT(r.legPassages, ElementsAre(IsEmpty()));
  EXPECT_THAT(r.coords, ElementsAre(geo::LonLat{0, 0}, geo::LonLat{1, 0.5}));
}

// From A to D on the equator: three short ways, each through one of the separately stored
// Panama locks (A–P1–D, A–P2–D, A–P3–D), and a long one round the north (A–N–D).
TEST(VoyageRouter, BlockingPanamaCanalBlocksAllThreeLockPassages) {
  GraphBuilder b;
  b.node("A", 0, 0).node("D", 0, 2).node("P1", 0.1, 1).node("P2", -0.1, 1).node("P3", 0.2, 1).node("N", 20, 1);
  for (const char* p : {"P1", "P2", "P3", "N"}) {
    const geo::LatLon m = p[0] == 'N' ? geo::LatLon{20, 1} : geo::LatLon{p[1] == '1' ? 0.1 : p[1] == '2' ? -0.1 : 0.2, 1};
    b.edge("A", p, gc(0, 0, m.lat, m.lon)).edge(p, "D", gc(m.lat, m.lon, 0, 2));
  }
  b.passage("A|P1", "Panama Canal Cocoli locks")
      .passage("A|P2", "Panama Canal Miraflores locks")
      .passage("A|P3", "Panama Canal Aguas Claras Locks");
  Fixture f(b, nullptr);
  VoyageQuery q;
  q.stops = {port("a", "A", 0, 0), port("d", "D", 0, 2)};
  EXPECT_THAT(f.router.voyage(q).route->passages, ElementsAre("Panama Canal"));
  q.blocked = {"Panama Canal"};
  const ComputedRoute r = *f.router.voyage(q).route;
  EXPECT_THAT(r.passages, IsEmpty());
  EXPECT_NEAR(r.totalNm, gc(0, 0, 20, 1) + gc(20, 1, 0, 2), 1e-9);
}

TEST(VoyageRouter, ExtraForAnUnusedPassageReturnsTheKnownLegsUnchanged) {
  GraphBuilder b;
  chain(b, {{"A", 0}, {"B", 1}, {"C", 2}}).passage("B|C", "Kiel Canal");
  b.node("N", 5, 1.5).edge("B", "N", gc(0, 1, 5, 1.5)).edge("N", "C", gc(5, 1.5, 0, 2));
  Fixture f(b, nullptr);
  const std::vector<RouteStop> stops = {port("a", "A", 0, 0), port("b", "B", 0, 1), port("c", "C", 0, 2)};
  const std::vector<double> known = {111, 222};  // deliberately not the graph's: nothing is searched again
  EXPECT_EQ(f.router.extra(stops, {}, "Dover Strait", known, {{}, {"Kiel Canal"}}).value(), 111 + 222);
  // The leg that uses the passage is searched again round the north.
  const double detour = gc(0, 1, 5, 1.5) + gc(5, 1.5, 0, 2);
  EXPECT_NEAR(f.router.extra(stops, {}, "Kiel Canal", known, {{}, {"Kiel Canal"}}).value(), 111 + detour, 1e-9);
}

TEST(VoyageRouter, AMonthMismatchFailsWithItsText) {
  GraphBuilder b;
  chain(b, {{"A", 0}, {"B", 1}});
  Fixture f(b, nullptr);
  VoyageQuery q;
  q.stops = {port("a", "A", 0, 0), port("b", "B", 0, 1)};
  q.withHours = true;
  q.speedKn = 12;
  q.month = "2026-03";
  EXPECT_EQ(f.router.voyage(q).error, "currents 2026-03 are not loaded (have none)");
  f.router.setMonth("2026-01");
  EXPECT_EQ(f.router.voyage(q).error, "currents 2026-03 are not loaded (have 2026-01)");
  f.router.setMonth("2026-03");
  EXPECT_TRUE(f.router.voyage(q).route);
}

TEST(VoyageRouter, ARouteAcrossTheAntimeridianIsOneContinuousLine) {
  GraphBuilder b;
  chain(b, {{"A", 178}, {"B", 179.5}, {"C", -179.5}, {"D", -178}});
  Fixture f(b, nullptr);
  VoyageQuery q;
  q.stops = {port("a", "A", 0, 178), port("d", "D", 0, -178)};
  const ComputedRoute r = *f.router.voyage(q).route;
  EXPECT_NEAR(r.totalNm, gc(0, 178, 0, -178), 1e-6);
  for (std::size_t i = 1; i < r.coords.size(); ++i) EXPECT_LT(std::abs(r.coords[i].lon - r.coords[i - 1].lon), 2.0);
  EXPECT_NEAR(r.coords.back().lon, 182, 1e-9);
}

TEST(VoyageRouter, SnapAndResolveUseTheNearestNode) {
  GraphBuilder b;
  chain(b, {{"A", 0}, {"B", 1}});
  Fixture f(b, nullptr);
  const SnapAnswer s = *f.router.snap(0.2, 0.9);
  EXPECT_EQ(s.node, "B");
  EXPECT_EQ(s.lon, 1);
  EXPECT_EQ(f.router.resolve(port("x", "nope", 0, 0.1)).node, "A");
  EXPECT_EQ(f.router.resolve(port("x", "B", 0, 0.1)).node, "B");
}

// Free positions. Lane A ── B ── C ── D on the equator, a port at D.
TEST(LegBuilder, WithoutAMaskAFreePositionJoinsItsNearestNode) {
  GraphBuilder b;
  chain(b, {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}});
  Fixture f(b, nullptr);
  VoyageQuery q;
  q.stops = {free("wp:1", 1, 0.1), port("d", "D", 0, 3)};
  const ComputedRoute r = *f.router.voyage(q).route;
  EXPECT_NEAR(r.totalNm, gc(1, 0.1, 0, 0) + gc(0, 0, 0, 3), 1e-9);
}

TEST(LegBuilder, InAFjordEveryFanTestFailsAndTheStopJoinsItsNearestNode) {
  GraphBuilder b;
  chain(b, {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}});
  Fixture f(b, &allUnsafe());
  VoyageQuery q;
  q.stops = {free("wp:1", 0.5, -0.2), port("d", "D", 0, 3)};
  const ComputedRoute r = *f.router.voyage(q).route;
  EXPECT_THAT(f.router.legBuilder().joinsOf(0.5, -0.2).fan, IsEmpty());
  EXPECT_NEAR(r.totalNm, gc(0.5, -0.2, 0, 0) + gc(0, 0, 0, 3), 1e-9);
  // The stop, A B C D, and the port at D dropped as the same point as D.
  EXPECT_EQ(r.wpts.size(), 1u + 4);
}

TEST(LegBuilder, AStraightLineToALaterNodeReplacesTheLanePart) {
  GraphBuilder b;
  chain(b, {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}});
  Fixture f(b, &allSafe());
  VoyageQuery q;
  const double offLat = 5.0 / 60;  // 5 nm north of A
  q.stops = {free("wp:1", offLat, 0), port("d", "D", 0, 3)};
  const ComputedRoute r = *f.router.voyage(q).route;
  EXPECT_NEAR(r.totalNm, gc(offLat, 0, 0, 3), 1e-9);
  EXPECT_THAT(r.wpts, ElementsAre(geo::LatLon{offLat, 0}, geo::LatLon{0, 3}));
  EXPECT_GT(r.coords.size(), 2u);  // drawn as a great circle
}

TEST(LegBuilder, OpenOceanFreePositionsSailStraightWhenShorterThanAnyLane) {
  GraphBuilder b;
  // The lane loops far south: A(−10, 0) ── S(−30, 1.5) ── B(−10, 3).
  b.node("A", -10, 0).node("S", -30, 1.5).node("B", -10, 3);
  b.edge("A", "S", gc(-10, 0, -30, 1.5)).edge("S", "B", gc(-30, 1.5, -10, 3));
  Fixture f(b, &allSafe());
  VoyageQuery q;
  q.stops = {free("wp:1", 0, 0), free("wp:2", 0, 3)};
  const ComputedRoute r = *f.router.voyage(q).route;
  EXPECT_NEAR(r.totalNm, gc(0, 0, 0, 3), 1e-9);
  EXPECT_THAT(r.legPassages, ElementsAre(IsEmpty()));
  EXPECT_THAT(r.wpts, ElementsAre(geo::LatLon{0, 0}, geo::LatLon{0, 3}));
  EXPECT_EQ(r.coords, geo::gcPolyline(0, 0, 0, 3));
  // The "nm" request agrees.
  EXPECT_NEAR(*f.router.nm(q.stops, {}), gc(0, 0, 0, 3), 1e-9);
}

// All safe but one 3′ cell holding the lane node X, 7.5 nm east of the free position P:
//
//   F ───────── X ──────────────── D      (latitude −0.025°)
//  −0.5°   P(0) 0.125° [unsafe cell]  3°
//
// No straight line from P reaches X or anything east of it, so the fan is F alone. X passes
// the coarse check (it is closer than 8 nm) and, as a near join, saves the way back from F.
TEST(LegBuilder, ANearJoinIsUsedWhenItIsCheaperThanTheFan) {
  masks::MaskSpec spec = masks::uniformMask({0});
  spec.toggles[1800] = {0, 3602, 3603};
  const SeaMask mask = masks::decodeOrDie(masks::encodeMask(spec));
  const double lat = -0.025;
  GraphBuilder b;
  b.node("F", lat, -0.5).node("X", lat, 0.125).node("D", lat, 3);
  b.edge("F", "X", gc(lat, -0.5, lat, 0.125)).edge("X", "D", gc(lat, 0.125, lat, 3));
  Fixture f(b, &mask);
  const StopJoins& j = f.router.legBuilder().joinsOf(lat, 0);
  ASSERT_EQ(j.fan.size(), 1u);
  EXPECT_EQ(j.fan[0].node, "F");
  ASSERT_EQ(j.near.size(), 1u);
  EXPECT_EQ(j.near[0].node, "X");

  VoyageQuery q;
  q.stops = {free("wp:1", lat, 0), port("d", "D", lat, 3)};
  const ComputedRoute r = *f.router.voyage(q).route;
  EXPECT_NEAR(r.totalNm, gc(lat, 0, lat, 0.125) + gc(lat, 0.125, lat, 3), 1e-9);
  EXPECT_THAT(r.wpts, ElementsAre(geo::LatLon{lat, 0}, geo::LatLon{lat, 0.125}, geo::LatLon{lat, 3}));
}

TEST(LegBuilder, CachesAreKeyedByPositionsRoundedToFourDecimals) {
  GraphBuilder b;
  chain(b, {{"A", 0}, {"B", 1}});
  Fixture f(b, &allSafe());
  LegBuilder& legs = f.router.legBuilder();
  legs.joinsOf(0.12341, 0.5);
  legs.joinsOf(0.12344, 0.5);
  EXPECT_EQ(legs.joinCacheSize(), 1u);
  legs.joinsOf(0.12346, 0.5);
  EXPECT_EQ(legs.joinCacheSize(), 2u);
  EXPECT_EQ(positionKey(-0.00001, 0), positionKey(0, 0));
}

TEST(BoundedCache, IsEmptiedWholeOnceItHasGrownBeyondItsLimit) {
  BoundedCache<int> c(2);
  c.put("a", 1);
  c.put("b", 2);
  c.put("c", 3);  // 2 entries: not beyond the limit yet
  EXPECT_EQ(c.size(), 3u);
  c.put("d", 4);  // 3 > 2: emptied first
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(*c.find("d"), 4);
}

}  // namespace
}  // namespace korvanta::engine

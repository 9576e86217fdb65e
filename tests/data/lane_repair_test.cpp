#include "lane_repair.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "shoreline.hpp"

namespace korvanta::databuild {
namespace {


Ring box(double w, double s, double e, double n) { return {{w, s}, {e, s}, {e, n}, {w, n}, {w, s}}; }

// An island (20.0–20.2°E, 10.0–10.2°N) with a lake (20.05–20.15) holding an islet (20.09–20.11).
Shoreline islandWithLake() {
  return Shoreline::fromRings({box(20.0, 10.0, 20.2, 10.2), box(20.05, 10.05, 20.15, 10.15), box(20.09, 10.09, 20.11, 10.11)});
}

TEST(Shoreline, LakesAreWaterAndTheirIslandsLand) {
  const Shoreline shore = islandWithLake();
  struct Case {
    double lat, lon;
    bool land;
    const char* what;
  } cases[] = {
      {10.02, 20.02, true, "island"},     {10.07, 20.07, false, "lake"},   {10.10, 20.10, true, "islet in the lake"},
      {9.99, 20.10, false, "sea south"},  {10.10, 20.21, false, "sea east"}, {10.19, 20.19, true, "island's corner"},
      {10.10, -160.0, false, "far away"}, {80.0, 20.1, false, "Arctic"},
  };
  for (const Case& c : cases) EXPECT_EQ(shore.isLand(c.lat, c.lon), c.land) << c.what;
}

TEST(Shoreline, ReadsGmtSegmentsClippedAtBinBordersAndAcrossTheAntimeridian) {
  // One island cut by a bin border at 20.1°E into two open pieces, and one straddling 180°
  // written as two pieces ending at ±180°.
  const std::string text =
      "> Shore Bin # 1, Level 1\n20.1\t10.0\n20.0\t10.0\n20.0\t10.2\n20.1\t10.2\n"
      "> Shore Bin # 2, Level 1\n20.1\t10.2\n20.2\t10.2\n20.2\t10.0\n20.1\t10.0\n"
      "> Shore Bin # 3, Level 1\n180\t-17.0\n179.9\t-17.0\n179.9\t-16.9\n180\t-16.9\n"
      "> Shore Bin # 4, Level 1\n-180\t-16.9\n-179.9\t-16.9\n-179.9\t-17.0\n-180\t-17.0\n";
  const Shoreline shore = Shoreline::fromGmtText(text);
  EXPECT_EQ(shore.segmentCount(), 4u);
  EXPECT_TRUE(shore.isLand(10.1, 20.05));
  EXPECT_TRUE(shore.isLand(10.1, 20.15));
  EXPECT_FALSE(shore.isLand(10.1, 20.25));
  EXPECT_TRUE(shore.isLand(-16.95, 179.95));
  EXPECT_TRUE(shore.isLand(-16.95, -179.95));
  EXPECT_TRUE(shore.isLand(-16.95, 180.0));  // the same meridian as −180°
  EXPECT_FALSE(shore.isLand(-16.95, -179.85));
  EXPECT_THROW(Shoreline::fromGmtText("> x\n20.0 ten\n"), std::runtime_error);
}

TEST(Shoreline, CountsLandAlongALine) {
  const Shoreline shore = islandWithLake();
  // Along 10.02°N straight across the island: 0.2° of longitude.
  const double width = geo::gcDistanceNm(10.02, 20.0, 10.02, 20.2);
  EXPECT_NEAR(shore.landNmAlong({10.02, 19.9}, {10.02, 20.3}, 0.02), width, 0.05);
  // Across the lake and its islet: land, water, land, water, land.
  const double lake = geo::gcDistanceNm(10.1, 20.05, 10.1, 20.15) - geo::gcDistanceNm(10.1, 20.09, 10.1, 20.11);
  EXPECT_NEAR(shore.landNmAlong({10.1, 19.9}, {10.1, 20.3}, 0.02), width - lake, 0.1);
  // From a node on land, the stretch before the first water is the node's, not a crossing.
  EXPECT_NEAR(landCrossedNm(shore, {10.02, 20.1}, {10.02, 20.3}, 0.02), 0.0, 1e-9);
  EXPECT_NEAR(landCrossedNm(shore, {10.1, 20.07}, {10.1, 20.3}, 0.02),
              geo::gcDistanceNm(10.1, 20.09, 10.1, 20.11) + geo::gcDistanceNm(10.1, 20.15, 10.1, 20.2), 0.1);
}

// A lane ── A ── B ── C ── D running east along 10.1°N over the island, with a canal tag on C–D
// (left alone) and a strait tag on A–B (carried by the repair).
LaneNetwork laneOverIsland() {
  LaneNetwork net;
  const int a = addNode(net, {10.1, 19.8});
  const int b = addNode(net, {10.1, 20.3});
  const int c = addNode(net, {10.1, 20.5});
  const int d = addNode(net, {10.1, 21.0});
  addEdge(net, a, b, "Some Strait");
  addEdge(net, b, c);
  addEdge(net, c, d, "Kiel Canal");
  return net;
}

TEST(LaneRepair, ReplacesAnEdgeOverLandByLegsOverWaterKeepingItsPassage) {
  const Shoreline shore = islandWithLake();
  LaneNetwork net = laneOverIsland();
  const double before = net.edges[0].nm;
  const auto leaveCanals = [](const LaneNetwork::Edge& e) { return e.passage == "Kiel Canal"; };
  const LaneLandCheck was = checkLanesOverLand(net, shore, leaveCanals);
  ASSERT_EQ(was.overTolerance.size(), 1u);
  EXPECT_EQ(was.overTolerance[0].edge, 0u);

  const LaneRepairReport r = repairLanesOverLand(net, shore, leaveCanals);
  EXPECT_EQ(r.edgesTested, 2u);
  EXPECT_EQ(r.edgesOverLand, 1u);
  EXPECT_EQ(r.repaired, 1u);
  EXPECT_EQ(r.notRepaired, 0u);
  ASSERT_GE(r.nodesAdded, 1u);
  EXPECT_EQ(net.nodes.size(), 4 + r.nodesAdded);
  EXPECT_EQ(net.edges.size(), 3 + r.edgesAdded);
  EXPECT_TRUE(checkLanesOverLand(net, shore, leaveCanals).overTolerance.empty());

  // The legs run from A to B in place of the old edge, each named as it was; the detour round
  // a 12 nm island adds a few miles, and every turning point keeps about 0.5 nm off the shore.
  double nm = 0;
  int at = 0;
  for (std::size_t k = 0; k <= r.edgesAdded; ++k) {
    const auto& e = net.edges[k];
    EXPECT_EQ(e.a, at);
    EXPECT_EQ(e.passage, "Some Strait");
    nm += e.nm;
    at = e.b;
  }
  EXPECT_EQ(at, 1);
  EXPECT_NEAR(r.addedNm, nm - before, 1e-9);
  EXPECT_GT(r.addedNm, 1.0);
  EXPECT_LT(r.addedNm, 12.0);
  for (std::size_t i = 4; i < net.nodes.size(); ++i) {
    const geo::LatLon p = net.nodes[i];
    EXPECT_FALSE(shore.isLand(p.lat, p.lon));
    const double offN = (p.lat - 10.2) * 60, offS = (10.0 - p.lat) * 60;
    const double offE = (p.lon - 20.2) * 60 * std::cos(10.1 * geo::kDegToRad), offW = (20.0 - p.lon) * 60 * std::cos(10.1 * geo::kDegToRad);
    EXPECT_GT(std::max({offN, offS, offE, offW}), 0.35) << p.lat << " " << p.lon;
  }
  // The canal edge crosses nothing here and is never touched; the plain edge stays as it was.
  EXPECT_EQ(net.edges[r.edgesAdded + 1].a, 1);
  EXPECT_EQ(net.edges[r.edgesAdded + 2].passage, "Kiel Canal");
}

TEST(LaneRepair, LeavesAnEdgeWithoutWaterPathAndTheCheckNamesIt) {
  // A lane into a closed lake of the island (as a river the shoreline draws as land): no water
  // joins its ends, so it stays, is listed, and the build's check passes it over.
  const Shoreline shore = islandWithLake();
  LaneNetwork net;
  addNode(net, {10.07, 20.07});
  addNode(net, {10.07, 20.3});
  addEdge(net, 0, 1);
  const auto leaveNone = [](const LaneNetwork::Edge&) { return false; };
  const LaneRepairReport r = repairLanesOverLand(net, shore, leaveNone);
  EXPECT_EQ(r.edgesOverLand, 1u);
  EXPECT_EQ(r.notRepaired, 1u);
  ASSERT_EQ(r.notes.size(), 1u);
  ASSERT_EQ(net.edges.size(), 1u);
  const LaneLandCheck check = checkLanesOverLand(net, shore, leaveNone);
  ASSERT_EQ(check.overTolerance.size(), 1u);
  EXPECT_NEAR(check.worst.landNm, geo::gcDistanceNm(10.07, 20.15, 10.07, 20.2), 0.1);
  // The build lists it for the voyage land measurement, which passes over it too.
  std::string unchecked;
  EXPECT_NO_THROW(unchecked = keepLanesOffLand(net, shore, 1));
  EXPECT_EQ(unchecked, "10.070000 20.070000 10.070000 20.300000\n");
  ASSERT_EQ(net.edges.size(), 1u);
  EXPECT_EQ(net.nodes.size(), 2u);
}

TEST(LaneRepair, ASecondPassRepairsOnlyTheEdgesAddedSinceAndKeepsThemOneWay) {
  // Two lane nodes west and east of the island (an old edge over it, as if left alone by the first
  // pass), then an approach node north of it joined by a one-way edge across the island.
  const Shoreline shore = islandWithLake();
  LaneNetwork net;
  addNode(net, {10.1, 19.9});
  addNode(net, {10.1, 20.3});
  addEdge(net, 0, 1);
  const std::size_t laneNodes = net.nodes.size();
  addNode(net, {9.9, 20.02});
  addEdge(net, 2, 0);
  addNode(net, {10.3, 20.1});
  addEdge(net, 3, 2);
  net.edges.back().oneway = true;
  std::string unchecked;
  EXPECT_NO_THROW(unchecked = keepLanesOffLand(net, shore, 1, laneNodes));
  EXPECT_EQ(unchecked, "");
  // The old edge is untouched; the one-way edge became legs round the island, all one-way, in
  // a chain from 3 to 2 over new nodes appended after the others.
  ASSERT_GT(net.edges.size(), 3u);
  EXPECT_EQ(net.edges[0].a, 0);
  EXPECT_EQ(net.edges[0].b, 1);
  EXPECT_EQ(net.edges[1].a, 2);
  EXPECT_FALSE(net.edges[1].oneway);
  int at = 3;
  for (std::size_t k = 2; k < net.edges.size(); ++k) {
    EXPECT_TRUE(net.edges[k].oneway) << k;
    EXPECT_EQ(net.edges[k].a, at);
    at = net.edges[k].b;
    if (k + 1 < net.edges.size()) {
      EXPECT_GE(at, 4) << "a turning point is a new node";
    }
  }
  EXPECT_EQ(at, 2);
  EXPECT_LT(checkLanesOverLand(net, shore, [](const LaneNetwork::Edge& e) { return e.a == 0; }).worst.landNm, 0.5);
}

}  // namespace
}  // namespace korvanta::databuild

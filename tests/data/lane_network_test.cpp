#include "lane_network.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "passages.hpp"

namespace korvanta::databuild {
namespace {

std::string noPassage(const std::string&) { return {}; }
std::string tagIsName(const std::string& tag) { return tag; }

LineString line(std::initializer_list<geo::LonLat> points, std::string tag = {}) { return {points, std::move(tag)}; }

// Two lines meeting at the antimeridian, one of them drawn past 180°E:
//
//   A (179.0, 10) ── B (180.0, 10)        C (−180.0, 10) ── D (181.5, 10) = (−178.5, 10)
//
// B and C are one point; D wraps to −178.5.
TEST(LaneNetwork, WrapsPast180AndMergesTheEndsThere) {
  LaneBuildStats stats;
  const LaneNetwork net = buildLaneNetwork({line({{179.0, 10}, {180.0, 10}}), line({{-180.0, 10}, {181.5, 10}})},
                                           noPassage, &stats);
  ASSERT_EQ(net.nodes.size(), 3u);
  ASSERT_EQ(net.edges.size(), 2u);
  EXPECT_EQ(net.nodes[1].lon, -180.0);
  EXPECT_EQ(net.nodes[2].lon, -178.5);
  EXPECT_EQ(net.edges[1].a, 1);
  EXPECT_NEAR(net.edges[1].nm, 1.5 * 60 * std::cos(10 * geo::kDegToRad), 0.2);  // the short way
  EXPECT_EQ(stats.wrappedVertices, 2u);  // 180.0 and 181.5
  EXPECT_EQ(net.nodes[0].lon, 179.0);    // longitudes in range are kept exactly as written
}

TEST(LaneNetwork, MergesCoincidentVerticesAndDropsRepeatsAndZeroLengths) {
  // P ── Q ── R, then Q ── P again (tagged), then a zero-length segment at R, then R ── S.
  LaneBuildStats stats;
  const LaneNetwork net = buildLaneNetwork(
      {line({{1, 1}, {2, 1}, {3, 1}}), line({{2, 1}, {1, 1}}, "Some Canal"), line({{3, 1}, {3.0000001, 1}, {4, 1}})},
      tagIsName, &stats);
  ASSERT_EQ(net.nodes.size(), 4u);
  ASSERT_EQ(net.edges.size(), 3u);
  EXPECT_EQ(stats.repeated, 1u);
  EXPECT_EQ(stats.zeroLength, 1u);
  EXPECT_EQ(net.edges[0].passage, "Some Canal");  // the repeat lends its name to the kept edge
  EXPECT_EQ(net.edges[2].a, 2);
  EXPECT_EQ(net.edges[2].b, 3);
}

TEST(LaneNetwork, MarnetTagsBecomeTheProgramsNames) {
  EXPECT_EQ(marnetPassageName("suez"), "Suez Canal");
  EXPECT_EQ(marnetPassageName("babelmandeb"), "Bab-el-Mandeb");
  EXPECT_EQ(marnetPassageName(""), "");
  EXPECT_THROW(marnetPassageName("atlantis"), std::runtime_error);
  EXPECT_EQ(marnetPassages().size(), 12u);
}

TEST(LaneNetwork, IdsSortLikeNumbersAndKeysPutTheSmallerIdFirst) {
  EXPECT_EQ(nodeId(0), "n00000");
  EXPECT_EQ(nodeId(42), "n00042");
  EXPECT_LT(nodeId(9), nodeId(10));
  EXPECT_LT(nodeId(9999), nodeId(10000));
  EXPECT_EQ(passageKey("n00010", "n00009"), "n00009|n00010");
  EXPECT_EQ(passageKey("n00009", "n00010"), "n00009|n00010");
  EXPECT_EQ(passageKey("n100000", "n99999"), "n100000|n99999");  // text order, not number order
  LaneNetwork net;
  for (int i = 0; i < 3; ++i) addNode(net, {0, static_cast<double>(i)});
  net.approachFrom = 2;
  EXPECT_EQ(nodeIds(net), (std::vector<std::string>{"n00000", "n00001", "p00000"}));
  EXPECT_LT(nodeId(99999), approachNodeId(0));
}

// Two islands of lanes; the smaller one goes.
//   0 ── 1 ── 2        3 ── 4
TEST(LaneNetwork, KeepsTheLargestComponent) {
  LaneNetwork net = buildLaneNetwork({line({{0, 0}, {1, 0}, {2, 0}}), line({{10, 0}, {11, 0}})}, noPassage);
  int count = 0;
  const std::vector<int> comp = components(net, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(comp, (std::vector<int>{0, 0, 0, 1, 1}));
  EXPECT_EQ(keepLargestComponent(net), 2u);
  EXPECT_EQ(net.nodes.size(), 3u);
  EXPECT_EQ(net.edges.size(), 2u);
}

// A strait area across the middle edge only:
//   0 ──── 1 ═[area]═ 2 ──── 3
TEST(LaneNetwork, AreasLabelTheEdgesTheyTouchUnlessAlreadyNamed) {
  LaneNetwork net = buildLaneNetwork({line({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), line({{2, 0}, {2, 1}}, "Old")}, tagIsName);
  const Polygon area{{{{1.4, -0.5}, {1.6, -0.5}, {1.6, 0.5}, {1.4, 0.5}, {1.4, -0.5}}}, "Strait"};
  EXPECT_EQ(labelEdgesTouching(net, area, "Strait"), 1u);
  EXPECT_EQ(net.edges[1].passage, "Strait");
  EXPECT_EQ(net.edges[0].passage, "");
  EXPECT_EQ(net.edges[3].passage, "Old");

  // The lock goes on the edge, at the point nearest the area's middle.
  const auto places = passagePlaces(net, {{"Strait", ringMiddle(area)}});
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].name, "Strait");
  EXPECT_NEAR(places[0].pos.lon, 1.5, 1e-9);
  EXPECT_NEAR(places[0].pos.lat, 0.0, 1e-9);
  // Without a centre: the node nearest the mean of its edge ends.
  EXPECT_EQ(places[1].name, "Old");
  EXPECT_EQ(places[1].edges, 1u);
}

TEST(LaneNetwork, SegmentsTouchPolygonsByCrossingAsWellAsByEnds) {
  const Polygon square{{{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}, ""};
  EXPECT_TRUE(segmentTouchesPolygon(square, {-1, 0.5}, {2, 0.5}));  // through, no end inside
  EXPECT_TRUE(segmentTouchesPolygon(square, {0.5, 0.5}, {3, 3}));
  EXPECT_FALSE(segmentTouchesPolygon(square, {-1, 2}, {2, 2}));
}

}  // namespace
}  // namespace korvanta::databuild

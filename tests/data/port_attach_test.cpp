#include "port_attach.hpp"

#include <gtest/gtest.h>

namespace korvanta::databuild {
namespace {

PortRecord port(const char* id, double lat, double lon) {
  PortRecord p;
  p.id = id;
  p.name = id;
  p.lat = lat;
  p.lon = lon;
  return p;
}

PortJoin joined(JoinKind kind, int node, std::vector<geo::LatLon> approach = {}) {
  PortJoin j;
  j.kind = kind;
  j.node = node;
  j.approach = std::move(approach);
  return j;
}

// Two lane nodes, n00000 at (10, 10) and n00001 at (10, 11); five ports joined each way.
TEST(PortAttach, ApproachesBecomeNodesAndEachPortNamesItsNode) {
  LaneNetwork net;
  addNode(net, {10, 10});
  addNode(net, {10, 11});
  addEdge(net, 0, 1);
  const std::vector<PortRecord> ports{port("direct", 10.02, 10), port("approach", 10.3, 11), port("river", 11, 11),
                                      port("inland", 12, 11), port("lake", 13, 10)};
  const std::vector<PortJoin> joins{
      joined(JoinKind::Direct, 0),
      joined(JoinKind::Approach, 1, {{10.25, 11}, {10.15, 11}}),
      joined(JoinKind::LaneEnd, 1, {{10.5, 11}}),
      joined(JoinKind::LaneEnd, 1),
      joined(JoinKind::Cutoff, 0),
  };
  PortAttachStats stats;
  const auto entries = attachPorts(
      net, ports, joins, [](const PortRecord& p, const PortJoin&) { return "Lake of " + p.name; }, &stats);

  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].node, "n00000");
  EXPECT_EQ(entries[1].node, "p00000");  // the approach's first node, next to the port
  EXPECT_EQ(entries[2].node, "p00002");
  EXPECT_EQ(entries[2].laneEnd, (geo::LatLon{10.5, 11}));
  EXPECT_EQ(entries[3].node, "n00001");
  EXPECT_EQ(entries[3].laneEnd, (geo::LatLon{10, 11}));
  EXPECT_EQ(entries[4].cutoff, "Lake of lake");
  EXPECT_FALSE(entries[0].laneEnd);

  // p00000 — p00001 — n00001 and p00002 — n00001 were added after the lane edge.
  EXPECT_EQ(net.approachFrom, 2u);
  ASSERT_EQ(net.nodes.size(), 5u);
  ASSERT_EQ(net.edges.size(), 4u);
  EXPECT_EQ(net.edges[1].a, 2);
  EXPECT_EQ(net.edges[1].b, 3);
  EXPECT_EQ(net.edges[2].a, 3);
  EXPECT_EQ(net.edges[2].b, 1);
  EXPECT_EQ(net.edges[3].a, 4);
  EXPECT_EQ(net.edges[3].b, 1);
  EXPECT_EQ(nodeIds(net).back(), "p00002");

  EXPECT_EQ(stats.approachNodes, 3u);
  EXPECT_EQ(stats.joined, 2u);
  EXPECT_EQ(stats.within5, 2u);
  EXPECT_EQ(stats.shortOfLanes.size(), 3u);
  EXPECT_EQ(stats.kinds[JoinKind::LaneEnd], 2u);
}

TEST(PortAttach, ClosedWatersAreNamedByLakeThenSea) {
  const Polygon lake{{{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}, "Lake Nowhere"};
  const Polygon nameless{{{{5, 0}, {6, 0}, {6, 1}, {5, 1}, {5, 0}}}, ""};
  const Polygon sea{{{{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 0}}}, "Inner Sea"};
  PortJoin j;
  j.water = {0.5, 0.5};
  EXPECT_EQ(closedWaterName(port("a", 3, 3), j, {lake, nameless}, {sea}), "Lake Nowhere");  // by its water cell
  j.water = {40, 40};
  EXPECT_EQ(closedWaterName(port("b", 0.5, 5.5), j, {lake, nameless}, {sea}), "lake");
  j.water = {5, 15};
  EXPECT_EQ(closedWaterName(port("c", 40, 40), j, {lake, nameless}, {sea}), "Inner Sea");
  j.water = {40, 40};
  EXPECT_EQ(closedWaterName(port("d", 40, 40), j, {lake, nameless}, {sea}), "inland waters");
}

}  // namespace
}  // namespace korvanta::databuild

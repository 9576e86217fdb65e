// The lane graph's tables and lookups on small hand-made graphs: adjacency order, one-way and
// parallel edges, passage labelling and numbering, the node lookups, the fan and the drawn line.
#include "engine/lane_graph.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph_fixture.hpp"

namespace korvanta::engine {
namespace {

using geo::LatLon;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::GraphBuilder;
using testing::ids;

template <class T>
std::vector<T> vec(std::span<const T> s) {
  return std::vector<T>(s.begin(), s.end());
}

std::vector<std::string> nodesOf(const std::vector<JoinLink>& joins) {
  std::vector<std::string> out;
  for (const JoinLink& j : joins) out.push_back(j.node);
  return out;
}

// Joins texts (operator+ chains trip a false -Wrestrict alarm in GCC 12).
template <class... T>
std::string cat(const T&... parts) {
  std::string s;
  (s.append(parts), ...);
  return s;
}

// A position `nm` from the origin (0, 0) on the course `courseDeg`.
LatLon at(double courseDeg, double nm) { return geo::destinationPoint(0, 0, courseDeg, nm); }

TEST(LaneGraphTables, AdjacencyFollowsEdgeOrderWithOneWayAndParallelEdges) {
  //   e0  a ─── b   10 nm
  //   e1  c ──► a    5 nm, one-way
  //   e2  b ─── a   12 nm (parallel to e0, written the other way round)
  //   e3  b ─── c    7 nm
  //   e4  d ──► b   30 nm, one-way
  GraphBuilder g;
  g.node("a").node("b").node("c").node("d");
  g.edge("a", "b", 10).oneway("c", "a", 5).edge("b", "a", 12).edge("b", "c", 7).oneway("d", "b", 30);
  g.data().oneway.push_back(99);  // beyond the edges: ignored
  g.data().oneway.push_back(-3);
  const LaneGraph graph = g.build();

  EXPECT_EQ(graph.nodeCount(), 4);
  EXPECT_EQ(graph.edgeCount(), 5);
  // a: e0 forward, e2 backward | b: e0 backward, e2 forward, e3 forward | c: e1, e3 backward | d: e4
  EXPECT_THAT(vec(graph.off()), ElementsAre(0, 2, 5, 7, 8));
  EXPECT_THAT(vec(graph.to()), ElementsAre(1, 1, 0, 0, 2, 0, 1, 1));
  EXPECT_THAT(vec(graph.w()), ElementsAre(10, 12, 10, 12, 7, 5, 7, 30));
  EXPECT_THAT(vec(graph.e2half()), ElementsAre(0, 2, 5, -1, 3, 1, 4, 6, 7, -1));
  EXPECT_THAT(vec(graph.laneNode()), ElementsAre(1, 1, 1, 1));
  // Only e1 (5 nm) is short enough to make its ends lane-core nodes.
  EXPECT_THAT(vec(graph.laneCore()), ElementsAre(1, 0, 1, 0));
  EXPECT_EQ(graph.firstHalfEdge(0, 1), 0);
  EXPECT_EQ(graph.firstHalfEdge(0, 2), kNoHalfEdge);  // c→a is one-way
}

TEST(LaneGraphTables, PassageKeysLabelBothDirectionsAndNamesAreNumberedByFirstEdge) {
  //   p ═══ q ─── r ─── s ─── t ─── z        9 ─── 10
  //     ═══ (e0 and the parallel e3)
  // Keys: "z|t" lists the greater id first and is ignored; "10|9" is in text order ("10" < "9");
  // the Miraflores and Cocoli locks merge into "Panama Canal"; "q|nowhere" names no node.
  GraphBuilder g;
  for (const char* id : {"p", "q", "r", "s", "t", "z", "9", "10"}) g.node(id);
  g.edge("p", "q", 1).edge("q", "r", 1).edge("r", "s", 1).edge("q", "p", 1).edge("s", "t", 1)
      .edge("9", "10", 1).edge("t", "z", 1);
  g.passage("z|t", "Reversed")
      .passage("r|s", "Panama Canal Miraflores locks")
      .passage("p|q", "Alpha")
      .passage("s|t", "Panama Canal Cocoli locks")
      .passage("q|r", "Beta")
      .passage("10|9", "Ten")
      .passage("q|nowhere", "Ghost");
  g.passageLoc("Panama Canal Miraflores locks", 9.0, -79.6).passageLoc("Alpha", 1, 2);
  const LaneGraph graph = g.build();

  EXPECT_THAT(graph.passNames(), ElementsAre("", "Alpha", "Beta", "Panama Canal", "Ten"));
  EXPECT_THAT(graph.names(), ElementsAre("Reversed", "Panama Canal", "Alpha", "Beta", "Ten", "Ghost"));
  const auto e2h = graph.e2half();
  const auto pass = graph.passId();
  const std::vector<int> expected = {1, 2, 3, 1, 3, 4, 0};  // per edge e0 … e6
  for (std::size_t e = 0; e < expected.size(); ++e) {
    EXPECT_EQ(pass[e2h[2 * e]], expected[e]) << "forward of edge " << e;
    EXPECT_EQ(pass[e2h[2 * e + 1]], expected[e]) << "backward of edge " << e;
  }
  ASSERT_EQ(graph.passageLoc().size(), 1u);
  EXPECT_EQ(graph.passageLoc()[0].name, "Alpha");
  EXPECT_EQ(graph.passN()[1], 1);  // the Miraflores key now names "Panama Canal"
  EXPECT_EQ(graph.passA()[6], 1);
  EXPECT_EQ(graph.passB()[6], kNoNode);  // "q|nowhere"
}

TEST(LaneGraphTables, LaterKeyWinsInTableForm) {
  // Two keys for the pair p–q (possible only in table form): the later names the edge.
  GraphTables t;
  t.ids = {"p", "q"};
  t.lat = {0, 0};
  t.lon = {0, 1};
  t.endA = {0};
  t.endB = {1};
  t.nm = {60};
  t.passA = {0, 0};
  t.passB = {1, 1};
  t.passN = {0, 1};
  t.names = {"First", "Second"};
  const LaneGraph graph(t);
  EXPECT_THAT(graph.passNames(), ElementsAre("", "Second"));
  EXPECT_EQ(graph.passId()[0], 1);
}

TEST(LaneGraphTables, MergedPassageNames) {
  EXPECT_EQ(mergedPassageName("Panama Canal Cocoli locks"), "Panama Canal");
  EXPECT_EQ(mergedPassageName("Panama Canal Miraflores locks"), "Panama Canal");
  EXPECT_EQ(mergedPassageName("Panama Canal Aguas Claras Locks"), "Panama Canal");
  EXPECT_EQ(mergedPassageName("Panama Canal Aguas Claras locks"), "Panama Canal Aguas Claras locks");
  EXPECT_EQ(mergedPassageName("Suez Canal"), "Suez Canal");
}

TEST(LaneGraphTables, InvalidTablesAreRefusedWithAReason) {
  GraphTables t;
  t.ids = {"a", "b"};
  t.lat = {0, 0};
  t.lon = {0, 1};
  t.endA = {0};
  t.endB = {2};
  t.nm = {60};
  EXPECT_EQ(checkGraphTables(t), "graph data set: edge 0 names an unknown node");
  EXPECT_THROW(LaneGraph{t}, std::invalid_argument);
  t.endB = {1};
  t.nm = {-1};
  EXPECT_EQ(checkGraphTables(t), "graph data set: edge 0 has no valid length");
  t.nm = {60};
  t.ids = {"a", "a"};
  EXPECT_EQ(checkGraphTables(t), "graph data set: duplicate node id \"a\"");
}

TEST(LaneGraphPassages, PassagesOfListsEachPassageOncePerVisit) {
  //   n0 ─A─ n1 ─A─ n2 ─── n3 ─A─ n4 ─B─ n5 ─A─ n6
  GraphBuilder g;
  for (const char* id : {"n0", "n1", "n2", "n3", "n4", "n5", "n6"}) g.node(id);
  g.edge("n0", "n1", 1).edge("n1", "n2", 1).edge("n2", "n3", 1).edge("n3", "n4", 1).edge("n4", "n5", 1)
      .edge("n5", "n6", 1);
  g.passage("n0|n1", "A").passage("n1|n2", "A").passage("n3|n4", "A").passage("n4|n5", "B")
      .passage("n5|n6", "A");
  const LaneGraph graph = g.build();

  const struct {
    std::vector<std::string> path;
    std::vector<std::string> expected;
  } cases[] = {
      {ids({"n0", "n1", "n2"}), ids({"A"})},                              // back to back: once
      {ids({"n0", "n1", "n2", "n3", "n4"}), ids({"A"})},                  // only a plain edge between
      {ids({"n0", "n1", "n2", "n3", "n4", "n5", "n6"}), ids({"A", "B", "A"})},
      {ids({"n6", "n5", "n4"}), ids({"A", "B"})},                         // sailed backwards
      {ids({"n0", "ghost", "n1", "n3", "n4"}), ids({"A"})},              // unknown and unconnected pairs
      {ids({"n2"}), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(graph.passagesOf(c.path), c.expected);
}

TEST(LaneGraphLookups, NearestUsesTheScaledMetricTheShortWayRound) {
  EXPECT_EQ(LaneGraph().nearest({0, 0}), "");

  GraphBuilder g;
  g.node("west", 0, 170).node("east", 0, -179.5).node("t1", 1, 0).node("t0", -1, 0);
  g.node("lon", 60, 101.5).node("lat", 60.8, 100);
  const LaneGraph graph = g.build();
  EXPECT_EQ(graph.nearest({0, 179.8}), "east");  // across the antimeridian
  EXPECT_EQ(graph.nearest({0, 0}), "t1");        // equal d²: the lower node number
  // At 60° a degree of longitude counts half: 1.5° east (d² 0.5625) beats 0.8° north (0.64).
  EXPECT_EQ(graph.nearest({60, 100}), "lon");
  EXPECT_EQ(graph.pos("lat"), (LatLon{60.8, 100}));
  EXPECT_EQ(graph.pos("nowhere"), (LatLon{0, 0}));
  EXPECT_TRUE(graph.hasNode("t0"));
  EXPECT_FALSE(graph.hasNode("t"));
}

TEST(LaneGraphLookups, NearestJoinsSkipsLaneCoreAndDeadEndNodes) {
  //          far (40 nm N)
  //           │
  //   tie ─ n1 (10 nm N, both)
  //   lane ──► x      (8 nm W, one-way 30 nm: a lane node but not lane-core)
  //   core ──► x      (5 nm E, one-way 20 nm: lane-core)
  //   iso             (3 nm S, no edges)
  const LatLon n1 = at(0, 10), far = at(0, 40), lane = at(270, 8), core = at(90, 5), iso = at(180, 3);
  GraphBuilder g;
  g.node("n1", n1.lat, n1.lon).node("tie", n1.lat, n1.lon).node("far", far.lat, far.lon);
  g.node("lane", lane.lat, lane.lon).node("core", core.lat, core.lon).node("iso", iso.lat, iso.lon);
  g.node("x", 0, 10);
  g.edge("n1", "far", 30).edge("tie", "far", 30).oneway("lane", "x", 30).oneway("core", "x", 20);
  const LaneGraph graph = g.build();

  const std::vector<JoinLink> all = graph.nearestJoins({0, 0}, 10, 50);
  EXPECT_THAT(nodesOf(all), ElementsAre("lane", "n1", "tie", "far"));
  EXPECT_NEAR(all[0].nm, 8, 1e-9);
  EXPECT_NEAR(all[3].nm, 40, 1e-9);
  EXPECT_THAT(nodesOf(graph.nearestJoins({0, 0}, 2, 50)), ElementsAre("lane", "n1"));
  // n1 survives the generous degree bound of 9 nm but not the final distance check.
  EXPECT_THAT(nodesOf(graph.nearestJoins({0, 0}, 10, 9)), ElementsAre("lane"));
  EXPECT_TRUE(graph.nearestJoins({0, 0}, 0, 50).empty());
}

// A graph of nodes at the given (course, nm) around (0, 0), chained by edges so that each has
// an outgoing half-edge; the ids are "c<course>d<nm>".
LaneGraph ring(std::initializer_list<std::pair<double, double>> spots, GraphBuilder g = {}) {
  std::string last;
  for (const auto& [course, nm] : spots) {
    const LatLon p = at(course, nm);
    std::string id = cat("c", std::to_string(static_cast<int>(course)), "d", std::to_string(static_cast<int>(nm)));
    g.node(id, p.lat, p.lon);
    if (!last.empty()) g.edge(last, id, 1);
    last = id;
  }
  return g.build();
}

TEST(LaneGraphFan, RadiusFollowsTheNearestNonLaneNode) {
  const struct {
    double nearestNm, radiusNm;
  } radii[] = {{10, 160}, {100, 250}, {1, 151}, {0, 150}, {200, 500}};
  for (const auto& r : radii) EXPECT_DOUBLE_EQ(fanRadiusNm(r.nearestNm), r.radiusNm) << r.nearestNm;

  // The nearest node lies due north so that its d² gives exactly nearestNm; one node sits just
  // inside the radius and one just outside, both due east.
  const struct {
    double nearestNm, insideNm, outsideNm;
  } cases[] = {{10, 155, 165}, {100, 245, 255}, {1, 146, 156}};
  for (const auto& c : cases) {
    // A one-way lane closer still does not count: lane nodes take no part in a fan.
    GraphBuilder g;
    const LatLon laneA = at(200, 0.2), laneB = at(200, 0.5);
    g.node("near", c.nearestNm / 60.0, 0);
    g.node("laneA", laneA.lat, laneA.lon).node("laneB", laneB.lat, laneB.lon).oneway("laneA", "laneB", 40);
    g.edge("near", "laneA", 1);
    LaneGraph graph = ring({{90, c.insideNm}, {90, c.outsideNm}}, g);
    const auto fan = graph.fanOf({0, 0}, nullptr);
    const std::string inside = cat("c90d", std::to_string(static_cast<int>(c.insideNm)));
    EXPECT_THAT(nodesOf(fan), ElementsAre("near", inside)) << c.nearestNm;
  }
}

TEST(LaneGraphFan, SectorsCapTheJoinsAndRejectedNodesAreReplaced) {
  // Four nodes on course 40° (sector 1) at 10–40 nm, one at 350° (sector 15), one due north.
  LaneGraph graph = ring({{40, 10}, {40, 20}, {40, 30}, {40, 40}, {350, 50}, {0, 60}});
  std::vector<std::string> tested;
  const auto fan = graph.fanOf({0, 0}, [&](LatLon p) {
    tested.push_back(graph.nearest(p));
    return true;
  });
  EXPECT_THAT(nodesOf(fan), ElementsAre("c40d10", "c40d20", "c40d30", "c350d50", "c0d60"));
  EXPECT_THAT(tested, ElementsAre("c40d10", "c40d20", "c40d30", "c350d50", "c0d60"));  // 40 nm: sector full, no test

  tested.clear();
  const auto refused = graph.fanOf({0, 0}, [&](LatLon p) {
    tested.push_back(graph.nearest(p));
    return tested.back() != "c40d20";
  });
  EXPECT_THAT(nodesOf(refused), ElementsAre("c40d10", "c40d30", "c40d40", "c350d50", "c0d60"));
  EXPECT_EQ(tested.size(), 6u);
  EXPECT_NEAR(refused[2].nm, 40, 1e-9);
}

TEST(LaneGraphFan, StopsWhenEverySectorIsFullOrTheTestsRunOut) {
  // 6 nodes in each of the 16 sectors (at the sector's middle course): 48 joins, 48 tests.
  GraphBuilder g;
  std::string last;
  for (int s = 0; s < 16; ++s) {
    for (int k = 1; k <= 6; ++k) {
      const LatLon p = at(s * 22.5 + 11.25, 10.0 * k + s * 0.1);
      const std::string id = cat(std::to_string(s), "/", std::to_string(k));
      g.node(id, p.lat, p.lon);
      if (!last.empty()) g.edge(last, id, 1);
      last = id;
    }
  }
  LaneGraph graph = g.build();
  int tests = 0;
  const auto fan = graph.fanOf({0, 0}, [&](LatLon) { return ++tests > 0; });
  EXPECT_EQ(fan.size(), 48u);
  EXPECT_EQ(tests, 48);
  for (std::size_t i = 1; i < fan.size(); ++i) EXPECT_LE(fan[i - 1].nm, fan[i].nm);

  tests = 0;
  EXPECT_TRUE(graph.fanOf({0, 0}, [&](LatLon) { return ++tests < 0; }, 16, 3, 4).empty());
  EXPECT_EQ(tests, 4);
  EXPECT_THAT(nodesOf(graph.fanOf({0, 0}, nullptr, 4, 1)), ElementsAre("0/1", "4/1", "8/1", "12/1"));
}

TEST(LaneGraphFan, IsolatedNodesSetTheRadiusButAreNeverJoined) {
  // An isolated node 1 nm away makes the radius 151 nm: the node at 160 nm is left out.
  GraphBuilder g;
  g.node("iso", 1.0 / 60.0, 0);
  LaneGraph graph = ring({{90, 100}, {90, 160}}, g);
  int tests = 0;
  const auto fan = graph.fanOf({0, 0}, [&](LatLon) { return ++tests > 0; });
  EXPECT_THAT(nodesOf(fan), ElementsAre("c90d100"));
  EXPECT_EQ(tests, 1);
  EXPECT_TRUE(LaneGraph().fanOf({0, 0}, nullptr).empty());
}

TEST(LaneGraphFan, LaneNodesNeverJoinAndTheScratchIsReused) {
  //   lane1 ──► lane2   (one-way, 2 and 4 nm away, 40 nm long: lane nodes, not lane-core)
  GraphBuilder g;
  const LatLon l1 = at(10, 2), l2 = at(10, 4);
  g.node("lane1", l1.lat, l1.lon).node("lane2", l2.lat, l2.lon).oneway("lane1", "lane2", 40);
  LaneGraph graph = ring({{90, 30}, {180, 50}, {270, 70}}, g);
  const auto first = graph.fanOf({0, 0}, nullptr);
  EXPECT_THAT(nodesOf(first), ElementsAre("c90d30", "c180d50", "c270d70"));
  // A fan from another place, then the first again: the same answer.
  EXPECT_EQ(nodesOf(graph.fanOf({0, -2}, nullptr)).front(), "c270d70");
  EXPECT_EQ(graph.fanOf({0, 0}, nullptr), first);
  // nearestJoins does take the lane node (its edge is longer than 25 nm).
  EXPECT_EQ(graph.nearestJoins({0, 0}, 1, 50).front().node, "lane1");
}

TEST(LaneGraphDrawing, LaneEdgesUseTheGeometricLength) {
  //   a ──► b   one-way, 60 nm apart but stored as 1 nm
  //   c ──► d   one-way, 10 nm apart but stored as 100 nm
  //   e ─── f   two-way
  GraphBuilder g;
  g.node("a", 0, 0).node("b", 1, 0).node("c", 5, 5).node("d", 5 + 10 / 60.0, 5).node("e", 9, 9).node("f", 9, 9.1);
  g.oneway("a", "b", 1).oneway("c", "d", 100).edge("e", "f", 6);
  const LaneGraph graph = g.build();
  EXPECT_THAT(graph.laneEdges(30), ElementsAre(5, 5, 5 + 10 / 60.0, 5));
  EXPECT_THAT(graph.laneEdges(100), ElementsAre(0, 0, 1, 0, 5, 5, 5 + 10 / 60.0, 5));
}

TEST(LaneGraphDrawing, GeometryIsOneContinuousLineAcrossTheAntimeridian) {
  GraphBuilder g;
  g.node("a", 10, 170).node("b", 10, -170).node("c", 10, -160).edge("a", "b", 1200).edge("b", "c", 600);
  const LaneGraph graph = g.build();
  const auto line = graph.geometry(ids({"a", "b", "c"}));
  const std::size_t firstLeg = geo::gcPolyline(10, 170, 10, -170).size();
  const std::size_t secondLeg = geo::gcPolyline(10, -170, 10, -160).size();
  ASSERT_EQ(line.size(), firstLeg + secondLeg - 1);  // the shared point once
  EXPECT_DOUBLE_EQ(line.front().lon, 170);
  EXPECT_NEAR(line[firstLeg - 1].lon, 190, 1e-9);
  EXPECT_NEAR(line.back().lon, 200, 1e-9);
  for (std::size_t i = 1; i < line.size(); ++i) EXPECT_GT(line[i].lon, line[i - 1].lon);

  EXPECT_EQ(graph.geometry(ids({"a", "ghost", "b", "c"})), line);
  EXPECT_TRUE(graph.geometry(ids({"b"})).empty());
}

TEST(LaneGraphCurrents, TablesFollowTheEdgeDirectionAndFeedTheSpeedOverGround) {
  //   a ─── b   (e0)      b ──► c   (e1, one-way)
  GraphBuilder g;
  g.node("a").node("b").node("c").edge("a", "b", 10).oneway("b", "c", 10);
  LaneGraph graph = g.build();
  EXPECT_FALSE(graph.hasCurrentTables());
  EXPECT_DOUBLE_EQ(graph.sog(0, 12), 12);
  const float wrongSize[] = {1};
  EXPECT_FALSE(graph.setCurrentTables(wrongSize, wrongSize));

  const float along[] = {-2, 1.5};
  const float cross[] = {3, 13};
  ASSERT_TRUE(graph.setCurrentTables(along, cross));
  const auto e2h = graph.e2half();
  EXPECT_EQ(graph.alongKn(e2h[0]), -2);
  EXPECT_EQ(graph.alongKn(e2h[1]), 2);  // backward: opposite along, same cross
  EXPECT_EQ(graph.crossKn(e2h[1]), 3);
  EXPECT_DOUBLE_EQ(graph.maxAlongKn(), 2);
  EXPECT_NEAR(graph.sog(e2h[0], 12), std::sqrt(135.0) - 2, 1e-12);  // 9.62 kn
  EXPECT_NEAR(graph.sog(e2h[0], 12), 9.62, 5e-3);
  EXPECT_DOUBLE_EQ(graph.sog(e2h[2], 12), 1.5);                      // cross 13 > 12: only the along
  const float against[] = {-1, 0};
  const float strong[] = {13, 0};
  ASSERT_TRUE(graph.setCurrentTables(against, strong));
  EXPECT_DOUBLE_EQ(graph.sog(e2h[0], 12), 0.5);  // floor
  graph.clearCurrentTables();
  EXPECT_FALSE(graph.hasCurrentTables());
  EXPECT_DOUBLE_EQ(graph.maxAlongKn(), 0);
}

}  // namespace
}  // namespace korvanta::engine

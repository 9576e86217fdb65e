// The graph searches on small hand-made graphs: the heap's tie order, end checks, one-way and
// parallel edges, blocked passages, time searches with currents, the anchored search and the
// generation-stamp wrap. Unless a test says otherwise every node sits at (0, 0), so the
// heuristic is 0 and the searches visit nodes in plain cost order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/lane_graph.hpp"
#include "engine/search_heap.hpp"
#include "graph_fixture.hpp"

namespace korvanta::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;
using testing::GraphBuilder;
using testing::ids;

std::vector<std::int32_t> drain(SearchHeap& heap) {
  std::vector<std::int32_t> out;
  while (!heap.empty()) out.push_back(heap.pop());
  return out;
}

TEST(SearchHeap, EqualPrioritiesComeOutInTheOrderFixedByThePushes) {
  SearchHeap heap;
  // Sift-up stops at an equal parent: the earlier push stays on top.
  heap.push(1, 1.0);
  heap.push(2, 1.0);
  EXPECT_THAT(drain(heap), ElementsAre(1, 2));

  // [x0, l2, r2, z5]: after popping x, z sinks to the left child first.
  heap.push(10, 0.0);
  heap.push(11, 2.0);
  heap.push(12, 2.0);
  heap.push(13, 5.0);
  EXPECT_THAT(drain(heap), ElementsAre(10, 11, 12, 13));

  // [x0, a3, b5, c3]: c moves to the root and stays there, since a is not strictly smaller.
  heap.push(20, 0.0);
  heap.push(21, 3.0);
  heap.push(22, 5.0);
  heap.push(23, 3.0);
  EXPECT_THAT(drain(heap), ElementsAre(20, 23, 21, 22));
}

TEST(SearchHeap, GrowsByDoublingAndStaysOrdered) {
  SearchHeap heap;
  EXPECT_EQ(heap.capacity(), 1024u);
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> pick(0, 99);
  for (std::int32_t i = 0; i < 3000; ++i) heap.push(i, pick(rng));
  EXPECT_EQ(heap.capacity(), 4096u);
  EXPECT_EQ(heap.size(), 3000u);
  std::vector<double> seen;
  // Priorities are recovered through the node numbers pushed with them.
  std::mt19937 replay(4);
  std::vector<int> priority(3000);
  for (int& p : priority) p = pick(replay);
  for (const std::int32_t n : drain(heap)) seen.push_back(priority[n]);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.size(), 3000u);
}

TEST(GraphRoute, EndsThatAreUnknownIsolatedOrUnreachableGiveNone) {
  //   a ─10─ b ─10─ c        d ──► e (one-way: e has no way out)      iso
  //   └──────25──────┘
  GraphBuilder g;
  for (const char* id : {"a", "b", "c", "d", "e", "iso"}) g.node(id);
  g.edge("a", "b", 10).edge("b", "c", 10).edge("a", "c", 25).oneway("d", "e", 5);
  LaneGraph graph = g.build();

  EXPECT_THAT(graph.route("a", "c"), Optional(::testing::Field(&GraphRoute::path, ids({"a", "b", "c"}))));
  EXPECT_THAT(graph.routeNm("a", "c"), Optional(20.0));
  const auto self = graph.route("a", "a");
  ASSERT_TRUE(self);
  EXPECT_EQ(self->path, ids({"a"}));
  EXPECT_EQ(self->nm, 0);
  const struct {
    const char* from;
    const char* to;
  } none[] = {{"iso", "iso"}, {"a", "iso"}, {"iso", "a"}, {"a", "ghost"}, {"ghost", "ghost"},
              {"a", "d"}, {"d", "e"}, {"e", "e"}};
  for (const auto& c : none) {
    EXPECT_FALSE(graph.route(c.from, c.to)) << c.from << "→" << c.to;
    EXPECT_FALSE(graph.routeNm(c.from, c.to)) << c.from << "→" << c.to;
  }
}

TEST(GraphRoute, OneWayAndParallelEdges) {
  //   x ──► y   10 nm, one-way        p ─── q   30 nm
  //   y ─── z   10 nm                 p ─── q   12 nm (parallel)
  //   x ─── z   50 nm
  GraphBuilder g;
  for (const char* id : {"x", "y", "z", "p", "q"}) g.node(id);
  g.oneway("x", "y", 10).edge("y", "z", 10).edge("x", "z", 50).edge("p", "q", 30).edge("q", "p", 12);
  LaneGraph graph = g.build();

  EXPECT_THAT(graph.routeNm("x", "y"), Optional(10.0));
  const auto back = graph.route("y", "x");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->path, ids({"y", "z", "x"}));
  EXPECT_EQ(back->nm, 60);
  EXPECT_THAT(graph.routeNm("p", "q"), Optional(12.0));
  EXPECT_THAT(graph.routeNm("q", "p"), Optional(12.0));
  // The path utilities take the first half-edge between two nodes, here the 30 nm one.
  EXPECT_THAT(graph.pathCum(ids({"p", "q"})).nm, ElementsAre(0, 30));
}

TEST(GraphRoute, EqualCostPathsFollowTheAdjacencyOrder) {
  //        b
  //      ╱   ╲         every edge 100 nm; b and c at the same place
  //     a     d
  //      ╲   ╱
  //        c
  for (const bool bFirst : {true, false}) {
    GraphBuilder g;
    g.node("a", 0, 0).node("b", 1, 1).node("c", 1, 1).node("d", 0, 2);
    if (bFirst) {
      g.edge("a", "b", 100).edge("a", "c", 100);
    } else {
      g.edge("a", "c", 100).edge("a", "b", 100);
    }
    g.edge("b", "d", 100).edge("c", "d", 100);
    LaneGraph graph = g.build();
    const auto expected = bFirst ? ids({"a", "b", "d"}) : ids({"a", "c", "d"});
    for (int run = 0; run < 3; ++run) EXPECT_EQ(graph.route("a", "d")->path, expected);
  }
}

TEST(GraphRoute, BlockedPassagesAreAvoided) {
  //   a ── b ══Suez══ c ── d          10 + 10 + 10
  //   a ── e ══Cape══ f ── d          10 + 90 + 10
  GraphBuilder g;
  for (const char* id : {"a", "b", "c", "d", "e", "f"}) g.node(id);
  g.edge("a", "b", 10).edge("b", "c", 10).edge("c", "d", 10).edge("a", "e", 10).edge("e", "f", 90).edge("f", "d", 10);
  g.passage("b|c", "Suez").passage("e|f", "Cape");
  LaneGraph graph = g.build();

  const struct {
    std::vector<std::string> blocked;
    std::optional<double> nm;
  } cases[] = {
      {{}, 30.0},
      {ids({"Suez"}), 110.0},
      {ids({"Suez", "Unknown"}), 110.0},
      {ids({"Cape"}), 30.0},
      {ids({"Suez", "Cape"}), std::nullopt},
      {{}, 30.0},  // unblocking restores the short way
  };
  for (const auto& c : cases) {
    graph.setBlocked(c.blocked);
    EXPECT_EQ(graph.routeNm("a", "d"), c.nm) << ::testing::PrintToString(c.blocked);
  }
  graph.setBlocked(ids({"Suez"}));
  EXPECT_EQ(graph.passagesOf(graph.route("a", "d")->path), ids({"Cape"}));
}

TEST(GraphRoute, BlockingTheMergedCanalBlocksEveryLock) {
  //   a ── x1 ══Cocoli══ d
  //   a ── x2 ══Miraflores══ d
  //   a ── x3 ══Aguas Claras══ d
  //   a ────────── 1000 ────────── d
  GraphBuilder g;
  for (const char* id : {"a", "x1", "x2", "x3", "d"}) g.node(id);
  g.edge("a", "x1", 10).edge("x1", "d", 10).edge("a", "x2", 11).edge("x2", "d", 11).edge("a", "x3", 12)
      .edge("x3", "d", 12).edge("a", "d", 1000);
  g.passage("d|x1", "Panama Canal Cocoli locks")
      .passage("d|x2", "Panama Canal Miraflores locks")
      .passage("d|x3", "Panama Canal Aguas Claras Locks");
  LaneGraph graph = g.build();
  EXPECT_THAT(graph.passNames(), ElementsAre("", "Panama Canal"));
  graph.setBlocked(ids({"Panama Canal Miraflores locks"}));  // a stored name the graph no longer has
  EXPECT_THAT(graph.routeNm("a", "d"), Optional(20.0));
  graph.setBlocked(ids({"Panama Canal"}));
  EXPECT_THAT(graph.routeNm("a", "d"), Optional(1000.0));
}

// The contraction hierarchy on small graphs: every pair of nodes under every set of blocked
// passages gets the graph search's answer. The graphs put passages where a shortcut across them
// would survive the blocking, one-way lanes, parallel edges and a way round that only a blocked
// passage shortens.
TEST(GraphHierarchy, EveryPairUnderEveryBlockingAnswersAsTheSearch) {
  std::vector<GraphBuilder> graphs(3);
  //   a ─ b ══P══ c ─ d ─ e          a ─ f ─ g ─ e  (10 each but f─g 200)
  for (const char* id : {"a", "b", "c", "d", "e", "f", "g"}) graphs[0].node(id);
  graphs[0].edge("a", "b", 10).edge("b", "c", 10).edge("c", "d", 10).edge("d", "e", 10).edge("a", "f", 10)
      .edge("f", "g", 200).edge("g", "e", 10).passage("b|c", "P");
  //   one-way ring x → y → z → x with a two-way spur, parallel edges and two passages in series
  for (const char* id : {"x", "y", "z", "s", "t", "u", "v"}) graphs[1].node(id);
  graphs[1].oneway("x", "y", 5).oneway("y", "z", 5).oneway("z", "x", 5).edge("z", "s", 3).edge("s", "t", 40)
      .edge("t", "s", 4).edge("t", "u", 2).edge("u", "v", 2).edge("x", "v", 30).passage("s|t", "Q")
      .passage("t|u", "R");
  //   a grid 4 × 4 with a canal across the middle and a long way round the edge
  const auto n = [](int r, int c) {
    std::string id = "n";
    id += std::to_string(r * 4 + c);
    return id;
  };
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) graphs[2].node(n(r, c));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (c + 1 < 4) graphs[2].edge(n(r, c), n(r, c + 1), 10 + r * 3 + c);
      if (r + 1 < 4 && (c == 0 || c == 3 || r != 1)) graphs[2].edge(n(r, c), n(r + 1, c), 7 + c * 2 + r);
    }
  }
  graphs[2].edge(n(1, 1), n(2, 1), 1).edge(n(1, 2), n(2, 2), 1).passage("n5|n9", "Canal")
      .passage("n10|n6", "Canal Two");  // keys list the smaller id first

  for (std::size_t k = 0; k < graphs.size(); ++k) {
    LaneGraph plain = graphs[k].build(), fast = graphs[k].build();
    int steps = 0;
    while (!fast.prepareHierarchyStep(2)) ++steps;
    EXPECT_GT(steps, 1) << "graph " << k;
    ASSERT_TRUE(fast.hierarchyReady());
    std::vector<std::string> names(plain.passNames().begin() + 1, plain.passNames().end());
    for (unsigned mask = 0; mask < (1u << names.size()); ++mask) {
      std::vector<std::string> blocked;
      for (std::size_t i = 0; i < names.size(); ++i)
        if (mask & (1u << i)) blocked.push_back(names[i]);
      plain.setBlocked(blocked);
      fast.setBlocked(blocked);
      for (int a = 0; a < plain.nodeCount(); ++a) {
        for (int b = 0; b < plain.nodeCount(); ++b) {
          const std::string from = plain.nodeId(a), to = plain.nodeId(b);
          const auto want = plain.route(from, to);
          const auto got = fast.route(from, to);
          ASSERT_EQ(got.has_value(), want.has_value()) << "graph " << k << " " << from << "→" << to << " blocked " << mask;
          EXPECT_EQ(fast.routeNm(from, to), plain.routeNm(from, to));
          if (!want) continue;
          EXPECT_EQ(got->nm, want->nm) << "graph " << k << " " << from << "→" << to << " blocked " << mask;
          EXPECT_EQ(got->path, want->path) << "graph " << k << " " << from << "→" << to << " blocked " << mask;
        }
      }
    }
  }
}

// Two ways from a to d: via b (100 + 100 nm) and via c (110 + 110 nm). With currents, the c
// way has 10 kn along a→c→d.
LaneGraph twoWays(bool withCurrents) {
  GraphBuilder g;
  for (const char* id : {"a", "b", "c", "d"}) g.node(id);
  g.edge("a", "b", 100).edge("b", "d", 100).edge("a", "c", 110).edge("c", "d", 110);
  LaneGraph graph = g.build();
  if (withCurrents) {
    const float along[] = {0, 0, 10, 10};
    const float cross[] = {0, 0, 0, 0};
    EXPECT_TRUE(graph.setCurrentTables(along, cross));
  }
  return graph;
}

TEST(GraphTimeRoute, WithoutCurrentsItIsTheDistanceRoute) {
  LaneGraph graph = twoWays(false);
  const struct {
    double speedKn, hours;
  } cases[] = {{10, 20}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    const auto r = graph.routeTime("a", "d", c.speedKn);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, ids({"a", "b", "d"}));
    EXPECT_EQ(r->nm, 200);
    EXPECT_DOUBLE_EQ(r->hours, c.hours) << c.speedKn;
  }
  EXPECT_DOUBLE_EQ(graph.timeOf(ids({"a", "c", "d"}), 10), 22);
  EXPECT_FALSE(graph.routeTime("a", "ghost", 10));
}

TEST(GraphTimeRoute, CurrentsChooseTheQuickerWayInEachDirection) {
  LaneGraph graph = twoWays(true);
  const auto with = graph.routeTime("a", "d", 10);
  ASSERT_TRUE(with);
  EXPECT_EQ(with->path, ids({"a", "c", "d"}));
  EXPECT_EQ(with->nm, 220);
  EXPECT_DOUBLE_EQ(with->hours, 11);
  // Against the current the c way crawls at the 0.5 kn floor.
  const auto against = graph.routeTime("d", "a", 10);
  ASSERT_TRUE(against);
  EXPECT_EQ(against->path, ids({"d", "b", "a"}));
  EXPECT_DOUBLE_EQ(against->hours, 20);
  const auto self = graph.routeTime("c", "c", 10);
  ASSERT_TRUE(self);
  EXPECT_EQ(self->hours, 0);
  // Speed 0 falls back to the distance route.
  EXPECT_EQ(graph.routeTime("a", "d", 0)->path, ids({"a", "b", "d"}));

  EXPECT_DOUBLE_EQ(graph.timeOf(ids({"a", "c", "d"}), 10), 11);
  EXPECT_DOUBLE_EQ(graph.timeOf(ids({"d", "c", "a"}), 10), 440);
  EXPECT_DOUBLE_EQ(graph.timeOf(ids({"a", "c", "ghost", "d"}), 10), 5.5);
  EXPECT_EQ(graph.timeOf(ids({"a", "c", "d"}), 0), 0);
}

TEST(GraphTimeRoute, CrawlingSpeedsStillFindTheQuickestWay) {
  //              c (0.3, 0.5)          a → c → d: 36 + 36 nm
  //   a (0, 0) ── b (0, 0.5) ── d (0, 1)   a → b → d: 50 + 50 nm
  // At 0.1 kn every edge runs at the 0.5 kn floor. Dividing the remaining distance by 0.1 kn
  // would overestimate it fivefold and settle for the b way (200 h) before trying c (144 h).
  GraphBuilder g;
  g.node("a", 0, 0).node("b", 0, 0.5).node("c", 0.3, 0.5).node("d", 0, 1);
  g.edge("a", "b", 50).edge("b", "d", 50).edge("a", "c", 36).edge("c", "d", 36);
  LaneGraph graph = g.build();
  const float still[] = {0, 0, 0, 0};
  ASSERT_TRUE(graph.setCurrentTables(still, still));
  const auto r = graph.routeTime("a", "d", 0.1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->path, ids({"a", "c", "d"}));
  EXPECT_DOUBLE_EQ(r->hours, 144);
}

TEST(GraphTimeRoute, PathCumCarriesTotalsOverGaps) {
  LaneGraph graph = twoWays(true);
  const PathCum cum = graph.pathCum(ids({"a", "c", "d", "a", "b"}), 10);
  // d → a is not an edge: nothing is added for it.
  EXPECT_THAT(cum.nm, ElementsAre(0, 110, 220, 220, 320));
  EXPECT_THAT(cum.h, ElementsAre(0, 5.5, 11, 11, 21));
  EXPECT_THAT(graph.pathCum(ids({"a", "b"})).h, ElementsAre(0, 0));
  EXPECT_TRUE(graph.pathCum({}).nm.empty());
}

Anchor anchor(std::vector<JoinLink> links) { return Anchor{0, 0, std::move(links)}; }

TEST(GraphAnchoredRoute, ChoosesJoinsAndPathTogether) {
  //   S ·10· n1 ─────────100───────── n3 ·5· D
  //   S ·12· n2 ───10─── n3
  //   x (linked by both ends)      iso (no edges)
  GraphBuilder g;
  for (const char* id : {"n1", "n2", "n3", "x", "y", "iso"}) g.node(id);
  g.edge("n1", "n3", 100).edge("n2", "n3", 10).edge("x", "y", 1);
  LaneGraph graph = g.build();

  const auto longer = graph.routeAnchored(anchor({{"n1", 10}, {"n2", 12}}), anchor({{"n3", 5}}));
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->path, ids({"n2", "n3"}));
  EXPECT_EQ(longer->srcNm, 12);
  EXPECT_EQ(longer->dstNm, 5);

  const auto shared = graph.routeAnchored(anchor({{"x", 5}}), anchor({{"x", 7}}));
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->path, ids({"x"}));
  EXPECT_EQ(shared->srcNm, 5);
  EXPECT_EQ(shared->dstNm, 7);

  // A cheaper combination wins over the shared node; duplicate links count at their shortest.
  const auto cheaper = graph.routeAnchored(anchor({{"x", 5}, {"y", 3}, {"y", 1}, {"ghost", 0}}),
                                           anchor({{"x", 7}, {"y", 1}}));
  ASSERT_TRUE(cheaper);
  EXPECT_EQ(cheaper->path, ids({"y"}));
  EXPECT_EQ(cheaper->srcNm, 1);

  EXPECT_FALSE(graph.routeAnchored(anchor({}), anchor({{"n3", 5}})));
  EXPECT_FALSE(graph.routeAnchored(anchor({{"ghost", 1}}), anchor({{"n3", 5}})));
  EXPECT_FALSE(graph.routeAnchored(anchor({{"n1", 1}}), anchor({{"iso", 5}})));
  EXPECT_FALSE(graph.routeAnchored(anchor({{"n1", 1}}), anchor({{"x", 5}})));
}

TEST(GraphAnchoredRoute, TimeModeNeedsCurrentsAndASpeed) {
  LaneGraph plain = twoWays(false);
  LaneGraph withCurrents = twoWays(true);
  const Anchor src = anchor({{"a", 1}});
  const Anchor dst = anchor({{"d", 1}});
  EXPECT_EQ(plain.routeAnchored(src, dst, 10)->path, ids({"a", "b", "d"}));
  EXPECT_EQ(withCurrents.routeAnchored(src, dst, 0)->path, ids({"a", "b", "d"}));
  EXPECT_EQ(withCurrents.routeAnchored(src, dst, 10)->path, ids({"a", "c", "d"}));
}

TEST(GraphSearchStamps, TheWrapClearsStaleStampsBeforeTheSearch) {
  //   a ─10─ b ─10─ c ─10─ d
  GraphBuilder g;
  for (const char* id : {"a", "b", "c", "d"}) g.node(id);
  g.edge("a", "b", 10).edge("b", "c", 10).edge("c", "d", 10);
  LaneGraph graph = g.build();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

  // Generation 1 expands a, b and c. If the wrap back to 1 kept those stamps, the next search
  // would take c for already expanded and find nothing.
  ASSERT_THAT(graph.routeNm("a", "d"), Optional(30.0));
  EXPECT_EQ(graph.generation(), 1);
  graph.setGeneration(kMax - 1);  // the next search is the 2,147,483,647th
  const auto back = graph.route("d", "a");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->path, ids({"d", "c", "b", "a"}));
  EXPECT_EQ(graph.generation(), 1);

  graph.setGeneration(kMax - 3);
  EXPECT_THAT(graph.routeNm("a", "d"), Optional(30.0));
  EXPECT_EQ(graph.generation(), kMax - 2);
  EXPECT_THAT(graph.routeNm("b", "d"), Optional(20.0));
  EXPECT_THAT(graph.routeNm("d", "b"), Optional(20.0));
  EXPECT_EQ(graph.generation(), 1);
  // The anchored search's destination marks are cleared too: a stale mark on a (from the
  // search in generation 1) would end the later search at a at once.
  LaneGraph fresh = g.build();
  ASSERT_TRUE(fresh.routeAnchored(anchor({{"d", 1}}), anchor({{"a", 2}})));
  fresh.setGeneration(kMax - 1);
  const auto anchored = fresh.routeAnchored(anchor({{"a", 1}}), anchor({{"d", 2}}));
  ASSERT_TRUE(anchored);
  EXPECT_EQ(anchored->path, ids({"a", "b", "c", "d"}));
  EXPECT_EQ(fresh.generation(), 1);
}

}  // namespace
}  // namespace korvanta::engine

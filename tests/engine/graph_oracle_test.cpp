// `route` on the real lane graph against a textbook Dijkstra that reads the same data set on its
// own (a document tree, its own adjacency lists, a std::priority_queue): 200 seeded random pairs
// must agree to 1e-9 nm, and every returned path must be a chain of edges that adds up.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/graph_loader.hpp"

namespace korvanta::engine {
namespace {

const std::string kGraphPath = std::string(KORVANTA_DATA_ROOT) + "/data/graph.json";

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct OracleGraph {
  std::unordered_map<std::string, int> index;
  std::vector<std::vector<std::pair<int, double>>> out;  // (target, nm) per node

  int add(const std::string& id) { return index.emplace(id, static_cast<int>(index.size())).first->second; }

  explicit OracleGraph(const nlohmann::json& doc) {
    std::vector<std::pair<int, int>> ends;
    std::vector<double> nm;
    if (doc.contains("ids")) {
      for (const auto& id : doc["ids"]) add(id.get<std::string>());
      for (std::size_t e = 0; e < doc["endA"].size(); ++e) {
        ends.emplace_back(doc["endA"][e].get<int>(), doc["endB"][e].get<int>());
        nm.push_back(doc["nm"][e].get<double>());
      }
    } else {
      for (const auto& [id, pos] : doc["nodes"].items()) add(id);
      for (const auto& edge : doc["edges"]) {
        const auto end = [&](const nlohmann::json& v) { return index.at(v.is_string() ? v.get<std::string>() : v.dump()); };
        ends.emplace_back(end(edge[0]), end(edge[1]));
        nm.push_back(edge[2].get<double>());
      }
    }
    std::vector<bool> oneway(ends.size(), false);
    if (doc.contains("oneway")) {
      for (const auto& v : doc["oneway"]) {
        if (v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() < static_cast<long long>(ends.size()))
          oneway[v.get<std::size_t>()] = true;
      }
    }
    out.resize(index.size());
    for (std::size_t e = 0; e < ends.size(); ++e) {
      out[ends[e].first].emplace_back(ends[e].second, nm[e]);
      if (!oneway[e]) out[ends[e].second].emplace_back(ends[e].first, nm[e]);
    }
  }

  // Plain Dijkstra from a to b; none when b cannot be reached.
  std::optional<double> shortest(int a, int b) const {
    std::vector<double> dist(out.size(), std::numeric_limits<double>::infinity());
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    dist[a] = 0;
    queue.push({0, a});
    while (!queue.empty()) {
      const auto [d, u] = queue.top();
      queue.pop();
      if (d > dist[u]) continue;
      if (u == b) return d;
      for (const auto& [v, w] : out[u]) {
        if (d + w < dist[v]) {
          dist[v] = d + w;
          queue.push({dist[v], v});
        }
      }
    }
    return std::nullopt;
  }

  // The shortest edge from a to b, if any.
  std::optional<double> edge(int a, int b) const {
    std::optional<double> best;
    for (const auto& [v, w] : out[a]) {
      if (v == b && (!best || w < *best)) best = w;
    }
    return best;
  }
};

TEST(GraphOracle, RouteMatchesTextbookDijkstraOnTheRealGraph) {
  const std::optional<std::string> text = readFile(kGraphPath);
  if (!text) GTEST_SKIP() << "no lane graph at " << kGraphPath << " (run the data build)";
  GraphLoad load = loadLaneGraph(*text);
  ASSERT_TRUE(load.graph) << load.error;
  LaneGraph& graph = *load.graph;
  const OracleGraph oracle(nlohmann::json::parse(*text));
  ASSERT_EQ(static_cast<std::size_t>(graph.nodeCount()), oracle.out.size());

  std::mt19937_64 rng(20261213);
  std::uniform_int_distribution<int> pick(0, graph.nodeCount() - 1);
  int routed = 0;
  for (int i = 0; i < 200; ++i) {
    const std::string from = graph.nodeId(pick(rng));
    const std::string to = graph.nodeId(pick(rng));
    const int a = oracle.index.at(from);
    const int b = oracle.index.at(to);
    // route needs a way out of both ends, even when they are the same node.
    std::optional<double> expected;
    if (!oracle.out[a].empty() && !oracle.out[b].empty()) expected = oracle.shortest(a, b);

    const std::optional<GraphRoute> got = graph.route(from, to);
    ASSERT_EQ(got.has_value(), expected.has_value()) << from << " → " << to;
    if (!got) continue;
    ++routed;
    EXPECT_NEAR(got->nm, *expected, 1e-9) << from << " → " << to;
    ASSERT_FALSE(got->path.empty());
    EXPECT_EQ(got->path.front(), from);
    EXPECT_EQ(got->path.back(), to);
    double sum = 0;
    for (std::size_t k = 1; k < got->path.size(); ++k) {
      const std::optional<double> w = oracle.edge(oracle.index.at(got->path[k - 1]), oracle.index.at(got->path[k]));
      ASSERT_TRUE(w) << "no edge " << got->path[k - 1] << " → " << got->path[k];
      sum += *w;
    }
    EXPECT_NEAR(sum, got->nm, 1e-9) << from << " → " << to;
  }
  EXPECT_GT(routed, 150);
}

// With landmark bounds the search finds routes of the same length (the same ones but for ties
// between equally long ones), and the bounds never exceed a distance.
TEST(GraphOracle, LandmarksChangeNoRoute) {
  const std::optional<std::string> text = readFile(kGraphPath);
  if (!text) GTEST_SKIP() << "no lane graph at " << kGraphPath << " (run the data build)";
  GraphLoad plain = loadLaneGraph(*text), alt = loadLaneGraph(*text);
  ASSERT_TRUE(plain.graph && alt.graph);
  alt.graph->prepareLandmarks();
  ASSERT_GE(alt.graph->landmarkCount(), 8);
  std::mt19937_64 rng(20261214);
  std::uniform_int_distribution<int> pick(0, plain.graph->nodeCount() - 1);
  int tiesTakenOtherwise = 0;
  for (int i = 0; i < 300; ++i) {
    const int a = pick(rng), b = pick(rng);
    const std::string from = plain.graph->nodeId(a), to = plain.graph->nodeId(b);
    const std::optional<GraphRoute> want = plain.graph->route(from, to);
    const std::optional<GraphRoute> got = alt.graph->route(from, to);
    ASSERT_EQ(got.has_value(), want.has_value()) << from << " → " << to;
    if (!got) continue;
    // The same distance; the path may differ only between routes of equal length (ties).
    EXPECT_NEAR(got->nm, want->nm, 1e-9) << from << " → " << to;
    EXPECT_EQ(got->path.front(), from);
    EXPECT_EQ(got->path.back(), to);
    if (got->path != want->path) ++tiesTakenOtherwise;
    EXPECT_LE(alt.graph->landmarkBoundNm(a, b), want->nm + 1e-9) << from << " → " << to;
  }
  EXPECT_LT(tiesTakenOtherwise, 30);
}

// Distances settled once from a departure answer as searches of their own would: over the whole
// graph or until chosen destinations are settled, with passages blocked, and not at all once the
// blocked passages change.
TEST(GraphOracle, SettledDistancesAnswerAsTheirOwnSearch) {
  const std::optional<std::string> text = readFile(kGraphPath);
  if (!text) GTEST_SKIP() << "no lane graph at " << kGraphPath << " (run the data build)";
  GraphLoad plain = loadLaneGraph(*text), tree = loadLaneGraph(*text);
  ASSERT_TRUE(plain.graph && tree.graph);
  const std::vector<std::vector<std::string>> blockedSets = {{}, {"Suez Canal", "Panama Canal"}};
  std::mt19937_64 rng(20261215);
  std::uniform_int_distribution<int> pick(0, plain.graph->nodeCount() - 1);
  int compared = 0, otherTies = 0;
  for (const std::vector<std::string>& blocked : blockedSets) {
    plain.graph->setBlocked(blocked);
    for (int round = 0; round < 16; ++round) {
      const int src = pick(rng);
      std::vector<int> dsts;
      for (int k = 0; k < 12; ++k) dsts.push_back(pick(rng));
      tree.graph->setBlocked(blocked);
      // Odd rounds stop once the first six destinations are settled: the rest are searched anew.
      const bool partial = round % 2 == 1;
      tree.graph->settleFrom(src, partial ? std::span<const int>(dsts.data(), 6) : std::span<const int>());
      for (const int dst : dsts) {
        const std::string from = plain.graph->nodeId(src), to = plain.graph->nodeId(dst);
        const std::optional<GraphRoute> want = plain.graph->route(from, to);
        const std::optional<GraphRoute> got = tree.graph->route(from, to);
        ASSERT_EQ(got.has_value(), want.has_value()) << from << " → " << to;
        EXPECT_EQ(tree.graph->routeNm(from, to).has_value(), want.has_value()) << from << " → " << to;
        if (!got) continue;
        ++compared;
        EXPECT_NEAR(got->nm, want->nm, 1e-9) << from << " → " << to;
        EXPECT_EQ(got->path.front(), from);
        EXPECT_EQ(got->path.back(), to);
        if (got->path != want->path) ++otherTies;
      }
      // Blocking another passage leaves the settled distances unused.
      std::vector<std::string> more = blocked;
      more.emplace_back("Strait of Gibraltar");
      tree.graph->setBlocked(more);
      plain.graph->setBlocked(more);
      const std::string from = plain.graph->nodeId(src), to = plain.graph->nodeId(dsts[0]);
      const std::optional<double> want = plain.graph->routeNm(from, to);
      const std::optional<double> got = tree.graph->routeNm(from, to);
      ASSERT_EQ(got.has_value(), want.has_value()) << from << " → " << to << " with Gibraltar blocked";
      if (got) {
        EXPECT_NEAR(*got, *want, 1e-9) << from << " → " << to << " with Gibraltar blocked";
      }
      plain.graph->setBlocked(blocked);
    }
  }
  EXPECT_GT(compared, 250);
  EXPECT_LT(otherTies, compared / 10);
}

// The contraction hierarchy answers as the graph search does: the same reachability, the same
// length to 1e-9 nm and a path made of graph edges that adds up to it (lengths are given to
// 0.001 nm, so equally long ways are common and either may be taken), for free node pairs and for anchored
// searches, with no passage blocked, with the canals blocked, with every passage blocked, and
// after the blocked set changes back.
TEST(GraphOracle, HierarchyAnswersAsTheSearch) {
  const std::optional<std::string> text = readFile(kGraphPath);
  if (!text) GTEST_SKIP() << "no lane graph at " << kGraphPath << " (run the data build)";
  GraphLoad plain = loadLaneGraph(*text), fast = loadLaneGraph(*text);
  ASSERT_TRUE(plain.graph && fast.graph);
  fast.graph->prepareHierarchy();
  ASSERT_TRUE(fast.graph->hierarchyReady());
  const OracleGraph oracle(nlohmann::json::parse(*text));
  std::vector<std::string> every;
  for (std::size_t p = 1; p < plain.graph->passNames().size(); ++p) every.push_back(plain.graph->passNames()[p]);
  ASSERT_GE(every.size(), 4u);
  const std::vector<std::vector<std::string>> blockedSets = {
      {}, {"Suez Canal", "Panama Canal"}, every, {"Strait of Gibraltar"}, {}};
  std::mt19937_64 rng(20261216);
  std::uniform_int_distribution<int> pick(0, plain.graph->nodeCount() - 1);
  int compared = 0, anchored = 0;
  for (const std::vector<std::string>& blocked : blockedSets) {
    plain.graph->setBlocked(blocked);
    fast.graph->setBlocked(blocked);
    for (int i = 0; i < 200; ++i) {
      const std::string from = plain.graph->nodeId(pick(rng)), to = plain.graph->nodeId(pick(rng));
      const std::optional<GraphRoute> want = plain.graph->route(from, to);
      const std::optional<GraphRoute> got = fast.graph->route(from, to);
      ASSERT_EQ(got.has_value(), want.has_value()) << from << " → " << to;
      const std::optional<double> gotNm = fast.graph->routeNm(from, to);
      ASSERT_EQ(gotNm.has_value(), want.has_value()) << from << " → " << to;
      if (!got) continue;
      ++compared;
      EXPECT_NEAR(got->nm, want->nm, 1e-9) << from << " → " << to;
      EXPECT_NEAR(*gotNm, want->nm, 1e-9) << from << " → " << to;
      ASSERT_EQ(got->path.front(), from);
      ASSERT_EQ(got->path.back(), to);
      double sum = 0;
      for (std::size_t k = 1; k < got->path.size(); ++k) {
        const std::optional<double> w =
            oracle.edge(oracle.index.at(got->path[k - 1]), oracle.index.at(got->path[k]));
        ASSERT_TRUE(w) << "no edge " << got->path[k - 1] << " → " << got->path[k];
        sum += *w;
      }
      EXPECT_NEAR(sum, got->nm, 1e-9) << from << " → " << to;
      // No blocked passage on the way.
      for (const std::string& passage : fast.graph->passagesOf(got->path))
        EXPECT_EQ(std::count(blocked.begin(), blocked.end(), passage), 0) << from << " → " << to << " via " << passage;
    }
    // Anchored: a position joined to a few nodes at each end.
    for (int i = 0; i < 60; ++i) {
      const auto anchor = [&](int node) {
        const geo::LatLon p = plain.graph->nodePos(node);
        return Anchor{p.lat + 0.2, p.lon + 0.2, plain.graph->nearestJoins({p.lat + 0.2, p.lon + 0.2}, 4, 400)};
      };
      const Anchor a = anchor(pick(rng)), b = anchor(pick(rng));
      const std::optional<AnchoredRoute> want = plain.graph->routeAnchored(a, b);
      const std::optional<AnchoredRoute> got = fast.graph->routeAnchored(a, b);
      ASSERT_EQ(got.has_value(), want.has_value());
      if (!got) continue;
      ++anchored;
      const auto total = [&](const AnchoredRoute& r) { return r.srcNm + plain.graph->pathCum(r.path).nm.back() + r.dstNm; };
      EXPECT_NEAR(total(*got), total(*want), 1e-9);
    }
  }
  EXPECT_GT(compared, 700);
  EXPECT_GT(anchored, 200);
}

}  // namespace
}  // namespace korvanta::engine

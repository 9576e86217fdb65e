#include "engine/path_straightening.hpp"

namespace korvanta::engine {

namespace {

// Whether path[i] must stay: a traffic-lane node, or an end of a passage edge of the path.
std::vector<char> fixedNodes(const LaneGraph& graph, std::span<const int> nodes) {
  std::vector<char> fixed(nodes.size(), 0);
  const auto laneNode = graph.laneNode();
  const auto passId = graph.passId();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i] != kNoNode && laneNode[static_cast<std::size_t>(nodes[i])]) fixed[i] = 1;
    if (i + 1 < nodes.size()) {
      const int h = graph.firstHalfEdge(nodes[i], nodes[i + 1]);
      if (h == kNoHalfEdge || passId[static_cast<std::size_t>(h)] != kNoPassage) fixed[i] = fixed[i + 1] = 1;
    }
  }
  return fixed;
}

}  // namespace

StraightPath straightenPath(const LaneGraph& graph, std::span<const std::string> path, const PathCum& cum,
                            const StraightLineTest& test) {
  StraightPath out;
  const std::size_t n = path.size();
  const bool withHours = cum.h.size() == n;
  if (n < 3 || !test || cum.nm.size() != n) {
    out.path.assign(path.begin(), path.end());
    out.nm = n ? cum.nm.back() : 0;
    out.hours = withHours && n ? cum.h.back() : 0;
    return out;
  }
  std::vector<int> nodes(n);
  std::vector<geo::LatLon> pos(n);
  for (std::size_t i = 0; i < n; ++i) {
    nodes[i] = graph.nodeNumber(path[i]);
    pos[i] = graph.pos(path[i]);
  }
  const std::vector<char> fixed = fixedNodes(graph, nodes);

  auto keep = [&](std::size_t from, std::size_t to) {
    const double laneNm = cum.nm[to] - cum.nm[from];
    double nm = laneNm;
    if (to > from + 1) nm = std::min(laneNm, geo::gcDistanceNm(pos[from].lat, pos[from].lon, pos[to].lat, pos[to].lon));
    out.nm += nm;
    if (withHours) {
      const double h = cum.h[to] - cum.h[from];
      out.hours += laneNm > 0 ? h * (nm / laneNm) : h;
    }
    out.path.push_back(path[to]);
  };

  out.path.push_back(path[0]);
  std::size_t anchor = 0;
  while (anchor + 1 < n) {
    std::size_t best = anchor + 1;
    // A stretch ends at the first node that must stay.
    for (std::size_t j = anchor + 2; j < n && !fixed[j - 1]; ++j) {
      if (j - best > kStraightenLookahead) break;
      if (test(pos[anchor], pos[j])) best = j;
    }
    keep(anchor, best);
    anchor = best;
  }
  return out;
}

}  // namespace korvanta::engine

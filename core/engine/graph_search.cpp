// The searches of the lane graph: A* over the half-edge arrays with a great-circle heuristic.
//
// Costs are nm (distance searches) or hours (time searches, edge cost w / sog). The heuristic
// is h(x) = gcDistanceNm(x, target) for distance and gcDistanceNm(x, target) / (s + amax) for
// time, s the speed through the water and amax the largest along-track current: the fastest
// possible speed over ground, so h never overestimates. Below 0.5 kn the floor of the speed
// over ground is faster still, so the divisor is never taken below 0.5 kn.
//
// Scratch: cost, predecessor, the node's heuristic and their stamps per node (plus one slot for
// the virtual target of the anchored search). A node counts as reached or expanded only when
// its stamp equals the current generation, so nothing is cleared between searches; at 2³¹ − 1
// the stamps are cleared and the generation restarts at 1. The heuristic of a node is computed
// once per search however often the node is pushed. Stale heap entries are skipped when popped.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/lane_graph.hpp"

namespace korvanta::engine {
namespace {

constexpr std::int32_t kMaxGeneration = std::numeric_limits<std::int32_t>::max();

// Adds node (with join length nm) to a list keyed by node, keeping the shorter length.
void addJoin(std::vector<NodeJoin>& joins, std::int32_t node, double nm) {
  for (NodeJoin& j : joins) {
    if (j.node == node) {
      j.nm = std::min(j.nm, nm);
      return;
    }
  }
  joins.push_back({node, nm});
}

double joinOf(const std::vector<NodeJoin>& joins, std::int32_t node) {
  for (const NodeJoin& j : joins) {
    if (j.node == node) return j.nm;
  }
  return 0;
}

}  // namespace

void LaneGraph::advanceGeneration() {
  if (generation_ >= kMaxGeneration - 1 || generation_ < 0) {
    for (NodeScratch& s : scratch_) s.costStamp = s.doneStamp = s.hStamp = 0;
    std::fill(joinStamp_.begin(), joinStamp_.end(), 0);
    generation_ = 1;
  } else {
    ++generation_;
  }
}

template <class EdgeCost, class Heuristic>
double LaneGraph::runSearch(int src, int dst, EdgeCost edgeCost, Heuristic heuristic) {
  advanceGeneration();
  const std::int32_t g = generation_;
  // Raw views of the tables: the stores into the scratch cannot then force reloads of the
  // vectors' pointers inside the loop.
  NodeScratch* const sc = scratch_.data();
  const std::int32_t* const off = off_.data();
  const std::int32_t* const to = to_.data();
  const auto h = [&](std::int32_t node) {
    NodeScratch& s = sc[node];
    if (s.hStamp != g) {
      s.h = heuristic(node);
      s.hStamp = g;
    }
    return s.h;
  };
  sc[src].cost = 0;
  sc[src].costStamp = g;
  sc[src].prev = kNoNode;
  heap_.clear();
  heap_.push(src, h(src));
  while (!heap_.empty()) {
    const std::int32_t y = heap_.pop();
    if (y == dst) return sc[dst].cost;
    NodeScratch& sy = sc[y];
    if (sy.doneStamp == g) continue;
    sy.doneStamp = g;
    const double base = sy.cost;
    for (std::int32_t b = off[y], end = off[y + 1]; b < end; ++b) {
      if (!edgePasses(b)) continue;
      const std::int32_t e = to[b];
      const double c = base + edgeCost(b);
      NodeScratch& se = sc[e];
      if (se.costStamp != g || c < se.cost) {
        se.cost = c;
        se.costStamp = g;
        se.prev = y;
        heap_.push(e, c + h(e));
      }
    }
  }
  return -1;
}

double LaneGraph::search(int src, int dst) {
  const double tLat = lat_[dst];
  const double tLon = lon_[dst];
  const double* const w = w_.data();
  return runSearch(
      src, dst, [w](std::int32_t b) { return w[b]; },
      [this, tLat, tLon](std::int32_t x) { return geo::gcDistanceNm(lat_[x], lon_[x], tLat, tLon); });
}

double LaneGraph::searchTime(int src, int dst, double speedKn) {
  const double tLat = lat_[dst];
  const double tLon = lon_[dst];
  const double fastest = std::max(kMinSogKn, speedKn + maxAlongKn_);
  return runSearch(
      src, dst, [this, speedKn](std::int32_t b) { return w_[b] / sog(b, speedKn); },
      [this, tLat, tLon, fastest](std::int32_t x) {
        return geo::gcDistanceNm(lat_[x], lon_[x], tLat, tLon) / fastest;
      });
}

int LaneGraph::searchAnchored(std::span<const NodeJoin> sources, std::span<const NodeJoin> destinations,
                              geo::LatLon dstPos, double speedKn) {
  const bool timeMode = speedKn > 0;
  const double fastest = timeMode ? std::max(kMinSogKn, speedKn + maxAlongKn_) : 1.0;
  const auto joinCost = [timeMode, speedKn](double nm) { return timeMode ? nm / speedKn : nm; };
  const auto heuristic = [&](std::int32_t x) {
    return geo::gcDistanceNm(lat_[x], lon_[x], dstPos.lat, dstPos.lon) / fastest;
  };
  const auto inGraph = [this](std::int32_t x) { return x >= 0 && x < nodeCount_; };
  const std::int32_t target = nodeCount_;

  advanceGeneration();
  const std::int32_t g = generation_;
  heap_.clear();
  for (const NodeJoin& d : destinations) {
    if (!inGraph(d.node)) continue;
    if (joinStamp_[d.node] != g || d.nm < joinNm_[d.node]) {
      joinStamp_[d.node] = g;
      joinNm_[d.node] = d.nm;
    }
  }
  for (const NodeJoin& s : sources) {
    if (!inGraph(s.node)) continue;
    const double startCost = joinCost(s.nm);
    NodeScratch& ss = scratch_[s.node];
    if (ss.costStamp == g && ss.cost <= startCost) continue;
    ss.cost = startCost;
    ss.costStamp = g;
    ss.prev = kNoNode;
    heap_.push(s.node, startCost + cachedH(s.node, heuristic));
  }

  NodeScratch& st = scratch_[target];
  while (!heap_.empty()) {
    const std::int32_t y = heap_.pop();
    if (y == target) return st.prev;
    NodeScratch& sy = scratch_[y];
    if (sy.doneStamp == g) continue;
    sy.doneStamp = g;
    const double base = sy.cost;
    if (joinStamp_[y] == g) {
      const double total = base + joinCost(joinNm_[y]);
      if (st.costStamp != g || total < st.cost) {
        st.cost = total;
        st.costStamp = g;
        st.prev = y;
        heap_.push(target, total);
      }
    }
    for (std::int32_t b = off_[y], end = off_[y + 1]; b < end; ++b) {
      if (!edgePasses(b)) continue;
      const std::int32_t e = to_[b];
      const double c = base + (timeMode ? w_[b] / sog(b, speedKn) : w_[b]);
      NodeScratch& se = scratch_[e];
      if (se.costStamp != g || c < se.cost) {
        se.cost = c;
        se.costStamp = g;
        se.prev = y;
        heap_.push(e, c + cachedH(e, heuristic));
      }
    }
  }
  return st.costStamp == g ? st.prev : kNoNode;
}

std::vector<int> LaneGraph::pathTo(int last) const {
  std::vector<int> path;
  if (last < 0 || last > nodeCount_ || scratch_[last].costStamp != generation_) return path;
  // Costs fall strictly along predecessors, so the walk ends; the bound guards the invariant.
  for (int n = last; n != kNoNode && path.size() <= static_cast<std::size_t>(nodeCount_); n = scratch_[n].prev) {
    path.push_back(n);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<std::string> LaneGraph::idsOf(const std::vector<int>& nodes) const {
  std::vector<std::string> out;
  out.reserve(nodes.size());
  for (const int n : nodes) out.push_back(ids_[n]);
  return out;
}

std::optional<GraphRoute> LaneGraph::route(std::string_view fromId, std::string_view toId) {
  const int a = nodeNumber(fromId);
  const int b = nodeNumber(toId);
  if (a == kNoNode || b == kNoNode || outDegree(a) == 0 || outDegree(b) == 0) return std::nullopt;
  if (a == b) return GraphRoute{{ids_[a]}, 0.0};
  const double nm = search(a, b);
  if (nm < 0) return std::nullopt;
  return GraphRoute{idsOf(pathTo(b)), nm};
}

std::optional<double> LaneGraph::routeNm(std::string_view fromId, std::string_view toId) {
  const int a = nodeNumber(fromId);
  const int b = nodeNumber(toId);
  if (a == kNoNode || b == kNoNode || outDegree(a) == 0 || outDegree(b) == 0) return std::nullopt;
  if (a == b) return 0.0;
  const double nm = search(a, b);
  if (nm < 0) return std::nullopt;
  return nm;
}

std::optional<TimedRoute> LaneGraph::routeTime(std::string_view fromId, std::string_view toId, double speedKn) {
  if (!hasCurrents_ || !(speedKn > 0)) {
    std::optional<GraphRoute> r = route(fromId, toId);
    if (!r) return std::nullopt;
    const double hours = speedKn > 0 ? r->nm / speedKn : 0.0;
    return TimedRoute{std::move(r->path), r->nm, hours};
  }
  const int a = nodeNumber(fromId);
  const int b = nodeNumber(toId);
  if (a == kNoNode || b == kNoNode || outDegree(a) == 0 || outDegree(b) == 0) return std::nullopt;
  if (a == b) return TimedRoute{{ids_[a]}, 0.0, 0.0};
  const double hours = searchTime(a, b, speedKn);
  if (hours < 0) return std::nullopt;
  const std::vector<int> nodes = pathTo(b);
  double nm = 0;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const int h = firstHalfEdge(nodes[i - 1], nodes[i]);
    if (h != kNoHalfEdge) nm += w_[h];
  }
  return TimedRoute{idsOf(nodes), nm, hours};
}

double LaneGraph::timeOf(std::span<const std::string> path, double speedKn) const {
  if (!(speedKn > 0)) return 0.0;
  double hours = 0;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const int a = nodeNumber(path[i - 1]);
    const int b = nodeNumber(path[i]);
    if (a == kNoNode || b == kNoNode) continue;
    const int h = firstHalfEdge(a, b);
    if (h == kNoHalfEdge) continue;
    hours += w_[h] / (hasCurrents_ ? sog(h, speedKn) : speedKn);
  }
  return hours;
}

std::optional<AnchoredRoute> LaneGraph::routeAnchored(const Anchor& source, const Anchor& destination,
                                                      double speedKn) {
  std::vector<NodeJoin> sources;
  std::vector<NodeJoin> destinations;
  for (const JoinLink& link : source.links) {
    if (const int n = nodeNumber(link.node); n != kNoNode) addJoin(sources, n, link.nm);
  }
  for (const JoinLink& link : destination.links) {
    if (const int n = nodeNumber(link.node); n != kNoNode) addJoin(destinations, n, link.nm);
  }
  if (sources.empty() || destinations.empty()) return std::nullopt;
  const double speed = speedKn > 0 && hasCurrents_ ? speedKn : 0.0;
  const int last = searchAnchored(sources, destinations, {destination.lat, destination.lon}, speed);
  if (last == kNoNode) return std::nullopt;
  const std::vector<int> nodes = pathTo(last);
  if (nodes.empty()) return std::nullopt;
  return AnchoredRoute{idsOf(nodes), joinOf(sources, nodes.front()), joinOf(destinations, nodes.back())};
}

PathCum LaneGraph::pathCum(std::span<const std::string> path, double speedKn) const {
  PathCum cum;
  cum.nm.reserve(path.size());
  cum.h.reserve(path.size());
  double nm = 0;
  double hours = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) {
      const int a = nodeNumber(path[i - 1]);
      const int b = nodeNumber(path[i]);
      const int h = a == kNoNode || b == kNoNode ? kNoHalfEdge : firstHalfEdge(a, b);
      if (h != kNoHalfEdge) {
        nm += w_[h];
        if (speedKn > 0) hours += w_[h] / (hasCurrents_ ? sog(h, speedKn) : speedKn);
      }
    }
    cum.nm.push_back(nm);
    cum.h.push_back(hours);
  }
  return cum;
}

}  // namespace korvanta::engine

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
//
// Landmarks (ALT): for a few nodes L far apart, the distances d(L, x) from L and d(x, L) to L of
// every node x on the whole graph. By the triangle inequality
//   d(x, t) ≥ d(L, t) − d(L, x)   and   d(x, t) ≥ d(x, L) − d(t, L),
// so the largest of these over the landmarks (less 1e−6 nm for rounding) is a lower bound of
// the distance, and one that never falls by more than an edge's length along an edge: the
// heuristic stays consistent. Blocking passages only lengthens distances, so bounds from the
// whole graph hold under any blocking; divided by the fastest speed over ground they bound
// times too. Each search takes the larger of the great-circle and the landmark bound, so the
// costs found are the same; only fewer nodes are expanded. Preparing them takes two searches of
// the whole graph per landmark, so only callers that search many times ask for them (the
// distance table); until then the great-circle bound works alone. For the anchored search the bound
// to the virtual target is the smallest over the destinations of bound + join.
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "engine/lane_graph.hpp"

namespace korvanta::engine {
namespace {

constexpr std::int32_t kMaxGeneration = std::numeric_limits<std::int32_t>::max();
constexpr int kLandmarks = 12;
constexpr double kLandmarkSlackNm = 1e-6;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Dijkstra over a CSR adjacency (off, to, w) from one node: every node's distance, infinity
// where unreached.
void distancesFrom(std::int32_t src, std::span<const std::int32_t> off, std::span<const std::int32_t> to,
                   std::span<const double> w, double* dist) {
  const std::size_t n = off.size() - 1;
  std::fill(dist, dist + n, kInf);
  using Item = std::pair<double, std::int32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
  dist[src] = 0;
  heap.push({0, src});
  while (!heap.empty()) {
    const auto [d, y] = heap.top();
    heap.pop();
    if (d > dist[y]) continue;
    for (std::int32_t b = off[static_cast<std::size_t>(y)]; b < off[static_cast<std::size_t>(y) + 1]; ++b) {
      const std::int32_t e = to[static_cast<std::size_t>(b)];
      const double c = d + w[static_cast<std::size_t>(b)];
      if (c < dist[e]) {
        dist[e] = c;
        heap.push({c, e});
      }
    }
  }
}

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

// The nodes from a start to `last`, following `prev` (kNoNode at a start). Costs fall strictly
// along predecessors, so the walk ends; the bound of `limit` nodes guards the invariant.
template <class Prev>
std::vector<int> walkBack(int last, int limit, Prev prev) {
  std::vector<int> path;
  for (int n = last; n != kNoNode && path.size() <= static_cast<std::size_t>(limit); n = prev(n)) path.push_back(n);
  std::reverse(path.begin(), path.end());
  return path;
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

void LaneGraph::prepareHierarchy() {
  while (!prepareHierarchyStep(1 << 20)) {
  }
}

bool LaneGraph::prepareHierarchyStep(int budget) {
  if (!hierarchy_.started()) hierarchy_.start(off_, to_, w_, passId_);
  return hierarchy_.step(budget);
}

void LaneGraph::prepareLandmarks() {
  while (!prepareLandmarkStep()) {
  }
}

// One search of the whole graph per step: from node 0 first (to find the first landmark), then
// from and to each landmark in turn. Farthest-point choice: the first landmark is the node
// farthest from node 0; each next one the node farthest (by the smaller of to-and-from distances
// summed) from those chosen. The bounds are used only once every landmark is in place.
bool LaneGraph::prepareLandmarkStep() {
  if (landmarksPrepared_) return true;
  const std::size_t n = static_cast<std::size_t>(nodeCount_);
  LandmarkBuild& b = lmBuild_;
  const auto finish = [&] {
    // Node-major, so that a bound reads two short runs of memory.
    const std::size_t k = static_cast<std::size_t>(b.count);
    lmFrom_.assign(k * n, kInf);
    lmTo_.assign(k * n, kInf);
    for (std::size_t l = 0; l < k; ++l) {
      for (std::size_t x = 0; x < n; ++x) {
        lmFrom_[x * k + l] = b.from[l * n + x];
        lmTo_[x * k + l] = b.to[l * n + x];
      }
    }
    landmarkCount_ = b.count;
    landmarksPrepared_ = true;
    lmBuild_ = LandmarkBuild{};
    return true;
  };
  if (n < 2) {
    landmarksPrepared_ = true;
    return true;
  }
  if (b.step == 0) {
    // The reversed adjacency, for the distances to a landmark.
    b.roff.assign(n + 1, 0);
    b.rto.resize(to_.size());
    b.rw.resize(to_.size());
    for (std::size_t y = 0; y < n; ++y)
      for (std::int32_t h = off_[y]; h < off_[y + 1]; ++h) ++b.roff[static_cast<std::size_t>(to_[h]) + 1];
    for (std::size_t i = 0; i < n; ++i) b.roff[i + 1] += b.roff[i];
    std::vector<std::int32_t> fill(b.roff.begin(), b.roff.end() - 1);
    for (std::size_t y = 0; y < n; ++y) {
      for (std::int32_t h = off_[y]; h < off_[y + 1]; ++h) {
        const std::int32_t at = fill[static_cast<std::size_t>(to_[h])]++;
        b.rto[static_cast<std::size_t>(at)] = static_cast<std::int32_t>(y);
        b.rw[static_cast<std::size_t>(at)] = w_[h];
      }
    }
    std::vector<double> from0(n);
    distancesFrom(0, off_, to_, w_, from0.data());
    double best = -1;
    for (std::size_t x = 0; x < n; ++x) {
      if (std::isfinite(from0[x]) && from0[x] > best) best = from0[x], b.next = static_cast<std::int32_t>(x);
    }
    b.spread.assign(n, kInf);
    b.from.assign(kLandmarks * n, kInf);
    b.to.assign(kLandmarks * n, kInf);
    b.step = 1;
    return false;
  }
  // Odd steps: the distances from landmark `count`; even steps: those to it, and the next choice.
  double* f = b.from.data() + static_cast<std::size_t>(b.count) * n;
  double* t = b.to.data() + static_cast<std::size_t>(b.count) * n;
  if (b.step % 2 == 1) {
    distancesFrom(b.next, off_, to_, w_, f);
    ++b.step;
    return false;
  }
  distancesFrom(b.next, b.roff, b.rto, b.rw, t);
  ++b.step;
  ++b.count;
  double best = 0;
  std::int32_t far = -1;
  for (std::size_t x = 0; x < n; ++x) {
    if (std::isfinite(f[x]) && std::isfinite(t[x])) b.spread[x] = std::min(b.spread[x], f[x] + t[x]);
    if (std::isfinite(b.spread[x]) && b.spread[x] > best) best = b.spread[x], far = static_cast<std::int32_t>(x);
  }
  if (far < 0 || b.count == kLandmarks) return finish();
  b.next = far;
  return false;
}

double LaneGraph::landmarkBoundNm(int x, int t) const {
  const std::size_t k = static_cast<std::size_t>(landmarkCount_);
  const double* fx = lmFrom_.data() + static_cast<std::size_t>(x) * k;
  const double* ft = lmFrom_.data() + static_cast<std::size_t>(t) * k;
  const double* bx = lmTo_.data() + static_cast<std::size_t>(x) * k;
  const double* bt = lmTo_.data() + static_cast<std::size_t>(t) * k;
  double bound = 0;
  for (std::size_t l = 0; l < k; ++l) {
    // d(L, t) ≤ d(L, x) + d(x, t) and d(x, L) ≤ d(x, t) + d(t, L): t is out of reach from x when
    // L reaches x but not t, or t reaches L but x does not.
    if ((fx[l] < kInf && ft[l] == kInf) || (bt[l] < kInf && bx[l] == kInf)) return kInf;
    if (ft[l] < kInf && fx[l] < kInf) bound = std::max(bound, ft[l] - fx[l]);
    if (bx[l] < kInf && bt[l] < kInf) bound = std::max(bound, bx[l] - bt[l]);
  }
  return std::max(0.0, bound - kLandmarkSlackNm);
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
  // An infinite heuristic proves the target out of reach: such nodes are never queued.
  if (h(src) == kInf) return -1;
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
        const double he = h(e);
        if (he == kInf) continue;
        se.cost = c;
        se.costStamp = g;
        se.prev = y;
        heap_.push(e, c + he);
      }
    }
  }
  return -1;
}

double LaneGraph::search(int src, int dst) {
  const double tLat = lat_[dst];
  const double tLon = lon_[dst];
  const double* const w = w_.data();
  return runSearch(src, dst, [w](std::int32_t b) { return w[b]; }, [this, tLat, tLon, dst](std::int32_t x) {
    return std::max(geo::gcDistanceNm(lat_[x], lon_[x], tLat, tLon), landmarkBoundNm(x, dst));
  });
}

double LaneGraph::searchTime(int src, int dst, double speedKn) {
  const double tLat = lat_[dst];
  const double tLon = lon_[dst];
  const double fastest = std::max(kMinSogKn, speedKn + maxAlongKn_);
  return runSearch(
      src, dst, [this, speedKn](std::int32_t b) { return w_[b] / sog(b, speedKn); },
      [this, tLat, tLon, fastest, dst](std::int32_t x) {
        return std::max(geo::gcDistanceNm(lat_[x], lon_[x], tLat, tLon), landmarkBoundNm(x, dst)) / fastest;
      });
}

int LaneGraph::searchAnchored(std::span<const NodeJoin> sources, std::span<const NodeJoin> destinations,
                              geo::LatLon dstPos, double speedKn) {
  const bool timeMode = speedKn > 0;
  const double fastest = timeMode ? std::max(kMinSogKn, speedKn + maxAlongKn_) : 1.0;
  const auto joinCost = [timeMode, speedKn](double nm) { return timeMode ? nm / speedKn : nm; };
  const auto inGraph = [this](std::int32_t x) { return x >= 0 && x < nodeCount_; };
  const auto heuristic = [&](std::int32_t x) {
    // Infinite when no destination can be reached from x.
    double alt = kInf;
    bool any = false;
    for (const NodeJoin& d : destinations) {
      if (!inGraph(d.node)) continue;
      any = true;
      if (alt > 0) alt = std::min(alt, landmarkBoundNm(x, d.node) + d.nm);
    }
    if (!any || landmarkCount_ == 0) alt = 0;
    if (alt == kInf) return kInf;
    return std::max(geo::gcDistanceNm(lat_[x], lon_[x], dstPos.lat, dstPos.lon), alt) / fastest;
  };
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
    const double hs = cachedH(s.node, heuristic);
    if (hs == kInf) continue;
    ss.cost = startCost;
    ss.costStamp = g;
    ss.prev = kNoNode;
    heap_.push(s.node, startCost + hs);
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
        const double he = cachedH(e, heuristic);
        if (he == kInf) continue;
        se.cost = c;
        se.costStamp = g;
        se.prev = y;
        heap_.push(e, c + he);
      }
    }
  }
  return st.costStamp == g ? st.prev : kNoNode;
}

void LaneGraph::settleFrom(int src, std::span<const int> until) {
  const std::size_t n = static_cast<std::size_t>(nodeCount_);
  tree_.src = kNoNode;
  if (src < 0 || src >= nodeCount_) return;
  tree_.cost.assign(n, kInf);
  tree_.prev.assign(n, kNoNode);
  tree_.done.assign(n, 0);
  tree_.blocked = blocked_;
  // The nodes still to settle before the search may stop (none given: the whole graph).
  std::vector<std::uint8_t> wanted(until.empty() ? 0 : n, 0);
  std::size_t left = 0;
  for (const int t : until) {
    if (t >= 0 && t < nodeCount_ && !wanted[static_cast<std::size_t>(t)]) wanted[static_cast<std::size_t>(t)] = 1, ++left;
  }
  double* const cost = tree_.cost.data();
  std::int32_t* const prev = tree_.prev.data();
  std::uint8_t* const done = tree_.done.data();
  heap_.clear();
  cost[src] = 0;
  heap_.push(src, 0);
  tree_.complete = true;
  while (!heap_.empty()) {
    const std::int32_t y = heap_.pop();
    if (done[y]) continue;
    done[y] = 1;
    if (!wanted.empty() && wanted[static_cast<std::size_t>(y)] && --left == 0) {
      tree_.complete = false;
      break;
    }
    const double base = cost[y];
    for (std::int32_t b = off_[y], end = off_[y + 1]; b < end; ++b) {
      if (!edgePasses(b)) continue;
      const std::int32_t e = to_[b];
      const double c = base + w_[b];
      if (c < cost[e]) {
        cost[e] = c;
        prev[e] = y;
        heap_.push(e, c);
      }
    }
  }
  tree_.src = src;
}

std::optional<double> LaneGraph::settledNm(int src, int dst) const {
  if (src != tree_.src || src == kNoNode || tree_.blocked != blocked_) return std::nullopt;
  if (tree_.done[static_cast<std::size_t>(dst)]) return tree_.cost[static_cast<std::size_t>(dst)];
  if (tree_.complete) return kInf;
  return std::nullopt;
}

std::vector<int> LaneGraph::settledPath(int dst) const {
  return walkBack(dst, nodeCount_, [this](int n) { return tree_.prev[static_cast<std::size_t>(n)]; });
}

std::vector<int> LaneGraph::pathTo(int last) const {
  if (last < 0 || last > nodeCount_ || scratch_[last].costStamp != generation_) return {};
  return walkBack(last, nodeCount_, [this](int n) { return scratch_[n].prev; });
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
  if (const std::optional<double> settled = settledNm(a, b)) {
    if (*settled == kInf) return std::nullopt;
    return GraphRoute{idsOf(settledPath(b)), *settled};
  }
  if (hierarchy_.ready()) {
    const NodeJoin from[] = {{a, 0.0}};
    const NodeJoin to[] = {{b, 0.0}};
    const double nm = hierarchy_.query(from, to, blocked_, hierarchyPath_);
    if (nm < 0) return std::nullopt;
    return GraphRoute{idsOf(hierarchyPath_), nm};
  }
  const double nm = search(a, b);
  if (nm < 0) return std::nullopt;
  return GraphRoute{idsOf(pathTo(b)), nm};
}

std::optional<double> LaneGraph::routeNm(std::string_view fromId, std::string_view toId) {
  const int a = nodeNumber(fromId);
  const int b = nodeNumber(toId);
  if (a == kNoNode || b == kNoNode || outDegree(a) == 0 || outDegree(b) == 0) return std::nullopt;
  if (a == b) return 0.0;
  if (const std::optional<double> settled = settledNm(a, b)) {
    if (*settled == kInf) return std::nullopt;
    return *settled;
  }
  if (hierarchy_.ready()) {
    const NodeJoin from[] = {{a, 0.0}};
    const NodeJoin to[] = {{b, 0.0}};
    const double nm = hierarchy_.query(from, to, blocked_, hierarchyPath_);
    if (nm < 0) return std::nullopt;
    return nm;
  }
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
  if (speed == 0 && hierarchy_.ready()) {
    if (hierarchy_.query(sources, destinations, blocked_, hierarchyPath_) < 0) return std::nullopt;
    return AnchoredRoute{idsOf(hierarchyPath_), joinOf(sources, hierarchyPath_.front()),
                         joinOf(destinations, hierarchyPath_.back())};
  }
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
  int a = kNoNode;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const int b = nodeNumber(path[i]);
    if (i > 0) {
      const int h = a == kNoNode || b == kNoNode ? kNoHalfEdge : firstHalfEdge(a, b);
      if (h != kNoHalfEdge) {
        nm += w_[h];
        if (speedKn > 0) hours += w_[h] / (hasCurrents_ ? sog(h, speedKn) : speedKn);
      }
    }
    cum.nm.push_back(nm);
    cum.h.push_back(hours);
    a = b;
  }
  return cum;
}

}  // namespace korvanta::engine

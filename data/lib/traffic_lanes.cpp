#include "traffic_lanes.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <set>
#include <unordered_map>

namespace korvanta::databuild {
namespace {

constexpr double kDegToRad = M_PI / 180.0;

struct Segment {
  geo::LatLon a, b;  // b's longitude within 180° of a's
  double course = 0;
  std::size_t lane = 0;
};

// A grid of 0.1° cells over segments, each listed in the cells of its box widened by `pad`°.
class SegmentGrid {
 public:
  explicit SegmentGrid(double padDeg) : pad_(padDeg) {}
  void add(std::size_t index, const Segment& s) {
    const double c = std::max(0.2, std::cos(std::max(std::abs(s.a.lat), std::abs(s.b.lat)) * kDegToRad));
    const int r0 = row(std::min(s.a.lat, s.b.lat) - pad_), r1 = row(std::max(s.a.lat, s.b.lat) + pad_);
    const int c0 = col(std::min(s.a.lon, s.b.lon) - pad_ / c), c1 = col(std::max(s.a.lon, s.b.lon) + pad_ / c);
    for (int r = r0; r <= r1; ++r)
      for (int k = c0; k <= c1; ++k) cells_[key(r, k)].push_back(index);
  }
  const std::vector<std::size_t>* at(double lat, double lon) const {
    auto it = cells_.find(key(row(lat), col(lon)));
    return it == cells_.end() ? nullptr : &it->second;
  }

 private:
  static int row(double lat) { return static_cast<int>(std::floor((lat + 90.0) * 10.0)); }
  static int col(double lon) { return static_cast<int>(std::floor((lon + 180.0) * 10.0)); }
  static long long key(int r, int c) { return static_cast<long long>(r) * 3600 + ((c % 3600) + 3600) % 3600; }
  double pad_;
  std::unordered_map<long long, std::vector<std::size_t>> cells_;
};

// Local plane in nm around `o`.
struct Plane {
  geo::LatLon o;
  double c;
  explicit Plane(geo::LatLon origin) : o(origin), c(std::cos(origin.lat * kDegToRad)) {}
  std::pair<double, double> at(geo::LatLon p) const {
    return {(geo::nearestLon(p.lon, o.lon) - o.lon) * c * 60.0, (p.lat - o.lat) * 60.0};
  }
};

double pointSegmentNm(geo::LatLon p, const Segment& s) {
  const Plane plane(p);
  auto [ax, ay] = plane.at(s.a);
  auto [bx, by] = plane.at(s.b);
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(ax + t * dx, ay + t * dy);
}

// True when the segments p–q and s cross properly (in a plane around p).
bool crosses(geo::LatLon p, geo::LatLon q, const Segment& s) {
  const Plane plane(p);
  auto [qx, qy] = plane.at(q);
  auto [ax, ay] = plane.at(s.a);
  auto [bx, by] = plane.at(s.b);
  auto side = [](double x1, double y1, double x2, double y2, double x, double y) {
    return (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
  };
  const double d1 = side(0, 0, qx, qy, ax, ay), d2 = side(0, 0, qx, qy, bx, by);
  const double d3 = side(ax, ay, bx, by, 0, 0), d4 = side(ax, ay, bx, by, qx, qy);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

double courseDiff180(double a, double b) {
  double d = std::fmod(std::abs(a - b), 180.0);
  return std::min(d, 180.0 - d);
}

geo::LatLon lerp(geo::LatLon a, geo::LatLon b, double t) {
  const double lonB = geo::nearestLon(b.lon, a.lon);
  return {a.lat + (b.lat - a.lat) * t, geo::wrapLon(a.lon + (lonB - a.lon) * t)};
}

bool onWater(const CellFlags& water, geo::LatLon a, geo::LatLon b) {
  const double step = 0.25 / water.shape.n;  // a quarter of a cell
  const double lonB = geo::nearestLon(b.lon, a.lon);
  const double span = std::max(std::abs(b.lat - a.lat), std::abs(lonB - a.lon));
  const int n = std::max(1, static_cast<int>(std::ceil(span / step)));
  for (int i = 0; i <= n; ++i) {
    const geo::LatLon p = lerp(a, b, static_cast<double>(i) / n);
    if (!water.at(water.shape.rowOf(p.lat), water.shape.colOf(p.lon))) return false;
  }
  return true;
}

// Marks the nodes reachable from `root` (forward) and those from which `root` is reachable
// (backward) over the network's edges, one-way edges in their direction only.
std::vector<char> bothWays(const LaneNetwork& net, int root) {
  const std::size_t n = net.nodes.size();
  std::vector<std::vector<int>> out(n), in(n);
  for (const auto& e : net.edges) {
    out[static_cast<std::size_t>(e.a)].push_back(e.b);
    in[static_cast<std::size_t>(e.b)].push_back(e.a);
    if (!e.oneway) {
      out[static_cast<std::size_t>(e.b)].push_back(e.a);
      in[static_cast<std::size_t>(e.a)].push_back(e.b);
    }
  }
  auto reach = [&](const std::vector<std::vector<int>>& adj) {
    std::vector<char> seen(n, 0);
    std::vector<int> stack = {root};
    seen[static_cast<std::size_t>(root)] = 1;
    while (!stack.empty()) {
      const int x = stack.back();
      stack.pop_back();
      for (int y : adj[static_cast<std::size_t>(x)])
        if (!seen[static_cast<std::size_t>(y)]) seen[static_cast<std::size_t>(y)] = 1, stack.push_back(y);
    }
    return seen;
  };
  std::vector<char> good = reach(out);
  const std::vector<char> back = reach(in);
  for (std::size_t i = 0; i < n; ++i) good[i] = good[i] && back[i];
  return good;
}

struct Lane {
  std::vector<geo::LatLon> points;  // densified
  std::vector<int> startJoins, endJoins;
  std::vector<std::size_t> chainsOut;
  bool alive = true;
};

}  // namespace

TrafficLaneStats addTrafficLanes(LaneNetwork& net, const std::vector<RouteingMeasure>& measures, const CellFlags& water,
                                 const std::vector<NamedArea>& passages, const TrafficLaneOptions& options) {
  TrafficLaneStats stats;
  const int base = static_cast<int>(net.nodes.size());
  const int joinable = static_cast<int>(std::min<std::size_t>(net.nodes.size(), net.approachFrom));

  // The directed lane lines, densified, and their segments on a grid.
  std::vector<Lane> lanes;
  std::vector<Segment> segments;
  SegmentGrid grid(options.alongNm / 60.0);
  for (const auto& m : measures) {
    if (m.kind != "lane" || !m.directed || m.area || m.parts.empty() || m.parts.front().size() < 2) continue;
    ++stats.lanes;
    Lane lane;
    const auto& line = m.parts.front();
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const geo::LatLon a{line[i].lat, geo::wrapLon(line[i].lon)}, b{line[i + 1].lat, geo::wrapLon(line[i + 1].lon)};
      const double nm = geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
      if (nm < 1e-3) continue;
      const int pieces = std::max(1, static_cast<int>(std::ceil(nm / options.stepNm)));
      if (lane.points.empty()) lane.points.push_back(a);
      for (int k = 1; k <= pieces; ++k) lane.points.push_back(lerp(a, b, static_cast<double>(k) / pieces));
      Segment s{a, {b.lat, geo::nearestLon(b.lon, a.lon)}, geo::initialCourse(a, b), lanes.size()};
      grid.add(segments.size(), s);
      segments.push_back(s);
    }
    if (lane.points.size() >= 2) lanes.push_back(std::move(lane));
  }

  // Candidate join nodes: network nodes that still have an edge, on a 0.5° grid.
  std::vector<char> linked(static_cast<std::size_t>(base), 0);
  for (const auto& e : net.edges) linked[static_cast<std::size_t>(e.a)] = linked[static_cast<std::size_t>(e.b)] = 1;
  std::unordered_map<long long, std::vector<int>> nodeCells;
  auto nodeKey = [](int r, int c) { return static_cast<long long>(r) * 720 + ((c % 720) + 720) % 720; };
  auto nodeRow = [](double lat) { return static_cast<int>(std::floor((lat + 90.0) * 2.0)); };
  auto nodeCol = [](double lon) { return static_cast<int>(std::floor((lon + 180.0) * 2.0)); };
  for (int i = 0; i < joinable; ++i)
    if (linked[static_cast<std::size_t>(i)])
      nodeCells[nodeKey(nodeRow(net.nodes[static_cast<std::size_t>(i)].lat), nodeCol(net.nodes[static_cast<std::size_t>(i)].lon))].push_back(i);

  // A join may not cross another lane's line (that would enter a lane from the side).
  auto crossesLane = [&](geo::LatLon p, geo::LatLon q, std::size_t own) {
    const int samples = std::max(1, static_cast<int>(std::ceil(geo::gcDistanceNm(p.lat, p.lon, q.lat, q.lon) / 3.0)));
    for (int k = 0; k <= samples; ++k) {
      const geo::LatLon x = lerp(p, q, static_cast<double>(k) / samples);
      if (const auto* cell = grid.at(x.lat, x.lon))
        for (std::size_t si : *cell)
          if (segments[si].lane != own && crosses(p, q, segments[si])) return true;
    }
    return false;
  };
  auto joinsOf = [&](geo::LatLon p, std::size_t own) {
    std::vector<std::pair<double, int>> near;
    const int reach = static_cast<int>(std::ceil(options.joinNm / 60.0 * 2.0 / std::max(0.2, std::cos(p.lat * kDegToRad)))) + 1;
    const int r0 = nodeRow(p.lat), c0 = nodeCol(p.lon);
    for (int r = r0 - 1; r <= r0 + 1; ++r)
      for (int c = c0 - reach; c <= c0 + reach; ++c) {
        auto it = nodeCells.find(nodeKey(r, c));
        if (it == nodeCells.end()) continue;
        for (int n : it->second) {
          const geo::LatLon q = net.nodes[static_cast<std::size_t>(n)];
          const double nm = geo::gcDistanceNm(p.lat, p.lon, q.lat, q.lon);
          if (nm <= options.joinNm) near.push_back({nm, n});
        }
      }
    std::sort(near.begin(), near.end());
    std::vector<int> out;
    for (const auto& [nm, n] : near) {
      if (out.size() == 3) break;
      const geo::LatLon q = net.nodes[static_cast<std::size_t>(n)];
      if (onWater(water, p, q) && !crossesLane(p, q, own)) out.push_back(n);
    }
    return out;
  };
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    lanes[i].startJoins = joinsOf(lanes[i].points.front(), i);
    lanes[i].endJoins = joinsOf(lanes[i].points.back(), i);
    for (std::size_t j = 0; j < lanes.size(); ++j) {
      const geo::LatLon e = lanes[i].points.back(), s = lanes[j].points.front();
      if (j != i && geo::gcDistanceNm(e.lat, e.lon, s.lat, s.lon) <= options.chainNm) lanes[i].chainsOut.push_back(j);
    }
  }
  // A lane needs a way in from the network and a way out to it, directly or through lanes it runs
  // on from or into (so a closed ring of lanes with no join is left out too).
  std::vector<char> entered(lanes.size(), 0), exits(lanes.size(), 0);
  for (std::size_t i = 0; i < lanes.size(); ++i) entered[i] = !lanes[i].startJoins.empty(), exits[i] = !lanes[i].endJoins.empty();
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      for (std::size_t j : lanes[i].chainsOut) {
        if (entered[i] && !entered[j]) entered[j] = 1, changed = true;
        if (exits[j] && !exits[i]) exits[i] = 1, changed = true;
      }
    }
  }
  for (std::size_t i = 0; i < lanes.size(); ++i) lanes[i].alive = entered[i] && exits[i];

  // Network edges along the kept lanes of a scheme with both directions are dropped.
  std::vector<LaneNetwork::Edge> kept, dropped;
  for (auto& e : net.edges) {
    bool along = false;
    if (!e.oneway && e.a < joinable && e.b < joinable) {
      const geo::LatLon a = net.nodes[static_cast<std::size_t>(e.a)], b = net.nodes[static_cast<std::size_t>(e.b)];
      const double course = geo::initialCourse(a, b);
      const int samples = std::max(1, static_cast<int>(std::ceil(e.nm / 0.5)));
      double dWith = 1e9, dAgainst = 1e9;  // nearest lane running this way and the other way
      for (int k = 0; k <= samples; ++k) {
        const geo::LatLon p = lerp(a, b, static_cast<double>(k) / samples);
        if (const auto* cell = grid.at(p.lat, p.lon)) {
          for (std::size_t si : *cell) {
            const Segment& s = segments[si];
            if (!lanes[s.lane].alive || courseDiff180(course, s.course) > 45.0) continue;
            const double off = std::fmod(std::abs(course - s.course), 360.0);
            double& d = off <= 90.0 || off >= 270.0 ? dWith : dAgainst;
            d = std::min(d, pointSegmentNm(p, s));
          }
        }
      }
      along = std::min(dWith, dAgainst) <= options.alongNm && std::max(dWith, dAgainst) <= 2 * options.alongNm;
    }
    (along ? dropped : kept).push_back(std::move(e));
  }
  stats.droppedAlong = dropped.size();
  net.edges = std::move(kept);

  // The kept lanes become nodes and edges. A lane end at the very position of a network node
  // or of another lane's end is that node (consecutive ways of one lane share their end points).
  net.trafficFrom = net.nodes.size();
  const std::size_t firstNew = net.edges.size();
  std::map<std::pair<long long, long long>, int> atPosition;
  auto micro = [](geo::LatLon p) { return std::pair{std::llround(p.lat * 1e6), std::llround(geo::wrapLon(p.lon) * 1e6)}; };
  for (int i = 0; i < base; ++i) atPosition.emplace(micro(net.nodes[static_cast<std::size_t>(i)]), i);
  auto endNodeAt = [&](geo::LatLon p) {
    auto [it, fresh] = atPosition.emplace(micro(p), 0);
    if (fresh) it->second = addNode(net, p);
    return it->second;
  };
  std::set<std::pair<int, int>> pairs;
  auto link = [&](int a, int b, bool oneway) {
    if (a == b || !pairs.insert(std::minmax(a, b)).second) return false;
    addEdge(net, a, b);
    net.edges.back().oneway = oneway;
    return true;
  };
  std::vector<int> startNode(lanes.size(), -1), endNode(lanes.size(), -1);
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    if (!lanes[i].alive) continue;
    ++stats.laneKept;
    const auto& pts = lanes[i].points;
    int prev = startNode[i] = endNodeAt(pts.front());
    for (std::size_t k = 1; k < pts.size(); ++k) {
      const int node = k + 1 == pts.size() ? endNodeAt(pts[k]) : addNode(net, pts[k]);
      stats.laneEdges += link(prev, node, true);
      prev = node;
    }
    endNode[i] = prev;
  }
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    if (!lanes[i].alive) continue;
    for (int n : lanes[i].startJoins) stats.joinEdges += link(n, startNode[i], false);
    for (int n : lanes[i].endJoins) stats.joinEdges += link(endNode[i], n, false);
    for (std::size_t j : lanes[i].chainsOut)
      if (lanes[j].alive) stats.joinEdges += link(endNode[i], startNode[j], true);
  }

  // The new edges inside a passage carry its name.
  for (std::size_t k = firstNew; k < net.edges.size(); ++k) {
    auto& e = net.edges[k];
    const geo::LatLon a = net.nodes[static_cast<std::size_t>(e.a)], b = net.nodes[static_cast<std::size_t>(e.b)];
    const geo::LonLat pa{a.lon, a.lat}, pb{geo::nearestLon(b.lon, a.lon), b.lat};
    for (const auto& area : passages) {
      if (segmentTouchesPolygon(area.polygon, pa, pb)) {
        e.passage = area.name;
        ++stats.named;
        break;
      }
    }
  }
  // A dropped edge comes back unless both its ends still reach each other, each way, within
  // three times the edge plus 250 nm (the lanes taken in their direction, joined only at their
  // ends): a strait whose lanes do not carry traffic through both ways keeps its edges.
  {
    std::vector<std::vector<std::pair<int, double>>> out(net.nodes.size());
    auto addArc = [&](const LaneNetwork::Edge& e) {
      out[static_cast<std::size_t>(e.a)].push_back({e.b, e.nm});
      if (!e.oneway) out[static_cast<std::size_t>(e.b)].push_back({e.a, e.nm});
    };
    for (const auto& e : net.edges) addArc(e);
    std::vector<double> dist(net.nodes.size(), -1);
    std::vector<int> touched;
    auto within = [&](int from, int to, double limit) {
      using Item = std::pair<double, int>;
      std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
      for (int t : touched) dist[static_cast<std::size_t>(t)] = -1;
      touched.assign(1, from);
      dist[static_cast<std::size_t>(from)] = 0;
      heap.push({0, from});
      while (!heap.empty()) {
        auto [d, x] = heap.top();
        heap.pop();
        if (x == to) return true;
        if (d > dist[static_cast<std::size_t>(x)]) continue;
        for (auto [y, w] : out[static_cast<std::size_t>(x)]) {
          const double nd = d + w;
          double& dy = dist[static_cast<std::size_t>(y)];
          if (nd > limit || (dy >= 0 && dy <= nd)) continue;
          if (dy < 0) touched.push_back(y);
          dy = nd;
          heap.push({nd, y});
        }
      }
      return false;
    };
    for (auto& e : dropped) {
      const double limit = 3.0 * e.nm + 250.0;
      if (within(e.a, e.b, limit) && within(e.b, e.a, limit)) continue;
      net.edges.push_back(e);
      addArc(e);
      e.nm = -1;  // taken
      ++stats.restored;
    }
  }
  // Every node must stay reachable from the rest and the rest from it: while some are not, a
  // dropped edge between such a node and a node that is comes back.
  if (!net.nodes.empty()) {
    const std::vector<int> comp = components(net);
    const int root = static_cast<int>(std::find(comp.begin(), comp.end(), 0) - comp.begin());
    for (std::vector<char> good = bothWays(net, root);;) {
      auto it = std::find_if(dropped.begin(), dropped.end(), [&](const LaneNetwork::Edge& e) {
        return e.nm >= 0 && good[static_cast<std::size_t>(e.a)] != good[static_cast<std::size_t>(e.b)];
      });
      if (it == dropped.end()) break;
      net.edges.push_back(*it);
      it->nm = -1;  // taken
      ++stats.restored;
      good = bothWays(net, root);
    }
  }

  return stats;
}

}  // namespace korvanta::databuild

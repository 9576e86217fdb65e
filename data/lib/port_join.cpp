#include "port_join.hpp"

#include <algorithm>
#include <cmath>
#include <queue>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace korvanta::databuild {

struct PortJoiner::Search {
  enum class Outcome { Found, Closed, Capped, NoWater } outcome = Outcome::NoWater;
  int node = -1;
  double nm = 0;
  std::size_t settled = 0;
  std::size_t start = 0;           // the start cell nearest the port
  bool hasStart = false;
  std::vector<std::size_t> cells;  // start cell … target cell
};

PortJoiner::PortJoiner(const LaneNetwork& net, const CellFlags& water, JoinOptions options)
    : net_(net), water_(water), options_(options) {
  const GridShape& s = water.shape;
  for (std::size_t i = 0; i < net.nodes.size(); ++i) {
    const geo::LatLon& p = net.nodes[i];
    const std::size_t cell = s.index(s.rowOf(p.lat), s.colOf(p.lon));
    if (water.on[cell]) nodeCells_.push_back({cell, static_cast<int>(i)});
  }
  std::sort(nodeCells_.begin(), nodeCells_.end());
}

int PortJoiner::nearestNode(geo::LatLon p, double* nm) const {
  // Cheap squared-degree screen first, great-circle distance for the few that could win.
  const double c = std::cos(p.lat * geo::kDegToRad);
  auto d2 = [&](const geo::LatLon& q) {
    double dlon = std::fabs(q.lon - p.lon);
    if (dlon > 180) dlon = 360 - dlon;
    const double dlat = q.lat - p.lat;
    return dlat * dlat + dlon * c * dlon * c;
  };
  double best2 = 1e300;
  for (const auto& q : net_.nodes) best2 = std::min(best2, d2(q));
  int best = -1;
  double bestNm = 1e300;
  const double bound = best2 * 1.5 + 1e-6;
  for (std::size_t i = 0; i < net_.nodes.size(); ++i) {
    const auto& q = net_.nodes[i];
    if (d2(q) > bound) continue;
    const double d = geo::gcDistanceNm(p.lat, p.lon, q.lat, q.lon);
    if (d < bestNm) {
      bestNm = d;
      best = static_cast<int>(i);
    }
  }
  if (nm) *nm = bestNm;
  return best;
}

bool PortJoiner::waterLine(geo::LatLon a, geo::LatLon b, double skipA, double skipB) const {
  const GridShape& s = water_.shape;
  const double blon = geo::nearestLon(b.lon, a.lon);
  const double total = geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
  const double stepDeg = 0.25 / s.n;
  const double span = std::hypot(b.lat - a.lat, blon - a.lon);
  const int steps = std::max(1, static_cast<int>(std::ceil(span / stepDeg)));
  for (int k = 0; k <= steps; ++k) {
    const double f = static_cast<double>(k) / steps;
    if (f * total < skipA || (1 - f) * total < skipB) continue;
    const double lat = a.lat + (b.lat - a.lat) * f;
    const double lon = a.lon + (blon - a.lon) * f;
    if (!water_.at(s.rowOf(lat), s.colOf(lon))) return false;
  }
  return true;
}

PortJoiner::Search PortJoiner::searchWater(geo::LatLon port, int radius, bool clearStart) const {
  const GridShape& s = water_.shape;
  const int cols = s.cols();
  const int rows = s.rows();
  const double cellNm = 60.0 / s.n;
  Search out;

  using Item = std::pair<double, std::size_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  std::unordered_map<std::size_t, double> cost;
  std::unordered_map<std::size_t, std::size_t> from;
  const int pr = s.rowOf(port.lat);
  const int pc = s.colOf(port.lon);
  for (int dr = -radius; dr <= radius; ++dr) {
    const int r = pr + dr;
    if (r < 0 || r >= rows) continue;
    for (int dc = -radius; dc <= radius; ++dc) {
      const int c = ((pc + dc) % cols + cols) % cols;
      const std::size_t cell = s.index(r, c);
      if (!water_.on[cell]) continue;
      const geo::LatLon q = s.centre(r, c);
      if (clearStart && !waterLine(port, q, options_.shoreNm)) continue;  // not across a headland
      const double d = options_.startWeight * geo::gcDistanceNm(port.lat, port.lon, q.lat, q.lon);
      auto [it, fresh] = cost.try_emplace(cell, d);
      if (!fresh && d >= it->second) continue;
      it->second = d;
      from[cell] = cell;
      open.push({d, cell});
      if (!out.hasStart || d < cost[out.start]) {
        out.start = cell;
        out.hasStart = true;
      }
    }
  }
  if (open.empty()) return out;

  std::unordered_set<std::size_t> settled;
  while (!open.empty()) {
    const auto [d, cell] = open.top();
    open.pop();
    if (!settled.insert(cell).second) continue;
    if (settled.size() > options_.maxCells) {
      out.outcome = Search::Outcome::Capped;
      out.settled = settled.size();
      return out;
    }
    auto hit = std::lower_bound(nodeCells_.begin(), nodeCells_.end(), std::make_pair(cell, -1));
    if (hit != nodeCells_.end() && hit->first == cell) {
      out.outcome = Search::Outcome::Found;
      out.node = hit->second;
      out.nm = d;
      out.settled = settled.size();
      for (std::size_t c = cell;; c = from[c]) {
        out.cells.push_back(c);
        if (from[c] == c) break;
      }
      std::reverse(out.cells.begin(), out.cells.end());
      return out;
    }
    const int r = static_cast<int>(cell / static_cast<std::size_t>(cols));
    const int c = static_cast<int>(cell % static_cast<std::size_t>(cols));
    const double dx = cellNm * std::max(0.01, std::cos(s.centre(r, c).lat * geo::kDegToRad));
    for (int dr = -1; dr <= 1; ++dr) {
      const int nr = r + dr;
      if (nr < 0 || nr >= rows) continue;
      for (int dc = -1; dc <= 1; ++dc) {
        if (dr == 0 && dc == 0) continue;
        const int nc = ((c + dc) % cols + cols) % cols;
        const std::size_t next = s.index(nr, nc);
        if (!water_.on[next] || settled.count(next)) continue;
        const double step = std::hypot(dr * cellNm, dc * dx);
        auto [it, fresh] = cost.try_emplace(next, d + step);
        if (!fresh && d + step >= it->second) continue;
        it->second = d + step;
        from[next] = cell;
        open.push({d + step, next});
      }
    }
  }
  out.outcome = Search::Outcome::Closed;
  out.settled = settled.size();
  return out;
}

std::vector<geo::LatLon> PortJoiner::pullStraight(const std::vector<geo::LatLon>& points) const {
  std::vector<geo::LatLon> kept{points.front()};
  std::size_t i = 0;
  while (i + 1 < points.size()) {
    std::size_t j = points.size() - 1;
    while (j > i + 1 && !waterLine(points[i], points[j])) --j;
    kept.push_back(points[j]);
    i = j;
  }
  return kept;
}

PortJoin PortJoiner::join(geo::LatLon port) const {
  PortJoin out;
  double d0 = 0;
  const int n0 = nearestNode(port, &d0);
  out.node = n0;
  if (n0 < 0) return out;
  const geo::LatLon p0 = net_.nodes[static_cast<std::size_t>(n0)];
  if (d0 <= options_.directNm && waterLine(port, p0, options_.shoreNm, options_.shoreNm)) {
    out.kind = JoinKind::Direct;
    return out;
  }

  Search search = searchWater(port, options_.startCells, true);
  if (search.outcome == Search::Outcome::NoWater) search = searchWater(port, options_.wideStartCells, false);
  const GridShape& s = water_.shape;
  auto centreOf = [&s](std::size_t c) {
    return s.centre(static_cast<int>(c / static_cast<std::size_t>(s.cols())), static_cast<int>(c % static_cast<std::size_t>(s.cols())));
  };
  if (search.hasStart) out.water = centreOf(search.start);
  out.searchNm = search.nm;
  const bool near = d0 <= options_.nearNm;

  if (search.outcome == Search::Outcome::Found) {
    if (near && search.nm > options_.detourFactor * d0 + options_.detourAddNm) {
      out.kind = JoinKind::Near;
      return out;
    }
    std::vector<geo::LatLon> points;
    for (std::size_t c : search.cells) points.push_back(centreOf(c));
    points.back() = net_.nodes[static_cast<std::size_t>(search.node)];  // the node itself ends the path
    std::vector<geo::LatLon> pulled = points.size() > 1 ? pullStraight(points) : points;
    pulled.pop_back();  // the node
    const geo::LatLon first = pulled.empty() ? points.back() : pulled.front();
    const double gap = geo::gcDistanceNm(port.lat, port.lon, first.lat, first.lon);
    if (gap > options_.nearNm && near) {
      out.kind = JoinKind::Near;
      return out;
    }
    out.kind = gap > options_.nearNm ? JoinKind::LaneEnd : pulled.empty() ? JoinKind::Direct : JoinKind::Approach;
    out.node = search.node;
    out.approach = std::move(pulled);
    return out;
  }
  if (near) {
    out.kind = JoinKind::Near;
    return out;
  }
  out.kind = search.outcome == Search::Outcome::Closed && search.settled >= options_.closedMinCells ? JoinKind::Cutoff
                                                                                                    : JoinKind::LaneEnd;
  return out;
}

std::vector<PortJoin> joinAll(const PortJoiner& joiner, const std::vector<geo::LatLon>& ports, unsigned threads) {
  std::vector<PortJoin> joins(ports.size());
  threads = std::max(1u, threads);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (std::size_t i = t; i < ports.size(); i += threads) joins[i] = joiner.join(ports[i]);
    });
  }
  for (auto& th : pool) th.join();
  return joins;
}

}  // namespace korvanta::databuild

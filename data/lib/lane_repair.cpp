#include "lane_repair.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <stdexcept>
#include <thread>

#include "passages.hpp"

namespace korvanta::databuild {
namespace {

constexpr double kMinCellNm = 0.1;
constexpr int kMaxCellsPerSide = 320;
constexpr double kMaxMarginNm = 80;
constexpr double kExactStepNm = 0.02;  // the land test step when cutting the path into legs
constexpr double kSamePointNm = 0.01;  // turning points nearer than this (about 18 m) are merged
constexpr std::size_t kMostWithoutWaterPath = 100;
constexpr std::size_t kMostApproachesOverLand = 10;

// A local grid of square cells around an edge, in nautical miles east and north of an origin.
class LocalGrid {
 public:
  LocalGrid(const Shoreline& shore, geo::LatLon origin, double cosLat, double x0, double y0, double x1, double y1,
            double cell)
      : origin_(origin), cos_(cosLat), x0_(x0), y0_(y0), h_(cell) {
    w_ = std::max(2, static_cast<int>(std::ceil((x1 - x0) / cell)));
    hgt_ = std::max(2, static_cast<int>(std::ceil((y1 - y0) / cell)));
    land_.resize(size());
    for (int r = 0; r < hgt_; ++r)
      for (int c = 0; c < w_; ++c) {
        const geo::LatLon p = at(c, r);
        land_[index(c, r)] = shore.isLand(p.lat, p.lon) ? 1 : 0;
      }
    clearances();
  }

  int width() const { return w_; }
  int height() const { return hgt_; }
  double cell() const { return h_; }
  std::size_t size() const { return static_cast<std::size_t>(w_) * static_cast<std::size_t>(hgt_); }
  std::size_t index(int c, int r) const { return static_cast<std::size_t>(r) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(c); }
  bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < w_ && r < hgt_; }
  bool land(std::size_t i) const { return land_[i] != 0; }
  double clearance(std::size_t i) const { return clear_[i]; }

  geo::LatLon at(int c, int r) const { return toLatLon(x0_ + (c + 0.5) * h_, y0_ + (r + 0.5) * h_); }
  geo::LatLon toLatLon(double x, double y) const {
    return {origin_.lat + y / 60.0, geo::wrapLon(origin_.lon + x / (60.0 * cos_))};
  }
  std::pair<double, double> toXY(geo::LatLon p) const {
    return {(geo::nearestLon(p.lon, origin_.lon) - origin_.lon) * 60.0 * cos_, (p.lat - origin_.lat) * 60.0};
  }
  std::pair<int, int> cellOf(geo::LatLon p) const {
    const auto [x, y] = toXY(p);
    return {std::clamp(static_cast<int>(std::floor((x - x0_) / h_)), 0, w_ - 1),
            std::clamp(static_cast<int>(std::floor((y - y0_) / h_)), 0, hgt_ - 1)};
  }
  std::size_t cellAt(double x, double y) const {
    return index(std::clamp(static_cast<int>(std::floor((x - x0_) / h_)), 0, w_ - 1),
                 std::clamp(static_cast<int>(std::floor((y - y0_) / h_)), 0, hgt_ - 1));
  }

  // The water cell nearest to (c, r) (itself when it is water), or none.
  std::optional<std::size_t> nearestWater(int c, int r) const {
    std::optional<std::size_t> best;
    double bestD = std::numeric_limits<double>::max();
    for (int rr = 0; rr < hgt_; ++rr)
      for (int cc = 0; cc < w_; ++cc) {
        const std::size_t i = index(cc, rr);
        if (land(i)) continue;
        const double d = std::hypot(cc - c, rr - r);
        if (d < bestD) {
          bestD = d;
          best = i;
        }
      }
    return best;
  }

 private:
  // Distance from each cell to the nearest land cell, in nm (two-pass chamfer, 3–4 weights).
  void clearances() {
    const float far = 1e9f;
    std::vector<float> d(size(), far);
    for (std::size_t i = 0; i < size(); ++i)
      if (land_[i]) d[i] = 0;
    auto relax = [&](int c, int r, int dc, int dr, float w) {
      if (!inside(c + dc, r + dr)) return;
      float& here = d[index(c, r)];
      here = std::min(here, d[index(c + dc, r + dr)] + w);
    };
    for (int r = 0; r < hgt_; ++r)
      for (int c = 0; c < w_; ++c) {
        relax(c, r, -1, 0, 3);
        relax(c, r, 0, -1, 3);
        relax(c, r, -1, -1, 4);
        relax(c, r, 1, -1, 4);
      }
    for (int r = hgt_ - 1; r >= 0; --r)
      for (int c = w_ - 1; c >= 0; --c) {
        relax(c, r, 1, 0, 3);
        relax(c, r, 0, 1, 3);
        relax(c, r, 1, 1, 4);
        relax(c, r, -1, 1, 4);
      }
    clear_.resize(size());
    for (std::size_t i = 0; i < size(); ++i) clear_[i] = d[i] >= far ? 1e9 : d[i] / 3.0 * h_;
  }

  geo::LatLon origin_;
  double cos_, x0_, y0_, h_;
  int w_ = 0, hgt_ = 0;
  std::vector<std::uint8_t> land_;
  std::vector<double> clear_;
};

// A* over the water cells from `from` to `to`; the cells of the path, or empty when none.
std::vector<std::size_t> searchPath(const LocalGrid& g, std::size_t from, std::size_t to, double wantNm) {
  const int w = g.width();
  const int tc = static_cast<int>(to % static_cast<std::size_t>(w)), tr = static_cast<int>(to / static_cast<std::size_t>(w));
  auto heuristic = [&](std::size_t i) {
    const int c = static_cast<int>(i % static_cast<std::size_t>(w)), r = static_cast<int>(i / static_cast<std::size_t>(w));
    return std::hypot(c - tc, r - tr) * g.cell();
  };
  auto penalty = [&](std::size_t i) {
    const double c = g.clearance(i);
    return c >= wantNm ? 0.0 : 4.0 * (wantNm - c) / wantNm;
  };
  std::vector<double> cost(g.size(), std::numeric_limits<double>::infinity());
  std::vector<std::int64_t> prev(g.size(), -1);
  using Item = std::pair<double, std::size_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  cost[from] = 0;
  open.push({heuristic(from), from});
  static constexpr int dc[8] = {1, -1, 0, 0, 1, 1, -1, -1};
  static constexpr int dr[8] = {0, 0, 1, -1, 1, -1, 1, -1};
  while (!open.empty()) {
    const auto [f, i] = open.top();
    open.pop();
    if (i == to) break;
    if (f > cost[i] + heuristic(i) + 1e-9) continue;
    const int c = static_cast<int>(i % static_cast<std::size_t>(w)), r = static_cast<int>(i / static_cast<std::size_t>(w));
    for (int k = 0; k < 8; ++k) {
      if (!g.inside(c + dc[k], r + dr[k])) continue;
      const std::size_t j = g.index(c + dc[k], r + dr[k]);
      if (g.land(j)) continue;
      const double step = (k < 4 ? 1.0 : std::sqrt(2.0)) * g.cell();
      const double next = cost[i] + step * (1.0 + 0.5 * (penalty(i) + penalty(j)));
      if (next < cost[j]) {
        cost[j] = next;
        prev[j] = static_cast<std::int64_t>(i);
        open.push({next + heuristic(j), j});
      }
    }
  }
  if (prev[to] < 0 && from != to) return {};
  std::vector<std::size_t> path;
  for (std::int64_t i = static_cast<std::int64_t>(to); i >= 0; i = prev[static_cast<std::size_t>(i)]) {
    path.push_back(static_cast<std::size_t>(i));
    if (static_cast<std::size_t>(i) == from) break;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// The least clearance of the grid cells along the straight line p–q (their cells sampled every
// half cell); a land cell gives −1.
double lineClearance(const LocalGrid& g, geo::LatLon p, geo::LatLon q) {
  const auto [px, py] = g.toXY(p);
  const auto [qx, qy] = g.toXY(q);
  const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(qx - px, qy - py) / (g.cell() / 2))));
  double least = std::numeric_limits<double>::max();
  for (int k = 0; k <= n; ++k) {
    const double t = static_cast<double>(k) / n;
    const std::size_t i = g.cellAt(px + (qx - px) * t, py + (qy - py) * t);
    least = std::min(least, g.land(i) ? -1.0 : g.clearance(i));
    if (least < 0) break;
  }
  return least;
}

}  // namespace

double landCrossedNm(const Shoreline& shore, geo::LatLon a, geo::LatLon b, double stepNm) {
  const double length = geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
  const int steps = std::max(1, static_cast<int>(std::ceil(length / stepNm)));
  std::vector<std::uint8_t> land(static_cast<std::size_t>(steps) + 1);
  for (int i = 0; i <= steps; ++i) {
    const geo::LatLon p = geo::gcInterpolate(a, b, static_cast<double>(i) / steps);
    land[static_cast<std::size_t>(i)] = shore.isLand(p.lat, p.lon) ? 1 : 0;
  }
  // Runs of land from an end that is land are the end's, not a crossing.
  int first = 0, last = steps;
  while (first <= steps && land[static_cast<std::size_t>(first)]) ++first;
  while (last >= first && land[static_cast<std::size_t>(last)]) --last;
  double count = 0;
  for (int i = first; i <= last; ++i) count += land[static_cast<std::size_t>(i)];
  return count * length / steps;
}

namespace {

std::optional<std::vector<geo::LatLon>> waterPathAt(const Shoreline& shore, geo::LatLon a, geo::LatLon b,
                                                    const LaneRepairOptions& options, int depth);

// A leg of a path found on a coarse grid can still clip land the grid did not see: such a leg
// is searched again on its own, finer grid.
std::vector<geo::LatLon> refineLegs(const Shoreline& shore, geo::LatLon a, const std::vector<geo::LatLon>& inner,
                                    geo::LatLon b, const LaneRepairOptions& options, int depth) {
  std::vector<geo::LatLon> out;
  geo::LatLon from = a;
  for (std::size_t k = 0; k <= inner.size(); ++k) {
    const geo::LatLon to = k < inner.size() ? inner[k] : b;
    if (depth < 2 && landCrossedNm(shore, from, to, options.sampleNm) > 0) {
      if (auto finer = waterPathAt(shore, from, to, options, depth + 1)) out.insert(out.end(), finer->begin(), finer->end());
    }
    if (k < inner.size()) out.push_back(to);
    from = to;
  }
  return out;
}

std::optional<std::vector<geo::LatLon>> waterPathAt(const Shoreline& shore, geo::LatLon a, geo::LatLon b,
                                                    const LaneRepairOptions& options, int depth) {
  const double cosLat = std::max(0.05, std::cos((a.lat + b.lat) / 2 * geo::kDegToRad));
  const double bx = (geo::nearestLon(b.lon, a.lon) - a.lon) * 60.0 * cosLat, by = (b.lat - a.lat) * 60.0;
  const double length = std::hypot(bx, by);
  // Boxes growing round the edge, then the largest box on a finer grid.
  std::vector<std::pair<double, int>> tries;  // margin, cells per side
  for (double margin = std::min(kMaxMarginNm, std::max(2.0, 0.3 * length));; margin = std::min(kMaxMarginNm, margin * 3)) {
    tries.push_back({margin, kMaxCellsPerSide});
    if (margin >= kMaxMarginNm) break;
  }
  tries.push_back({kMaxMarginNm, 4 * kMaxCellsPerSide});
  for (const auto& [margin, cellsPerSide] : tries) {
    const double x0 = std::min(0.0, bx) - margin, x1 = std::max(0.0, bx) + margin;
    const double y0 = std::min(0.0, by) - margin, y1 = std::max(0.0, by) + margin;
    const double cell = std::max(kMinCellNm, std::max(x1 - x0, y1 - y0) / cellsPerSide);
    const LocalGrid g(shore, a, cosLat, x0, y0, x1, y1, cell);
    const auto [ac, ar] = g.cellOf(a);
    const auto [bc, br] = g.cellOf(b);
    const auto from = g.nearestWater(ac, ar);
    const auto to = g.nearestWater(bc, br);
    std::vector<std::size_t> cells;
    if (from && to) cells = searchPath(g, *from, *to, options.clearanceNm);
    if (cells.empty()) continue;
    // The searched path as points: the two ends and the cell centres between them.
    std::vector<geo::LatLon> pts{a};
    std::vector<double> clear{g.land(cells.front()) ? 0.0 : g.clearance(cells.front())};
    for (std::size_t i : cells) {
      pts.push_back(g.at(static_cast<int>(i % static_cast<std::size_t>(g.width())),
                         static_cast<int>(i / static_cast<std::size_t>(g.width()))));
      clear.push_back(g.clearance(i));
    }
    pts.push_back(b);
    clear.push_back(clear.back());
    // Straight legs as long as they keep off land and no nearer to it than the path between
    // their ends (less a cell, for the grid's coarseness), and at most the wanted clearance:
    // each leg is drawn as far along the path as the grid allows, then shortened until the
    // shoreline itself says it is clear.
    auto gridOk = [&](std::size_t i, std::size_t j, double least) {
      return lineClearance(g, pts[i], pts[j]) >= std::min(options.clearanceNm, least) - g.cell();
    };
    // An end on land is left straight for the water nearest to it (and reached from there):
    // a leg from it may not run on over land, whose length would count as the end's.
    const bool aLand = shore.isLand(a.lat, a.lon), bLand = shore.isLand(b.lat, b.lon);
    const std::size_t last = pts.size() - 1;
    std::vector<geo::LatLon> inner;
    std::size_t i = 0;
    while (i < last) {
      std::size_t j = i + 1;
      double least = std::min(clear[i], clear[j]);
      while (j < last && !(i == 0 && aLand) && !(j + 1 == last && bLand) &&
             gridOk(i, j + 1, std::min(least, clear[j + 1])))
        least = std::min(least, clear[++j]);
      while (j > i + 1 && landCrossedNm(shore, pts[i], pts[j], kExactStepNm) > 0) --j;
      if (j < last) inner.push_back(pts[j]);
      i = j;
    }
    return refineLegs(shore, a, inner, b, options, depth);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<geo::LatLon>> waterPath(const Shoreline& shore, geo::LatLon a, geo::LatLon b,
                                                  const LaneRepairOptions& options) {
  std::optional<std::vector<geo::LatLon>> path = waterPathAt(shore, a, b, options, 0);
  if (!path) return path;
  // Where a finer search meets the coarser path its turning points can fall a few metres from
  // the coarse ones (or from an end): such neighbours are one point, never a leg of no length.
  const auto near = [](geo::LatLon p, geo::LatLon q) { return geo::gcDistanceNm(p.lat, p.lon, q.lat, q.lon) < kSamePointNm; };
  std::vector<geo::LatLon> kept;
  for (const geo::LatLon& p : *path)
    if (!near(kept.empty() ? a : kept.back(), p)) kept.push_back(p);
  while (!kept.empty() && near(kept.back(), b)) kept.pop_back();
  return kept;
}

namespace {

bool isCanal(const std::string& passage) {
  if (passage.empty()) return false;
  for (const auto& p : marnetPassages())
    if (p.canal && p.name == passage) return true;
  return false;
}

// Runs `work`(k) for k in [0, count) on `threads` threads.
template <class Work>
void parallelFor(std::size_t count, unsigned threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  std::exception_ptr failure;
  std::mutex failureLock;
  auto run = [&] {
    try {
      for (std::size_t k = next++; k < count; k = next++) work(k);
    } catch (...) {
      std::lock_guard lock(failureLock);
      failure = std::current_exception();
    }
  };
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

LaneRepairReport repairLanesOverLand(LaneNetwork& net, const Shoreline& shore,
                                     const std::function<bool(const LaneNetwork::Edge&)>& leave,
                                     const LaneRepairOptions& options) {
  LaneRepairReport report;
  for (const auto& p : net.nodes) report.nodesOnLand += shore.isLand(p.lat, p.lon);
  const std::size_t edgeCount = net.edges.size();
  std::vector<double> landNm(edgeCount, 0);
  std::vector<std::optional<std::vector<geo::LatLon>>> paths(edgeCount);
  std::vector<std::uint8_t> tested(edgeCount, 0);
  parallelFor(edgeCount, std::max(1u, options.threads), [&](std::size_t k) {
    const auto& e = net.edges[k];
    if (leave(e)) return;
    tested[k] = 1;
    const geo::LatLon a = net.nodes[static_cast<std::size_t>(e.a)], b = net.nodes[static_cast<std::size_t>(e.b)];
    landNm[k] = landCrossedNm(shore, a, b, options.sampleNm);
    if (landNm[k] > 0) paths[k] = waterPath(shore, a, b, options);
  });

  std::vector<LaneNetwork::Edge> edges;
  edges.reserve(edgeCount);
  for (std::size_t k = 0; k < edgeCount; ++k) {
    LaneNetwork::Edge& e = net.edges[k];
    report.edgesTested += tested[k];
    if (landNm[k] <= 0) {
      edges.push_back(std::move(e));
      continue;
    }
    ++report.edgesOverLand;
    report.landNmBefore += landNm[k];
    if (!paths[k]) {
      ++report.notRepaired;
      const geo::LatLon a = net.nodes[static_cast<std::size_t>(e.a)], b = net.nodes[static_cast<std::size_t>(e.b)];
      char line[200];
      std::snprintf(line, sizeof line, "no water path for the edge %.5f %.5f – %.5f %.5f (%.2f nm over land)", a.lat, a.lon,
                    b.lat, b.lon, landNm[k]);
      report.notes.push_back(line);
      report.withoutWaterPath.insert({e.a, e.b});
      edges.push_back(std::move(e));
      continue;
    }
    ++report.repaired;
    auto leg = [&](int from, int to) {
      const geo::LatLon pa = net.nodes[static_cast<std::size_t>(from)], pb = net.nodes[static_cast<std::size_t>(to)];
      edges.push_back({from, to, geo::gcDistanceNm(pa.lat, pa.lon, pb.lat, pb.lon), e.passage, e.oneway});
    };
    const std::size_t before = edges.size();
    int prev = e.a;
    for (const geo::LatLon& p : *paths[k]) {
      const int node = addNode(net, p);
      ++report.nodesAdded;
      leg(prev, node);
      prev = node;
    }
    leg(prev, e.b);
    double nm = 0;
    for (std::size_t j = before; j < edges.size(); ++j) nm += edges[j].nm;
    report.addedNm += nm - e.nm;
    report.edgesAdded += edges.size() - before - 1;
  }
  net.edges = std::move(edges);
  return report;
}

LaneLandCheck checkLanesOverLand(const LaneNetwork& net, const Shoreline& shore,
                                 const std::function<bool(const LaneNetwork::Edge&)>& leave,
                                 const LaneRepairOptions& options) {
  std::vector<double> landNm(net.edges.size(), 0);
  parallelFor(net.edges.size(), std::max(1u, options.threads), [&](std::size_t k) {
    const auto& e = net.edges[k];
    if (leave(e)) return;
    landNm[k] = landCrossedNm(shore, net.nodes[static_cast<std::size_t>(e.a)], net.nodes[static_cast<std::size_t>(e.b)],
                              options.sampleNm);
  });
  LaneLandCheck check;
  for (std::size_t k = 0; k < landNm.size(); ++k) {
    if (landNm[k] > check.worst.landNm) check.worst = {k, landNm[k]};
    if (landNm[k] > options.toleranceNm) check.overTolerance.push_back({k, landNm[k]});
  }
  std::sort(check.overTolerance.begin(), check.overTolerance.end(),
            [](const LandCrossing& x, const LandCrossing& y) { return x.landNm > y.landNm; });
  return check;
}

std::string keepLanesOffLand(LaneNetwork& net, const Shoreline& shore, unsigned threads, std::size_t fromNode) {
  LaneRepairOptions options;
  options.threads = threads;
  const auto older = [fromNode](const LaneNetwork::Edge& e) {
    return static_cast<std::size_t>(e.a) < fromNode && static_cast<std::size_t>(e.b) < fromNode;
  };
  // The canals' edges, and in a later pass the edges repaired before it, are left alone.
  const auto leftAlone = [&](const LaneNetwork::Edge& e) { return isCanal(e.passage) || older(e); };
  const LaneRepairReport r = repairLanesOverLand(net, shore, leftAlone, options);
  std::printf("  shoreline  %s%zu nodes on land; %zu of %zu edges crossed land (%.1f nm in all): %zu repaired "
              "(+%zu nodes, +%zu edges, +%.1f nm), %zu without a water path\n",
              fromNode ? "approaches and traffic lanes: " : "lanes: ", r.nodesOnLand, r.edgesOverLand, r.edgesTested,
              r.landNmBefore, r.repaired, r.nodesAdded, r.edgesAdded, r.addedNm, r.notRepaired);
  for (const auto& note : r.notes) std::printf("  note: %s\n", note.c_str());
  // Edges that no water joins run up rivers, canals and sounds the shoreline draws as land; they
  // stay as they are and are listed above. So many that the shoreline itself must be at fault
  // fail the build.
  if (r.notRepaired > kMostWithoutWaterPath)
    throw std::runtime_error(std::to_string(r.notRepaired) + " lane edges found no water path (at most " +
                             std::to_string(kMostWithoutWaterPath) + " expected): is the shoreline complete?");
  const auto leave = [&](const LaneNetwork::Edge& e) { return leftAlone(e) || r.withoutWaterPath.count({e.a, e.b}) > 0; };
  const LaneLandCheck check = checkLanesOverLand(net, shore, leave, options);
  auto describe = [&](const LandCrossing& c) {
    const auto& e = net.edges[c.edge];
    const geo::LatLon a = net.nodes[static_cast<std::size_t>(e.a)], b = net.nodes[static_cast<std::size_t>(e.b)];
    char line[200];
    std::snprintf(line, sizeof line, "%.2f nm over land on the edge %.5f %.5f – %.5f %.5f", c.landNm, a.lat, a.lon, b.lat,
                  b.lon);
    return std::string(line);
  };
  std::printf("  land check worst edge: %s\n", check.worst.landNm > 0 ? describe(check.worst).c_str() : "none on land");
  // A port approach ends in a harbour: a few legs into basins and locks narrower than the search
  // grid keep a little land; they are listed with the edges the shoreline cannot judge.
  std::set<std::size_t> tolerated;
  if (fromNode > 0 && check.overTolerance.size() <= kMostApproachesOverLand) {
    for (const LandCrossing& c : check.overTolerance) {
      std::printf("  note: left as it is: %s\n", describe(c).c_str());
      tolerated.insert(c.edge);
    }
  } else if (!check.overTolerance.empty()) {
    std::string what = std::to_string(check.overTolerance.size()) + " lane edge(s) cross more than " +
                       std::to_string(options.toleranceNm).substr(0, 4) + " nm of land:";
    for (std::size_t k = 0; k < std::min<std::size_t>(5, check.overTolerance.size()); ++k)
      what += "\n  " + describe(check.overTolerance[k]);
    throw std::runtime_error(what);
  }
  std::string unchecked;
  for (std::size_t k = 0; k < net.edges.size(); ++k) {
    const auto& e = net.edges[k];
    if ((!leave(e) && !tolerated.count(k)) || older(e)) continue;
    const geo::LatLon pa = net.nodes[static_cast<std::size_t>(e.a)], pb = net.nodes[static_cast<std::size_t>(e.b)];
    char line[120];
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f\n", pa.lat, pa.lon, pb.lat, pb.lon);
    unchecked += line;
  }
  return unchecked;
}

}  // namespace korvanta::databuild

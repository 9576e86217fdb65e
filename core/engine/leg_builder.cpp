#include "engine/leg_builder.hpp"

#include "engine/path_straightening.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvanta::engine {

using geo::gcDistanceNm;
using geo::LatLon;
using geo::LonLat;

namespace {

// The compass sector (0 … sectors − 1, sector 0 from north clockwise) of the bearing a → b.
int sectorOf(double lat1, double lon1, double lat2, double lon2, int sectors) {
  double deg = geo::initialBearing(lat1, lon1, lat2, lon2) * geo::kRadToDeg;
  if (deg < 0) deg += 360.0;
  const int s = static_cast<int>(deg / (360.0 / sectors));
  return std::clamp(s, 0, sectors - 1);
}

bool hasNode(const std::vector<JoinLink>& links, const std::string& node) {
  return std::any_of(links.begin(), links.end(), [&](const JoinLink& l) { return l.node == node; });
}

void appendPolyline(std::vector<LonLat>& line, double lat1, double lon1, double lat2, double lon2) {
  const std::vector<LonLat> gc = geo::gcPolyline(lat1, lon1, lat2, lon2);
  line.insert(line.end(), gc.begin(), gc.end());
}

}  // namespace

LegBuilder::LegBuilder(LaneGraph& graph, SeaMaskGetter mask) : graph_(graph), mask_(std::move(mask)) {}

void LegBuilder::clearCaches() {
  joins_.clear();
  safe_.clear();
}

bool LegBuilder::safeLine(double lat1, double lon1, double lat2, double lon2) {
  const SeaMask* mask = mask_ ? mask_() : nullptr;
  if (mask == nullptr) return false;
  std::string key = positionKey(lat1, lon1);
  key += '>';
  key += positionKey(lat2, lon2);
  if (const bool* hit = safe_.find(key)) return *hit;
  return safe_.put(std::move(key), mask->lineSafe(lat1, lon1, lat2, lon2));
}

const StopJoins& LegBuilder::joinsOf(double lat, double lon) {
  const SeaMask* mask = mask_ ? mask_() : nullptr;
  if (mask == nullptr) return none_;
  std::string key = positionKey(lat, lon);
  if (const StopJoins* hit = joins_.find(key)) return *hit;

  StopJoins j;
  j.fan = graph_.fanOf({lat, lon}, [&](LatLon node) { return mask->lineSafe(lat, lon, node.lat, node.lon); });
  if (!j.fan.empty()) {
    double w = j.fan.front().nm;
    for (const JoinLink& l : j.fan) w = std::min(w, l.nm);
    bool taken[kNearJoinSectors] = {};
    for (const JoinLink& c : graph_.nearestJoins({lat, lon}, kNearJoinCandidates, std::min(w, kNearJoinMaxNm))) {
      if (c.nm >= w || c.nm > kNearJoinMaxNm) break;
      const LatLon n = graph_.pos(c.node);
      const int s = sectorOf(lat, lon, n.lat, n.lon, kNearJoinSectors);
      if (taken[s] || hasNode(j.fan, c.node)) continue;
      if (!nearPathClear(*mask, lat, lon, n.lat, n.lon)) continue;
      taken[s] = true;
      j.near.push_back(c);
    }
  }
  return joins_.put(std::move(key), std::move(j));
}

LegBuilder::Candidate LegBuilder::straight(const RouteStop& p, const RouteStop& w, double f,
                                           const LegOptions& o) const {
  Candidate c;
  const double direct = gcDistanceNm(p.lat, p.lon, w.lat, w.lon);
  c.cost = direct * f;
  c.leg.nm = direct;
  if (o.withHours && o.speedKn > 0) c.leg.hours = direct / o.speedKn;
  if (o.draw) c.leg.line = geo::gcPolyline(p.lat, p.lon, w.lat, w.lon);
  return c;
}

std::optional<LegBuilder::Candidate> LegBuilder::candidate(const RouteStop& p, const Anchor& a,
                                                           const RouteStop& w, const Anchor& b,
                                                           const LegOptions& o) {
  const bool timed = o.useOpt && o.speedKn > 0;
  const double f = timed ? 1.0 / o.speedKn : 1.0;
  const double direct = gcDistanceNm(p.lat, p.lon, w.lat, w.lon);

  std::optional<AnchoredRoute> ar = graph_.routeAnchored(a, b, timed ? o.speedKn : 0);
  if (!ar || ar->path.empty()) {
    if (safeLine(p.lat, p.lon, w.lat, w.lon)) return straight(p, w, f, o);
    return std::nullopt;
  }
  const std::vector<std::string>& path = ar->path;
  const std::size_t k = path.size() - 1;
  const PathCum cum = graph_.pathCum(path, (o.withHours || timed) ? o.speedKn : 0);
  const std::vector<double>& L = timed ? cum.h : cum.nm;
  std::vector<LatLon> R(path.size());
  for (std::size_t i = 0; i <= k; ++i) R[i] = graph_.pos(path[i]);

  std::size_t s = 0;
  std::size_t e = k;
  double F = ar->srcNm;
  double C = ar->dstNm;
  std::vector<std::pair<double, std::size_t>> cands;

  if (isFreeStop(p)) {
    for (std::size_t i = 1; i <= k; ++i) {
      const double cost = gcDistanceNm(p.lat, p.lon, R[i].lat, R[i].lon) * f - L[i];
      if (cost < F * f - kCostMargin) cands.emplace_back(cost, i);
    }
    std::stable_sort(cands.begin(), cands.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    const std::size_t n = std::min(cands.size(), kShortcutCandidates);
    for (std::size_t c = 0; c < n; ++c) {
      const std::size_t i = cands[c].second;
      if (safeLine(p.lat, p.lon, R[i].lat, R[i].lon)) {
        s = i;
        F = gcDistanceNm(p.lat, p.lon, R[i].lat, R[i].lon);
        break;
      }
    }
  }
  if (isFreeStop(w)) {
    cands.clear();
    for (std::size_t i = s; i < k; ++i) {
      const double cost = L[i] + gcDistanceNm(R[i].lat, R[i].lon, w.lat, w.lon) * f;
      if (cost < L[k] + C * f - kCostMargin) cands.emplace_back(cost, i);
    }
    std::stable_sort(cands.begin(), cands.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    const std::size_t n = std::min(cands.size(), kShortcutCandidates);
    for (std::size_t c = 0; c < n; ++c) {
      const std::size_t i = cands[c].second;
      if (safeLine(R[i].lat, R[i].lon, w.lat, w.lon)) {
        e = i;
        C = gcDistanceNm(R[i].lat, R[i].lon, w.lat, w.lon);
        break;
      }
    }
  }

  // The graph part s … e; straightened into great circles over open water when the router
  // straightens lanes, never when optimising for time (a quickest path follows its currents).
  std::vector<std::string> kept(path.begin() + static_cast<std::ptrdiff_t>(s), path.begin() + static_cast<std::ptrdiff_t>(e) + 1);
  const bool hours = o.withHours && o.speedKn > 0;
  double graphNm = cum.nm[e] - cum.nm[s];
  double graphHours = hours ? cum.h[e] - cum.h[s] : 0;
  if (kStraightenLanes && !timed && e > s + 1) {
    PathCum part;
    for (std::size_t i = s; i <= e; ++i) {
      part.nm.push_back(cum.nm[i] - cum.nm[s]);
      if (hours) part.h.push_back(cum.h[i] - cum.h[s]);
    }
    StraightPath sp = straightenPath(graph_, kept, part,
                                     [this](LatLon x, LatLon y) { return safeLine(x.lat, x.lon, y.lat, y.lon); });
    kept = std::move(sp.path);
    graphNm = sp.nm;
    graphHours = sp.hours;
  }
  const double cost = (F + C) * f + (timed ? L[e] - L[s] : graphNm);
  if (direct * f < cost - kCostMargin && safeLine(p.lat, p.lon, w.lat, w.lon)) return straight(p, w, f, o);

  Candidate c;
  c.cost = cost;
  c.leg.path = std::move(kept);
  c.leg.nm = F + graphNm + C;
  if (hours) c.leg.hours = (F + C) / o.speedKn + graphHours;
  if (o.draw) {
    std::vector<LonLat>& line = c.leg.line;
    if (isFreeStop(p)) appendPolyline(line, p.lat, p.lon, R[s].lat, R[s].lon);
    else line.push_back({p.lon, p.lat});
    if (c.leg.path.size() > 1) {
      const std::vector<LonLat> g = graph_.geometry(c.leg.path);
      line.insert(line.end(), g.begin(), g.end());
    } else {
      line.push_back({R[s].lon, R[s].lat});
    }
    if (isFreeStop(w)) appendPolyline(line, R[e].lat, R[e].lon, w.lat, w.lon);
    else line.push_back({w.lon, w.lat});
  }
  return c;
}

std::optional<LegResult> LegBuilder::compute(const RouteStop& from, const RouteStop& to, const LegOptions& options) {
  // Copies: the join cache may be emptied while the second stop's joins are made.
  auto anchors = [&](const RouteStop& s, Anchor& base, std::optional<Anchor>& near) {
    base = Anchor{s.lat, s.lon, {}};
    if (isFreeStop(s)) {
      const StopJoins& j = joinsOf(s.lat, s.lon);
      if (!j.fan.empty()) {
        base.links = j.fan;
        if (!j.near.empty()) {
          near = Anchor{s.lat, s.lon, j.fan};
          near->links.insert(near->links.end(), j.near.begin(), j.near.end());
        }
        return;
      }
    }
    const LatLon n = graph_.pos(s.node);
    base.links.push_back({s.node, gcDistanceNm(s.lat, s.lon, n.lat, n.lon)});
  };
  Anchor baseA, baseB;
  std::optional<Anchor> nearA, nearB;
  anchors(from, baseA, nearA);
  anchors(to, baseB, nearB);

  std::optional<Candidate> base = candidate(from, baseA, to, baseB, options);
  if (!nearA && !nearB) {
    if (!base) return std::nullopt;
    return std::move(base->leg);
  }
  std::optional<Candidate> second = candidate(from, nearA ? *nearA : baseA, to, nearB ? *nearB : baseB, options);
  if (second && (!base || second->cost < base->cost - kCostMargin)) return std::move(second->leg);
  if (!base) return std::nullopt;
  return std::move(base->leg);
}

}  // namespace korvanta::engine

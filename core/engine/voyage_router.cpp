#include "engine/voyage_router.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvanta::engine {

using geo::gcDistanceNm;
using geo::LatLon;
using geo::LonLat;

std::string monthMismatchText(std::string_view month, std::optional<std::string_view> loaded) {
  std::string text = "currents ";
  text += month;
  text += " are not loaded (have ";
  text += loaded ? *loaded : std::string_view("none");
  text += ")";
  return text;
}

std::string blockedSetKey(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string key;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) key += '|';
    key += names[i];
  }
  return key;
}

VoyageRouter::VoyageRouter(LaneGraph& graph, SeaMaskGetter mask)
    : graph_(graph), mask_(mask), legs_(graph, std::move(mask)) {}

RouteStop VoyageRouter::resolve(const RouteStop& stop) const {
  RouteStop r = stop;
  if (r.node.empty() || !graph_.hasNode(r.node)) r.node = graph_.nearest({r.lat, r.lon});
  return r;
}

std::optional<SnapAnswer> VoyageRouter::snap(double lat, double lon) const {
  std::string node = graph_.nearest({lat, lon});
  if (node.empty()) return std::nullopt;
  const LatLon p = graph_.pos(node);
  return SnapAnswer{std::move(node), p.lat, p.lon};
}

void VoyageRouter::applyBlocked(const std::vector<std::string>& names) {
  std::string key = blockedSetKey(names);
  if (key == blockedKey_) return;
  graph_.setBlocked(names);
  blockedKey_ = std::move(key);
}

std::optional<LegResult> VoyageRouter::nodeLeg(const RouteStop& p, const RouteStop& w, const LegOptions& o) {
  if (p.node.empty() || w.node.empty()) return std::nullopt;
  LegResult r;
  if (p.node == w.node) {
    // Two stops on one node: nothing to sail, drawn as a straight segment.
    if (o.draw) r.line = {{p.lon, p.lat}, {w.lon, w.lat}};
    return r;
  }
  const bool timed = o.useOpt && o.speedKn > 0;
  double graphNm = 0;
  std::optional<double> graphHours;
  if (timed) {
    std::optional<TimedRoute> t = graph_.routeTime(p.node, w.node, o.speedKn);
    if (!t) return std::nullopt;
    r.path = std::move(t->path);
    graphNm = t->nm;
    graphHours = t->hours;
  } else {
    std::optional<GraphRoute> g = graph_.route(p.node, w.node);
    if (!g) return std::nullopt;
    StraightPath sp = straighten(g->path, o.withHours ? o.speedKn : 0);
    r.path = std::move(sp.path);
    graphNm = sp.nm;
    if (o.withHours && o.speedKn > 0) graphHours = sp.hours;
  }
  const std::vector<LonLat> geom = graph_.geometry(r.path);
  double joins = 0;
  if (!geom.empty()) {
    const LatLon a = graph_.pos(r.path.front());
    const LatLon b = graph_.pos(r.path.back());
    joins = gcDistanceNm(p.lat, p.lon, a.lat, a.lon) + gcDistanceNm(w.lat, w.lon, b.lat, b.lon);
  }
  r.nm = graphNm + joins;
  if (o.withHours && o.speedKn > 0) {
    r.hours = (graphHours ? *graphHours : graph_.timeOf(r.path, o.speedKn)) + joins / o.speedKn;
  }
  if (o.draw) {
    r.line.reserve(geom.size() + 2);
    r.line.push_back({p.lon, p.lat});
    r.line.insert(r.line.end(), geom.begin(), geom.end());
    r.line.push_back({w.lon, w.lat});
  }
  return r;
}

StraightPath VoyageRouter::straighten(const std::vector<std::string>& path, double speedKn) {
  const PathCum cum = graph_.pathCum(path, speedKn);
  if (!kStraightenLanes || mask() == nullptr) return straightenPath(graph_, path, cum, {});
  return straightenPath(graph_, path, cum,
                        [this](LatLon a, LatLon b) { return legs_.safeLine(a.lat, a.lon, b.lat, b.lon); });
}

LegResult VoyageRouter::leg(const RouteStop& p, const RouteStop& w, const LegOptions& o) {
  std::optional<LegResult> r;
  if (mask() != nullptr && (isFreeStop(p) || isFreeStop(w))) r = legs_.compute(p, w, o);
  else r = nodeLeg(p, w, o);
  if (r) return std::move(*r);
  LegResult s;
  s.nm = gcDistanceNm(p.lat, p.lon, w.lat, w.lon);
  if (o.withHours && o.speedKn > 0) s.hours = s.nm / o.speedKn;
  if (o.draw) s.line = {{p.lon, p.lat}, {w.lon, w.lat}};
  return s;
}

VoyageAnswer VoyageRouter::voyage(const VoyageQuery& q) {
  VoyageAnswer answer;
  if (q.stops.size() < 2) return answer;
  if ((q.useOpt || q.withHours) && q.month && q.month != month_) {
    answer.error = monthMismatchText(*q.month, month_ ? std::optional<std::string_view>(*month_) : std::nullopt);
    return answer;
  }
  applyBlocked(q.blocked);

  std::vector<RouteStop> stops;
  stops.reserve(q.stops.size());
  for (const RouteStop& s : q.stops) stops.push_back(resolve(s));

  LegOptions o;
  o.useOpt = q.useOpt;
  o.withHours = q.withHours || q.useOpt;
  o.speedKn = q.speedKn;
  o.draw = true;

  ComputedRoute route;
  if (o.withHours) route.legHours.emplace();
  auto addWpt = [&](LatLon p) {
    if (!route.wpts.empty()) {
      const LatLon& last = route.wpts.back();
      if (std::abs(p.lat - last.lat) <= kWptDropDeg && std::abs(p.lon - last.lon) <= kWptDropDeg) return;
    }
    route.wpts.push_back(p);
  };
  for (const RouteStop& s : stops) route.legPts.push_back({s.lon, s.lat});

  double totalHours = 0;
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const RouteStop& p = stops[i];
    const RouteStop& w = stops[i + 1];
    LegResult r = leg(p, w, o);
    addWpt({p.lat, p.lon});
    route.legNm.push_back(r.nm);
    route.totalNm += r.nm;
    if (route.legHours) {
      route.legHours->push_back(r.hours);
      totalHours += r.hours;
    }
    for (const LonLat& pt : r.line) {
      if (!route.coords.empty() && route.coords.back() == pt) continue;
      route.coords.push_back(pt);
    }
    for (const std::string& id : r.path) addWpt(graph_.pos(id));
    std::vector<std::string> names = graph_.passagesOf(r.path);
    for (const std::string& n : names) {
      if (std::find(route.passages.begin(), route.passages.end(), n) == route.passages.end()) route.passages.push_back(n);
    }
    route.legPassages.push_back(std::move(names));
  }
  addWpt({stops.back().lat, stops.back().lon});
  geo::unwrapLons(route.coords);
  if (route.legHours) route.totalHours = totalHours;
  answer.route = std::move(route);
  return answer;
}

double VoyageRouter::nodeJoinNm(const RouteStop& s) {
  std::string key = s.node;
  key += '@';
  key += positionKey(s.lat, s.lon);
  if (const double* hit = nodeJoin_.find(key)) return *hit;
  const LatLon n = graph_.pos(s.node);
  return nodeJoin_.put(std::move(key), gcDistanceNm(s.lat, s.lon, n.lat, n.lon));
}

double VoyageRouter::legNm(const RouteStop& p, const RouteStop& w) {
  if (mask() != nullptr && (isFreeStop(p) || isFreeStop(w))) {
    if (std::optional<LegResult> r = legs_.compute(p, w, LegOptions{})) return r->nm;
    return gcDistanceNm(p.lat, p.lon, w.lat, w.lon);
  }
  if (p.node == w.node) return 0;
  if (mask() != nullptr) {
    if (std::optional<GraphRoute> g = graph_.route(p.node, w.node))
      return straighten(g->path, 0).nm + nodeJoinNm(p) + nodeJoinNm(w);
  } else if (std::optional<double> g = graph_.routeNm(p.node, w.node)) {
    return *g + nodeJoinNm(p) + nodeJoinNm(w);
  }
  return gcDistanceNm(p.lat, p.lon, w.lat, w.lon);
}

std::optional<double> VoyageRouter::nm(const std::vector<RouteStop>& stops, const std::vector<std::string>& blocked) {
  if (stops.size() < 2) return std::nullopt;
  applyBlocked(blocked);
  double total = 0;
  RouteStop prev = resolve(stops[0]);
  for (std::size_t i = 1; i < stops.size(); ++i) {
    RouteStop next = resolve(stops[i]);
    total += legNm(prev, next);
    prev = std::move(next);
  }
  return total;
}

std::optional<double> VoyageRouter::extra(const std::vector<RouteStop>& stops, const std::vector<std::string>& blocked,
                                          std::string_view name, const std::vector<double>& legNmKnown,
                                          const std::vector<std::vector<std::string>>& legPassages) {
  if (stops.size() < 2) return std::nullopt;
  std::vector<std::string> set = blocked;
  if (std::find(set.begin(), set.end(), name) == set.end()) set.emplace_back(name);
  applyBlocked(set);
  const bool known = legNmKnown.size() + 1 == stops.size() && legPassages.size() + 1 == stops.size();
  double total = 0;
  RouteStop prev = resolve(stops[0]);
  for (std::size_t i = 1; i < stops.size(); ++i) {
    RouteStop next = resolve(stops[i]);
    const std::size_t l = i - 1;
    if (known && std::find(legPassages[l].begin(), legPassages[l].end(), name) == legPassages[l].end()) {
      total += legNmKnown[l];
    } else {
      total += legNm(prev, next);
    }
    prev = std::move(next);
  }
  return total;
}

}  // namespace korvanta::engine

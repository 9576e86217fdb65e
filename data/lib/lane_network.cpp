#include "lane_network.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numeric>
#include <unordered_map>

namespace korvanta::databuild {
namespace {

// Longitudes already in [−180, 180) are kept as written (the general reduction would round them).
double wrapped(double lon) { return lon >= -180.0 && lon < 180.0 ? lon : geo::wrapLon(lon); }

std::int64_t microDegrees(double deg) { return static_cast<std::int64_t>(std::llround(deg * 1e6)); }

struct PairHash {
  std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& p) const {
    return std::hash<std::int64_t>{}(p.first * 400000007LL + p.second);
  }
};

std::uint64_t edgeKey(int a, int b) {
  const auto lo = static_cast<std::uint64_t>(std::min(a, b));
  const auto hi = static_cast<std::uint64_t>(std::max(a, b));
  return (lo << 32) | hi;
}

int find(std::vector<int>& parent, int x) {
  while (parent[static_cast<std::size_t>(x)] != x) {
    parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
    x = parent[static_cast<std::size_t>(x)];
  }
  return x;
}

}  // namespace

int addNode(LaneNetwork& net, geo::LatLon pos) {
  net.nodes.push_back({pos.lat, wrapped(pos.lon)});
  return static_cast<int>(net.nodes.size() - 1);
}

void addEdge(LaneNetwork& net, int a, int b, std::string passage) {
  const geo::LatLon& pa = net.nodes[static_cast<std::size_t>(a)];
  const geo::LatLon& pb = net.nodes[static_cast<std::size_t>(b)];
  net.edges.push_back({a, b, geo::gcDistanceNm(pa.lat, pa.lon, pb.lat, pb.lon), std::move(passage)});
}

LaneNetwork buildLaneNetwork(const std::vector<LineString>& lines,
                             const std::function<std::string(const std::string& tag)>& passageName,
                             LaneBuildStats* stats) {
  LaneNetwork net;
  LaneBuildStats local;
  std::unordered_map<std::pair<std::int64_t, std::int64_t>, int, PairHash> byPosition;
  std::unordered_map<std::uint64_t, std::size_t> byEnds;
  for (const LineString& line : lines) {
    ++local.lines;
    const std::string passage = passageName(line.tag);
    int prev = -1;
    for (const geo::LonLat& p : line.points) {
      const double lon = wrapped(p.lon);
      if (lon != p.lon) ++local.wrappedVertices;
      const auto key = std::make_pair(microDegrees(p.lat), microDegrees(lon));
      auto [it, fresh] = byPosition.try_emplace(key, static_cast<int>(net.nodes.size()));
      if (fresh) addNode(net, {p.lat, lon});
      const int node = it->second;
      if (prev >= 0) {
        ++local.segments;
        if (node == prev) {
          ++local.zeroLength;
        } else if (auto seen = byEnds.find(edgeKey(prev, node)); seen != byEnds.end()) {
          ++local.repeated;
          LaneNetwork::Edge& kept = net.edges[seen->second];
          if (kept.passage.empty()) kept.passage = passage;
        } else {
          byEnds.emplace(edgeKey(prev, node), net.edges.size());
          addEdge(net, prev, node, passage);
        }
      }
      prev = node;
    }
  }
  if (stats) *stats = local;
  return net;
}

std::vector<int> components(const LaneNetwork& net, int* count) {
  const int n = static_cast<int>(net.nodes.size());
  std::vector<int> parent(static_cast<std::size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  for (const auto& e : net.edges) {
    const int ra = find(parent, e.a);
    const int rb = find(parent, e.b);
    if (ra != rb) parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
  }
  std::vector<int> root(static_cast<std::size_t>(n));
  std::map<int, int> size;
  for (int i = 0; i < n; ++i) {
    root[static_cast<std::size_t>(i)] = find(parent, i);
    ++size[root[static_cast<std::size_t>(i)]];
  }
  std::vector<std::pair<int, int>> order;  // (−size, root): largest first, then lowest node
  for (auto [r, s] : size) order.push_back({-s, r});
  std::sort(order.begin(), order.end());
  std::unordered_map<int, int> number;
  for (std::size_t k = 0; k < order.size(); ++k) number[order[k].second] = static_cast<int>(k);
  std::vector<int> comp(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) comp[static_cast<std::size_t>(i)] = number[root[static_cast<std::size_t>(i)]];
  if (count) *count = static_cast<int>(order.size());
  return comp;
}

std::size_t keepLargestComponent(LaneNetwork& net) {
  const std::vector<int> comp = components(net);
  std::vector<int> renumber(net.nodes.size(), -1);
  LaneNetwork kept;
  kept.approachFrom = net.approachFrom;
  kept.trafficFrom = net.trafficFrom;
  for (std::size_t i = 0; i < net.nodes.size(); ++i) {
    if (comp[i] != 0) continue;
    renumber[i] = static_cast<int>(kept.nodes.size());
    kept.nodes.push_back(net.nodes[i]);
  }
  for (auto& e : net.edges) {
    const int a = renumber[static_cast<std::size_t>(e.a)];
    const int b = renumber[static_cast<std::size_t>(e.b)];
    if (a >= 0 && b >= 0) kept.edges.push_back({a, b, e.nm, std::move(e.passage), e.oneway});
  }
  const std::size_t dropped = net.nodes.size() - kept.nodes.size();
  net = std::move(kept);
  return dropped;
}

std::size_t labelEdgesTouching(LaneNetwork& net, const Polygon& area, const std::string& name) {
  std::size_t labelled = 0;
  for (auto& e : net.edges) {
    if (!e.passage.empty()) continue;
    const geo::LatLon& a = net.nodes[static_cast<std::size_t>(e.a)];
    const geo::LatLon& b = net.nodes[static_cast<std::size_t>(e.b)];
    // The segment drawn the short way round from a.
    const geo::LonLat pa{a.lon, a.lat};
    const geo::LonLat pb{geo::nearestLon(b.lon, a.lon), b.lat};
    if (segmentTouchesPolygon(area, pa, pb)) {
      e.passage = name;
      ++labelled;
    }
  }
  return labelled;
}

std::string nodeId(std::size_t node) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "n%05zu", node);
  return buf;
}

std::string approachNodeId(std::size_t k) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "p%05zu", k);
  return buf;
}

std::vector<std::string> nodeIds(const LaneNetwork& net) {
  std::vector<std::string> ids;
  ids.reserve(net.nodes.size());
  char buf[32];
  for (std::size_t i = 0; i < net.nodes.size(); ++i) {
    if (i < net.approachFrom && i < net.trafficFrom) {
      ids.push_back(nodeId(i));
    } else if (i < net.trafficFrom) {
      ids.push_back(approachNodeId(i - net.approachFrom));
    } else {
      std::snprintf(buf, sizeof buf, "t%05zu", i - net.trafficFrom);
      ids.push_back(buf);
    }
  }
  return ids;
}

std::string passageKey(std::string_view idA, std::string_view idB) {
  std::string key;
  const bool swap = idB < idA;
  key.append(swap ? idB : idA);
  key += '|';
  key.append(swap ? idA : idB);
  return key;
}

geo::LatLon ringMiddle(const Polygon& polygon) {
  const Ring& ring = polygon.rings.at(0);
  std::size_t n = ring.size();
  if (n > 1 && ring.front() == ring.back()) --n;
  double lat = 0, lon = 0;
  for (std::size_t i = 0; i < n; ++i) {
    lat += ring[i].lat;
    lon += geo::nearestLon(ring[i].lon, ring[0].lon);
  }
  return {lat / static_cast<double>(n), geo::wrapLon(lon / static_cast<double>(n))};
}

namespace {

// The point of segment a–b nearest to c, on the plane tangent at c (longitudes scaled by cos φ).
geo::LatLon nearestOnSegment(geo::LatLon a, geo::LatLon b, geo::LatLon c) {
  const double k = std::cos(c.lat * geo::kDegToRad);
  const double ax = (geo::nearestLon(a.lon, c.lon) - c.lon) * k, ay = a.lat - c.lat;
  const double bx = (geo::nearestLon(b.lon, c.lon) - c.lon) * k, by = b.lat - c.lat;
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0.0;
  return {c.lat + ay + dy * t, geo::wrapLon(c.lon + (ax + dx * t) / k)};
}

}  // namespace

std::vector<PassagePlace> passagePlaces(const LaneNetwork& net, const std::map<std::string, geo::LatLon>& centres) {
  std::vector<PassagePlace> places;
  std::unordered_map<std::string, std::size_t> index;
  std::vector<std::vector<int>> nodesOf;
  for (const auto& e : net.edges) {
    if (e.passage.empty()) continue;
    auto [it, fresh] = index.try_emplace(e.passage, places.size());
    if (fresh) {
      places.push_back({e.passage, {}, 0});
      nodesOf.emplace_back();
    }
    ++places[it->second].edges;
    nodesOf[it->second].push_back(e.a);
    nodesOf[it->second].push_back(e.b);
  }
  for (std::size_t k = 0; k < places.size(); ++k) {
    const auto& nodes = nodesOf[k];
    if (auto centre = centres.find(places[k].name); centre != centres.end()) {
      const geo::LatLon c = centre->second;
      double best = 1e300;
      for (std::size_t i = 0; i + 1 < nodes.size(); i += 2) {
        const geo::LatLon p = nearestOnSegment(net.nodes[static_cast<std::size_t>(nodes[i])],
                                               net.nodes[static_cast<std::size_t>(nodes[i + 1])], c);
        const double d = geo::gcDistanceNm(c.lat, c.lon, p.lat, p.lon);
        if (d < best) {
          best = d;
          places[k].pos = p;
        }
      }
      continue;
    }
    const geo::LatLon first = net.nodes[static_cast<std::size_t>(nodes.front())];
    double lat = 0, lon = 0;
    for (int n : nodes) {
      const geo::LatLon& p = net.nodes[static_cast<std::size_t>(n)];
      lat += p.lat;
      lon += geo::nearestLon(p.lon, first.lon);
    }
    lat /= static_cast<double>(nodes.size());
    lon = geo::wrapLon(lon / static_cast<double>(nodes.size()));
    double best = 1e300;
    for (int n : nodes) {
      const geo::LatLon& p = net.nodes[static_cast<std::size_t>(n)];
      const double d = geo::gcDistanceNm(lat, lon, p.lat, p.lon);
      if (d < best) {
        best = d;
        places[k].pos = p;
      }
    }
  }
  return places;
}

}  // namespace korvanta::databuild

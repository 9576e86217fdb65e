#include "zones/zone_waypoints.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numbers>
#include <utility>

namespace korvanta::zones {
namespace {

constexpr double kRadToDeg = 180 / std::numbers::pi;
constexpr double kParallelDet = 1e-15;
constexpr std::array<double, 4> kSideSteps{0.000001, 0.0001, 0.001, 0.01};
constexpr double kMinProbeNm = 0.01;

constexpr std::pair<std::string_view, std::string_view> kShortNames[] = {
    {"eca-na-pac", "NAPAC"}, {"eca-na-atl", "NAATL"}, {"eca-na-hi", "HAWAI"}, {"eca-us-carib", "USCAR"},
    {"eca-nseca", "NSEA"}, {"eca-baltic", "BALT"}, {"eca-med", "MED"}, {"eca-canadian-arctic", "CARCT"},
    {"eca-norwegian-sea", "NORW"}, {"deca-china-coastal", "CHINA"}, {"deca-china-hainan", "HAIN"},
    {"hra-somalia", "SOMAL"}, {"hra-guinea", "GOG"}, {"hra-singapore", "SGP"}, {"wr-gulf-arabian-redsea", "ARAB"},
    {"wr-black-sea-azov", "BSEA"}, {"wr-gulf-of-guinea", "GOG"}, {"wr-cabo-delgado", "CABO"}, {"vra-ukmto-io", "UKMTO"},
    {"vra-mdat-gog", "MDAT"}, {"irtc-gulf-of-aden", "IRTC"}, {"yemeni-northern-route", "YNR"},
    {"yemeni-southern-route", "YSR"}, {"yemeni-waiting-area", "YWA"}, {"warlike-redsea-goa", "RSGOA"},
    {"warlike-black-sea", "BSEA"}, {"warlike-persian-gulf", "PGULF"}, {"warlike-israel-lebanon", "ISLB"},
    {"pssa-malpelo", "MALP"}, {"pssa-paracas", "PARAC"}, {"pssa-galapagos", "GALAP"}, {"pssa-jomard-entrance", "JOMAR"},
    {"pssa-tubbataha", "TUBBA"}, {"pssa-bonifacio", "BONIF"}, {"pssa-saba-bank", "SABA"}, {"pssa-canary-islands", "CANAR"},
    {"pssa-nusa-penida", "NUSA"}, {"pssa-gili-matra", "GILI"}, {"pssa-florida-keys", "FLKEY"},
    {"pssa-papahanaumokuakea", "PAPAH"}, {"pssa-nw-mediterranean", "NWMED"}, {"pssa-sabana-camaguey", "SABAN"},
    {"pssa-baltic-sea", "BALT"}, {"pssa-great-barrier-reef", "GBR"}, {"pssa-western-european-waters", "WEW"},
    {"pssa-wadden-sea", "WADD"}, {"sa-mediterranean", "MED"}, {"sa-baltic", "BALT"}, {"sa-north-sea", "NSEA"},
    {"sa-antarctic", "ANTAR"}, {"sa-black-sea", "BSEA"}, {"sa-red-sea", "RSEA"}, {"sa-gulf-of-aden", "GOA"},
    {"sa-gulfs", "GULFS"}, {"sa-wider-caribbean", "WCAR"}, {"sa-nw-european", "NWEU"}, {"sa-oman-arabian-sea", "OMAN"},
    {"sa-southern-south-african", "SSAF"},
};

double planeY(double lat) { return geo::mercatorY(lat) * kRadToDeg; }

geo::LegKind kindOf(std::span<const geo::LegKind> kinds, std::size_t leg) {
  return leg < kinds.size() ? kinds[leg] : geo::LegKind::Rhumb;
}

struct Crossing {
  std::size_t zone;
  double along;
  std::size_t leg;
  double f;  // fraction along the leg
  int side;  // +1 in, −1 out, 0 undetermined
};

// Positions along the track: cumulative leg lengths, and the point at a distance.
struct TrackMeasure {
  std::span<const geo::LatLon> pts;
  std::span<const geo::LegKind> kinds;
  std::vector<double> start;  // distance at each point
  TrackMeasure(std::span<const geo::LatLon> p, std::span<const geo::LegKind> k) : pts(p), kinds(k), start(p.size(), 0) {
    for (std::size_t i = 1; i < p.size(); ++i) start[i] = start[i - 1] + geo::legDistanceNm(p[i - 1], p[i], kindOf(k, i - 1));
  }
  double length() const { return start.empty() ? 0 : start.back(); }
  // The leg holding distance d (first leg whose end reaches it) and the position there.
  std::pair<std::size_t, geo::LatLon> at(double d) const {
    std::size_t leg = 0;
    while (leg + 2 < pts.size() && start[leg + 1] < d) ++leg;
    const double m = start[leg + 1] - start[leg];
    const double f = m > 0 ? std::clamp((d - start[leg]) / m, 0.0, 1.0) : 0;
    return {leg, geo::legInterpolate(pts[leg], pts[leg + 1], kindOf(kinds, leg), f)};
  }
};

}  // namespace

int waypointPriority(std::string_view category) {
  for (std::size_t i = 0; i < std::size(kWaypointPriority); ++i) {
    if (kWaypointPriority[i] == category) return static_cast<int>(i);
  }
  return static_cast<int>(std::size(kWaypointPriority));
}

std::string zoneShortName(std::string_view id) {
  for (const auto& [zid, name] : kShortNames) {
    if (zid == id) return std::string(name);
  }
  const std::size_t dash = id.find('-');
  const std::string_view rest = dash == std::string_view::npos ? id : id.substr(dash + 1);
  std::string out;
  for (char c : rest) {
    if (out.size() == 5) break;
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

ZoneCrossingIndex::ZoneCrossingIndex(std::shared_ptr<const RiskZoneSet> owned) : set_(std::move(owned)) {
  const RiskZoneSet& set = *set_;
  for (std::size_t z = 0; z < set.zones.size(); ++z) {
    const RiskZone& zone = set.zones[z];
    const std::size_t begin = edges_.size();
    for (const ZoneRing& ring : zone.rings) {
      // The ring as an area: the closing repeat dropped, the last point joined to the first.
      std::vector<geo::LonLat> pts = ring.pts;
      if (pts.size() > 1 && pts.front() == pts.back()) pts.pop_back();
      if (pts.size() < 3) continue;
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const geo::LonLat a = pts[i], b = pts[(i + 1) % pts.size()];
        const double bLon = geo::nearestLon(b.lon, a.lon);
        Edge e{z, a.lon, planeY(a.lat), bLon, planeY(b.lat), 0};
        // Inside side: probe perpendicular to the edge in degrees at its mid-point.
        const double mx = (a.lon + bLon) / 2, my = (a.lat + b.lat) / 2;
        const double dx = bLon - a.lon, dy = b.lat - a.lat, len = std::hypot(dx, dy);
        if (len > 0) {
          for (const double eps : kSideSteps) {
            const double nx = -dy / len * eps, ny = dx / len * eps;
            const bool left = riskZoneContains(zone, my + ny, mx + nx), right = riskZoneContains(zone, my - ny, mx - nx);
            if (left != right) {
              e.side = left ? 1 : -1;
              break;
            }
          }
        }
        edges_.push_back(e);
      }
    }
    zoneEdges_.emplace_back(begin, edges_.size());
    ZoneBox box{0, 0, 0, 0, zone.hasBox};
    if (zone.hasBox) box = {(zone.west + zone.east) / 2, (zone.east - zone.west) / 2, planeY(zone.south), planeY(zone.north), true};
    boxes_.push_back(box);
  }
}

std::vector<ZoneWaypoint> zoneWaypoints(const ZoneCrossingIndex& index, std::span<const geo::LatLon> pts,
                                        std::span<const geo::LegKind> kinds, const std::set<std::string>& categories) {
  const RiskZoneSet& set = index.set();
  std::vector<std::size_t> chosen;
  for (std::size_t z = 0; z < set.zones.size(); ++z) {
    if (categories.contains(set.zones[z].category)) chosen.push_back(z);
  }
  std::vector<ZoneWaypoint> out;
  if (pts.size() < 2 || chosen.empty()) return out;
  const TrackMeasure measure(pts, kinds);

  // 1. Crossings of every leg piece with every edge.
  std::vector<Crossing> crossings;
  double xPrev = pts[0].lon;
  for (std::size_t leg = 0; leg + 1 < pts.size(); ++leg) {
    const geo::LatLon a = pts[leg], b = pts[leg + 1];
    const geo::LegKind kind = kindOf(kinds, leg);
    const double m = measure.start[leg + 1] - measure.start[leg];
    const int pieces = kind == geo::LegKind::Gc ? std::max(1, static_cast<int>(std::ceil(m / kPieceNm))) : 1;
    std::vector<std::pair<double, double>> xy;  // plane points of the pieces
    for (int p = 0; p <= pieces; ++p) {
      const geo::LatLon q = p == 0 ? a : p == pieces ? b : geo::gcInterpolate(a, b, static_cast<double>(p) / pieces);
      const double x = geo::nearestLon(q.lon, p == 0 ? xPrev : xy.back().first);
      xy.emplace_back(x, planeY(q.lat));
    }
    xPrev = xy.back().first;
    double x0 = 1e18, x1 = -1e18, y0 = 1e18, y1 = -1e18;
    for (const auto& [x, y] : xy) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    const double xc = (x0 + x1) / 2;
    for (const std::size_t z : chosen) {
      const ZoneCrossingIndex::ZoneBox& box = index.boxes()[z];
      if (box.has) {
        if (box.yMax < y0 || box.yMin > y1) continue;
        const double c = geo::nearestLon(box.xMid, xc);
        if (c + box.xHalf < x0 || c - box.xHalf > x1) continue;
      }
      const auto [eb, ee] = index.zoneEdges()[z];
      for (std::size_t k = eb; k < ee; ++k) {
        const ZoneCrossingIndex::Edge& e = index.edges()[k];
        if (std::max(e.y1, e.y2) < y0 || std::min(e.y1, e.y2) > y1) continue;
        const double shift = geo::nearestLon((e.x1 + e.x2) / 2, xc) - (e.x1 + e.x2) / 2;
        const double ex1 = e.x1 + shift, ex2 = e.x2 + shift;
        if (std::max(ex1, ex2) < x0 || std::min(ex1, ex2) > x1) continue;
        const double edx = ex2 - ex1, edy = e.y2 - e.y1;
        for (int p = 0; p < pieces; ++p) {
          const auto [px, py] = xy[static_cast<std::size_t>(p)];
          const double pdx = xy[static_cast<std::size_t>(p) + 1].first - px, pdy = xy[static_cast<std::size_t>(p) + 1].second - py;
          const double det = pdx * edy - pdy * edx;
          if (std::abs(det) < kParallelDet) continue;
          const double qx = ex1 - px, qy = e.y1 - py;
          const double zt = (qx * edy - qy * edx) / det;
          const double g = (qx * pdy - qy * pdx) / det;
          if (zt < 0 || zt >= 1 || g < 0 || g >= 1) continue;
          const double f = (p + zt) / pieces;
          const bool rightToLeft = edx * pdy - edy * pdx > 0;
          const int side = e.side == 0 ? 0 : ((rightToLeft ? 1 : -1) == e.side ? 1 : -1);
          crossings.push_back({z, measure.start[leg] + f * m, leg, f, side});
        }
      }
    }
  }
  std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& x, const Crossing& y) { return x.along < y.along; });

  // 2. Groups of crossings of one category, each giving at most one waypoint.
  const auto insideCategory = [&](std::string_view cat, double lat, double lon, const std::vector<std::size_t>& except) {
    for (const std::size_t z : chosen) {
      if (set.zones[z].category != cat || std::find(except.begin(), except.end(), z) != except.end()) continue;
      if (riskZoneContains(set.zones[z], lat, lon)) return true;
    }
    return false;
  };
  const auto positionOf = [&](const Crossing& c) {
    return geo::legInterpolate(pts[c.leg], pts[c.leg + 1], kindOf(kinds, c.leg), c.f);
  };
  std::vector<char> consumed(crossings.size(), 0);
  std::map<std::string, int> counter;
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    if (consumed[i]) continue;
    const std::string& cat = set.zones[crossings[i].zone].category;
    std::vector<std::size_t> group;
    for (std::size_t j = i; j < crossings.size() && crossings[j].along - crossings[i].along <= kGroupNm; ++j) {
      if (!consumed[j] && set.zones[crossings[j].zone].category == cat) group.push_back(j), consumed[j] = 1;
    }
    std::map<std::size_t, int> zoneSide;
    for (const std::size_t j : group) {
      const auto [it, added] = zoneSide.emplace(crossings[j].zone, crossings[j].side);
      if (!added && it->second != crossings[j].side) it->second = 0;
    }
    const bool decided = std::all_of(zoneSide.begin(), zoneSide.end(), [](const auto& s) { return s.second != 0; });
    bool before = false, after = false;
    if (decided) {
      std::vector<std::size_t> zonesIn;
      for (const auto& [z, s] : zoneSide) zonesIn.push_back(z);
      const geo::LatLon p = positionOf(crossings[i]);
      const bool q = insideCategory(cat, p.lat, p.lon, zonesIn);
      const auto any = [&](int side) { return std::any_of(zoneSide.begin(), zoneSide.end(), [&](const auto& s) { return s.second == side; }); };
      before = q || any(-1);
      after = q || any(1);
    } else {
      const double at = crossings[i].along;
      double back = kProbeMaxNm, fwd = kProbeMaxNm;
      for (std::size_t j = i; j-- > 0;) {
        if (set.zones[crossings[j].zone].category == cat && at - crossings[j].along >= kGroupNm) {
          back = std::min(kProbeMaxNm, (at - crossings[j].along) / 2);
          break;
        }
      }
      for (std::size_t j = i + 1; j < crossings.size(); ++j) {
        if (set.zones[crossings[j].zone].category == cat && crossings[j].along - at >= kGroupNm) {
          fwd = std::min(kProbeMaxNm, (crossings[j].along - at) / 2);
          break;
        }
      }
      const auto probe = [&](double d) {
        const geo::LatLon p = measure.at(std::clamp(d, 0.0, measure.length())).second;
        return insideCategory(cat, p.lat, p.lon, {});
      };
      before = probe(at - std::max(back, kMinProbeNm));
      after = probe(at + std::max(fwd, kMinProbeNm));
    }
    if (before == after) continue;
    const std::string dir = after ? "in" : "out";
    std::size_t rep = group.front();
    for (const std::size_t j : group) {
      if (crossings[j].side == (after ? 1 : -1)) {
        rep = j;
        break;
      }
    }
    const Crossing& c = crossings[rep];
    const RiskZone& zone = set.zones[c.zone];
    const ZoneCategory* category = zoneCategory(zone.category);
    ZoneWaypoint w;
    w.key = fmt::format("{}:{}:{}", zone.id, dir, ++counter[zone.id + ":" + dir]);
    w.zoneId = zone.id;
    w.zoneLabel = zone.label;
    w.category = zone.category;
    w.dir = dir;
    const geo::LatLon p = positionOf(c);
    w.lat = p.lat;
    w.lon = p.lon;
    w.leg = c.leg;
    w.alongNm = c.along;
    w.name = fmt::format("{}-{} {}", category ? category->code : "", after ? "IN" : "OUT", zoneShortName(zone.id));
    out.push_back(std::move(w));
  }

  // 3. Brief clips: an entry and an exit of one category less than kClipNm apart both go.
  for (std::size_t i = 0; i < out.size();) {
    std::size_t next = i + 1;
    while (next < out.size() && out[next].category != out[i].category) ++next;
    if (next < out.size() && out[next].dir != out[i].dir && out[next].alongNm - out[i].alongNm < kClipNm) {
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(next));
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }

  // 4. Coincident waypoints merge into the one of the first category in priority.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].mergedInto) continue;
    for (std::size_t j = i + 1; j < out.size() && out[j].alongNm - out[i].alongNm < kClipNm; ++j) {
      if (out[j].mergedInto) continue;
      if (waypointPriority(out[j].category) < waypointPriority(out[i].category)) {
        out[i].mergedInto = out[j].key;
        break;
      }
      out[j].mergedInto = out[i].key;
    }
  }
  return out;
}

std::vector<ChangeoverWaypoint> changeoverWaypoints(std::span<const ZoneWaypoint> ecaEntries, std::span<const geo::LatLon> pts,
                                                    std::span<const geo::LegKind> kinds, double speedKn, double hours) {
  std::vector<ChangeoverWaypoint> out;
  if (pts.size() < 2 || !(speedKn > 0)) return out;
  const TrackMeasure measure(pts, kinds);
  for (const ZoneWaypoint& w : ecaEntries) {
    if (w.category != "eca" || w.dir != "in" || w.mergedInto) continue;
    const double d = w.alongNm - speedKn * hours;
    if (d < 0 || d > measure.length()) continue;
    const auto [leg, p] = measure.at(d);
    out.push_back({w.key, w.name, "C/O-" + zoneShortName(w.zoneId), d, p.lat, p.lon, leg});
  }
  return out;
}

InsertedTrack insertTrackPoints(std::span<const geo::LatLon> pts, std::span<const geo::LegKind> kinds,
                                std::span<const TrackInsert> inserts) {
  std::map<std::size_t, std::string> renamed;  // existing point → name
  std::vector<std::vector<std::pair<double, const TrackInsert*>>> queued(pts.size());
  for (const TrackInsert& t : inserts) {
    if (t.leg + 1 >= pts.size()) continue;
    const geo::LatLon a = pts[t.leg], b = pts[t.leg + 1];
    const double fromStart = geo::gcDistanceNm(a.lat, a.lon, t.lat, t.lon);
    if (fromStart <= kSnapNm) {
      renamed.emplace(t.leg, t.name);
    } else if (geo::gcDistanceNm(b.lat, b.lon, t.lat, t.lon) <= kSnapNm) {
      renamed.emplace(t.leg + 1, t.name);
    } else {
      const double len = geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
      queued[t.leg].emplace_back(len > 0 ? fromStart / len : 0, &t);
    }
  }
  InsertedTrack out;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    out.oldToNew.push_back(static_cast<int>(out.pts.size()));
    if (const auto r = renamed.find(i); r != renamed.end()) out.named[static_cast<int>(out.pts.size())] = r->second;
    out.pts.push_back(pts[i]);
    if (i + 1 == pts.size()) break;
    const geo::LegKind kind = kindOf(kinds, i);
    std::stable_sort(queued[i].begin(), queued[i].end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [f, t] : queued[i]) {
      out.named[static_cast<int>(out.pts.size())] = t->name;
      out.pts.push_back({t->lat, t->lon});
      out.kinds.push_back(kind);
    }
    out.kinds.push_back(kind);
  }
  return out;
}

}  // namespace korvanta::zones

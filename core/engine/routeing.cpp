#include "engine/routeing.hpp"

#include "geo/leg_sampler.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace korvanta::engine {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kRayNm = 6.0;
constexpr int kMaxCellSpan = 200;

int gridRow(double lat) { return static_cast<int>(std::floor((lat + 90.0) * 10.0)); }
int gridCol(double lon) { return static_cast<int>(std::floor((lon + 180.0) * 10.0)); }
std::int64_t cellKey(int row, int col) { return static_cast<std::int64_t>(row) * 3600 + ((col % 3600) + 3600) % 3600; }

// Compass direction (degrees, 0…360) of a vector in a local east–north plane.
double direction(double east, double north) {
  const double d = std::atan2(east, north) * geo::kRadToDeg;
  return d < 0 ? d + 360.0 : d;
}

// The smaller angle between two directions, 0…180.
double angleBetween(double a, double b) {
  double d = std::fmod(std::abs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

// Whole turns that bring `lonA` nearest to `lon` (k = round((lon − lonA)/360), halves up).
double turnShift(double lon, double lonA) { return 360.0 * std::floor((lon - lonA) / 360.0 + 0.5); }

// The document is large (megabytes of positions) and read at start-up, so it is read with
// RapidJSON, several times faster than the general reader; full precision keeps every number
// the nearest double, as everywhere else.
using Value = rapidjson::Value;

std::vector<geo::LatLon> readLine(const Value& coords) {
  if (!coords.IsArray()) throw std::runtime_error("a line is not an array of positions");
  std::vector<geo::LatLon> line;
  line.reserve(coords.Size());
  for (const Value& p : coords.GetArray()) {
    if (!p.IsArray() || p.Size() < 2 || !p[0].IsNumber() || !p[1].IsNumber())
      throw std::runtime_error("a position is not a pair of numbers");
    line.push_back({p[1].GetDouble(), p[0].GetDouble()});
  }
  return line;
}

const Value* member(const Value& o, const char* key) {
  const auto it = o.FindMember(key);
  return it == o.MemberEnd() ? nullptr : &it->value;
}

std::string textOf(const Value& o, const char* key) {
  const Value* v = member(o, key);
  return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string{};
}

}  // namespace

BoundaryClass boundaryClass(std::string_view kind, bool area, bool directed) {
  if (kind == "zone" || kind == "zone_buffered" || kind == "separation_line" || kind == "lane_pair_offset")
    return BoundaryClass::Separation;
  if (kind == "boundary" || kind == "itz") return BoundaryClass::Limit;
  if (kind == "lane" || kind == "flow") {
    if (area) return BoundaryClass::Outline;
    return directed ? BoundaryClass::LaneLine : BoundaryClass::Limit;
  }
  if (kind == "dw_route" || kind == "two_way") {
    if (area) return BoundaryClass::Outline;
    return directed ? BoundaryClass::None : BoundaryClass::Limit;
  }
  return BoundaryClass::None;
}

RouteingRead parseRouteingData(std::string_view text) {
  RouteingRead out;
  try {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
        text.data(), text.size());
    if (doc.HasParseError()) {
      throw std::runtime_error(fmt::format("not valid JSON ({} at byte {})", rapidjson::GetParseError_En(doc.GetParseError()),
                                           doc.GetErrorOffset()));
    }
    if (!doc.IsObject()) throw std::runtime_error("the document is not a JSON object");
    const Value* version = member(doc, "schema_version");
    if (!version || !version->IsNumber() || version->GetDouble() != 1) throw std::runtime_error("schema_version is not 1");
    const Value* features = member(doc, "features");
    if (!features || !features->IsArray()) throw std::runtime_error("there is no features list");
    RouteingData data;
    data.attribution = textOf(doc, "attribution");
    if (const Value* sources = member(doc, "sources"); sources && sources->IsArray()) {
      for (const Value& s : sources->GetArray()) {
        if (!s.IsObject()) continue;
        data.sources.push_back({textOf(s, "id"), textOf(s, "name"), textOf(s, "publisher"), textOf(s, "licence"),
                                textOf(s, "attribution")});
      }
    }
    data.measures.reserve(features->Size());
    std::size_t index = 0;
    for (const Value& f : features->GetArray()) {
      ++index;
      const Value* g = f.IsObject() ? member(f, "geometry") : nullptr;
      if (!g || !g->IsObject()) throw std::runtime_error(fmt::format("feature {} has no geometry", index));
      RouteingMeasure m;
      m.kind = textOf(f, "kind");
      m.source = textOf(f, "source");
      const Value* directed = member(f, "directed");
      m.directed = directed && directed->IsBool() && directed->GetBool();
      const std::string type = textOf(*g, "type");
      static const Value kNone;
      const Value* found = member(*g, "coordinates");
      const Value& c = found ? *found : kNone;
      try {
        if (type == "LineString") {
          m.lines.push_back(readLine(c));
        } else if (type == "MultiLineString" || type == "Polygon") {
          m.area = type == "Polygon";
          if (!c.IsArray()) throw std::runtime_error("a line is not an array of positions");
          for (const Value& line : c.GetArray()) m.lines.push_back(readLine(line));
        } else if (type == "MultiPolygon") {
          m.area = true;
          if (!c.IsArray()) throw std::runtime_error("a line is not an array of positions");
          for (const Value& polygon : c.GetArray()) {
            if (!polygon.IsArray()) throw std::runtime_error("a line is not an array of positions");
            for (const Value& ring : polygon.GetArray()) m.lines.push_back(readLine(ring));
          }
        } else {
          continue;
        }
      } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format("feature {}: {}", index, e.what()));
      }
      data.measures.push_back(std::move(m));
    }
    out.data = std::move(data);
  } catch (const std::exception& e) {
    out.error = fmt::format("routeing_merged.json: {}", e.what());
  }
  return out;
}

std::string routeingCredit(const RouteingData& data) {
  auto open = [](const RouteingSource& s) {
    return s.licence.find("ODbL") != std::string::npos || s.licence.find("Open Government Licence") != std::string::npos;
  };
  std::vector<std::string> parts;
  for (int pass = 0; pass < 2; ++pass) {
    for (const RouteingSource& s : data.sources) {
      if (open(s) != (pass == 0)) continue;
      const std::string& text = s.attribution.empty() ? data.attribution : s.attribution;
      if (!text.empty() && std::find(parts.begin(), parts.end(), text) == parts.end()) parts.push_back(text);
    }
  }
  if (parts.empty() && !data.attribution.empty()) parts.push_back(data.attribution);
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

RouteingCounts countRouteing(const RouteingData& data) {
  RouteingCounts c;
  c.features = data.measures.size();
  for (const auto& m : data.measures) {
    ++c.bySource[m.source.empty() ? "(none)" : m.source];
    ++c.byKind[m.kind.empty() ? "(none)" : m.kind];
  }
  return c;
}

const std::uint32_t* RouteingIndex::Grid::find(std::int64_t key, const std::uint32_t** end) const {
  auto it = cells.find(key);
  if (it == cells.end()) {
    *end = nullptr;
    return nullptr;
  }
  *end = items.data() + it->second.second;
  return items.data() + it->second.first;
}

RouteingIndex::Grid RouteingIndex::buildGrid(std::vector<std::pair<std::int64_t, std::uint32_t>>& pairs) {
  std::sort(pairs.begin(), pairs.end());
  Grid g;
  g.items.reserve(pairs.size());
  g.cells.reserve(pairs.size() / 2 + 1);
  for (std::size_t i = 0; i < pairs.size();) {
    std::size_t j = i;
    while (j < pairs.size() && pairs[j].first == pairs[i].first) g.items.push_back(pairs[j++].second);
    g.cells.emplace(pairs[i].first, std::pair{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
    i = j;
  }
  return g;
}

RouteingIndex::RouteingIndex(const RouteingData& data, std::span<const double> shortLaneEdges) {
  std::vector<std::pair<std::int64_t, std::uint32_t>> pairs;
  for (const auto& m : data.measures) {
    const BoundaryClass cls = boundaryClass(m.kind, m.area, m.directed);
    if (cls == BoundaryClass::None) continue;
    for (const auto& line : m.lines) {
      for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const geo::LatLon a = line[i], b = line[i + 1];
        const Segment s{a.lat, a.lon, b.lat, geo::nearestLon(b.lon, a.lon), cls};
        const auto id = static_cast<std::uint32_t>(segments_.size());
        segments_.push_back(s);
        const int r0 = gridRow(std::min(s.latA, s.latB)), r1 = gridRow(std::max(s.latA, s.latB));
        const int c0 = gridCol(std::min(s.lonA, s.lonB)), c1 = gridCol(std::max(s.lonA, s.lonB));
        if (r1 - r0 > kMaxCellSpan || c1 - c0 > kMaxCellSpan) continue;
        for (int r = r0; r <= r1; ++r)
          for (int c = c0; c <= c1; ++c) pairs.push_back({cellKey(r, c), id});
      }
    }
  }
  segmentGrid_ = buildGrid(pairs);
  seen_.assign(segments_.size(), 0);

  laneEdges_.assign(shortLaneEdges.begin(), shortLaneEdges.end() - static_cast<std::ptrdiff_t>(shortLaneEdges.size() % 4));
  pairs.clear();
  for (std::size_t e = 0; e < laneEdges_.size() / 4; ++e)
    pairs.push_back({cellKey(gridRow(laneEdges_[4 * e]), gridCol(laneEdges_[4 * e + 1])), static_cast<std::uint32_t>(e)});
  laneGrid_ = buildGrid(pairs);
}

template <class Visit>
void RouteingIndex::forEachSegment(geo::LatLon a, geo::LatLon b, Visit&& visit) const {
  if (++stamp_ == 0) std::fill(seen_.begin(), seen_.end(), 0), stamp_ = 1;
  const int r0 = gridRow(std::min(a.lat, b.lat)), r1 = gridRow(std::max(a.lat, b.lat));
  const int c0 = gridCol(std::min(a.lon, b.lon)), c1 = gridCol(std::max(a.lon, b.lon));
  for (int r = r0; r <= r1; ++r) {
    for (int col = c0; col <= c1; ++col) {
      const std::uint32_t* end = nullptr;
      for (const std::uint32_t* it = segmentGrid_.find(cellKey(r, col), &end); it && it != end; ++it) {
        if (seen_[*it] == stamp_) continue;
        seen_[*it] = stamp_;
        visit(*it);
      }
    }
  }
}

RouteingIndex buildRouteingIndex(const RouteingData& data, std::span<const double> shortLaneEdges) {
  return RouteingIndex(data, shortLaneEdges);
}

std::vector<std::uint32_t> RouteingIndex::crossings(std::span<const geo::LatLon> points) const {
  std::vector<std::uint32_t> hits;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const geo::LatLon p = points[i];
    const geo::LatLon q{points[i + 1].lat, geo::nearestLon(points[i + 1].lon, p.lon)};
    const double c = std::cos(p.lat * geo::kDegToRad);
    const double qx = (q.lon - p.lon) * c, qy = q.lat - p.lat;
    forEachSegment(p, q, [&](std::uint32_t id) {
      const Segment& s = segments_[id];
      const double shift = turnShift(p.lon, s.lonA);
      const double ax = (s.lonA + shift - p.lon) * c, ay = s.latA - p.lat;
      const double bx = (s.lonB + shift - p.lon) * c, by = s.latB - p.lat;
      const double d1 = qx * ay - qy * ax, d2 = qx * by - qy * bx;  // sides of a, b on the step's line
      const double ex = bx - ax, ey = by - ay;
      const double d3 = ex * (0 - ay) - ey * (0 - ax), d4 = ex * (qy - ay) - ey * (qx - ax);
      if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) hits.push_back(id);
    });
  }
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  return hits;
}

double RouteingIndex::ray(double lat, double lon, double bearingDeg, double courseDeg, double laneCourseDeg,
                          std::span<const std::uint32_t> excluded) const {
  if (segments_.empty()) return kInf;
  const double b = bearingDeg * geo::kDegToRad;
  const double dx = std::sin(b), dy = std::cos(b);
  const double endLat = lat + dy * kRayNm / 60.0;
  const double endLon = lon + dx * kRayNm / 60.0 / std::max(0.05, std::cos(lat * geo::kDegToRad));
  const double c60 = std::cos(lat * geo::kDegToRad) * 60.0;
  double best = kInf;
  forEachSegment({lat, lon}, {endLat, endLon}, [&](std::uint32_t id) {
    if (!excluded.empty() && std::binary_search(excluded.begin(), excluded.end(), id)) return;
    const Segment& s = segments_[id];
    const double shift = turnShift(lon, s.lonA);
    const double ax = (s.lonA + shift - lon) * c60, ay = (s.latA - lat) * 60.0;
    const double ex = (s.lonB + shift - lon) * c60 - ax, ey = (s.latB - lat) * 60.0 - ay;
    const double det = dx * ey - dy * ex;
    if (std::abs(det) < 1e-12) return;
    const double t = (ax * ey - ay * ex) / det;
    const double u = (ax * dy - ay * dx) / det;
    if (u < 0 || u > 1 || t < 0.02 || t > kRayNm) return;
    const double segDir = direction(ex, ey);
    const double off = angleBetween(segDir, courseDeg);
    if (off > 45.0 && off < 135.0) return;
    double dist = t;
    if (s.cls == BoundaryClass::LaneLine) {
      if (angleBetween(segDir, laneCourseDeg) < 150.0) return;
      dist = t / 2.0;
    }
    best = std::min(best, dist);
  });
  return best;
}

// The cells a ray of kRayNm from any of the points can touch: the points' latitudes ± kRayNm,
// their longitudes ± kRayNm at the highest latitude reached (as the ray's own box, whose
// east–west reach grows as 1 / max(0.05, cos φ)). With `wholeCells` the box covers every position
// in the grid cells of the points (one answer per cell).
bool RouteingIndex::segmentsWithinReach(std::span<const geo::LatLon> points, bool wholeCells) const {
  if (points.empty() || segmentGrid_.cells.empty()) return false;
  double south = points.front().lat, north = south, west = points.front().lon, east = west;
  for (const geo::LatLon& p : points) {
    const double lon = geo::nearestLon(p.lon, points.front().lon);
    south = std::min(south, p.lat), north = std::max(north, p.lat);
    west = std::min(west, lon), east = std::max(east, lon);
  }
  if (wholeCells) {
    south = gridRow(south) / 10.0 - 90.0, north = (gridRow(north) + 1) / 10.0 - 90.0;
    west = gridCol(west) / 10.0 - 180.0, east = (gridCol(east) + 1) / 10.0 - 180.0;
  }
  const double top = std::min(90.0, std::max(std::abs(south), std::abs(north)) + kRayNm / 60.0);
  const double reachLon = kRayNm / 60.0 / std::max(0.05, std::cos(top * geo::kDegToRad));
  const int r0 = gridRow(south - kRayNm / 60.0), r1 = gridRow(north + kRayNm / 60.0);
  const int c0 = gridCol(west - reachLon), c1 = gridCol(east + reachLon);
  if (static_cast<std::int64_t>(r1 - r0 + 1) * (c1 - c0 + 1) > 20000) return true;  // too wide to ask: assume so
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      if (segmentGrid_.cells.count(cellKey(r, c)) != 0) return true;
    }
  }
  return false;
}

std::optional<double> RouteingIndex::laneAt(double lat, double lon, double courseDeg) const {
  const int r0 = gridRow(lat), c0 = gridCol(lon);
  const double c60 = std::cos(lat * geo::kDegToRad) * 60.0;
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      const std::uint32_t* end = nullptr;
      for (const std::uint32_t* it = laneGrid_.find(cellKey(r0 + dr, c0 + dc), &end); it && it != end; ++it) {
        const double* e = &laneEdges_[4 * *it];
        const double ax = (e[1] + turnShift(lon, e[1]) - lon) * c60, ay = (e[0] - lat) * 60.0;
        const double bx = (e[3] + turnShift(lon, e[3]) - lon) * c60, by = (e[2] - lat) * 60.0;
        const double ex = bx - ax, ey = by - ay, len2 = ex * ex + ey * ey;
        if (len2 < 1e-9) continue;
        const double t = std::clamp(-(ax * ex + ay * ey) / len2, 0.0, 1.0);
        if (std::hypot(ax + t * ex, ay + t * ey) > 0.3) continue;
        const double dir = direction(ex, ey);
        const double off = angleBetween(dir, courseDeg);
        if (off <= 30.0 || off >= 150.0) return dir;
      }
    }
  }
  return std::nullopt;
}

std::optional<LegRoom> RouteingIndex::room(geo::LatLon from, geo::LatLon to, bool gc) const {
  const geo::LegKind kind = gc ? geo::LegKind::Gc : geo::LegKind::Rhumb;
  const double d = geo::legDistanceNm(from, to, kind);
  if (!(d > 0.01) || segments_.empty()) return std::nullopt;
  const int n = std::max(2, std::min(1200, static_cast<int>(std::ceil(d / 0.25))));
  const geo::LegSampler leg(from, to, kind, n);
  std::vector<geo::LatLon> pts(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) pts[static_cast<std::size_t>(i)] = leg.at(i);
  // No boundary within a ray's reach of any sample: both sides stay open.
  if (!segmentsWithinReach(pts)) return std::nullopt;
  const std::vector<std::uint32_t> excluded = crossings(pts);
  const double q = std::min(0.25, d / 4.0) / d;
  auto at = [&](double f) { return leg.atFraction(std::clamp(f, 0.0, 1.0)); };
  double port = kInf, stbd = kInf;
  bool inLane = false;
  std::int64_t nearKey = -1;  // the grid cell of the last sample, and whether boundaries are within reach of it
  bool near = false;
  for (int i = 1; i < n; ++i) {
    const geo::LatLon p = pts[static_cast<std::size_t>(i)];
    if (const std::int64_t key = cellKey(gridRow(p.lat), gridCol(p.lon)); key != nearKey) {
      nearKey = key;
      near = segmentsWithinReach(std::span<const geo::LatLon>(&p, 1), true);
    }
    // Without boundaries in reach the rays find nothing; the lane matters only for the leg's flag.
    if (!near && inLane) continue;
    const double f = static_cast<double>(i) / n;
    const geo::LatLon a = at(f - q), b = at(f + q);
    const double course = direction((geo::nearestLon(b.lon, a.lon) - a.lon) * std::cos(a.lat * geo::kDegToRad), b.lat - a.lat);
    const std::optional<double> lane = laneAt(p.lat, p.lon, course);
    if (lane) inLane = true;
    if (!near) continue;
    const double laneCourse = lane ? *lane : course;
    port = std::min(port, ray(p.lat, p.lon, course - 90.0, course, laneCourse, excluded));
    stbd = std::min(stbd, ray(p.lat, p.lon, course + 90.0, course, laneCourse, excluded));
  }
  if (std::isinf(port) && std::isinf(stbd)) return std::nullopt;
  LegRoom r;
  r.inLane = inLane;
  if (inLane && (std::isinf(port) || std::isinf(stbd))) {
    r.mirrored = true;
    if (std::isinf(port)) port = stbd;
    else stbd = port;
  }
  auto fix = [](double v) { return std::isinf(v) ? v : std::max(0.05, std::floor(v * 100.0 + 1e-9) / 100.0); };
  r.port = fix(port);
  r.stbd = fix(stbd);
  return r;
}

// ---- LaneIndex ----

namespace {

std::int64_t nodeCellKey(double lat, double lon) {
  const std::int64_t row = std::llround(lat * 1000.0) + 90000;
  const std::int64_t col = ((std::llround((lon + 180.0) * 1000.0) % 360000) + 360000) % 360000;
  return row * 360000 + col;
}

std::uint64_t stepKey(int from, int to) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(from)) << 32) | static_cast<std::uint32_t>(to);
}

}  // namespace

LaneIndex::LaneIndex(std::span<const double> laneEdges) {
  auto nodeOf = [&](double lat, double lon) {
    auto& cell = nodeGrid_[nodeCellKey(lat, lon)];
    for (int n : cell) {
      const geo::LatLon& p = nodes_[static_cast<std::size_t>(n)];
      if (std::abs(p.lat - lat) <= 1e-6 && std::abs(p.lon - lon) <= 1e-6) return n;
    }
    const int n = static_cast<int>(nodes_.size());
    nodes_.push_back({lat, lon});
    cell.push_back(n);
    return n;
  };
  const std::size_t count = laneEdges.size() / 4;
  for (std::size_t e = 0; e < count; ++e) {
    const double* x = &laneEdges[4 * e];
    const int a = nodeOf(x[0], x[1]);
    const int b = nodeOf(x[2], x[3]);
    steps_.insert(stepKey(a, b));
    ++edges_;
    if (geo::gcDistanceNm(x[0], x[1], x[2], x[3]) > 2.5) continue;
    const auto id = static_cast<std::uint32_t>(nearEdges_.size() / 4);
    nearEdges_.insert(nearEdges_.end(), x, x + 4);
    const double lonB = geo::nearestLon(x[3], x[1]);
    const double south = std::min(x[0], x[2]) - 3.0 / 60.0, north = std::max(x[0], x[2]) + 3.0 / 60.0;
    const double c = std::max(0.2, std::cos(std::max(std::abs(south), std::abs(north)) * geo::kDegToRad));
    const double west = std::min(x[1], lonB) - 3.0 / 60.0 / c, east = std::max(x[1], lonB) + 3.0 / 60.0 / c;
    for (int r = gridRow(south); r <= gridRow(north); ++r)
      for (int col = gridCol(west); col <= gridCol(east); ++col) nearGrid_[cellKey(r, col)].push_back(id);
  }
}

LaneIndex buildLaneIndex(std::span<const double> laneEdges) { return LaneIndex(laneEdges); }

std::vector<int> LaneIndex::nodesNear(double lat, double lon) const {
  std::vector<int> out;
  const std::int64_t row = std::llround(lat * 1000.0) + 90000;
  const std::int64_t col = std::llround((lon + 180.0) * 1000.0);
  for (std::int64_t dr = -1; dr <= 1; ++dr) {
    for (std::int64_t dc = -1; dc <= 1; ++dc) {
      const std::int64_t key = (row + dr) * 360000 + (((col + dc) % 360000) + 360000) % 360000;
      auto it = nodeGrid_.find(key);
      if (it == nodeGrid_.end()) continue;
      for (int n : it->second) {
        const geo::LatLon& p = nodes_[static_cast<std::size_t>(n)];
        double dlon = std::abs(p.lon - lon);
        if (dlon > 180.0) dlon = 360.0 - dlon;
        if (std::abs(p.lat - lat) <= 1e-4 && dlon <= 1e-4) out.push_back(n);
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> LaneIndex::steps(std::span<const geo::LatLon> points) const {
  std::vector<std::uint8_t> out(points.size() > 1 ? points.size() - 1 : 0, 0);
  if (edges_ == 0 || points.size() < 2) return out;
  std::vector<int> prev = nodesNear(points[0].lat, points[0].lon);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    std::vector<int> next = nodesNear(points[i + 1].lat, points[i + 1].lon);
    for (int a : prev) {
      for (int b : next) {
        if (steps_.count(stepKey(a, b))) {
          out[i] = 1;
          break;
        }
      }
      if (out[i]) break;
    }
    prev = std::move(next);
  }
  return out;
}

bool LaneIndex::nearCell(double lat, double lon) const {
  auto it = nearGrid_.find(cellKey(gridRow(lat), gridCol(lon)));
  return it != nearGrid_.end() && !it->second.empty();
}

bool LaneIndex::nearChain(double lat, double lon) const {
  auto it = nearGrid_.find(cellKey(gridRow(lat), gridCol(lon)));
  if (it == nearGrid_.end()) return false;
  for (std::uint32_t e : it->second) {
    const double* x = &nearEdges_[4 * e];
    if (geo::crossTrackNm({lat, lon}, {x[0], x[1]}, {x[2], x[3]}) <= 3.0) return true;
  }
  return false;
}

}  // namespace korvanta::engine

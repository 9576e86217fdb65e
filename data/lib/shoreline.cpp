#include "shoreline.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvanta::databuild {
namespace {

constexpr int kN = Shoreline::kCellsPerDegree;
constexpr int kCols = 360 * kN;
constexpr int kRows = 180 * kN;

// Rows count from the south, columns from 180°W.
int rowOf(double lat) { return std::clamp(static_cast<int>(std::floor((lat + 90.0) * kN)), 0, kRows - 1); }
int colOf(double lon) { return std::clamp(static_cast<int>(std::floor((lon + 180.0) * kN)), 0, kCols - 1); }
double centreLat(int row) { return -90.0 + (row + 0.5) / kN; }
double centreLon(int col) { return -180.0 + (col + 0.5) / kN; }

double orient(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Whether p–q crosses a–b. Touching counts on one side only (a zero orientation is taken as
// negative), so a line through a shared vertex of two edges crosses exactly one of them or none.
bool crosses(double px, double py, double qx, double qy, double ax, double ay, double bx, double by) {
  if ((orient(px, py, qx, qy, ax, ay) > 0) == (orient(px, py, qx, qy, bx, by) > 0)) return false;
  return (orient(ax, ay, bx, by, px, py) > 0) != (orient(ax, ay, bx, by, qx, qy) > 0);
}

const char* skipSpace(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
  return p;
}

}  // namespace

Shoreline Shoreline::fromGmtText(std::string_view text) {
  Shoreline s;
  std::vector<std::uint32_t> from;
  bool open = false;  // the previous record belongs to the current segment
  std::size_t lineNo = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* eol = std::find(p, end, '\n');
    ++lineNo;
    const char* q = skipSpace(p, eol);
    if (q == eol || *q == '#') {
      // blank or comment
    } else if (*q == '>') {
      open = false;
    } else {
      double lon = 0, lat = 0;
      auto r1 = std::from_chars(q, eol, lon);
      const char* q2 = skipSpace(r1.ptr, eol);
      auto r2 = std::from_chars(q2, eol, lat);
      if (r1.ec != std::errc() || r2.ec != std::errc() || q2 == r1.ptr || std::fabs(lat) > 90.0)
        throw std::runtime_error("shoreline line " + std::to_string(lineNo) + " is not a longitude and a latitude");
      if (lon > 180.0) lon -= 360.0;  // 180° itself stays: a shore piece ending there ends there
      if (lon < -180.0) lon += 360.0;
      if (open) {
        from.push_back(static_cast<std::uint32_t>(s.x_.size() - 1));
      } else {
        ++s.segments_;
      }
      s.x_.push_back(lon);
      s.y_.push_back(lat);
      open = true;
    }
    p = eol + 1;
  }
  s.index(std::move(from));
  return s;
}

Shoreline Shoreline::fromRings(const std::vector<std::vector<geo::LonLat>>& rings) {
  Shoreline s;
  std::vector<std::uint32_t> from;
  for (const auto& ring : rings) {
    if (ring.size() < 3) continue;
    ++s.segments_;
    const std::size_t first = s.x_.size();
    for (const auto& v : ring) {
      if (s.x_.size() > first) from.push_back(static_cast<std::uint32_t>(s.x_.size() - 1));
      s.x_.push_back(v.lon);
      s.y_.push_back(v.lat);
    }
    if (!(ring.front() == ring.back())) {
      from.push_back(static_cast<std::uint32_t>(s.x_.size() - 1));
      s.x_.push_back(ring.front().lon);
      s.y_.push_back(ring.front().lat);
    }
  }
  s.index(std::move(from));
  return s;
}

void Shoreline::index(std::vector<std::uint32_t> from) {
  // Edges that jump across the antimeridian belong to no shore: the database writes a shore
  // that crosses it as two pieces ending at ±180°.
  std::erase_if(from, [&](std::uint32_t k) { return std::fabs(x_[k + 1] - x_[k]) > 180.0; });

  // Cells touched by each edge's bounding box, as (cell, edge) pairs sorted by cell.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  pairs.reserve(from.size() * 2);
  for (std::uint32_t k : from) {
    const int r0 = rowOf(std::min(y_[k], y_[k + 1])), r1 = rowOf(std::max(y_[k], y_[k + 1]));
    const int c0 = colOf(std::min(x_[k], x_[k + 1])), c1 = colOf(std::max(x_[k], x_[k + 1]));
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        pairs.push_back({static_cast<std::uint32_t>(r) * kCols + static_cast<std::uint32_t>(c), k});
  }
  std::sort(pairs.begin(), pairs.end());
  cellKeys_.clear();
  cellOffsets_.clear();
  cellEdges_.clear();
  cellEdges_.reserve(pairs.size());
  for (const auto& [cell, k] : pairs) {
    if (cellKeys_.empty() || cellKeys_.back() != cell) {
      cellKeys_.push_back(cell);
      cellOffsets_.push_back(static_cast<std::uint32_t>(cellEdges_.size()));
    }
    cellEdges_.push_back(k);
  }
  cellOffsets_.push_back(static_cast<std::uint32_t>(cellEdges_.size()));
  rowFirst_.assign(kRows + 1, 0);
  for (int r = 0; r <= kRows; ++r) {
    const std::uint32_t firstCell = static_cast<std::uint32_t>(r) * kCols;
    rowFirst_[static_cast<std::size_t>(r)] =
        static_cast<std::uint32_t>(std::lower_bound(cellKeys_.begin(), cellKeys_.end(), firstCell) - cellKeys_.begin());
  }

  // Per column, the latitudes at which shore edges cross the meridian of its cell centres.
  std::vector<std::uint32_t> colCount(kCols + 1, 0);
  auto spanned = [&](std::uint32_t k, auto&& visit) {
    const double xa = x_[k], xb = x_[k + 1];
    const int c0 = colOf(std::min(xa, xb)), c1 = colOf(std::max(xa, xb));
    for (int c = c0; c <= c1; ++c) {
      const double xc = centreLon(c);
      if ((xa > xc) != (xb > xc)) visit(c, y_[k] + (y_[k + 1] - y_[k]) * (xc - xa) / (xb - xa));
    }
  };
  for (std::uint32_t k : from) spanned(k, [&](int c, double) { ++colCount[static_cast<std::size_t>(c) + 1]; });
  for (int c = 0; c < kCols; ++c) colCount[static_cast<std::size_t>(c) + 1] += colCount[static_cast<std::size_t>(c)];
  std::vector<double> crossings(colCount.back());
  std::vector<std::uint32_t> fill(colCount.begin(), colCount.end() - 1);
  for (std::uint32_t k : from) spanned(k, [&](int c, double lat) { crossings[fill[static_cast<std::size_t>(c)]++] = lat; });

  centre_.assign((static_cast<std::size_t>(kRows) * kCols + 63) / 64, 0);
  for (int c = 0; c < kCols; ++c) {
    auto first = crossings.begin() + colCount[static_cast<std::size_t>(c)];
    auto last = crossings.begin() + colCount[static_cast<std::size_t>(c) + 1];
    std::sort(first, last, std::greater<>());
    // Walking south from the North Pole (open sea), each crossing flips land and water.
    bool land = false;
    auto next = first;
    for (int r = kRows - 1; r >= 0; --r) {
      const double lat = centreLat(r);
      while (next != last && *next > lat) {
        land = !land;
        ++next;
      }
      if (land) {
        const std::size_t cell = static_cast<std::size_t>(r) * kCols + static_cast<std::size_t>(c);
        centre_[cell >> 6] |= std::uint64_t{1} << (cell & 63);
      }
    }
  }
}

bool Shoreline::isLand(double lat, double lon) const {
  if (!(lon >= -180.0 && lon < 180.0)) lon = geo::wrapLon(lon);
  const int r = rowOf(lat), c = colOf(lon);
  const std::uint32_t cell = static_cast<std::uint32_t>(r) * kCols + static_cast<std::uint32_t>(c);
  bool land = centreLand(cell);
  const auto first = cellKeys_.begin() + rowFirst_[static_cast<std::size_t>(r)];
  const auto last = cellKeys_.begin() + rowFirst_[static_cast<std::size_t>(r) + 1];
  const auto it = std::lower_bound(first, last, cell);
  if (it == last || *it != cell) return land;
  const std::size_t slot = static_cast<std::size_t>(it - cellKeys_.begin());
  const double cx = centreLon(c), cy = centreLat(r);
  for (std::uint32_t e = cellOffsets_[slot]; e < cellOffsets_[slot + 1]; ++e) {
    const std::uint32_t k = cellEdges_[e];
    if (crosses(cx, cy, lon, lat, x_[k], y_[k], x_[k + 1], y_[k + 1])) land = !land;
  }
  return land;
}

double Shoreline::landNmAlong(geo::LatLon a, geo::LatLon b, double stepNm) const {
  const double length = geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
  const int steps = std::max(1, static_cast<int>(std::ceil(length / stepNm)));
  // Each sample stands for one step of the line, the two ends for half a step each.
  double land = 0;
  for (int i = 0; i <= steps; ++i) {
    const geo::LatLon p = geo::gcInterpolate(a, b, static_cast<double>(i) / steps);
    if (isLand(p.lat, p.lon)) land += (i == 0 || i == steps) ? 0.5 : 1.0;
  }
  return land * length / steps;
}

}  // namespace korvanta::databuild

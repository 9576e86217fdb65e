/*
 * Builds and measures route lines: a straight route through given points with great-circle leg
 * lengths and optional hours, the leg a dragged point fits with the least detour, and tag
 * positions for two lines. tagPoints compares the lines through sample, which thins each line, and
 * farthest, which picks the sample whose nearest point on the other line is most distant.
 */
#include "voyage/route_lines.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace korvanta::voyage {

namespace {

double nm(geo::LatLon a, geo::LatLon b) { return geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon); }
double nm(geo::LonLat a, geo::LonLat b) { return geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon); }

// Every k-th point and the last of a non-empty line, k = ⌈n / kTagSamples⌉.
std::vector<geo::LonLat> sample(std::span<const geo::LonLat> line) {
  // Worked: 302 points give step ⌈302/150⌉ = 3, taking indices 0, 3, …, 300; index 301 is appended
  // because 301 is not a multiple of 3. With 301 points, index 300 is already taken.
  const std::size_t step = std::max<std::size_t>(1, (line.size() + kTagSamples - 1) / kTagSamples);
  std::vector<geo::LonLat> out;
  out.reserve(line.size() / step + 2);
  for (std::size_t i = 0; i < line.size(); i += step) out.push_back(line[i]);
  // Requires a non-empty line; tagPoints checks this before calling.
  if ((line.size() - 1) % step != 0) out.push_back(line.back());
  return out;
}

// The sample of `from` whose nearest sample of `to` is farthest away; first on ties.
geo::LonLat farthest(const std::vector<geo::LonLat>& from, const std::vector<geo::LonLat>& to) {
  geo::LonLat best = from.front();
  double bestNm = -1;
  for (const geo::LonLat& p : from) {
    double near = std::numeric_limits<double>::infinity();
    for (const geo::LonLat& q : to) {
      near = std::min(near, nm(p, q));
      // Once p's nearest distance is at or below the best so far, p cannot win, so the inner scan
      // stops early.
      if (near <= bestNm) break;  // cannot beat the best any more
    }
    // Strict > keeps the first sample on ties.
    if (near > bestNm) {
      bestNm = near;
      best = p;
    }
  }
  return best;
}

}  // namespace

std::optional<engine::ComputedRoute> straightRoute(std::span<const geo::LatLon> points, double speedKn) {
  if (points.size() < 2) return std::nullopt;
  engine::ComputedRoute r;
  const bool timed = speedKn > 0;
  if (timed) r.legHours.emplace();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const geo::LatLon& p = points[i];
    // coords are unwrapped after the loop, while legPts keep the longitudes as given.
    r.coords.push_back({p.lon, p.lat});
    r.legPts.push_back({p.lon, p.lat});
    r.wpts.push_back(p);
    if (i == 0) continue;
    const double leg = nm(points[i - 1], p);
    r.legNm.push_back(leg);
    r.totalNm += leg;
    // One empty passage list per leg keeps legPassages the same length as legNm.
    r.legPassages.emplace_back();
    if (timed) r.legHours->push_back(leg / speedKn);
  }
  geo::unwrapLons(r.coords);
  if (timed) r.totalHours = r.totalNm / speedKn;
  return r;
}

std::optional<std::size_t> splitLeg(std::span<const geo::LatLon> stops, geo::LatLon p) {
  if (stops.size() < 2) return std::nullopt;
  std::size_t best = 0;
  double bestDetour = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    // By the triangle inequality the detour is never below zero, and it is zero when p lies on the
    // leg's great-circle segment.
    const double detour = nm(stops[i], p) + nm(p, stops[i + 1]) - nm(stops[i], stops[i + 1]);
    // Strict < keeps the lowest leg index on ties.
    if (detour < bestDetour) {
      bestDetour = detour;
      best = i;
    }
  }
  return best;
}

std::optional<std::pair<geo::LonLat, geo::LonLat>> tagPoints(std::span<const geo::LonLat> a,
                                                             std::span<const geo::LonLat> b) {
  if (a.empty() || b.empty()) return std::nullopt;
  const std::vector<geo::LonLat> sa = sample(a);
  const std::vector<geo::LonLat> sb = sample(b);
  return std::make_pair(farthest(sa, sb), farthest(sb, sa));
}

}  // namespace korvanta::voyage

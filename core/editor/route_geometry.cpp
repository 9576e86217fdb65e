#include "editor/route_geometry.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace korvanta::editor {
namespace {

using geo::LatLon;
using geo::LonLat;
using geo::OffsetNm;

constexpr double kEmptyLegNm = 1e-6;
constexpr double kArcStepDeg = 6;        // one arc piece per 6° of sweep …
constexpr int kMinArcSteps = 6;          // … and at least this many
constexpr double kGcSampleNm = 40;       // drawn great-circle legs: a point every 40 nm at most
constexpr double kRhumbSampleNm = 20;    // drawn rhumb legs: every 20 nm
constexpr int kMaxLegPieces = 200;
constexpr double kBandSampleNm = 20;     // corridor lines: a point per 20 nm …
constexpr int kMaxBandSamples = 120;     // … at most this many
constexpr double kCourseSpanNm = 0.5;    // local course taken over ± this (a quarter of a short leg)
constexpr double kLabelMinNm = 0.05;
constexpr double kKmPerNm = 1.852;
// Label zoom: a world of 512 px at zoom 0 spans 21,600 nm at the equator; s = 6.3 px per
// character of the longer line plus 28 px of margin.
constexpr double kWorldNm = 21600, kTilePx = 512, kCharPx = 6.3, kLabelMarginPx = 28;

OffsetNm add(OffsetNm a, OffsetNm b) { return {a.east + b.east, a.north + b.north}; }
OffsetNm sub(OffsetNm a, OffsetNm b) { return {a.east - b.east, a.north - b.north}; }
OffsetNm mul(OffsetNm a, double k) { return {a.east * k, a.north * k}; }
double dot(OffsetNm a, OffsetNm b) { return a.east * b.east + a.north * b.north; }
double cross(OffsetNm a, OffsetNm b) { return a.east * b.north - a.north * b.east; }
double len(OffsetNm a) { return std::hypot(a.east, a.north); }
OffsetNm unit(OffsetNm a) {
  const double l = len(a);
  return l > 0 ? mul(a, 1 / l) : OffsetNm{};
}
// The unit vector of a course (degrees true) in the local plane.
OffsetNm courseVector(double deg) { return {std::sin(deg * geo::kDegToRad), std::cos(deg * geo::kDegToRad)}; }
double courseOf(OffsetNm v) {
  const double c = std::atan2(v.east, v.north) * geo::kRadToDeg;
  return c < 0 ? c + 360 : c;
}

void appendContinuous(std::vector<LonLat>& line, LatLon p) {
  LonLat q{p.lon, p.lat};
  if (!line.empty()) q.lon = geo::nearestLon(q.lon, line.back().lon);
  line.push_back(q);
}

// The fractions of the leg arriving at i between which it is drawn (the tangent points).
struct LegSpan {
  double d = 0;
  double f0 = 0, f1 = 1;
};
LegSpan legSpan(std::span<const EditWaypoint> wps, std::span<const Turn> turns, std::size_t i) {
  LegSpan s;
  s.d = legNm(wps, i);
  if (s.d <= 0) return s;
  const double t0 = turns[i - 1].arc.empty() ? 0 : turns[i - 1].tangentNm;
  const double t1 = turns[i].arc.empty() ? 0 : turns[i].tangentNm;
  s.f0 = std::min(t0, s.d) / s.d;
  s.f1 = 1 - std::min(t1, s.d) / s.d;
  if (s.f1 < s.f0) s.f0 = s.f1 = (s.f0 + s.f1) / 2;
  return s;
}

// The course at fraction f of the leg a → b, taken over ± min(0.5, d/4) nm.
double localCourse(LatLon a, LatLon b, geo::LegKind kind, double d, double f) {
  const double q = d > 0 ? std::min(kCourseSpanNm, d / 4) / d : 0;
  const LatLon p = geo::legInterpolate(a, b, kind, std::max(0.0, f - q));
  const LatLon r = geo::legInterpolate(a, b, kind, std::min(1.0, f + q));
  return courseOf(geo::localOffsetNm(r, p));
}

LatLon offsetAlong(LatLon p, double courseDeg, double nm) { return geo::fromLocalOffset(mul(courseVector(courseDeg), nm), p); }

}  // namespace

Turn turnAt(std::span<const EditWaypoint> wps, std::size_t i) {
  Turn t;
  if (i == 0 || i + 1 >= wps.size()) return t;
  const LatLon p = wps[i - 1].pos(), w = wps[i].pos(), n = wps[i + 1].pos();
  const geo::LegKind kin = wps[i].legKind(), kout = wps[i + 1].legKind();
  const double a = geo::legDistanceNm(p, w, kin), b = geo::legDistanceNm(w, n, kout);
  if (a <= kEmptyLegNm || b <= kEmptyLegNm) {
    t.fitNm = 0;
    return t;
  }
  const LatLon pin = geo::legInterpolate(p, w, kin, 1 - std::min(a / 2, kTurnProbeNm) / a);
  const LatLon pout = geo::legInterpolate(w, n, kout, std::min(b / 2, kTurnProbeNm) / b);
  t.u1 = unit(geo::localOffsetNm(pin, w));
  t.u2 = unit(geo::localOffsetNm(pout, w));
  const double v = geo::kPi - std::acos(std::clamp(dot(t.u1, t.u2), -1.0, 1.0));
  t.angleDeg = v * geo::kRadToDeg;
  t.port = cross(mul(t.u1, -1), t.u2) > 0;
  if (t.angleDeg < kMinTurnDeg) return t;
  t.turns = true;
  const double half = v / 2;
  const double tanHalf = std::tan(half);
  t.fitNm = (std::min(a, b) / 2) / tanHalf;
  t.radiusNm = std::max(0.0, std::min(wps[i].radiusNm, t.fitNm));
  t.tangentNm = t.radiusNm * tanHalf;
  const OffsetNm bis = unit(add(t.u1, t.u2));
  if (t.angleDeg <= kMitreMaxDeg) {
    t.mitre = true;
    t.bisectorDeg = courseOf(bis);
    t.mitreFactor = 1 / std::cos(half);
  }
  if (t.radiusNm <= 0) return t;
  t.centre = mul(bis, t.radiusNm / std::cos(half));
  const OffsetNm t1 = mul(t.u1, t.tangentNm), t2 = mul(t.u2, t.tangentNm);
  const double a1 = std::atan2(t1.north - t.centre.north, t1.east - t.centre.east);
  const double a2 = std::atan2(t2.north - t.centre.north, t2.east - t.centre.east);
  double sweep = a2 - a1;
  while (sweep > geo::kPi) sweep -= 2 * geo::kPi;
  while (sweep < -geo::kPi) sweep += 2 * geo::kPi;
  const int steps = std::max(kMinArcSteps, static_cast<int>(std::ceil(std::abs(sweep) * geo::kRadToDeg / kArcStepDeg)));
  for (int j = 0; j <= steps; ++j) {
    const double ang = a1 + sweep * j / steps;
    t.arc.push_back(geo::fromLocalOffset(add(t.centre, {t.radiusNm * std::cos(ang), t.radiusNm * std::sin(ang)}), w));
  }
  // The ends lie exactly on the legs.
  t.arc.front() = geo::legInterpolate(p, w, kin, 1 - std::min(t.tangentNm, a) / a);
  t.arc.back() = geo::legInterpolate(w, n, kout, std::min(t.tangentNm, b) / b);
  return t;
}

std::vector<Turn> turnsOf(std::span<const EditWaypoint> wps) {
  std::vector<Turn> out;
  out.reserve(wps.size());
  for (std::size_t i = 0; i < wps.size(); ++i) out.push_back(turnAt(wps, i));
  return out;
}

std::vector<LonLat> legLine(std::span<const EditWaypoint> wps, std::span<const Turn> turns, std::size_t i) {
  std::vector<LonLat> line;
  const LatLon a = wps[i - 1].pos(), b = wps[i].pos();
  const LegSpan s = legSpan(wps, turns, i);
  const double step = wps[i].gc ? kGcSampleNm : kRhumbSampleNm;
  const int pieces = std::clamp(static_cast<int>(std::ceil(s.d * (s.f1 - s.f0) / step)), 1, kMaxLegPieces);
  for (int j = 0; j <= pieces; ++j) {
    const double f = s.f0 + (s.f1 - s.f0) * j / pieces;
    appendContinuous(line, geo::legInterpolate(a, b, wps[i].legKind(), f));
  }
  return line;
}

std::vector<LonLat> legCorridor(std::span<const EditWaypoint> wps, std::span<const Turn> turns, std::size_t i) {
  const EditWaypoint& w = wps[i];
  const LatLon a = wps[i - 1].pos(), b = w.pos();
  const geo::LegKind kind = w.legKind();
  const LegSpan s = legSpan(wps, turns, i);
  const int m = std::clamp(static_cast<int>(std::ceil(s.d * (s.f1 - s.f0) / kBandSampleNm)), 1, kMaxBandSamples);
  std::vector<LatLon> port, stbd;
  // At a waypoint without an arc whose turn is mitred, the corner follows the bisector while the
  // mitre stays within half the leg.
  const auto corner = [&](const Turn& t, LatLon at, double course, double width, bool portSide) {
    if (t.turns && t.arc.empty() && t.mitre && width * std::tan(t.angleDeg * geo::kDegToRad / 2) <= s.d / 2) {
      const bool inside = portSide == t.port;
      return offsetAlong(at, inside ? t.bisectorDeg : t.bisectorDeg + 180, width * t.mitreFactor);
    }
    return offsetAlong(at, course + (portSide ? -90 : 90), width);
  };
  for (int j = 0; j <= m; ++j) {
    const double f = s.f0 + (s.f1 - s.f0) * j / m;
    const LatLon p = geo::legInterpolate(a, b, kind, f);
    const double course = localCourse(a, b, kind, s.d, f);
    if (j == 0 && s.f0 == 0 && i >= 2) {
      port.push_back(corner(turns[i - 1], p, course, w.xtdP, true));
      stbd.push_back(corner(turns[i - 1], p, course, w.xtdS, false));
    } else if (j == m && s.f1 == 1 && i + 1 < wps.size()) {
      port.push_back(corner(turns[i], p, course, w.xtdP, true));
      stbd.push_back(corner(turns[i], p, course, w.xtdS, false));
    } else {
      port.push_back(offsetAlong(p, course - 90, w.xtdP));
      stbd.push_back(offsetAlong(p, course + 90, w.xtdS));
    }
  }
  std::vector<LonLat> ring;
  for (const LatLon& p : port) appendContinuous(ring, p);
  for (auto it = stbd.rbegin(); it != stbd.rend(); ++it) appendContinuous(ring, *it);
  appendContinuous(ring, port.front());
  return ring;
}

std::vector<LonLat> turnBand(std::span<const EditWaypoint> wps, std::span<const Turn> turns, std::size_t i) {
  const Turn& t = turns[i];
  if (t.arc.empty()) return {};
  const LatLon w = wps[i].pos();
  const EditWaypoint &in = wps[i], &out = wps[i + 1];
  const double inside0 = t.port ? in.xtdP : in.xtdS, inside1 = t.port ? out.xtdP : out.xtdS;
  const double outside0 = t.port ? in.xtdS : in.xtdP, outside1 = t.port ? out.xtdS : out.xtdP;
  const double r = t.radiusNm;
  const std::size_t n = t.arc.size();
  std::vector<LatLon> outer, inner;
  const bool innerArc = std::max(inside0, inside1) < r;
  for (std::size_t j = 0; j < n; ++j) {
    const double f = n > 1 ? static_cast<double>(j) / static_cast<double>(n - 1) : 0;
    const OffsetNm q = sub(geo::localOffsetNm(t.arc[j], w), t.centre);
    outer.push_back(geo::fromLocalOffset(add(t.centre, mul(q, (r + outside0 + (outside1 - outside0) * f) / r)), w));
    if (innerArc)
      inner.push_back(geo::fromLocalOffset(add(t.centre, mul(q, (r - inside0 - (inside1 - inside0) * f) / r)), w));
  }
  if (!innerArc) {
    // The inside XTD reaches the radius: the inner edge is where the legs' inner offset lines
    // cross, when that lies on both legs, else the two offset tangent points.
    const OffsetNm bis = unit(add(t.u1, t.u2));
    const OffsetNm n1 = unit(sub(bis, mul(t.u1, dot(bis, t.u1)))), n2 = unit(sub(bis, mul(t.u2, dot(bis, t.u2))));
    const double a = legNm(wps, i), b = legNm(wps, i + 1);
    const OffsetNm rhs = sub(mul(n2, inside1), mul(n1, inside0));
    // s·u1 − s2·u2 = rhs
    const double det = -t.u1.east * t.u2.north + t.u2.east * t.u1.north;
    bool crossed = false;
    if (std::abs(det) > 1e-12) {
      const double s1 = (-rhs.east * t.u2.north + t.u2.east * rhs.north) / det;
      const double s2 = (t.u1.east * rhs.north - t.u1.north * rhs.east) / det;
      if (s1 >= 0 && s1 <= a && s2 >= 0 && s2 <= b) {
        inner.push_back(geo::fromLocalOffset(add(mul(n1, inside0), mul(t.u1, s1)), w));
        crossed = true;
      }
    }
    if (!crossed) {
      inner.push_back(geo::fromLocalOffset(add(mul(t.u1, t.tangentNm), mul(n1, inside0)), w));
      inner.push_back(geo::fromLocalOffset(add(mul(t.u2, t.tangentNm), mul(n2, inside1)), w));
    }
  }
  std::vector<LonLat> ring;
  for (const LatLon& p : outer) appendContinuous(ring, p);
  for (auto it = inner.rbegin(); it != inner.rend(); ++it) appendContinuous(ring, *it);
  appendContinuous(ring, outer.front());
  return ring;
}

std::optional<LegLabel> legLabel(std::span<const EditWaypoint> wps, std::span<const Turn> turns, std::size_t i,
                                 bool km, double chartBearingDeg) {
  const LegSpan s = legSpan(wps, turns, i);
  if (s.d <= kLabelMinNm) return std::nullopt;
  const LatLon a = wps[i - 1].pos(), b = wps[i].pos();
  const LatLon mid = geo::legInterpolate(a, b, wps[i].legKind(), (s.f0 + s.f1) / 2);
  const double course = wps[i].gc ? geo::initialCourse(mid, b) : geo::rhumbCourse(a.lat, a.lon, b.lat, b.lon);
  const int whole = static_cast<int>(std::lround(course)) % 360;
  LegLabel l;
  l.line1 = fmt::format("{:03}°T x {:.1f} {}", whole, wps[i].speedKn * (km ? kKmPerNm : 1), km ? "km/h" : "knots");
  l.line2 = fmt::format("{:.1f} {}", s.d * (km ? kKmPerNm : 1), km ? "km" : "nm");
  l.at = {mid.lon, mid.lat};
  double rot = std::fmod(course - 90 - chartBearingDeg, 360.0);
  if (rot > 180) rot -= 360;
  if (rot <= -180) rot += 360;
  if (rot > 90) rot -= 180;
  if (rot < -90) rot += 180;
  l.rotateDeg = rot;
  // Characters, not bytes ("°" is one).
  const auto chars = [](const std::string& t) {
    return static_cast<double>(std::count_if(t.begin(), t.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  const double px = kCharPx * std::max(chars(l.line1), chars(l.line2)) + kLabelMarginPx;
  const double z = std::ceil(std::log2(px * kWorldNm * std::max(0.05, std::cos(mid.lat * geo::kDegToRad)) / (kTilePx * s.d)));
  l.minZoom = static_cast<int>(std::clamp(z, 3.0, 24.0));
  return l;
}

}  // namespace korvanta::editor

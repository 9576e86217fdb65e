// Spherical geodesy; see geodesy.hpp for the notation and the contract of each function.
#include "geo/geodesy.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvanta::geo {
namespace {

struct Vec3 {
  double x, y, z;
};

Vec3 unitVector(LatLon p) {
  const double phi = p.lat * kDegToRad;
  const double lam = p.lon * kDegToRad;
  return {std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)};
}

double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double norm(Vec3 a) { return std::sqrt(dot(a, a)); }

LatLon toLatLon(Vec3 v) {
  return {std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)) * kRadToDeg, std::atan2(v.y, v.x) * kRadToDeg};
}

// Spherical interpolation between unit vectors a and b separated by the angle g (> 0).
Vec3 slerp(Vec3 a, Vec3 b, double g, double f) {
  const double s = std::sin(g);
  const double wa = std::sin((1 - f) * g) / s;
  const double wb = std::sin(f * g) / s;
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

double clamp1(double v) { return std::clamp(v, -1.0, 1.0); }

// Unit normal of the great-circle plane through a and b; false when a and b coincide or are antipodal.
bool planeNormal(LatLon a, LatLon b, Vec3& n) {
  const Vec3 c = cross(unitVector(a), unitVector(b));
  const double len = norm(c);
  if (len < 1e-12) return false;
  n = {c.x / len, c.y / len, c.z / len};
  return true;
}

// Largest separation (nm) from the plane with normal n of the rhumb line a→b, sampled at i/16.
double rhumbOffPlaneNm(LatLon a, LatLon b, Vec3 n) {
  double worst = 0;
  for (int i = 1; i <= 15; ++i) {
    const Vec3 s = unitVector(rhumbInterpolate(a, b, i / 16.0));
    worst = std::max(worst, std::abs(std::asin(clamp1(dot(s, n)))) * kEarthRadiusNm);
  }
  return worst;
}

double positiveRemainder(double x, double m) {
  const double r = std::fmod(x, m);
  return r < 0 ? r + m : r;
}

}  // namespace

double wrapLon(double x) {
  double r = positiveRemainder(x + 540.0, 360.0) - 180.0;
  // fmod can round a value just below 360 up to exactly 360 after the addition above.
  if (r >= 180.0) r -= 360.0;
  return r;
}

double nearestLon(double lon, double ref) {
  const double k = std::floor((ref - lon) / 360.0 + 0.5);
  return lon + 360.0 * k;
}

void unwrapLons(std::vector<LonLat>& line) {
  // In one step, whatever the distance: k turns of 360° are the fewest that bring the point
  // within 180° of its predecessor (exactly 180° away stays).
  for (std::size_t i = 1; i < line.size(); ++i) {
    const double prev = line[i - 1].lon;
    double& lon = line[i].lon;
    const double d = lon - prev;
    if (d > 180.0) {
      lon -= 360.0 * std::ceil((d - 180.0) / 360.0);
    } else if (d < -180.0) {
      lon += 360.0 * std::ceil((-d - 180.0) / 360.0);
    } else {
      continue;
    }
    // Far beyond any real longitude the turns above lose the digits that matter: take the
    // remainder instead.
    if (!(std::abs(lon - prev) <= 180.0)) {
      double r = std::fmod(d, 360.0);
      if (r > 180.0) r -= 360.0;
      if (r < -180.0) r += 360.0;
      lon = prev + r;
    }
  }
}

bool validPosition(double lat, double lon) { return std::abs(lat) <= 90.0 && std::abs(lon) <= kMaxLonDeg; }

double gcDistanceNm(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = lat1 * kDegToRad;
  const double p2 = lat2 * kDegToRad;
  const double dp = p2 - p1;
  const double dl = (lon2 - lon1) * kDegToRad;
  const double sp = std::sin(dp / 2);
  const double sl = std::sin(dl / 2);
  const double h = sp * sp + std::cos(p1) * std::cos(p2) * sl * sl;
  return 2 * kEarthRadiusNm * std::asin(std::min(1.0, std::sqrt(h)));
}

double initialBearing(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = lat1 * kDegToRad;
  const double p2 = lat2 * kDegToRad;
  const double dl = (lon2 - lon1) * kDegToRad;
  return std::atan2(std::sin(dl) * std::cos(p2),
                    std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
}

double initialCourse(LatLon a, LatLon b) {
  const double deg = initialBearing(a.lat, a.lon, b.lat, b.lon) * kRadToDeg;
  const double c = std::fmod(deg + 360.0, 360.0);
  return c >= 360.0 ? 0.0 : c;
}

LatLon destinationPoint(double lat, double lon, double courseDeg, double distNm) {
  const double d = distNm / kEarthRadiusNm;
  const double t = courseDeg * kDegToRad;
  const double p1 = lat * kDegToRad;
  const double l1 = lon * kDegToRad;
  const double p2 = std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(t));
  const double l2 = l1 + std::atan2(std::sin(t) * std::sin(d) * std::cos(p1),
                                    std::cos(d) - std::sin(p1) * std::sin(p2));
  return {p2 * kRadToDeg, wrapLon(l2 * kRadToDeg)};
}

LatLon gcInterpolate(LatLon a, LatLon b, double f) {
  const double g = gcDistanceNm(a.lat, a.lon, b.lat, b.lon) / kEarthRadiusNm;
  if (g < 1e-12) return a;
  return toLatLon(slerp(unitVector(a), unitVector(b), g, f));
}

std::vector<LonLat> gcPolyline(double lat1, double lon1, double lat2, double lon2) {
  const double d = gcDistanceNm(lat1, lon1, lat2, lon2);
  const LonLat start{lon1, lat1};
  const LonLat end{lon2, lat2};
  if (d < 40.0) return {start, end};
  const Vec3 va = unitVector({lat1, lon1});
  const Vec3 vb = unitVector({lat2, lon2});
  const double g = std::acos(clamp1(dot(va, vb)));
  if (g < 1e-9) return {start, end};
  const int n = std::min(64, static_cast<int>(std::ceil(d / 40.0)));
  std::vector<LonLat> line;
  line.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const LatLon p = toLatLon(slerp(va, vb, g, static_cast<double>(i) / n));
    line.push_back({p.lon, p.lat});
  }
  return line;
}

double mercatorY(double latDeg) {
  const double phi = std::clamp(latDeg, -kMercatorLatLimitDeg, kMercatorLatLimitDeg) * kDegToRad;
  return std::log(std::tan(kPi / 4 + phi / 2));
}

double mercatorLat(double y) { return (2 * std::atan(std::exp(y)) - kPi / 2) * kRadToDeg; }

LatLon rhumbInterpolate(LatLon a, LatLon b, double f) {
  const double bLon = nearestLon(b.lon, a.lon);
  const double ya = mercatorY(a.lat);
  const double y = ya + f * (mercatorY(b.lat) - ya);
  return {mercatorLat(y), wrapLon(a.lon + f * (bLon - a.lon))};
}

double legDistanceNm(LatLon a, LatLon b, LegKind kind) {
  if (kind == LegKind::Gc) return gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
  const double dPhi = (b.lat - a.lat) * kDegToRad;
  const double dLam = (nearestLon(b.lon, a.lon) - a.lon) * kDegToRad;
  const double dPsi = mercatorY(b.lat) - mercatorY(a.lat);
  const double q = std::abs(dPsi) > 1e-12 ? dPhi / dPsi : std::cos(a.lat * kDegToRad);
  return kEarthRadiusNm * std::sqrt(dPhi * dPhi + q * q * dLam * dLam);
}

LatLon legInterpolate(LatLon a, LatLon b, LegKind kind, double f) {
  return kind == LegKind::Gc ? gcInterpolate(a, b, f) : rhumbInterpolate(a, b, f);
}

double legCourse(LatLon a, LatLon b, bool gc) {
  return gc ? initialCourse(a, b) : rhumbCourse(a.lat, a.lon, b.lat, b.lon);
}

std::vector<LonLat> legPolyline(LatLon a, LatLon b, bool gc) {
  if (gc) return gcPolyline(a.lat, a.lon, b.lat, b.lon);
  const double d = legDistanceNm(a, b, LegKind::Rhumb);
  const int n = std::min(200, std::max(1, static_cast<int>(std::ceil(d / 20.0))));
  std::vector<LonLat> line;
  line.reserve(static_cast<std::size_t>(n) + 1);
  line.push_back({a.lon, a.lat});
  for (int i = 1; i < n; ++i) {
    const LatLon p = rhumbInterpolate(a, b, static_cast<double>(i) / n);
    line.push_back({p.lon, p.lat});
  }
  line.push_back({b.lon, b.lat});
  return line;
}

namespace {
struct RhumbParts {
  double dPhi, dLam, dPsi;
};
RhumbParts rhumbParts(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = lat1 * kDegToRad;
  const double p2 = lat2 * kDegToRad;
  double dLam = (lon2 - lon1) * kDegToRad;
  if (std::abs(dLam) > kPi) dLam = dLam > 0 ? dLam - 2 * kPi : dLam + 2 * kPi;
  const double dPsi = std::log(std::tan(kPi / 4 + p2 / 2) / std::tan(kPi / 4 + p1 / 2));
  return {p2 - p1, dLam, dPsi};
}
}  // namespace

double rhumbDistanceNm(double lat1, double lon1, double lat2, double lon2) {
  const RhumbParts r = rhumbParts(lat1, lon1, lat2, lon2);
  const double q = std::abs(r.dPsi) > 1e-12 ? r.dPhi / r.dPsi : std::cos(lat1 * kDegToRad);
  return kEarthRadiusNm * std::sqrt(r.dPhi * r.dPhi + q * q * r.dLam * r.dLam);
}

double rhumbCourse(double lat1, double lon1, double lat2, double lon2) {
  const RhumbParts r = rhumbParts(lat1, lon1, lat2, lon2);
  const double deg = std::atan2(r.dLam, r.dPsi) * kRadToDeg;
  const double c = std::fmod(deg + 360.0, 360.0);
  return c >= 360.0 ? 0.0 : c;
}

double crossTrackNm(LatLon p, LatLon a, LatLon b) {
  const double d13 = gcDistanceNm(a.lat, a.lon, p.lat, p.lon);
  if (d13 < 1e-9) return 0;
  const double dTheta = initialBearing(a.lat, a.lon, p.lat, p.lon) - initialBearing(a.lat, a.lon, b.lat, b.lon);
  if (std::cos(dTheta) < 0) return d13;
  const double xt = std::abs(std::asin(std::sin(d13 / kEarthRadiusNm) * std::sin(dTheta))) * kEarthRadiusNm;
  const double along =
      std::acos(clamp1(std::cos(d13 / kEarthRadiusNm) / std::cos(xt / kEarthRadiusNm))) * kEarthRadiusNm;
  if (along > gcDistanceNm(a.lat, a.lon, b.lat, b.lon)) return gcDistanceNm(b.lat, b.lon, p.lat, p.lon);
  return xt;
}

OffsetNm localOffsetNm(LatLon p, LatLon origin) {
  return {wrapLon(p.lon - origin.lon) * 60.0 * std::cos(origin.lat * kDegToRad), (p.lat - origin.lat) * 60.0};
}

LatLon fromLocalOffset(OffsetNm xy, LatLon origin) {
  return {origin.lat + xy.north / 60.0, origin.lon + xy.east / (60.0 * std::cos(origin.lat * kDegToRad))};
}

double turnAngleDeg(LatLon a, LatLon b, LatLon c) {
  const double s = initialBearing(b.lat, b.lon, a.lat, a.lon) + kPi;
  const double t = initialBearing(b.lat, b.lon, c.lat, c.lon);
  double d = positiveRemainder(std::abs(t - s), 2 * kPi);
  if (d > kPi) d = 2 * kPi - d;
  return d * kRadToDeg;
}

double rhumbOffGcNm(LatLon a, LatLon b) {
  Vec3 n{};
  if (!planeNormal(a, b, n)) return 0;
  return rhumbOffPlaneNm(a, b, n);
}

int gcSubLegsFor(LatLon a, LatLon b, double tolNm, int start) {
  constexpr int kMaxSubLegs = 4000;
  const int first = std::max(1, start);
  Vec3 n{};
  if (tolNm <= 0 || !planeNormal(a, b, n)) return first;
  int o = first;
  for (int iter = 0; iter < 64; ++iter) {
    double worst = 0;
    LatLon prev = a;
    for (int l = 1; l <= o; ++l) {
      const LatLon cur = l == o ? b : gcInterpolate(a, b, static_cast<double>(l) / o);
      worst = std::max(worst, rhumbOffPlaneNm(prev, cur, n));
      prev = cur;
    }
    if (worst <= tolNm || o >= kMaxSubLegs) return o;
    // The growth step is held to the cap as well: one pathological leg must never ask for
    // hundreds of thousands of pieces (a tolerance of 1e-9 nm would otherwise jump far past it).
    const double grown = std::ceil(o * std::sqrt(worst / tolNm));
    o = std::max(o + 1, static_cast<int>(std::min<double>(grown, kMaxSubLegs)));
  }
  return o;
}

std::vector<int> thinPolyline(std::span<const LatLon> points, double tolNm, std::span<const int> pinned) {
  const int count = static_cast<int>(points.size());
  std::vector<int> kept;
  if (count <= 2) {
    for (int i = 0; i < count; ++i) kept.push_back(i);
    return kept;
  }
  std::vector<char> marked(points.size(), 0);
  marked.front() = marked.back() = 1;
  for (int i : pinned) {
    if (i >= 0 && i < count) marked[static_cast<std::size_t>(i)] = 1;
  }
  std::vector<std::pair<int, int>> stack;
  int last = 0;
  for (int i = 1; i < count; ++i) {
    if (marked[static_cast<std::size_t>(i)]) {
      stack.emplace_back(last, i);
      last = i;
    }
  }
  while (!stack.empty()) {
    const auto [r, s] = stack.back();
    stack.pop_back();
    int best = -1;
    double bestNm = tolNm;
    for (int i = r + 1; i < s; ++i) {
      const double d = crossTrackNm(points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(r)],
                                    points[static_cast<std::size_t>(s)]);
      if (d > bestNm) {
        bestNm = d;
        best = i;
      }
    }
    if (best >= 0) {
      marked[static_cast<std::size_t>(best)] = 1;
      stack.emplace_back(r, best);
      stack.emplace_back(best, s);
    }
  }
  for (int i = 0; i < count; ++i) {
    if (marked[static_cast<std::size_t>(i)]) kept.push_back(i);
  }
  return kept;
}

std::vector<LatLon> thinPolylinePoints(std::span<const LatLon> points, double tolNm, std::span<const int> pinned) {
  std::vector<LatLon> out;
  for (int i : thinPolyline(points, tolNm, pinned)) out.push_back(points[static_cast<std::size_t>(i)]);
  return out;
}

ClosestOnLeg closestOnLeg(LatLon p, LatLon a, LatLon b, bool gc) {
  const LegKind kind = gc ? LegKind::Gc : LegKind::Rhumb;
  const auto dist = [&](double f) {
    const LatLon q = legInterpolate(a, b, kind, f);
    return gcDistanceNm(p.lat, p.lon, q.lat, q.lon);
  };
  constexpr int kScan = 48;
  double r = 0;
  double best = dist(0);
  for (int i = 1; i <= kScan; ++i) {
    const double f = static_cast<double>(i) / kScan;
    const double d = dist(f);
    if (d < best) {
      best = d;
      r = f;
    }
  }
  double lo = std::max(0.0, r - 1.0 / kScan);
  double hi = std::min(1.0, r + 1.0 / kScan);
  for (int i = 0; i < 30; ++i) {
    const double m1 = lo + (hi - lo) / 3;
    const double m2 = hi - (hi - lo) / 3;
    if (dist(m1) < dist(m2)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  const double f = (lo + hi) / 2;
  return {f, dist(f)};
}

}  // namespace korvanta::geo

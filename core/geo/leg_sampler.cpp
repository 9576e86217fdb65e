#include "geo/leg_sampler.hpp"

#include <algorithm>
#include <cmath>

namespace korvanta::geo {

LegSampler::LegSampler(LatLon a, LatLon b, LegKind kind, int n) : a_(a), kind_(kind), n_(std::max(1, n)) {
  if (kind == LegKind::Rhumb) {
    ya_ = mercatorY(a.lat);
    dy_ = mercatorY(b.lat) - ya_;
    dLon_ = nearestLon(b.lon, a.lon) - a.lon;
    still_ = a == b;
    const double side = (rhumbCourse(a.lat, a.lon, b.lat, b.lon) + 90) * kDegToRad;
    sideSin_ = std::sin(side);
    sideCos_ = std::cos(side);
    // ds = R·cos φ·√(dλ² + dy²) along the line; λ and y change linearly with k.
    const bool crosses = (a.lat <= 0) != (b.lat <= 0);
    const double lowest = crosses ? 0 : std::min(std::abs(a.lat), std::abs(b.lat));
    stepNm_ = kEarthRadiusNm * std::cos(lowest * kDegToRad) * std::hypot(dLon_ * kDegToRad, dy_) / n_;
    topLat_ = std::max(std::abs(a.lat), std::abs(b.lat));
    return;
  }
  const double pa = a.lat * kDegToRad, la = a.lon * kDegToRad, pb = b.lat * kDegToRad, lb = b.lon * kDegToRad;
  va_ = {std::cos(pa) * std::cos(la), std::cos(pa) * std::sin(la), std::sin(pa)};
  const V3 vb{std::cos(pb) * std::cos(lb), std::cos(pb) * std::sin(lb), std::sin(pb)};
  const double c = va_.x * vb.x + va_.y * vb.y + va_.z * vb.z;
  const V3 w{vb.x - c * va_.x, vb.y - c * va_.y, vb.z - c * va_.z};
  const double s = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
  if (s < 1e-12) {
    still_ = true;
    return;
  }
  t_ = {w.x / s, w.y / s, w.z / s};
  normal_ = {va_.y * t_.z - va_.z * t_.y, va_.z * t_.x - va_.x * t_.z, va_.x * t_.y - va_.y * t_.x};
  g_ = std::atan2(s, c);
  stepNm_ = g_ * kEarthRadiusNm / n_;
}

int LegSampler::samplesWithin(double clearNm, double offsetNm) const {
  if (!(clearNm > 0)) return 0;
  if (still_ || stepNm_ <= 0) return n_;
  double step = stepNm_;
  if (offsetNm != 0 && kind_ == LegKind::Rhumb) {
    const double top = topLat_ + std::abs(offsetNm) / 60;
    if (top > 85) return 0;
    step *= 1 + 3 * std::abs(offsetNm) * std::tan(top * kDegToRad) / kEarthRadiusNm;
  }
  const double m = std::floor(clearNm / step);
  return m >= n_ ? n_ : static_cast<int>(m);
}

LatLon LegSampler::toLatLon(V3 v) {
  return {std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)) * kRadToDeg, wrapLon(std::atan2(v.y, v.x) * kRadToDeg)};
}

LegSampler::V3 LegSampler::point(double theta) const {
  const double c = std::cos(theta), s = std::sin(theta);
  return {va_.x * c + t_.x * s, va_.y * c + t_.y * s, va_.z * c + t_.z * s};
}

LatLon LegSampler::at(int k) const { return atFraction(static_cast<double>(k) / n_); }

LatLon LegSampler::atFraction(double f) const {
  if (still_) return {a_.lat, wrapLon(a_.lon)};
  if (kind_ == LegKind::Rhumb) return {mercatorLat(ya_ + f * dy_), wrapLon(a_.lon + f * dLon_)};
  return toLatLon(point(g_ * f));
}

LatLon LegSampler::moved(int k, double offsetNm) const {
  if (still_ || kind_ == LegKind::Rhumb) {
    const LatLon p = at(k);
    const double east = still_ ? offsetNm : sideSin_ * offsetNm, north = still_ ? 0 : sideCos_ * offsetNm;
    const LatLon q = fromLocalOffset({east, north}, p);
    return {q.lat, wrapLon(q.lon)};
  }
  const V3 p = point(g_ * k / n_);
  const double d = offsetNm / kEarthRadiusNm;
  const double c = std::cos(d), s = std::sin(d);
  return toLatLon({p.x * c - normal_.x * s, p.y * c - normal_.y * s, p.z * c - normal_.z * s});
}

}  // namespace korvanta::geo

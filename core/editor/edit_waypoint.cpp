#include "editor/edit_waypoint.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

namespace korvanta::editor {
namespace {

// Speeds agree within this (knots); a position is unchanged within this (degrees).
constexpr double kSameSpeedKn = 1e-9;
constexpr double kSamePositionDeg = 1e-7;

double round3(double v) { return std::round(v * 1e3) / 1e3; }

// A number as the signature writes it: fixed decimals, never "-0".
std::string sigNumber(double v, int decimals) {
  std::string s = fmt::format("{:.{}f}", v, decimals);
  if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace

EditOrigin originOf(std::span<const EditWaypoint> wps) {
  EditOrigin o;
  for (std::size_t i = 0; i < wps.size(); ++i) {
    o.pts.push_back(wps[i].pos());
    o.gc.push_back(i > 0 && wps[i].gc);
    if (i > 0) {
      o.nm += legNm(wps, i);
      o.hours += legHours(wps, i);
    }
  }
  return o;
}

std::string displayName(std::span<const EditWaypoint> wps, std::size_t i) {
  if (i < wps.size() && !wps[i].name.empty()) return wps[i].name;
  return fmt::format("WP {}", i + 1);
}

double legNm(std::span<const EditWaypoint> wps, std::size_t i) {
  return geo::legDistanceNm(wps[i - 1].pos(), wps[i].pos(), wps[i].legKind());
}

double legHours(std::span<const EditWaypoint> wps, std::size_t i) {
  return wps[i].speedKn > 0 ? legNm(wps, i) / wps[i].speedKn : 0;
}

std::string signature(std::span<const EditWaypoint> wps) {
  std::string out;
  for (std::size_t i = 0; i < wps.size(); ++i) {
    const EditWaypoint& w = wps[i];
    if (i) out += ';';
    const std::int64_t eta = (w.lock & kLockEta) && w.eta ? *w.eta : 0;
    out += fmt::format("{},{},{},{},{},{},{},{},{},{}", sigNumber(w.lat, 5), sigNumber(w.lon, 5), w.name,
                       sigNumber(round3(w.radiusNm), 3), sigNumber(round3(w.xtdP), 3), sigNumber(round3(w.xtdS), 3),
                       sigNumber(round3(w.speedKn), 3), w.gc ? 1 : 0, w.lock, eta);
  }
  return out;
}

engine::ComputedRoute editTrack(std::span<const EditWaypoint> wps) {
  engine::ComputedRoute r;
  r.legHours.emplace();
  double hours = 0;
  for (std::size_t i = 0; i < wps.size(); ++i) {
    r.wpts.push_back(wps[i].pos());
    if (i == 0) continue;
    const double nm = legNm(wps, i);
    const double h = legHours(wps, i);
    r.legNm.push_back(nm);
    r.legHours->push_back(h);
    r.legPassages.emplace_back();
    r.totalNm += nm;
    hours += h;
    std::vector<geo::LonLat> line = geo::legPolyline(wps[i - 1].pos(), wps[i].pos(), wps[i].gc);
    // Consecutive legs share their joining point once; longitudes run on continuously.
    for (std::size_t j = r.coords.empty() ? 0 : 1; j < line.size(); ++j) {
      geo::LonLat p = line[j];
      if (!r.coords.empty()) p.lon = geo::nearestLon(p.lon, r.coords.back().lon);
      r.coords.push_back(p);
    }
  }
  if (wps.size() == 1) r.coords.push_back({wps[0].lon, wps[0].lat});
  r.totalHours = hours;
  if (!wps.empty()) {
    r.legPts.push_back({wps.front().lon, wps.front().lat});
    r.legPts.push_back({wps.back().lon, wps.back().lat});
  }
  return r;
}

exchange::ExportRoute exportRouteOf(std::span<const EditWaypoint> wps, std::string name,
                                    std::optional<std::int64_t> etdMs, double speedKn) {
  exchange::ExportRoute r;
  r.name = std::move(name);
  r.etdMs = etdMs;
  r.speedKn = speedKn;
  r.imported = true;
  double hours = 0;
  for (std::size_t i = 0; i < wps.size(); ++i) {
    const EditWaypoint& w = wps[i];
    exchange::ExportWaypoint e;
    e.name = w.name;
    e.lat = w.lat;
    e.lon = w.lon;
    e.radiusNm = w.radiusNm;
    if (i > 0) {
      e.xtdPortNm = w.xtdP;
      e.xtdStbdNm = w.xtdS;
      e.speedKn = w.speedKn;
      e.speedMinKn = w.smin.value_or(0);
      e.speedMaxKn = w.smax ? std::max(*w.smax, w.speedKn) : w.speedKn;
      e.legGc = w.gc;
      hours += legHours(wps, i);
    }
    e.hoursFromEtd = hours;
    r.wpts.push_back(std::move(e));
  }
  return r;
}

// ---- Operations -------------------------------------------------------------------------------

Waypoints insertWaypoint(const Waypoints& wps, std::size_t i, geo::LatLon p, const EditDefaults& d) {
  i = std::min(i, wps.size());
  EditWaypoint w;
  w.lat = p.lat;
  w.lon = geo::wrapLon(p.lon);
  w.k = kAdded;
  const EditWaypoint* at = i < wps.size() ? &wps[i] : nullptr;
  const EditWaypoint* before = i > 0 ? &wps[i - 1] : nullptr;
  if (at && at->radiusNm > 0) w.radiusNm = at->radiusNm;
  else if (before && before->radiusNm > 0) w.radiusNm = before->radiusNm;
  else w.radiusNm = d.radiusNm;
  // The leg values come from the waypoint that ends the split leg (at the end: the last one).
  const EditWaypoint* from = at && i > 0 ? at : before;
  if (from) {
    w.xtdP = from->xtdP;
    w.xtdS = from->xtdS;
    w.speedKn = from->speedKn;
    w.gc = from->gc;
    w.lock = from->lock & kLockSpeed;
    w.smin = from->smin;
    w.smax = from->smax;
  } else {
    w.xtdP = w.xtdS = d.xtdNm;
    w.speedKn = d.speedKn;
  }
  Waypoints out = wps;
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), std::move(w));
  out.front().gc = false;
  if (out.size() >= 2 && (i == 0 || i + 1 == out.size())) out[i].radiusNm = 0;
  if (i == 0 && out.size() >= 2) {
    // The old first waypoint now ends a leg: it takes the leg values it lacked.
    EditWaypoint& old = out[1];
    if (old.xtdP <= 0 && old.xtdS <= 0) old.xtdP = old.xtdS = d.xtdNm;
    if (old.speedKn <= 0) old.speedKn = d.speedKn;
  }
  return out;
}

std::optional<Waypoints> deleteWaypoints(const Waypoints& wps, std::span<const std::size_t> indices) {
  std::vector<char> drop(wps.size(), 0);
  std::size_t count = 0;
  for (std::size_t i : indices) {
    if (i < wps.size() && !drop[i] && !(wps[i].lock & kLockPosition)) drop[i] = 1, ++count;
  }
  if (count == 0 || wps.size() - count < 2) return std::nullopt;
  Waypoints out;
  for (std::size_t i = 0; i < wps.size(); ++i)
    if (!drop[i]) out.push_back(wps[i]);
  out.front().gc = false;
  return out;
}

Waypoints moveWaypoint(const Waypoints& wps, std::size_t i, geo::LatLon p) {
  Waypoints out = wps;
  if (i < out.size()) {
    out[i].lat = p.lat;
    out[i].lon = geo::wrapLon(p.lon);
  }
  return out;
}

Waypoints setFields(const Waypoints& wps, std::span<const std::size_t> indices, const FieldChange& c) {
  Waypoints out = wps;
  for (std::size_t i : indices) {
    if (i >= out.size()) continue;
    EditWaypoint& w = out[i];
    if (c.name) w.name = *c.name;
    if (c.radiusNm) w.radiusNm = std::max(0.0, *c.radiusNm);
    if (c.positionLock) w.lock = *c.positionLock ? (w.lock | kLockPosition) : (w.lock & ~kLockPosition);
    if (i == 0) continue;
    if (c.speedKn && *c.speedKn > 0) w.speedKn = *c.speedKn;
    if (c.xtdP && *c.xtdP >= 0) w.xtdP = *c.xtdP;
    if (c.xtdS && *c.xtdS >= 0) w.xtdS = *c.xtdS;
    if (c.gc) w.gc = *c.gc;
    if (c.speedLock) w.lock = *c.speedLock ? (w.lock | kLockSpeed) : (w.lock & ~kLockSpeed);
    if (c.eta) {
      w.eta = *c.eta;
      w.lock = *c.eta ? (w.lock | kLockEta) : (w.lock & ~kLockEta);
    }
  }
  return out;
}

Waypoints reverseRoute(const Waypoints& wps) {
  const std::size_t n = wps.size();
  Waypoints out(wps.rbegin(), wps.rend());
  for (std::size_t j = 0; j < n; ++j) {
    EditWaypoint& w = out[j];
    w.eta.reset();
    w.lock &= kLockPosition;
    if (j == 0) {
      w.gc = false;
      continue;
    }
    // The leg arriving at new j is the old leg (n − j) → (n − j − 1), held by old waypoint n − j.
    const EditWaypoint& leg = wps[n - j];
    w.xtdP = leg.xtdS;
    w.xtdS = leg.xtdP;
    w.speedKn = leg.speedKn;
    w.gc = leg.gc;
    w.smin = leg.smin;
    w.smax = leg.smax;
    w.lock |= leg.lock & kLockSpeed;
  }
  return out;
}

Waypoints setVoyageSpeed(const Waypoints& wps, double speedKn) {
  Waypoints out = wps;
  std::size_t from = 1;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i].lock & kLockEta) from = i + 1;
  for (std::size_t i = std::max<std::size_t>(from, 1); i < out.size(); ++i)
    if (!(out[i].lock & kLockSpeed)) out[i].speedKn = speedKn;
  return out;
}

double meanSpeedKn(std::span<const EditWaypoint> wps) {
  if (wps.size() < 2) return 0;
  std::optional<double> common;
  bool agree = true;
  for (std::size_t i = 1; i < wps.size() && agree; ++i) {
    if (wps[i].lock & kLockSpeed) continue;
    if (!common) common = wps[i].speedKn;
    else if (std::abs(*common - wps[i].speedKn) > kSameSpeedKn) agree = false;
  }
  if (common && agree) return *common;
  double nm = 0, hours = 0;
  for (std::size_t i = 1; i < wps.size(); ++i) nm += legNm(wps, i), hours += legHours(wps, i);
  if (hours > 0) return nm / hours;
  return wps[1].speedKn;
}

ChangeCount changeCount(std::span<const EditWaypoint> wps, const EditOrigin& origin) {
  ChangeCount c;
  std::set<int> kept;
  for (const EditWaypoint& w : wps) {
    if (w.k < 0 || static_cast<std::size_t>(w.k) >= origin.pts.size()) {
      ++c.added;
      continue;
    }
    kept.insert(w.k);
    const geo::LatLon o = origin.pts[static_cast<std::size_t>(w.k)];
    if (std::abs(o.lat - w.lat) > kSamePositionDeg || std::abs(geo::wrapLon(o.lon - w.lon)) > kSamePositionDeg) ++c.moved;
  }
  c.removed = static_cast<int>(origin.pts.size() - kept.size());
  const EditOrigin now = originOf(wps);
  c.nmDiff = now.nm - origin.nm;
  c.hoursDiff = now.hours - origin.hours;
  return c;
}

}  // namespace korvanta::editor

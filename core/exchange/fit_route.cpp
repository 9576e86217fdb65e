#include "exchange/fit_route.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "exchange/ascii_fold.hpp"
#include "exchange/format_limits.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::exchange {
namespace {

std::string waypointsText(int n) { return fmt::format("{} waypoint{}", noteNumber(n), n == 1 ? "" : "s"); }

// Tracks the largest and smallest value a plan puts outside a range.
struct Excess {
  double above = -std::numeric_limits<double>::infinity();
  double below = std::numeric_limits<double>::infinity();
  bool anyAbove = false, anyBelow = false;
};

double clampInto(double v, Range r, Excess& e, bool lowerBound = true) {
  if (v > r.hi) {
    e.anyAbove = true;
    e.above = std::max(e.above, v);
    return r.hi;
  }
  if (lowerBound && v < r.lo) {
    e.anyBelow = true;
    e.below = std::min(e.below, v);
    return r.lo;
  }
  return v;
}

void rangeNotes(std::vector<std::string>& notes, std::string_view label, std::string_view unit, Range r,
                const Excess& e, std::string_view who) {
  if (e.anyAbove) {
    notes.push_back(fmt::format("{} written as {} {}: {} takes at most {} {} (the plan says {}).", label,
                                noteNumber(r.hi), unit, who, noteNumber(r.hi), unit, noteNumber(e.above)));
  }
  if (e.anyBelow) {
    notes.push_back(fmt::format("{} written as {} {}: {} takes at least {} {} (the plan says {}).", label,
                                noteNumber(r.lo), unit, who, noteNumber(r.lo), unit, noteNumber(e.below)));
  }
}

struct Leg {
  double nm = 0;
  double startCourse = 0;  // initial course, degrees
  double endCourse = 0;    // final course, degrees
};

Leg legOf(geo::LatLon p, geo::LatLon q, bool gc) {
  Leg l;
  l.nm = geo::legDistanceNm(p, q, gc ? geo::LegKind::Gc : geo::LegKind::Rhumb);
  if (gc) {
    l.startCourse = geo::initialCourse(p, q);
    l.endCourse = std::fmod(geo::initialCourse(q, p) + 180.0, 360.0);
  } else {
    l.startCourse = l.endCourse = geo::rhumbCourse(p.lat, p.lon, q.lat, q.lon);
  }
  return l;
}

double foldedTurnDeg(double in, double out) {
  double d = std::fmod(std::abs(out - in), 360.0);
  return d > 180 ? 360 - d : d;
}

}  // namespace

TurnFit fitTurn(geo::LatLon a, geo::LatLon w, geo::LatLon b, bool gcIn, bool gcOut, double radiusNm, double stepNm) {
  const Leg in = legOf(a, w, gcIn), out = legOf(w, b, gcOut);
  const double u = std::min(in.nm, out.nm) / 2;
  const double half = foldedTurnDeg(in.endCourse, out.startCourse) / 2 * geo::kDegToRad;
  const double t = half >= geo::kPi / 2 - 1e-12 ? std::numeric_limits<double>::infinity() : std::tan(half);
  if (radiusNm * t <= u + 1e-9) return {radiusNm, false, false};
  const double fits = std::isinf(t) ? 0 : u / t;
  const double stepped = std::floor(fits / stepNm + 1e-9) * stepNm;
  if (stepped < kTightRadiusNm) return {0, false, true};
  return {stepped, true, false};
}

FitResult fitRoute(const ExportRoute& input, std::string_view formatId, const FitOptions& options) {
  const FormatLimits lim = formatLimits(formatId);
  FitResult res{input, {}, std::nullopt};
  ExportRoute& r = res.route;
  auto& notes = res.notes;
  const int n = static_cast<int>(r.wpts.size());

  // 1. Waypoint count.
  if (lim.maxWpts && n > *lim.maxWpts) {
    const std::string limit = lim.maxWptsWords.empty()
                                  ? fmt::format("{} takes at most {}", lim.who, noteNumber(*lim.maxWpts))
                                  : std::string(lim.maxWptsWords);
    res.refused = fmt::format(
        "This route has {} waypoints, and {}. {}", noteNumber(n), limit,
        options.imported ? "An imported route is written waypoint for waypoint: split it in two where it was made, "
                           "or plan the voyage again in Korvanta."
                         : "Raise the thinning tolerance in Settings › Defaults, or plan the voyage in two parts.");
    return res;
  }

  // 2. Ranges.
  if (lim.xtdNm) {
    Excess e;
    for (ExportWaypoint& w : r.wpts) {
      w.xtdPortNm = clampInto(w.xtdPortNm, *lim.xtdNm, e);
      w.xtdStbdNm = clampInto(w.xtdStbdNm, *lim.xtdNm, e);
    }
    rangeNotes(notes, "Cross-track limit", "nm", *lim.xtdNm, e, lim.who);
  }
  if (lim.radiusNm) {
    Excess e, ignored;
    for (int i = 0; i < n; ++i) r.wpts[i].radiusNm = clampInto(r.wpts[i].radiusNm, *lim.radiusNm, i == 0 ? ignored : e);
    rangeNotes(notes, "Turn radius", "nm", *lim.radiusNm, e, lim.who);
  }
  {
    const Range range = lim.speedKn.value_or(kDefaultSpeedRange);
    Excess e;
    const double oldSpeed = r.speedKn;
    if (r.speedKn > 0) r.speedKn = clampInto(r.speedKn, range, e);
    for (ExportWaypoint& w : r.wpts) {
      if (w.speedKn > 0) w.speedKn = clampInto(w.speedKn, range, e);
      if (w.speedMaxKn > 0) w.speedMaxKn = clampInto(w.speedMaxKn, range, e);
      if (w.speedMinKn > range.hi) w.speedMinKn = range.hi;
    }
    if (lim.speedKn) {
      rangeNotes(notes, "Speed", "kn", range, e, lim.who);
    } else if (e.anyAbove) {
      notes.push_back(fmt::format("Speed written as {} kn: Korvanta writes no planned speed above {} kn (the plan says {}).",
                                  noteNumber(range.hi), noteNumber(range.hi), noteNumber(e.above)));
    }
    // 3. Times follow the written speed.
    if (r.speedKn != oldSpeed && r.speedKn > 0) {
      for (ExportWaypoint& w : r.wpts) w.hoursFromEtd *= oldSpeed / r.speedKn;
      notes.push_back(fmt::format("The times in the file follow {} kn.", noteNumber(r.speedKn)));
    }
  }

  // 4. Turns.
  const double minRadius = std::max(lim.radiusNm ? lim.radiusNm->lo : 0.0, lim.turnRadiusMinNm);
  int reduced = 0, tight = 0;
  double largestPlanned = 0, smallestFitted = std::numeric_limits<double>::infinity();
  double smallestInner = std::numeric_limits<double>::infinity();
  double plannedInner = 0;
  if (options.fitTurns && !options.imported && n >= 2) {
    for (int i = 1; i + 1 < n; ++i) {
      ExportWaypoint& w = r.wpts[i];
      plannedInner = std::max(plannedInner, w.radiusNm);
      if (w.radiusNm <= 0) continue;
      const ExportWaypoint& a = r.wpts[i - 1];
      const ExportWaypoint& b = r.wpts[i + 1];
      const TurnFit fit = fitTurn({a.lat, a.lon}, {w.lat, w.lon}, {b.lat, b.lon}, w.legGc.value_or(false),
                                  b.legGc.value_or(false), w.radiusNm, lim.radiusStepNm);
      if (fit.tight) {
        ++tight;
        w.radiusNm = minRadius;
      } else if (fit.reduced) {
        ++reduced;
        largestPlanned = std::max(largestPlanned, w.radiusNm);
        smallestFitted = std::min(smallestFitted, fit.radiusNm);
        w.radiusNm = fit.radiusNm;
        smallestInner = std::min(smallestInner, fit.radiusNm);
      } else {
        smallestInner = std::min(smallestInner, w.radiusNm);
      }
    }
    if (!lim.keepLastRadius) r.wpts.back().radiusNm = 0;
  }
  const bool noteTurns = !carriesNoRadius(formatId);
  if (lim.routeWideRadius && n >= 2) {
    // 5. One radius for the whole route.
    // Tight turns take no part: the radius is the smallest that fits every other turn.
    const double one = !std::isinf(smallestInner) ? smallestInner : tight > 0 ? 0 : plannedInner;
    for (int i = 1; i < n; ++i) r.wpts[i].radiusNm = one;
    if (one < plannedInner) {
      notes.push_back(fmt::format("{} takes one turn radius for the whole route: {} nm written, the largest that fits "
                                  "every turn (the plan says {} nm, too much for the legs at {}).",
                                  lim.who, noteNumber(one), noteNumber(plannedInner), waypointsText(reduced + tight)));
    }
    if (tight > 0) {
      notes.push_back(fmt::format("At {} not even a 0.1 nm turn fits (a turn-back at a port call, or a very short "
                                  "leg): the route's one radius, {} nm, applies there too. Check {} on the unit.",
                                  waypointsText(tight), noteNumber(one), tight == 1 ? "it" : "them"));
    }
  } else if (noteTurns) {
    if (reduced > 0) {
      notes.push_back(fmt::format("Turn radius reduced at {} where the legs are too short for {} nm (smallest {} nm).",
                                  waypointsText(reduced), noteNumber(largestPlanned), noteNumber(smallestFitted)));
    }
    if (tight > 0) {
      const std::string written =
          minRadius > 0 ? fmt::format("radius {} nm written there, the smallest {} takes: as good as no turn",
                                      noteNumber(minRadius), lim.who)
                        : std::string("radius 0 written there, no turn");
      notes.push_back(fmt::format("At {} not even a 0.1 nm turn fits (a turn-back at a port call, or a very short "
                                  "leg): {}. Check {} on the ECDIS.",
                                  waypointsText(tight), written, tight == 1 ? "it" : "them"));
    }
  }
  return res;
}

}  // namespace korvanta::exchange

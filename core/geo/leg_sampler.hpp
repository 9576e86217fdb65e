// Evenly parameterised samples of one leg, for the land and corridor checks that test a leg
// every tenth of a mile.
//
// Sample k of n is legInterpolate(a, b, kind, k/n). What depends only on the leg is prepared
// once: on a great circle the start's unit vector a, the unit tangent t towards b in the leg's
// plane, the plane's unit normal N = a × t and the central angle g, so that sample k is
// a·cos θ + t·sin θ with θ = g·k/n (one sincos and the position's two arctangents); on a rhumb
// line the Mercator ordinates and the longitude span of the ends (one Mercator inversion).
//
// A sample moved sideways by δ nm (starboard positive, port negative) is, on a great circle,
// p·cos(δ/R) − N·sin(δ/R): the point δ along the great circle square to the leg through p, so
// all moved samples lie on one small circle parallel to the leg. On a rhumb line it is the flat
// local offset of δ square to the leg's single course.
#pragma once

#include "geo/geodesy.hpp"

namespace korvanta::geo {

class LegSampler {
 public:
  // n ≥ 1 pieces. Coincident (or antipodal) ends give a start-only leg whose every sample is a
  // and whose sideways direction is east.
  LegSampler(LatLon a, LatLon b, LegKind kind, int n);

  int pieces() const { return n_; }
  // Sample k (0 … n); longitude in [−180, 180).
  LatLon at(int k) const;
  // The point at fraction f (0 … 1) of the leg, as legInterpolate; longitude in [−180, 180).
  LatLon atFraction(double f) const;
  // Sample k moved `offsetNm` to starboard of the course there (port: negative); longitude
  // in [−180, 180).
  LatLon moved(int k, double offsetNm) const;
  // How many samples after a sample (moved by `offsetNm`, or 0) lie within `clearNm` of it.
  // Consecutive samples are at most stepNm apart along the leg (on a rhumb line the largest
  // step is where the leg comes closest to the equator), so m·stepNm ≤ clearNm bounds the
  // great-circle distance too. Moved samples of a great circle lie on a smaller parallel
  // circle, so their steps are shorter. A rhumb line's flat offset δ changes a step by its
  // longitude term δ·tan φ·Δφ and its latitude's scale: together under 3·|δ|·tan φ / R of the
  // step (φ the largest latitude reached); beyond 85° no sample is skipped.
  int samplesWithin(double clearNm, double offsetNm = 0) const;

 private:
  struct V3 {
    double x = 0, y = 0, z = 0;
  };
  V3 point(double theta) const;
  static LatLon toLatLon(V3 v);

  LatLon a_;
  LegKind kind_;
  int n_;
  bool still_ = false;  // coincident or antipodal ends
  // Great circle.
  V3 va_, t_, normal_;
  double g_ = 0;
  // Rhumb line.
  double ya_ = 0, dy_ = 0, dLon_ = 0;
  double sideSin_ = 1, sideCos_ = 0;  // of the course + 90°
  double stepNm_ = 0;
  double topLat_ = 0;  // the larger |latitude| of the ends (a rhumb line's extreme)
};

}  // namespace korvanta::geo

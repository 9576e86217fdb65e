// Leg samples against GeographicLib on the exact sphere: the incremental form must put every
// sample where legInterpolate does, and every moved sample square to the course at the asked
// distance and side.
#include "geo/leg_sampler.hpp"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace korvanta::geo {
namespace {

const GeographicLib::Geodesic& sphere() {
  static const GeographicLib::Geodesic g(kEarthRadiusNm * kMetresPerNm, 0.0);
  return g;
}

struct LegCase {
  const char* what;
  LatLon a, b;
};

const LegCase kLegs[] = {
    {"Dover Strait", {51.05, 1.45}, {50.95, 1.62}},
    {"North Atlantic", {49.9, -6.0}, {40.6, -73.8}},
    {"across the antimeridian", {35.0, 170.0}, {50.0, -160.0}},
    {"due south over the equator", {10.0, 80.0}, {-10.0, 80.0}},
    {"high latitude east-west", {70.0, 20.0}, {70.5, 40.0}},
};

TEST(LegSampler, SamplesAreTheLegsInterpolatedPoints) {
  for (const LegCase& c : kLegs) {
    SCOPED_TRACE(c.what);
    for (const LegKind kind : {LegKind::Gc, LegKind::Rhumb}) {
      const int n = 37;
      const LegSampler leg(c.a, c.b, kind, n);
      for (int k = 0; k <= n; ++k) {
        const LatLon want = legInterpolate(c.a, c.b, kind, static_cast<double>(k) / n);
        const LatLon got = leg.at(k);
        EXPECT_NEAR(got.lat, want.lat, 1e-9) << k;
        EXPECT_NEAR(std::abs(wrapLon(got.lon - want.lon)), 0, 1e-9) << k;
        EXPECT_GE(got.lon, -180);
        EXPECT_LT(got.lon, 180);
      }
    }
  }
}

TEST(LegSampler, MovedSamplesLieSquareToTheCourseOnTheAskedSide) {
  for (const LegCase& c : kLegs) {
    SCOPED_TRACE(c.what);
    const int n = 11;
    const LegSampler leg(c.a, c.b, LegKind::Gc, n);
    const GeographicLib::GeodesicLine line = sphere().InverseLine(c.a.lat, c.a.lon, c.b.lat, c.b.lon);
    for (int k = 0; k <= n; ++k) {
      double lat = 0, lon = 0, azi = 0;
      line.Position(line.Distance() * k / n, lat, lon, azi);
      for (const double off : {5.0, -2.5, 0.3}) {
        // The point `off` nm to starboard (course + 90°) of the sample, on the exact sphere.
        double wlat = 0, wlon = 0;
        sphere().Direct(lat, lon, azi + 90, off * kMetresPerNm, wlat, wlon);
        const LatLon got = leg.moved(k, off);
        EXPECT_LT(gcDistanceNm(got.lat, got.lon, wlat, wlon), 1e-6) << k << " " << off;
      }
    }
  }
}

TEST(LegSampler, RhumbMovesAreFlatOffsetsSquareToTheCourse) {
  const LatLon a{50.0, -5.0}, b{49.0, -3.0};
  const LegSampler leg(a, b, LegKind::Rhumb, 8);
  const double course = rhumbCourse(a.lat, a.lon, b.lat, b.lon);
  for (int k = 0; k <= 8; ++k) {
    const LatLon p = leg.at(k), q = leg.moved(k, -3);  // 3 nm to port
    EXPECT_NEAR(gcDistanceNm(p.lat, p.lon, q.lat, q.lon), 3, 0.01);
    double side = initialCourse(p, q) - course;
    side = std::fmod(side + 720, 360);
    EXPECT_NEAR(side, 270, 0.2);
  }
}

// The skip the land checks take on a clear radius: every sample it passes over, moved or not,
// lies within that radius of the one tested.
TEST(LegSampler, SamplesWithinAClearRadiusAreWithinIt) {
  for (const LegCase& c : kLegs) {
    SCOPED_TRACE(c.what);
    for (const LegKind kind : {LegKind::Gc, LegKind::Rhumb}) {
      const double length = legDistanceNm(c.a, c.b, kind);
      const LegSampler leg(c.a, c.b, kind, static_cast<int>(std::ceil(length / 0.2)));
      for (const double off : {0.0, 8.0, -8.0, 0.5}) {
        for (const double clearNm : {0.15, 1.0, 7.3, 40.0}) {
          int skipped = 0;
          for (int k = 0; k <= leg.pieces(); k += 1 + leg.pieces() / 7) {
            const LatLon p = off != 0 ? leg.moved(k, off) : leg.at(k);
            const int m = leg.samplesWithin(clearNm, off);
            skipped += m;
            for (int j = 1; j <= m && k + j <= leg.pieces(); ++j) {
              const LatLon q = off != 0 ? leg.moved(k + j, off) : leg.at(k + j);
              const double d = gcDistanceNm(p.lat, p.lon, q.lat, q.lon);
              ASSERT_LE(d, clearNm) << (kind == LegKind::Gc ? "GC" : "RL") << " k " << k << " j " << j << " off " << off;
            }
          }
          if (clearNm >= 1.0) {
            EXPECT_GT(skipped, 0) << "a mile of room skips samples 0.2 nm apart";
          }
        }
      }
    }
  }
}

TEST(LegSampler, CoincidentEndsStayAtTheStartAndMoveEast) {
  for (const LegKind kind : {LegKind::Gc, LegKind::Rhumb}) {
    const LatLon a{10, 179.99};
    const LegSampler leg(a, a, kind, 4);
    EXPECT_EQ(leg.at(3), a);
    const LatLon q = leg.moved(2, 1.0);
    EXPECT_NEAR(q.lat, 10, 1e-12);
    EXPECT_LT(q.lon, -179.9);  // wrapped over the antimeridian
  }
}

}  // namespace
}  // namespace korvanta::geo

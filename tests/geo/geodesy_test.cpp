// The geodesy kernel against GeographicLib on an exact sphere (flattening 0, radius R nm),
// plus the edge cases that a formula slip would break silently.
#include "geo/geodesy.hpp"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>
#include <GeographicLib/Rhumb.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace korvanta::geo {
namespace {

const GeographicLib::Geodesic& sphere() {
  static const GeographicLib::Geodesic g(kEarthRadiusNm * kMetresPerNm, 0.0);
  return g;
}
const GeographicLib::Rhumb& rhumbSphere() {
  static const GeographicLib::Rhumb r(kEarthRadiusNm * kMetresPerNm, 0.0, true);
  return r;
}

double angleDiffDeg(double a, double b) {
  double d = std::fmod(std::abs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

struct RandomPairs {
  std::mt19937_64 rng{20261213};
  std::uniform_real_distribution<double> lat{-89.0, 89.0};
  std::uniform_real_distribution<double> lon{-180.0, 180.0};
  LatLon next() { return {lat(rng), lon(rng)}; }
};

TEST(GeodesyOracle, GreatCircleDistanceCourseAndDestinationMatchGeographicLib) {
  RandomPairs r;
  for (int i = 0; i < 3000; ++i) {
    LatLon a = r.next();
    LatLon b = r.next();
    if (i % 10 == 0) b.lon = a.lon + (i % 20 == 0 ? 179.9 : -179.95);  // across the antimeridian
    if (i % 15 == 0) a.lat = 89.99;                                      // near a pole
    double s12 = 0, azi1 = 0, azi2 = 0;
    sphere().Inverse(a.lat, a.lon, b.lat, b.lon, s12, azi1, azi2);
    const double nm = s12 / kMetresPerNm;
    ASSERT_NEAR(gcDistanceNm(a.lat, a.lon, b.lat, b.lon), nm, 1e-6) << i;
    if (nm > 1e-3 && nm < 10800) {
      ASSERT_LT(angleDiffDeg(initialCourse(a, b), azi1), 1e-6) << i;
    }
    double lat2 = 0, lon2 = 0;
    const double course = std::fmod(i * 7.31, 360.0);
    const double dist = std::fmod(i * 13.7, 6000.0);
    sphere().Direct(a.lat, a.lon, course, dist * kMetresPerNm, lat2, lon2);
    const LatLon d = destinationPoint(a.lat, a.lon, course, dist);
    ASSERT_NEAR(d.lat, lat2, 1e-8) << i;
    ASSERT_LT(angleDiffDeg(d.lon, lon2), 1e-7) << i;
    ASSERT_GE(d.lon, -180.0);
    ASSERT_LT(d.lon, 180.0);
  }
}

TEST(GeodesyOracle, RhumbDistanceAndCourseMatchGeographicLib) {
  RandomPairs r;
  for (int i = 0; i < 3000; ++i) {
    const LatLon a = r.next();
    LatLon b = r.next();
    if (i % 10 == 0) b.lon = wrapLon(a.lon + 179.0);
    double s12 = 0, azi = 0;
    rhumbSphere().Inverse(a.lat, a.lon, b.lat, b.lon, s12, azi);
    const double nm = s12 / kMetresPerNm;
    // Away from the poles the file variant and the clamped leg variant agree with the oracle.
    ASSERT_NEAR(rhumbDistanceNm(a.lat, a.lon, b.lat, b.lon), nm, 1e-6 * std::max(1.0, nm)) << i;
    ASSERT_NEAR(legDistanceNm(a, b, LegKind::Rhumb), nm, 1e-6 * std::max(1.0, nm)) << i;
    if (nm > 1e-3) {
      ASSERT_LT(angleDiffDeg(rhumbCourse(a.lat, a.lon, b.lat, b.lon), azi), 1e-6) << i;
    }
  }
}

TEST(GeodesyOracle, InterpolationLiesOnTheOracleLines) {
  RandomPairs r;
  for (int i = 0; i < 500; ++i) {
    const LatLon a = r.next();
    const LatLon b = r.next();
    const double f = (i % 9 + 1) / 10.0;
    const GeographicLib::GeodesicLine gl = sphere().InverseLine(a.lat, a.lon, b.lat, b.lon);
    double lat = 0, lon = 0;
    gl.Position(f * gl.Distance(), lat, lon);
    const LatLon p = gcInterpolate(a, b, f);
    ASSERT_NEAR(p.lat, lat, 1e-8);
    ASSERT_LT(angleDiffDeg(p.lon, lon), 1e-7);
  }
}

// Degenerate and boundary positions: ±0, ±180, the poles and antipodes.
TEST(GeodesyEdges, DistancesAtSpecialPositions) {
  struct Case {
    LatLon a, b;
    double nm;
  };
  const double halfCircle = kPi * kEarthRadiusNm;
  const Case cases[] = {
      {{10, 20}, {10, 20}, 0},
      {{0, 0}, {0, 180}, halfCircle},
      {{0, 0}, {-0.0, -180}, halfCircle},
      {{90, 0}, {-90, 0}, halfCircle},
      {{45, 30}, {-45, -150}, halfCircle},
      {{0, 179.5}, {0, -179.5}, kDegToRad * kEarthRadiusNm},
      {{90, 0}, {90, 123}, 0},
      {{0, -180}, {0, 180}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(gcDistanceNm(c.a.lat, c.a.lon, c.b.lat, c.b.lon), c.nm, 1e-6);
  }
  EXPECT_NEAR(halfCircle, 10807.28, 0.005);
}

TEST(GeodesyEdges, LongitudeConventions) {
  struct Case {
    double in, want;
  };
  for (const Case c : {Case{180, -180}, Case{-180, -180}, Case{540, -180}, Case{179.999, 179.999},
                       Case{-0.0, 0}, Case{360, 0}, Case{-190, 170}, Case{1e-17, 0}}) {
    EXPECT_DOUBLE_EQ(wrapLon(c.in), c.want) << c.in;
  }
  // A difference of exactly 180° takes the eastward equivalent.
  EXPECT_DOUBLE_EQ(nearestLon(-90, 90), 270);
  EXPECT_DOUBLE_EQ(nearestLon(270, 90), 270);
  EXPECT_DOUBLE_EQ(nearestLon(-170, 170), 190);
  std::vector<LonLat> line{{179, 0}, {-179, 0}, {-170, 1}, {175, 2}};
  unwrapLons(line);
  EXPECT_EQ(line, (std::vector<LonLat>{{179, 0}, {181, 0}, {190, 1}, {175, 2}}));
}

TEST(GeodesyEdges, UnwrappingTakesOneStepHoweverFarAPointLies) {
  // Each point lands within 180° of its predecessor by whole turns; exactly 180° away stays.
  struct Case {
    double prev, lon, want;
  };
  for (const Case c : {Case{0, 540, 180}, Case{0, -540, -180}, Case{0, 900, 180}, Case{0, 200, -160},
                       Case{0, -200, 160}, Case{10, 370, 10}, Case{170, -170, 190}, Case{-170, 170, -190},
                       Case{0, 180, 180}, Case{0, -180, -180}, Case{359, -1, 359}, Case{0, 1e9, -80}}) {
    std::vector<LonLat> line{{c.prev, 0}, {c.lon, 0}};
    unwrapLons(line);
    EXPECT_DOUBLE_EQ(line[1].lon, c.want) << c.prev << " " << c.lon;
  }
  // Values no position carries still end within reach of their predecessor, at once.
  for (const double far : {1e16, -1e16, 1e300, -1e300}) {
    std::vector<LonLat> line{{5, 0}, {far, 0}, {6, 0}};
    unwrapLons(line);
    EXPECT_LE(std::abs(line[1].lon - 5), 180.0) << far;
    EXPECT_LE(std::abs(line[2].lon - line[1].lon), 180.0) << far;
  }
  std::vector<LonLat> notANumber{{0, 0}, {std::numeric_limits<double>::infinity(), 0}};
  unwrapLons(notANumber);  // returns
  EXPECT_TRUE(std::isnan(notANumber[1].lon));
}

TEST(GeodesyEdges, PositionsLieWithinNinetyAndOneTurnEitherSide) {
  EXPECT_TRUE(validPosition(90, 540));
  EXPECT_TRUE(validPosition(-90, -540));
  EXPECT_FALSE(validPosition(90.0001, 0));
  EXPECT_FALSE(validPosition(0, 540.0001));
  EXPECT_FALSE(validPosition(0, std::nan("")));
  EXPECT_FALSE(validPosition(std::nan(""), 0));
  EXPECT_FALSE(validPosition(0, std::numeric_limits<double>::infinity()));
}

TEST(GeodesyEdges, RhumbAcrossHalfTheWorldTakesTheEasternWay) {
  const LatLon a{0, 0};
  const LatLon b{0, 180};
  EXPECT_NEAR(legDistanceNm(a, b, LegKind::Rhumb), gcDistanceNm(0, 0, 0, 180), 1e-9);
  EXPECT_NEAR(rhumbInterpolate(a, b, 0.5).lon, 90, 1e-12);
  EXPECT_NEAR(rhumbInterpolate({0, 100}, {0, -80}, 0.5).lon, -170, 1e-12);
}

TEST(GeodesyEdges, RhumbAtThePolesStaysFinite) {
  for (double lat : {90.0, -90.0}) {
    const double d = legDistanceNm({lat, 0}, {0, 10}, LegKind::Rhumb);
    EXPECT_TRUE(std::isfinite(d));
    const LatLon p = rhumbInterpolate({lat, 0}, {0, 10}, 0.25);
    EXPECT_TRUE(std::isfinite(p.lat) && std::isfinite(p.lon));
  }
  EXPECT_NEAR(mercatorLat(mercatorY(89.9)), 89.5, 1e-9);
  EXPECT_NEAR(mercatorLat(mercatorY(-45)), -45, 1e-12);
}

TEST(GeodesyEdges, GreatCirclePolylineSegmentCounts) {
  const auto pointsAt = [](double nm) {
    const LatLon end = destinationPoint(10, 20, 75, nm);
    return gcPolyline(10, 20, end.lat, end.lon).size();
  };
  EXPECT_EQ(pointsAt(39.9), 2u);
  EXPECT_EQ(pointsAt(40.0 - 1e-9), 2u);
  EXPECT_EQ(pointsAt(40.1), 3u);
  EXPECT_EQ(pointsAt(5000), 65u);
  EXPECT_EQ(gcPolyline(0, 0, 0, 0).size(), 2u);
  // Exactly antipodal ends: the angle is π, the line is still finite.
  for (const LonLat& p : gcPolyline(0, 0, 0, 180)) EXPECT_TRUE(std::isfinite(p.lat));
}

TEST(GeodesyEdges, RhumbPolylineCaps) {
  EXPECT_EQ(legPolyline({0, 0}, {0, 0.1}, false).size(), 2u);
  EXPECT_EQ(legPolyline({0, 0}, {0, 179}, false).size(), 201u);
  const auto line = legPolyline({10, 170}, {10, -170}, false);
  EXPECT_EQ(line.front(), (LonLat{170, 10}));
  EXPECT_EQ(line.back(), (LonLat{-170, 10}));
}

TEST(GeodesyEdges, CrossTrackBehindAndBeyondTheSegment) {
  const LatLon a{0, 0};
  const LatLon b{0, 1};
  EXPECT_NEAR(crossTrackNm({0, -0.5}, a, b), gcDistanceNm(0, -0.5, 0, 0), 1e-9);
  EXPECT_NEAR(crossTrackNm({0.1, 1.5}, a, b), gcDistanceNm(0.1, 1.5, 0, 1), 1e-9);
  EXPECT_NEAR(crossTrackNm({0.5, 0.5}, a, b), 0.5 * kDegToRad * kEarthRadiusNm, 1e-6);
  EXPECT_EQ(crossTrackNm(a, a, b), 0);
}

TEST(GeodesyEdges, ThinPolylineTolerancesAndPins) {
  // Points exactly on the equator are on the great circle between their neighbours.
  const std::vector<LatLon> straight{{0, 0}, {0, 1}, {0, 2}, {0, 3}};
  EXPECT_EQ(thinPolyline(straight, 0), (std::vector<int>{0, 3}));
  // A zig-zag: bumps of 0.2° (12 nm) and 0.3° (18 nm) off the equator.
  const std::vector<LatLon> pts{{0, 0}, {0.2, 1}, {0, 2}, {0, 3}, {-0.3, 4}, {0, 5}};
  EXPECT_EQ(thinPolyline(pts, 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  const std::vector<int> pins{3, 99, -1};
  EXPECT_EQ(thinPolyline(pts, 1e6, pins), (std::vector<int>{0, 3, 5}));
  EXPECT_EQ(thinPolyline(pts, 1e6), (std::vector<int>{0, 5}));
  EXPECT_EQ(thinPolyline(std::span<const LatLon>(pts).first(2), 1e6), (std::vector<int>{0, 1}));
  // Against 17 nm only the 18 nm bump is off the line from the ends; with it kept, the 12 nm
  // bump lies about 16.5 nm off the new span and goes.
  EXPECT_EQ(thinPolylinePoints(pts, 17), (std::vector<LatLon>{{0, 0}, {-0.3, 4}, {0, 5}}));
}

TEST(GeodesyEdges, LocalOffsetsTurnAnglesAndClosestPoints) {
  const LatLon o{60, 179.5};
  const OffsetNm xy = localOffsetNm({60.5, -179.5}, o);
  EXPECT_NEAR(xy.east, 30.0, 1e-9);
  EXPECT_NEAR(xy.north, 30.0, 1e-9);
  const LatLon back = fromLocalOffset(xy, o);
  EXPECT_NEAR(back.lat, 60.5, 1e-12);
  EXPECT_NEAR(back.lon, 180.5, 1e-12);  // not wrapped

  EXPECT_NEAR(turnAngleDeg({0, 0}, {0, 1}, {0, 2}), 0, 1e-9);
  EXPECT_NEAR(turnAngleDeg({0, 0}, {0, 1}, {1, 1}), 90, 1e-6);
  EXPECT_NEAR(turnAngleDeg({0, 0}, {0, 1}, {0, 0}), 180, 1e-9);

  const ClosestOnLeg c = closestOnLeg({0.5, 0.25}, {0, 0}, {0, 1}, true);
  EXPECT_NEAR(c.f, 0.25, 1e-6);
  EXPECT_NEAR(c.nm, 0.5 * kDegToRad * kEarthRadiusNm, 1e-6);
  EXPECT_NEAR(closestOnLeg({0, -1}, {0, 0}, {0, 1}, false).f, 0.0, 1e-6);  // behind the start
}

TEST(GeodesyEdges, RhumbOffGreatCircleAndSubLegs) {
  EXPECT_EQ(rhumbOffGcNm({0, 0}, {0, 40}), 0);  // the equator is both
  EXPECT_EQ(rhumbOffGcNm({10, 10}, {10, 10}), 0);
  const double off = rhumbOffGcNm({50, -10}, {50, -60});
  EXPECT_GT(off, 100);
  EXPECT_EQ(gcSubLegsFor({50, -10}, {50, -60}, 0, 3), 3);
  EXPECT_EQ(gcSubLegsFor({10, 10}, {10, 10}, 1, 0), 1);
  const int pieces = gcSubLegsFor({50, -10}, {50, -60}, 1.0, 1);
  EXPECT_GT(pieces, 5);
  EXPECT_LT(pieces, 40);
  // More pieces never needed for a looser tolerance.
  EXPECT_LE(gcSubLegsFor({50, -10}, {50, -60}, 5.0, 1), pieces);
  EXPECT_EQ(gcSubLegsFor({0, 0}, {89, 100}, 1e-9, 1), 4000);  // the cap holds even for absurd tolerances
}

}  // namespace
}  // namespace korvanta::geo

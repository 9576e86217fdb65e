// Spherical geodesy in nautical miles: distances, courses, interpolation and polylines.
//
// Notation: φ latitude, λ longitude (radians inside the formulas, degrees at every interface),
// R = kEarthRadiusNm. Positions are LatLon (computation order) unless a function says it
// returns drawn lines, which are LonLat (drawing order, as GeoJSON and the chart want).
// Every function is pure and total: degenerate inputs (coincident points, zero-length legs,
// the poles) have defined results, documented beside each declaration.
#pragma once

#include <span>
#include <vector>

namespace korvanta::geo {

inline constexpr double kEarthRadiusNm = 3440.065;
inline constexpr double kMetresPerNm = 1852.0;
inline constexpr double kKnotsPerMs = 1.94384;
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;
inline constexpr double kMercatorLatLimitDeg = 89.5;

// A position in computation order (latitude, longitude), decimal degrees.
struct LatLon {
  double lat = 0;
  double lon = 0;
  friend bool operator==(const LatLon&, const LatLon&) = default;
};

// A position in drawing order (longitude, latitude), decimal degrees.
struct LonLat {
  double lon = 0;
  double lat = 0;
  friend bool operator==(const LonLat&, const LonLat&) = default;
};

enum class LegKind { Gc, Rhumb };

// ((x + 540) mod 360) − 180 with a non-negative modulo: a result in [−180, 180).
double wrapLon(double x);
// lon + 360·k with k = round((ref − lon)/360), halves towards +∞.
double nearestLon(double lon, double ref);
// Shifts each point after the first by multiples of 360° to lie within 180° of its predecessor.
void unwrapLons(std::vector<LonLat>& line);

// The widest longitude a position may be given with: the reduction above maps ±540° exactly.
inline constexpr double kMaxLonDeg = 540.0;
// A latitude within ±90° and a longitude within ±kMaxLonDeg (so neither is NaN or infinite).
bool validPosition(double lat, double lon);

// Haversine distance, nm. Δλ is used unreduced; the clamp to 1 guards antipodal rounding.
// Plain and allocation-free: the searches call it for every heap push.
double gcDistanceNm(double lat1, double lon1, double lat2, double lon2);
// Initial great-circle bearing in radians, (−π, π].
double initialBearing(double lat1, double lon1, double lat2, double lon2);
// Initial great-circle course in degrees, [0, 360).
double initialCourse(LatLon a, LatLon b);
// Point reached along a great circle; longitude wrapped into [−180, 180).
LatLon destinationPoint(double lat, double lon, double courseDeg, double distNm);
// Point at fraction f (0…1) of the great circle a→b; a itself when the points coincide.
LatLon gcInterpolate(LatLon a, LatLon b, double f);
// Drawn great circle: two points under 40 nm, else min(64, ⌈d/40⌉) segments. Not unwrapped.
std::vector<LonLat> gcPolyline(double lat1, double lon1, double lat2, double lon2);

// Mercator ordinate (radians) of a latitude clamped to ±89.5°, and its inverse (degrees).
double mercatorY(double latDeg);
double mercatorLat(double y);

// Point at fraction f of the straight Mercator segment a→b (the eastward equivalent at 180°).
LatLon rhumbInterpolate(LatLon a, LatLon b, double f);
double legDistanceNm(LatLon a, LatLon b, LegKind kind);
LatLon legInterpolate(LatLon a, LatLon b, LegKind kind, double f);
double legCourse(LatLon a, LatLon b, bool gc);
// Drawn leg: gcPolyline for a great-circle leg; a rhumb leg gets min(200, max(1, ⌈d/20⌉)) segments.
std::vector<LonLat> legPolyline(LatLon a, LatLon b, bool gc);

// Route-file rhumb variant: Δλ reduced once by ±2π, no latitude clamp.
double rhumbDistanceNm(double lat1, double lon1, double lat2, double lon2);
double rhumbCourse(double lat1, double lon1, double lat2, double lon2);

// Distance from p to the great-circle segment a–b, nm (to the nearer end when p lies beyond it).
double crossTrackNm(LatLon p, LatLon a, LatLon b);

// East and north offsets in nm on the tangent plane at origin, and back (longitude not wrapped).
struct OffsetNm {
  double east = 0;
  double north = 0;
};
OffsetNm localOffsetNm(LatLon p, LatLon origin);
LatLon fromLocalOffset(OffsetNm xy, LatLon origin);

// Course change at b, degrees 0…180 (0 straight on, 180 a full turn back).
double turnAngleDeg(LatLon a, LatLon b, LatLon c);
// Largest separation between the rhumb line a→b and the great circle through a and b, nm.
double rhumbOffGcNm(LatLon a, LatLon b);
// Number of equal great-circle pieces whose rhumb chords stay within tolNm of the great circle.
int gcSubLegsFor(LatLon a, LatLon b, double tolNm, int start);

// Douglas–Peucker on the sphere with pinned vertices: kept indices, ascending.
std::vector<int> thinPolyline(std::span<const LatLon> points, double tolNm,
                              std::span<const int> pinned = {});
std::vector<LatLon> thinPolylinePoints(std::span<const LatLon> points, double tolNm,
                                       std::span<const int> pinned = {});

struct ClosestOnLeg {
  double f = 0;   // fraction along the leg, 0…1
  double nm = 0;  // distance from the point to the leg at f
};
ClosestOnLeg closestOnLeg(LatLon p, LatLon a, LatLon b, bool gc);

}  // namespace korvanta::geo

// What the editor draws for a waypoint list: the turn at every inner waypoint (its angle, the
// largest radius that fits, the arc), the legs between the turns' tangent points, the XTD
// corridor of every leg and around every turn, and the leg labels.
//
// Turn at W between P → W (length a) and W → N (length b), each by its leg kind, computed in a
// local plane around W (east = Δλ·60·cos φW, north = Δφ·60, nm):
//   u1 = unit vector from W back along the incoming leg (to the point min(a/2, 2) nm before W),
//   u2 = unit vector along the outgoing leg (to the point min(b/2, 2) nm after W),
//   v  = π − ∠(u1, u2), the deflection; the turn is to port when (−u1) × u2 > 0;
//   F  = (min(a, b) / 2) / tan(v/2), the largest radius that fits;  r = min(radius, F);
//   t  = r·tan(v/2), the distance from W to the tangent points; the arc's centre lies on the
//        bisector of u1 and u2 at r / cos(v/2) from W.
// A deflection under 0.5° is no turn (F infinite); a leg of 1e−6 nm or less fits nothing (F = 0).
// All functions are pure; lines for the chart are in drawing order (lon, lat), continuous.
#pragma once

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/edit_waypoint.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::editor {

inline constexpr double kMinTurnDeg = 0.5;
inline constexpr double kMitreMaxDeg = 120;   // bands keep a mitred corner up to this turn
inline constexpr double kTurnProbeNm = 2;     // how far along each leg the turn's direction is taken

struct Turn {
  bool turns = false;       // a deflection of at least kMinTurnDeg
  double angleDeg = 0;      // deflection v in degrees
  bool port = false;        // turning to port
  double fitNm = std::numeric_limits<double>::infinity();  // F
  double radiusNm = 0;      // r, the radius drawn
  double tangentNm = 0;     // t
  std::vector<geo::LatLon> arc;  // from the incoming to the outgoing tangent point; empty without an arc
  // In the local plane around the waypoint:
  geo::OffsetNm u1, u2;     // unit vectors back along the incoming and along the outgoing leg
  geo::OffsetNm centre;     // the arc's centre (with an arc)
  bool mitre = false;       // turns by at most kMitreMaxDeg: the band corner follows the bisector
  double bisectorDeg = 0;   // course of the bisector (towards the inside of the turn), with `mitre`
  double mitreFactor = 1;   // 1 / cos(v/2), with `mitre`
};

// The turn at waypoint i; no turn at the first and the last waypoint.
Turn turnAt(std::span<const EditWaypoint> wps, std::size_t i);
// Every waypoint's turn.
std::vector<Turn> turnsOf(std::span<const EditWaypoint> wps);

// The drawn leg arriving at i: between the tangent points of the turns at its ends, a great
// circle sampled every 40 nm at most, a rhumb line every 20 nm, at most 200 pieces.
std::vector<geo::LonLat> legLine(std::span<const EditWaypoint> wps, std::span<const Turn> turns, std::size_t i);

// The XTD corridor of the leg arriving at i: the port offset line followed by the reversed
// starboard line, closed.
std::vector<geo::LonLat> legCorridor(std::span<const EditWaypoint> wps, std::span<const Turn> turns, std::size_t i);
// The band around the turn at i (closed ring), empty without an arc.
std::vector<geo::LonLat> turnBand(std::span<const EditWaypoint> wps, std::span<const Turn> turns, std::size_t i);

// The label of the leg arriving at i (legs longer than 0.05 nm).
struct LegLabel {
  std::string line1;   // "045°T x 14.0 knots"
  std::string line2;   // "12.3 nm"
  geo::LonLat at;      // the middle of the drawn leg
  double rotateDeg = 0;  // along the course relative to the chart's bearing, in −90 … 90
  int minZoom = 3;
};
std::optional<LegLabel> legLabel(std::span<const EditWaypoint> wps, std::span<const Turn> turns, std::size_t i,
                                 bool km = false, double chartBearingDeg = 0);

}  // namespace korvanta::editor

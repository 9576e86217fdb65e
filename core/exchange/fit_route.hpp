// Fitting an ExportRoute to the limits of one target format (format_limits.hpp): too many
// waypoints refuse the file; values outside a range are clamped with a note; turn radii are
// reduced where the legs are too short for them.
//
// Turn fitting at an inner waypoint with radius r: u = half the shorter of its two legs, θ the
// course change (outgoing initial course − incoming final course, folded to 0…180°). The turn
// fits when r·tan(θ/2) ≤ u; otherwise r becomes u / tan(θ/2) rounded down to the format's
// radius step, or 0 (a "tight" turn) below kTightRadiusNm.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/export_route.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::exchange {

inline constexpr double kTightRadiusNm = 0.1;

struct FitOptions {
  bool imported = false;  // the route was read from a file, waypoint for waypoint
  bool fitTurns = true;
};

struct FitResult {
  ExportRoute route;
  std::vector<std::string> notes;
  std::optional<std::string> refused;
};

FitResult fitRoute(const ExportRoute& route, std::string_view formatId, const FitOptions& options = {});

// The turn at w between the legs a → w and w → b (great circle when gcIn / gcOut, else rhumb)
// with radius radiusNm: kept when it fits, else the largest fitting radius rounded down to
// stepNm, or 0 with `tight` set below kTightRadiusNm.
struct TurnFit {
  double radiusNm = 0;
  bool reduced = false;
  bool tight = false;
};
TurnFit fitTurn(geo::LatLon a, geo::LatLon w, geo::LatLon b, bool gcIn, bool gcOut, double radiusNm, double stepNm);

}  // namespace korvanta::exchange

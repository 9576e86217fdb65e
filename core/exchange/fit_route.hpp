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

}  // namespace korvanta::exchange

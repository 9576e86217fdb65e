// A planned route turned into editor waypoints with the export-track rules (kind "rtz", the
// settings' tolerance and XTD, the stops pinned, the land test, lane edges and unsafe-water test):
//   - each kept point that is a stop takes the stop's name (a free position gives none);
//   - with lane edges, a point other than the first, a stop or the last whose leg from the
//     previous kept point is shorter than 0.005 nm is dropped;
//   - radius rtz.radiusNm (0 at the ends), reduced where it does not fit its legs (turn fitting in
//     steps of 0.01 nm; a turn where not even 0.1 nm fits gets 0);
//   - both XTD = rtz.xtdNm, capped at the traffic-lane room of the leg;
//   - speed = the voyage speed, gc = the kind of the leg, no locks, k = the index.
#pragma once

#include <string>
#include <string_view>

#include "editor/edit_waypoint.hpp"
#include "exchange/route_export.hpp"

namespace korvanta::editor {

inline constexpr double kShortLaneLegNm = 0.005;
inline constexpr double kRadiusStepNm = 0.01;
inline constexpr std::string_view kCannotEdit = "This route can't be edited here";

struct Conversion {
  Waypoints wps;
  EditOrigin origin;
  std::string error;  // kCannotEdit when fewer than two waypoints come out
};

// `in` as the export pipeline takes it (line, stops, speed, settings, land, unsafe, lanes, room).
Conversion convertPlannedRoute(const exchange::ExportInput& in);

}  // namespace korvanta::editor

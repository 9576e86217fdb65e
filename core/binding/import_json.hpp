// An imported route file as JSON, shared by the call surface and the command line:
//
//   {format, label, name, etdMs: ms | null, speedKn, message,
//    checks: {dropped, thinnedFrom: n | null, tooMany: n | null},
//    wpts: [EditWaypoint] (editor_json.hpp; `k` the file's order, smin/smax where the file held them),
//    coords: [[lon, lat]], legNm: [great-circle nm of each straight leg], totalNm,
//    imported: {speedKn?: kn, wpts: [{name, lat, lon, radiusNm?, xtdPortNm?, xtdStbdNm?, speedKn?,
//               speedMinKn?, speedMaxKn?, gc?}]}}
//   | {error: sentence}
#pragma once

#include <nlohmann/json.hpp>

#include "editor/edit_waypoint.hpp"
#include "exchange/route_import.hpp"

namespace korvanta::binding {

// The editor's waypoints of an imported route: the file's positions and values, nothing locked.
editor::Waypoints importedWaypoints(const exchange::ImportResult& result);

nlohmann::json importJson(const exchange::ImportResult& result);

}  // namespace korvanta::binding

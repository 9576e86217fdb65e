// The route editor's records as JSON, shared by the call surface and the command line.
//
//   EditWaypoint {lat, lon, name?, radiusNm?, xtdP?, xtdS?, speedKn?, gc?, lock?, k?, eta?: ms,
//                 smin?, smax?}   (absent numbers are 0, gc false, lock 0, k its index)
//   Origin       {pts: [[lat, lon]], gc: [bool], nm, hours}
//   Check        {kind, wp, severity: "bad" | "warn", text, fix?, at?: [lat, lon], radiusNm?, xtdP?, xtdS?}
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

#include "editor/edit_waypoint.hpp"
#include "editor/route_checks.hpp"

namespace korvanta::binding {

// Throw std::invalid_argument with a sentence naming the field ("wpts[2]: lat must be a number").
editor::Waypoints waypointsOf(const nlohmann::json& list);
editor::EditOrigin originOf(const nlohmann::json& origin);

nlohmann::json waypointsJson(const editor::Waypoints& wps);
nlohmann::json originJson(const editor::EditOrigin& origin);
nlohmann::json checksJson(const std::vector<editor::Check>& checks);

}  // namespace korvanta::binding

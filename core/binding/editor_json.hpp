// The route editor's records as JSON, shared by the call surface and the command line.
//
//   EditWaypoint {lat, lon, name?, radiusNm?, xtdP?, xtdS?, speedKn?, gc?, lock?, k?, eta?: ms,
//                 smin?, smax?}   (absent numbers are 0, gc false, lock 0, k its index)
//   Origin       {pts: [[lat, lon]], gc: [bool], nm, hours}
//   Check        {kind, wp, severity: "bad" | "warn", text, fix?, at?: [lat, lon], radiusNm?, xtdP?, xtdS?}
#pragma once

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <vector>

#include "editor/edit_waypoint.hpp"
#include "editor/route_checks.hpp"
#include "engine/passage_avoidance.hpp"
#include "engine/voyage_router.hpp"
#include "settings/settings.hpp"

namespace korvanta::binding {

// Throw std::invalid_argument with a sentence naming the field ("wpts[2]: lat must be a number").
editor::Waypoints waypointsOf(const nlohmann::json& list);
editor::EditOrigin originOf(const nlohmann::json& origin);

nlohmann::json waypointsJson(const editor::Waypoints& wps);
nlohmann::json originJson(const editor::EditOrigin& origin);
nlohmann::json checksJson(const std::vector<editor::Check>& checks);

// The `settings` argument: a stored record (object) or its text; the defaults without one.
settings::Settings settingsArg(const nlohmann::json& args);

// [[lon, lat]] of a line.
nlohmann::json lonLats(const std::vector<geo::LonLat>& pts);
// A computed route as the page takes it (the families of its passages from `families`).
nlohmann::json routeJson(const engine::ComputedRoute& r, std::span<const engine::ChokepointFamily> families = {});
// The same route written straight to JSON text, as routeJson(r, families).dump() reads: for
// the planner's busiest answer, without building the document first.
std::string routeText(const engine::ComputedRoute& r, std::span<const engine::ChokepointFamily> families = {});

}  // namespace korvanta::binding

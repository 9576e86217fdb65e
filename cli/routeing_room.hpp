// The lane room of a planned route's legs, for korvanta route --json.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/lane_graph.hpp"
#include "engine/routeing.hpp"
#include "engine/voyage_router.hpp"

namespace korvanta::cli {

// One entry per step between the route's waypoints that runs in a traffic lane:
// {"leg", "from", "to", "port", "stbd", "mirrored"}; a side without a boundary is null.
nlohmann::json laneRoomJson(const engine::LaneGraph& graph, const engine::RouteingData& data,
                            const engine::ComputedRoute& route);

}  // namespace korvanta::cli

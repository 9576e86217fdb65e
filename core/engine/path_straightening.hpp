// Straightening a lane path over open water.
//
// The lanes of the network are drawn through a grid of observed traffic, so a path found over
// them zig-zags and bends round the grid where a ship would steer a great circle. After the
// search, a path is sailed as great circles between the fewest of its own nodes that keep it on
// safe water: from each kept node the next kept node is the farthest one further along whose
// straight line from it passes the line test (the sea mask's lineSafe), looking up to
// kStraightenLookahead nodes past the last one that passed. Nodes that must be sailed as the
// lanes lie are never skipped: the ends of passage edges (canals, straits and locks, so that
// blocking and naming passages work on the result) and traffic-lane nodes (ends of one-way edges).
//
// Lengths: a kept segment that is one edge of the path keeps the edge's stored length; a segment
// that replaces several edges is its great-circle length, never more than their sum (a longer
// chord keeps the edges). Hours of a replaced stretch scale with its length (the stretch's mean
// speed over ground is kept).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/lane_graph.hpp"

namespace korvanta::engine {

// Whether the router straightens lane paths. Off: the only line test it has is the sea mask,
// whose 3′ cells let a chord cut an island or a headland smaller than a cell (Gotland's coast,
// Perim, the Frisian islands), which the lanes themselves are laid round. Lanes are sailed as
// they lie until a line test at the shoreline's resolution is at hand.
inline constexpr bool kStraightenLanes = false;

// Nodes past the last one whose line passed that are still tried (a coast or an island can hide
// a few nodes whose successors are in sight again).
inline constexpr std::size_t kStraightenLookahead = 8;

// Whether the straight line between two positions may be sailed.
using StraightLineTest = std::function<bool(geo::LatLon, geo::LatLon)>;

struct StraightPath {
  std::vector<std::string> path;  // the kept nodes, first and last included
  double nm = 0;
  double hours = 0;               // 0 unless `cum` carried hours
};

// The straightened path. `cum` is the path's pathCum (its `h` may be empty). A path of fewer
// than three nodes, or an empty test, is returned as it is.
StraightPath straightenPath(const LaneGraph& graph, std::span<const std::string> path, const PathCum& cum,
                            const StraightLineTest& test);

}  // namespace korvanta::engine

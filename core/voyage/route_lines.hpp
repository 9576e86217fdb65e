// Route lines the planner makes or measures itself: the straight-line route through a list of
// waypoints (imported routes), the leg a drag on the route line splits, and where the tags of an
// optimised/shortest pair go on the chart.
//
// Distances are great-circle nautical miles (geo::gcDistanceNm). Lines for the chart are in
// drawing order (lon, lat) with unwrapped longitudes; waypoint lists in computation order.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "engine/voyage_router.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::voyage {

// The route drawn exactly through `points`: legNm the great-circle distance of each pair, coords
// the points as (lon, lat) with unwrapped longitudes, legPts the points, no passages, one empty
// passage list per leg, wpts the points; with speedKn > 0 also legHours = leg / speed and
// totalHours = total / speed. None for fewer than two points.
std::optional<engine::ComputedRoute> straightRoute(std::span<const geo::LatLon> points, double speedKn);

// The leg (index i: stops i → i + 1) that a drag from position p splits: the one minimising
// d(A, p) + d(p, B) − d(A, B), first on ties. None for fewer than two stops.
std::optional<std::size_t> splitLeg(std::span<const geo::LatLon> stops, geo::LatLon p);

// At most this many points of each line are compared when placing the tags.
inline constexpr std::size_t kTagSamples = 150;

// The tag positions of a pair of lines: the point of `a` farthest from `b` and the point of `b`
// farthest from `a`, a point's distance to the other line being that to its nearest sampled
// point. Each line is sampled at every k-th point (k = ⌈n / 150⌉) and its last point. None when
// either line is empty.
std::optional<std::pair<geo::LonLat, geo::LonLat>> tagPoints(std::span<const geo::LonLat> a,
                                                             std::span<const geo::LonLat> b);

}  // namespace korvanta::voyage

// The traffic lanes of the routeing measures as one-way edges of the lane network.
//
// Every directed lane line becomes a chain of one-way edges of at most `stepNm` (its nodes are
// traffic-lane nodes, numbered from `trafficFrom`, ids "t…"). Each chain is joined at both ends:
// to the end or start of another lane within `chainNm` (one-way, so consecutive ways of one lane
// run on), and to up to three network nodes within `joinNm` whose straight line to the end
// stays on water (two-way). A lane that cannot be joined at both ends is left out, so that no
// lane is a dead end.
//
// Network edges that run along a scheme with kept lanes for both directions (a point of the
// edge within `alongNm` of a lane segment whose course is within 45° of the edge's, either way,
// and a lane of the other direction within twice that) are dropped, so that routes through the
// scheme keep to the lane of their direction; while some node can no longer be reached from the
// rest of the network or cannot reach it (lanes taken in their direction), a dropped edge
// between such a node and one that can is put back. Lane and join edges that touch a passage area take the
// passage's name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cell_raster.hpp"
#include "geojson_shapes.hpp"
#include "lane_network.hpp"
#include "routeing_measures.hpp"

namespace korvanta::databuild {

struct TrafficLaneOptions {
  double stepNm = 2.0;
  double chainNm = 1.0;
  double joinNm = 20.0;
  double alongNm = 6.0;
};

struct TrafficLaneStats {
  std::size_t lanes = 0;      // directed lane lines offered
  std::size_t laneKept = 0;   // joined at both ends
  std::size_t laneEdges = 0;  // one-way edges added
  std::size_t joinEdges = 0;
  std::size_t droppedAlong = 0;  // network edges dropped along lanes
  std::size_t restored = 0;      // of those, put back to keep the network connected
  std::size_t named = 0;         // new edges given a passage name
};

// A passage area for naming the new edges.
struct NamedArea {
  std::string name;
  Polygon polygon;
};

TrafficLaneStats addTrafficLanes(LaneNetwork& net, const std::vector<RouteingMeasure>& measures, const CellFlags& water,
                                 const std::vector<NamedArea>& passages, const TrafficLaneOptions& options = {});

}  // namespace korvanta::databuild

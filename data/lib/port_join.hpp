// Joining ports to the lane network over water.
//
// A port joins the lanes in one of these ways, tried in this order:
//   direct    the nearest node is within `directNm` and the straight join crosses no land
//             cell (the cells within `shoreNm` of either end are not looked at: a port lies on
//             the shore, and a node in a narrow channel may lie in a land cell);
//   approach  a search over water cells (8-neighbour, lengths in nm) reaches a cell holding a
//             node. It starts from the water cells within `startCells` of the port's cell that
//             the port reaches straight over water (or, when there are none, from any water
//             cell within `wideStartCells`), the nearest preferred: a start
//             cell's distance from the port counts `startWeight` times. The cell path, pulled
//             straight wherever the straight line stays on water, becomes approach nodes and
//             edges ending at the node, and the port joins the first approach node;
//   near      the nearest node is within `nearNm` but the water path is a long detour (more
//             than detourFactor × the straight distance + detourAddNm) or there is none: a
//             river or canal port whose channel the 3′ grid does not resolve joins that node;
//   laneEnd   the water starts more than `nearNm` from the port (a river port): the approach
//             is built all the same, and the lanes stop short of the port at its first node;
//             with no water path at all, at the nearest node;
//   cutoff    the water around the port is closed (the search ran out of water without
//             meeting a node, and that water covers at least `closedMinCells` cells).
// In every case the port has a node; for cutoff it is the nearest node.
#pragma once

#include <cstddef>
#include <vector>

#include "cell_raster.hpp"
#include "lane_network.hpp"

namespace korvanta::databuild {

struct JoinOptions {
  double directNm = 5;
  double shoreNm = 1.5;
  double nearNm = 10;
  double detourFactor = 3;
  double detourAddNm = 10;
  int startCells = 3;
  int wideStartCells = 20;
  double startWeight = 4;             // a start cell costs this many times its distance from the port
  std::size_t maxCells = 400000;      // cells one search may settle
  std::size_t closedMinCells = 400;   // a closed water this large (≈ 12,000 km²) is a water body of its own;
                                      // smaller ones are lakes and reservoirs along rivers the grid cannot follow
};

enum class JoinKind { Direct, Approach, Near, Cutoff, LaneEnd };

struct PortJoin {
  JoinKind kind = JoinKind::LaneEnd;
  int node = -1;                          // the network node joined (the approach's far end)
  std::vector<geo::LatLon> approach;      // approach vertices from the port side; node excluded
  geo::LatLon water;                      // the first water cell's centre (cutoff: where the body is)
  double searchNm = 0;                    // length of the water path found
};

// One joiner per network and water grid; join() is const and may run on several threads.
class PortJoiner {
 public:
  PortJoiner(const LaneNetwork& net, const CellFlags& water, JoinOptions options = {});

  PortJoin join(geo::LatLon port) const;

  const JoinOptions& options() const { return options_; }

  // The nearest node by great-circle distance (−1 for an empty network).
  int nearestNode(geo::LatLon p, double* nm = nullptr) const;
  // True when every sample of the straight latitude–longitude line (longitude the short way
  // round), except those within skipA nm of a and skipB nm of b, lies in a water cell.
  bool waterLine(geo::LatLon a, geo::LatLon b, double skipA = 0, double skipB = 0) const;

 private:
  struct Search;
  // Starts from the water cells within `radius` cells of the port's cell; with clearStart only
  // from those the port reaches by a straight line over water (beyond its shore).
  Search searchWater(geo::LatLon port, int radius, bool clearStart) const;
  std::vector<geo::LatLon> pullStraight(const std::vector<geo::LatLon>& points) const;

  const LaneNetwork& net_;
  const CellFlags& water_;
  JoinOptions options_;
  std::vector<std::pair<std::size_t, int>> nodeCells_;  // (cell, node), sorted by cell
};

// Joins every position, spread over `threads` threads; the result is in input order.
std::vector<PortJoin> joinAll(const PortJoiner& joiner, const std::vector<geo::LatLon>& ports, unsigned threads);

}  // namespace korvanta::databuild

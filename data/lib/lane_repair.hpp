// Keeping the lanes off the land: every lane edge is tested against the fine shoreline, and an
// edge that crosses land is replaced by a path over water between its two ends.
//
// The path is searched on a local grid around the edge (cells of about 0.1 nm, the box grown
// when no path is found): land cells are closed, cells nearer to land than the wanted clearance
// (0.5 nm) cost more the nearer they are, so the path keeps its distance where the water allows
// and comes closer only in straits and channels narrower than that. The path is then cut to as
// few straight legs as keep it off land and no nearer to land than the searched path came.
// Its turning points become new lane nodes, its legs new edges with their great-circle lengths
// and the passage name of the edge they replace.
//
// An end of an edge that itself lies on land (a lane node in a river or harbour the shoreline
// draws as land) keeps its place: the land between such an end and the first water along the
// edge is not counted as crossing, and the path starts at the water nearest to it.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "lane_network.hpp"
#include "shoreline.hpp"

namespace korvanta::databuild {

struct LaneRepairOptions {
  double sampleNm = 0.05;     // land test step along an edge
  double clearanceNm = 0.5;   // wanted distance from land
  double toleranceNm = 0.5;   // the check: most land an edge may cross (narrow sounds, grid corners)
  unsigned threads = 1;
};

// Land along a→b that is not part of a run of land starting at an end that is land, sampled
// every `stepNm`.
double landCrossedNm(const Shoreline& shore, geo::LatLon a, geo::LatLon b, double stepNm);

// The water path for one edge: its inner turning points (empty when none is needed), or none
// when no path over water was found.
std::optional<std::vector<geo::LatLon>> waterPath(const Shoreline& shore, geo::LatLon a, geo::LatLon b,
                                                  const LaneRepairOptions& options);

struct LaneRepairReport {
  std::size_t edgesTested = 0;
  std::size_t edgesOverLand = 0;  // edges that crossed land before the repair
  std::size_t repaired = 0;
  std::size_t notRepaired = 0;    // no water path found
  std::size_t nodesAdded = 0;
  std::size_t edgesAdded = 0;     // net: new edges minus the edges they replace
  double landNmBefore = 0;        // land crossed by all edges before the repair
  double addedNm = 0;             // length the repaired edges gained
  std::size_t nodesOnLand = 0;    // lane nodes the shoreline puts on land
  std::vector<std::string> notes; // one line per edge not repaired
  std::set<std::pair<int, int>> withoutWaterPath;  // the ends of the edges not repaired
};

// Repairs every edge for which `leave` is false. New nodes are appended to the network's nodes
// (they are lane nodes); each repaired edge is replaced in place by its legs.
LaneRepairReport repairLanesOverLand(LaneNetwork& net, const Shoreline& shore,
                                     const std::function<bool(const LaneNetwork::Edge&)>& leave,
                                     const LaneRepairOptions& options = {});

// The check: the edges for which `leave` is false that cross more land than the tolerance, the
// worst first.
struct LandCrossing {
  std::size_t edge = 0;
  double landNm = 0;
};
struct LaneLandCheck {
  std::vector<LandCrossing> overTolerance;
  LandCrossing worst;  // the edge crossing the most land (landNm 0 when none crosses any)
};
LaneLandCheck checkLanesOverLand(const LaneNetwork& net, const Shoreline& shore,
                                 const std::function<bool(const LaneNetwork::Edge&)>& leave,
                                 const LaneRepairOptions& options = {});

// What the data build calls: repairs the network except the canals' edges, checks it (except the
// canals' edges and those no water path joins, which are listed), prints the figures and throws
// std::runtime_error naming the worst edges when the check fails. Returns the edges the check
// passes over (the canals' and those no water path joins), one line each: "lat lon lat lon" of
// their ends (what check_land passes over too). With `fromNode`, only the edges with an end at
// that node number or later are repaired, checked and listed (the port approaches and traffic
// lanes, added after the lanes were repaired); nodes the repair adds are appended, so they take
// the ids of the last kind of node.
std::string keepLanesOffLand(LaneNetwork& net, const Shoreline& shore, unsigned threads, std::size_t fromNode = 0);

}  // namespace korvanta::databuild

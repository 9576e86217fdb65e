// The lane network built from MARNET line strings: every vertex a node (coincident vertices
// merged), every segment an edge with its great-circle length, optionally a passage name.
//
// Longitudes are wrapped into [−180, 180) first, so a line drawn past 180°E (MARNET has a few)
// continues on the other side and its ends at ±180° meet the lines that carry on there.
// Vertices merge when they agree to 1e−6° after wrapping (the sources are written with six
// decimals). Zero-length segments and repeated segments (the same two nodes, either way round)
// are dropped; a repeated segment that carries a passage name lends it to the kept one.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geodesy.hpp"
#include "geojson_shapes.hpp"

namespace korvanta::databuild {

struct LaneNetwork {
  struct Edge {
    int a = 0;
    int b = 0;
    double nm = 0;
    std::string passage;  // empty for no passage
    bool oneway = false;  // sailed only from a to b (a traffic lane)
  };
  std::vector<geo::LatLon> nodes;
  std::vector<Edge> edges;
  // Nodes from this number on are port approach nodes (see nodeIds).
  std::size_t approachFrom = static_cast<std::size_t>(-1);
  // Nodes from this number on are traffic-lane nodes (ids "t…"), after the approach nodes.
  std::size_t trafficFrom = static_cast<std::size_t>(-1);
};

struct LaneBuildStats {
  std::size_t lines = 0;
  std::size_t segments = 0;
  std::size_t wrappedVertices = 0;
  std::size_t zeroLength = 0;
  std::size_t repeated = 0;
};

// Builds the network in line order (nodes numbered as first met, edges in segment order).
// `passageName` maps a line's tag (empty for none) to its passage name (empty for none); it
// may throw for an unknown tag.
LaneNetwork buildLaneNetwork(const std::vector<LineString>& lines,
                             const std::function<std::string(const std::string& tag)>& passageName,
                             LaneBuildStats* stats = nullptr);

// Appends a node; the position's longitude is wrapped.
int addNode(LaneNetwork& net, geo::LatLon pos);
// Appends an edge between two existing nodes with its great-circle length.
void addEdge(LaneNetwork& net, int a, int b, std::string passage = {});

// Component number per node; components are numbered by decreasing size (0 the largest, ties
// by lowest node).
std::vector<int> components(const LaneNetwork& net, int* count = nullptr);

// Drops every node outside the largest component and the edges that touch them, keeping the
// order of the rest. Returns the number of nodes dropped.
std::size_t keepLargestComponent(LaneNetwork& net);

// Labels every edge without a passage whose segment touches the polygon with `name`. Returns
// the number of edges labelled.
std::size_t labelEdgesTouching(LaneNetwork& net, const Polygon& area, const std::string& name);

// Node ids: "n" and the lane node's number in five digits or more ("n00042"); port approach
// nodes "p" and their count from the first one ("p00000"); traffic-lane nodes "t" and their
// count ("t00000"). Text order and list order agree (every "n" id before every "p" id, every "p"
// before every "t") for up to 100,000 nodes of each kind.
std::string nodeId(std::size_t node);
std::string approachNodeId(std::size_t k);
std::vector<std::string> nodeIds(const LaneNetwork& net);

// A passage key: the two ids joined by "|", the one that sorts first in text order first.
std::string passageKey(std::string_view idA, std::string_view idB);

// Where each passage's lock is drawn, in order of each name's first edge: for a passage with a
// centre (its area's middle), the point of its edges nearest to that centre; otherwise the node
// of its edges nearest to the mean position of their ends.
struct PassagePlace {
  std::string name;
  geo::LatLon pos;
  std::size_t edges = 0;
};
std::vector<PassagePlace> passagePlaces(const LaneNetwork& net, const std::map<std::string, geo::LatLon>& centres = {});

// The mean of a polygon's outer-ring vertices (the closing vertex counted once).
geo::LatLon ringMiddle(const Polygon& polygon);

}  // namespace korvanta::databuild

// The lane graph: the shipping-lane network in flat adjacency arrays, its lookups and spatial
// joins, and the searches over it (graph_search.cpp).
//
// Numbering. Nodes are numbered in the order the data set lists them, edges in array order.
// Each edge yields a forward half-edge A→B and, unless it is one-way, a backward half-edge
// B→A. Half-edges are grouped by their start node (off[n] … off[n+1]); within a node's block
// they follow the order of the edges that produced them. Every tie-break of the lookups and
// searches follows from these numbers, so results are the same on every run.
//
// Node lookups measure the squared equirectangular distance in degrees,
//   d² = Δlat² + (Δlon · cos φ)²,   φ the queried latitude, Δlon taken the short way round,
// and turn a radius R nm into the generous bound (R/60 · 1.5)² before measuring the survivors
// with gcDistanceNm.
//
// A LaneGraph is built once and then changes only in its blocked passages and current tables
// (and its scratch). It is not re-entrant: one search at a time, its result read before the next.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/contraction.hpp"
#include "engine/search_heap.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::engine {

inline constexpr int kNoNode = -1;
inline constexpr int kNoHalfEdge = -1;
// Passage number of a half-edge that belongs to no passage; never blocked.
inline constexpr int kNoPassage = 0;
// The speed over ground never drops below this, so that every edge stays passable, knots.
inline constexpr double kMinSogKn = 0.5;

// The document form of the "graph" data set, as listed: node ids with positions, edges by
// node id with their stored length, one-way edge indices, passage keys ("idA|idB") with names,
// and lock positions by passage name.
struct LaneGraphData {
  struct Node {
    std::string id;
    geo::LatLon pos;
  };
  struct Edge {
    std::string a;
    std::string b;
    double nm = 0;
  };
  struct Passage {
    std::string key;
    std::string name;
  };
  struct Location {
    std::string name;
    geo::LatLon pos;
  };
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  std::vector<std::int64_t> oneway;
  std::vector<Passage> passages;
  std::vector<Location> passageLoc;
};

// The normalised table form: what a data set carrying `ids` holds as it stands, and what the
// document form is converted to.
struct GraphTables {
  std::vector<std::string> ids;
  std::vector<double> lat, lon;
  std::vector<std::int32_t> endA, endB;
  std::vector<double> nm;
  std::vector<std::int64_t> oneway;            // edge indices; any outside the edges are ignored
  std::vector<std::int32_t> passA, passB;      // per passage key: node numbers, kNoNode when unknown
  std::vector<std::int32_t> passN;             // per passage key: index into names
  std::vector<std::string> names;              // distinct names, in order of first appearance
  std::vector<LaneGraphData::Location> passageLoc;
};

// Converts the document form. On a fault (an edge naming an unknown node, a duplicate node id
// or passage key, a negative or non-finite length, a latitude beyond ±90°) `tables` is empty
// and `error` says what is wrong.
struct TablesOrError {
  std::optional<GraphTables> tables;
  std::string error;
};
TablesOrError toGraphTables(LaneGraphData data);

// The empty text when the tables are consistent (sizes agree, node numbers and name indices in
// range, ids distinct, lengths finite and non-negative), else a sentence naming the fault.
std::string checkGraphTables(const GraphTables& tables);

// The passage-name merge: the separately named Panama Canal locks become "Panama Canal";
// every other name is returned unchanged.
std::string_view mergedPassageName(std::string_view name);

// The fan radius for a free position whose nearest non-lane node is nearestNm away:
// max(2.5·p, p + 150, 120) nm.
double fanRadiusNm(double nearestNm);

// A join between a position and a graph node: the node id and the great-circle distance, nm.
struct JoinLink {
  std::string node;
  double nm = 0;
  friend bool operator==(const JoinLink&, const JoinLink&) = default;
};

// A free position with its candidate joins to the graph. Several links may name one node; the
// shortest counts.
struct Anchor {
  double lat = 0;
  double lon = 0;
  std::vector<JoinLink> links;
};

// A node number with a join length, as the anchored search takes its ends.
struct NodeJoin {
  std::int32_t node = kNoNode;
  double nm = 0;
};

struct GraphRoute {
  std::vector<std::string> path;
  double nm = 0;
};

struct TimedRoute {
  std::vector<std::string> path;
  double nm = 0;
  double hours = 0;
};

struct AnchoredRoute {
  std::vector<std::string> path;
  double srcNm = 0;  // join from the source position to the first node
  double dstNm = 0;  // join from the last node to the destination position
};

// Cumulative distance and time along a path, one entry per path node, both starting at 0.
struct PathCum {
  std::vector<double> nm;
  std::vector<double> h;
};

class LaneGraph {
 public:
  // The test a fan applies to the straight line from the free position to a candidate node
  // (the node's position is passed).
  using LineTest = std::function<bool(geo::LatLon)>;

  LaneGraph();
  // Precondition: checkGraphTables(tables) is empty; throws std::invalid_argument otherwise.
  // The passage-name merge is applied to the names here.
  explicit LaneGraph(GraphTables tables);
  // Precondition: toGraphTables(data) succeeds; throws std::invalid_argument otherwise.
  explicit LaneGraph(const LaneGraphData& data);

  // --- Sizes and node lookups ---------------------------------------------------------------
  int nodeCount() const { return nodeCount_; }
  int edgeCount() const { return edgeCount_; }
  int halfEdgeCount() const { return static_cast<int>(to_.size()); }

  bool hasNode(std::string_view id) const { return nodeNumber(id) != kNoNode; }
  // (0, 0) for an unknown id.
  geo::LatLon pos(std::string_view id) const;
  // kNoNode for an unknown id.
  int nodeNumber(std::string_view id) const;
  const std::string& nodeId(int node) const { return ids_[node]; }
  geo::LatLon nodePos(int node) const { return {lat_[node], lon_[node]}; }
  int outDegree(int node) const { return off_[node + 1] - off_[node]; }

  // The node with the smallest d², the lowest number on ties; the empty text for no nodes.
  std::string nearest(geo::LatLon p) const;
  // Up to count nodes within maxNm, ordered by d² (ties in node order), skipping lane-core
  // nodes and nodes without an outgoing half-edge.
  std::vector<JoinLink> nearestJoins(geo::LatLon p, int count, double maxNm) const;
  // Up to perSector accepted joins in each of `sectors` compass sectors (sector 0 begins at
  // north, clockwise), nearest first, over non-lane nodes within fanRadiusNm of the nearest
  // one; at most maxTests calls of test (an empty test accepts every line). Reuses one scratch
  // array across calls.
  std::vector<JoinLink> fanOf(geo::LatLon p, const LineTest& test, int sectors = 16,
                              int perSector = 3, int maxTests = 600);
  // latA, lonA, latB, lonB of every one-way edge whose ends are at most maxNm apart.
  std::vector<double> laneEdges(double maxNm) const;
  // Passage names along a path in the order sailed, without immediate repeats.
  std::vector<std::string> passagesOf(std::span<const std::string> path) const;
  // The drawn line of a path, continuous across the antimeridian; unknown ids are left out.
  std::vector<geo::LonLat> geometry(std::span<const std::string> path) const;

  // --- Tables -------------------------------------------------------------------------------
  std::span<const std::int32_t> off() const { return off_; }
  std::span<const std::int32_t> to() const { return to_; }
  std::span<const double> w() const { return w_; }
  std::span<const std::int32_t> passId() const { return passId_; }
  // Per edge e: e2half()[2e] its forward, e2half()[2e+1] its backward half-edge (or kNoHalfEdge).
  std::span<const std::int32_t> e2half() const { return e2half_; }
  std::span<const std::int32_t> endA() const { return endA_; }
  std::span<const std::int32_t> endB() const { return endB_; }
  std::span<const std::uint8_t> laneNode() const { return laneNode_; }
  std::span<const std::uint8_t> laneCore() const { return laneCore_; }
  // Passage number → name; entry 0 is the empty name.
  const std::vector<std::string>& passNames() const { return passNames_; }
  // The passage keys after the merge (for placing the passage gates).
  std::span<const std::int32_t> passA() const { return passA_; }
  std::span<const std::int32_t> passB() const { return passB_; }
  std::span<const std::int32_t> passN() const { return passN_; }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<LaneGraphData::Location>& passageLoc() const { return passageLoc_; }
  // The first half-edge from one node to another in adjacency order, or kNoHalfEdge.
  int firstHalfEdge(int from, int to) const;

  // --- Blocked passages ---------------------------------------------------------------------
  // Blocks every known passage in the list and unblocks all others; unknown names are ignored.
  void setBlocked(std::span<const std::string> names);
  bool isBlocked(int passage) const { return blocked_[passage] != 0; }

  // --- Current tables -----------------------------------------------------------------------
  // Per edge: the current along A→B and across the edge, knots. The forward half-edge takes
  // (along, cross), the backward one (−along, cross). False (tables unchanged) when either
  // span's size is not the edge count.
  bool setCurrentTables(std::span<const float> alongPerEdge, std::span<const float> crossPerEdge);
  void clearCurrentTables();
  bool hasCurrentTables() const { return hasCurrents_; }
  float alongKn(int halfEdge) const { return along_[halfEdge]; }
  float crossKn(int halfEdge) const { return cross_[halfEdge]; }
  // The largest |along| over all half-edges, knots (0 without tables).
  double maxAlongKn() const { return maxAlongKn_; }
  // Speed over ground on a half-edge at speedKn through the water: the ship crabs against the
  // cross current c (keeping √(s² − c²) when s > c, else nothing), gains the along current a,
  // and never drops below 0.5 kn: max(0.5, that + a). Without tables, max(0.5, speedKn).
  double sog(int halfEdge, double speedKn) const;

  // --- Searches (graph_search.cpp) ----------------------------------------------------------
  // Shortest by distance. None for unknown ends, ends without an outgoing half-edge (even when
  // equal) or an unreachable target.
  std::optional<GraphRoute> route(std::string_view fromId, std::string_view toId);
  std::optional<double> routeNm(std::string_view fromId, std::string_view toId);
  // Quickest at speedKn with current tables and a positive speed; otherwise the distance route
  // with hours = nm / speedKn (0 for a non-positive speed).
  std::optional<TimedRoute> routeTime(std::string_view fromId, std::string_view toId, double speedKn);
  // Hours along a path (0 for a non-positive speed); unknown or unconnected pairs add nothing.
  double timeOf(std::span<const std::string> path, double speedKn) const;
  // Shortest (or, with a positive speed and current tables, quickest) way from the source
  // position through one of its links, the graph and one of the destination's links.
  std::optional<AnchoredRoute> routeAnchored(const Anchor& source, const Anchor& destination,
                                             double speedKn = 0);
  PathCum pathCum(std::span<const std::string> path, double speedKn = 0) const;

  // Low level, by node number. Each overwrites the scratch; read the path with pathTo before
  // the next search. search and searchTime return the cost (nm or hours) or −1.
  double search(int src, int dst);
  double searchTime(int src, int dst, double speedKn);
  // Returns the last graph node of the best path, or kNoNode. Time mode when speedKn > 0.
  int searchAnchored(std::span<const NodeJoin> sources, std::span<const NodeJoin> destinations,
                     geo::LatLon dstPos, double speedKn);
  // The node numbers from a start of the last search to `last`, following predecessors.
  std::vector<int> pathTo(int last) const;
  // One search for many destinations: the distances from src (with the passages blocked now)
  // settled by a single Dijkstra search, over the whole graph or until every node in `until` is
  // settled. Later distance routes from src to a settled node (route, routeNm, routeTime without
  // current tables) are read from it, for as long as the same passages stay blocked; any other
  // search runs as usual. Costs add up along the same paths, so the answers are those of a
  // search of their own (a tie between equally long paths may be taken the other way).
  void settleFrom(int src, std::span<const int> until = {});
  // Lower bounds from landmarks (see graph_search.cpp) for every later search: worth their
  // preparation (a few hundred ms) only before many searches.
  void prepareLandmarks();
  // The same in steps of one search of the whole graph each (25 in all), for a caller that must
  // not hold its thread for long; true once the landmarks are in use.
  bool prepareLandmarkStep();
  int landmarkCount() const { return landmarkCount_; }
  // A contraction hierarchy (contraction.hpp) for every later distance search: route, routeNm,
  // routeTime and routeAnchored without current tables then answer from it, with the same
  // lengths and, where no two ways tie, the same paths. Worth its building (tens of ms) before
  // more than a few searches; the step form takes up to `budget` nodes per call and is true once
  // the hierarchy is in use.
  void prepareHierarchy();
  bool prepareHierarchyStep(int budget);
  bool hierarchyReady() const { return hierarchy_.ready(); }
  const ContractionHierarchy& hierarchy() const { return hierarchy_; }
  // The landmark lower bound of the distance x → t (nm; 0 without landmarks).
  double landmarkBoundNm(int x, int t) const;

  // Test hooks: the generation counter of the search stamps (advanced by every search; at
  // 2³¹ − 1 the stamps are cleared and it restarts at 1) and the heap's capacity.
  std::int32_t generation() const { return generation_; }
  void setGeneration(std::int32_t g) { generation_ = g; }
  std::size_t heapCapacity() const { return heap_.capacity(); }

 private:
  void buildIdIndex();

  void buildAdjacency(const std::vector<std::int64_t>& oneway, const std::vector<double>& nm);
  void labelPassages();
  void allocateScratch();
  void advanceGeneration();
  bool edgePasses(int halfEdge) const { return !anyBlocked_ || blocked_[passId_[halfEdge]] == 0; }
  template <class EdgeCost, class Heuristic>
  double runSearch(int src, int dst, EdgeCost edgeCost, Heuristic heuristic);
  template <class Heuristic>
  double cachedH(std::int32_t node, Heuristic heuristic) {
    NodeScratch& s = scratch_[node];
    if (s.hStamp != generation_) {
      s.h = heuristic(node);
      s.hStamp = generation_;
    }
    return s.h;
  }
  std::vector<std::string> idsOf(const std::vector<int>& nodes) const;
  // The settled distance src → dst, when settleFrom holds it for the passages blocked now.
  std::optional<double> settledNm(int src, int dst) const;
  std::vector<int> settledPath(int dst) const;

  int nodeCount_ = 0;
  int edgeCount_ = 0;
  std::vector<std::string> ids_;
  std::vector<double> lat_, lon_;
  // Node numbers by id, looked up for every node of every path: open addressing over a
  // power-of-two table at most half full, probed linearly from the id's FNV-1a hash, which is
  // kept in the slot so that a probe compares text only when the hashes agree.
  struct IdSlot {
    std::uint32_t hash = 0;
    std::int32_t node = kNoNode;
  };
  std::vector<IdSlot> idSlots_;
  std::vector<std::int32_t> endA_, endB_;
  std::vector<std::int32_t> off_, to_, passId_, e2half_;
  std::vector<double> w_;
  std::vector<std::uint8_t> laneNode_, laneCore_;
  std::vector<std::string> passNames_;
  std::vector<std::int32_t> passA_, passB_, passN_;
  std::vector<std::string> names_;
  std::vector<LaneGraphData::Location> passageLoc_;
  std::vector<std::uint8_t> blocked_;
  bool anyBlocked_ = false;
  std::vector<float> along_, cross_;
  double maxAlongKn_ = 0;
  bool hasCurrents_ = false;

  // Search scratch, nodeCount + 1 slots (the last for the anchored search's virtual target),
  // one record per node so that a relaxation touches one cache line. A field counts only when
  // its stamp equals the current generation.
  struct NodeScratch {
    double cost = 0;                  // best known cost (nm or hours)
    double h = 0;                     // the heuristic, computed once per node and search
    std::int32_t prev = kNoNode;      // predecessor on the best path; kNoNode at a start
    std::int32_t costStamp = 0;       // generation in which cost and prev were set
    std::int32_t doneStamp = 0;       // generation in which the node was expanded
    std::int32_t hStamp = 0;          // generation in which h was computed
  };
  std::vector<NodeScratch> scratch_;
  // Destination joins of the anchored search: valid where joinStamp_ equals the generation.
  std::vector<std::int32_t> joinStamp_;
  std::vector<double> joinNm_;
  std::int32_t generation_ = 0;
  SearchHeap heap_;
  // Landmarks: lmFrom_[x·K + l] = d(L_l, x) and lmTo_[x·K + l] = d(x, L_l) on the whole graph
  // (no passage blocked), infinity where there is no way; K landmarks.
  int landmarkCount_ = 0;
  bool landmarksPrepared_ = false;
  std::vector<double> lmFrom_, lmTo_;
  // Landmarks being prepared: the reversed adjacency, the distances so far (landmark-major), the
  // spread of every node from those chosen, and where the steps are.
  struct LandmarkBuild {
    int step = 0, count = 0;
    std::int32_t next = 0;
    std::vector<std::int32_t> roff, rto;
    std::vector<double> rw, spread, from, to;
  };
  LandmarkBuild lmBuild_;
  // The search of settleFrom: per node the cost, predecessor and whether it was settled, and the
  // blocked flags it ran with.
  struct SettledTree {
    int src = kNoNode;
    std::vector<double> cost;
    std::vector<std::int32_t> prev;
    std::vector<std::uint8_t> done, blocked;
    bool complete = false;  // the search ran out of nodes: what it did not settle is out of reach
  };
  SettledTree tree_;
  ContractionHierarchy hierarchy_;
  std::vector<int> hierarchyPath_;
  // fanOf scratch: d² per node, and the candidate list.
  std::vector<double> fanD2_;
  std::vector<std::pair<double, std::int32_t>> fanCandidates_;
};

}  // namespace korvanta::engine

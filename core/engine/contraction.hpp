// A contraction hierarchy over the lane graph, for fast shortest-distance searches that stay
// right whichever passages are blocked.
//
// Contraction. Nodes are taken away one at a time, least important first (edge difference plus
// the number of neighbours already taken); for every way u → v → x through the node taken, a
// shortcut u → x of the same length is added unless a witness way u ⇝ x at most as long avoids
// it. The order of taking is the node's rank.
//
// Passages. Every arc carries the set of passages it sails through (a bit per passage number;
// a graph half-edge its own passage, a shortcut those of its two arcs). A witness counts only
// when its passages are among the shortcut's, so that whatever is blocked, a shortcut that stays
// open keeps its witness open too; parallel arcs with different passages are all kept. A query
// skips the arcs with a blocked passage and is right for any blocked set.
//
// Query. A forward search from the sources over arcs up the ranks, and a backward search from
// the targets over arcs down the ranks; every shortest way goes up to its highest node and then
// down, so the best meeting of the two is the distance. A node that a higher node already
// reached by the same search comes down to for less is stalled (its arcs are not followed). A
// direction stops once its smallest key is no better than the best meeting. The path found is
// unpacked into graph nodes, and its length is summed again along the graph's half-edges in
// sailing order, so it equals, to the last bit, what a search of the graph finds on that path.
//
// Building takes a few hundred thousand small witness searches; it can run in slices (step)
// for a caller that must not hold its thread for long. Not re-entrant, like the graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/search_heap.hpp"

namespace korvanta::engine {

struct NodeJoin;

class ContractionHierarchy {
 public:
  // The passage numbers a hierarchy can tell apart (1 … kMaxPassages); a graph with more is left
  // to the plain search (ready() stays false).
  static constexpr int kMaxPassages = 63;

  // Begins a build over a graph's half-edge tables (copied): adjacency offsets, targets, lengths
  // and passage numbers (0 for none).
  void start(std::span<const std::int32_t> off, std::span<const std::int32_t> to, std::span<const double> w,
             std::span<const std::int32_t> passId);
  // Takes up to `budget` nodes; true once the build has ended (ready for queries unless the graph
  // has too many passages).
  bool step(int budget);
  bool started() const { return started_; }
  bool ready() const { return ready_; }
  std::size_t arcCount() const { return arcs_.size(); }

  // The shortest way from one of the sources (node, starting cost) to one of the targets (node,
  // cost to add at the end), skipping the half-edges whose passage is flagged in `blocked`.
  // Fills `path` with graph nodes and returns the total, or −1 (path empty) without a way.
  // Precondition: ready().
  double query(std::span<const NodeJoin> sources, std::span<const NodeJoin> targets,
               std::span<const std::uint8_t> blocked, std::vector<int>& path);

 private:
  struct Arc {
    std::int32_t from = 0, to = 0;
    double w = 0;
    std::uint64_t passages = 0;        // bit p: sails through passage p
    std::int32_t half = -1;            // the graph half-edge, or −1 for a shortcut
    std::int32_t first = -1, second = -1;  // a shortcut's arcs: from → middle, middle → to
  };
  struct Witness {
    double cost = 0;
    std::int32_t stamp = 0;
  };
  std::int32_t addArc(const Arc& arc);
  // Adds the graph's own arcs out of node y.
  void addGraphArcs(std::int32_t y);
  // Shortcuts needed to take v (added when `apply`); the count.
  int contract(std::int32_t v, bool apply);
  int priority(std::int32_t v);
  // Settles from source over live arcs whose passages are among `allowed`, never through skip.
  void witnessSearch(std::int32_t source, std::int32_t skip, double limit, std::uint64_t allowed, int settleLimit);
  void finish();
  void unpack(std::int32_t arc, std::vector<std::int32_t>& halves) const;

  bool started_ = false, ended_ = false, ready_ = false;
  std::int32_t n_ = 0;
  std::vector<std::int32_t> graphTo_;
  std::vector<double> graphW_;
  std::vector<Arc> arcs_;
  // During the build: the arcs between nodes not yet taken, by node.
  std::vector<std::vector<std::int32_t>> out_, in_;
  std::vector<std::uint8_t> taken_;
  std::vector<std::int32_t> rank_, deleted_, level_, prio_;
  std::vector<std::pair<std::int32_t, std::int32_t>> queue_;  // (priority, node) min-heap
  std::int32_t nextRank_ = 0;
  std::int32_t initCursor_ = 0;  // the next node whose first priority is due
  std::int32_t arcCursor_ = 0;   // the next node whose graph arcs are due
  std::vector<std::int32_t> graphOff_, graphPass_;  // until the graph's arcs are in
  std::vector<Witness> witness_;
  std::int32_t witnessStamp_ = 0;
  SearchHeap witnessHeap_;
  std::vector<std::int32_t> witnessDone_;

  // The query graph: arcs up from each node (forward) and arcs coming down into each node,
  // stored at their lower end (backward), as arc numbers; the arcs' passages and lengths beside
  // them, so that a relaxation reads one place.
  struct QueryArc {
    std::int32_t arc, node;  // the arc and its other end
    double w;
    std::uint64_t passages;
  };
  std::vector<std::int32_t> upOff_, downOff_;
  std::vector<QueryArc> up_, down_;
  struct QueryScratch {
    double cost = 0;
    std::int32_t via = -1;  // the arc that reached the node; −1 at a start
    std::int32_t stamp = 0;
    std::int32_t done = 0;
  };
  std::vector<QueryScratch> fwd_, bwd_;
  std::int32_t queryStamp_ = 0;
  SearchHeap fwdHeap_, bwdHeap_;
};

}  // namespace korvanta::engine

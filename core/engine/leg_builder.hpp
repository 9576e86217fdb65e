// Joining free positions to the lane graph and building one leg that touches one.
//
// A free position (a stop whose id begins "wp:") joins the graph by a fan of sea-safe straight
// links (`fanOf` with `lineSafe` as its test) and, where they save something, by up to eight
// near joins closer than every fan link that only pass the coarse check (`nearPathClear`). The
// anchored search then picks the link pair and the graph path together; the leg is afterwards
// shortened where a straight line over safe water from the free end to a later (or earlier)
// path node is cheaper than the lanes, and replaced by the straight line between the stops when
// that is cheaper still and safe.
//
// Costs are nm, or hours at the planned speed when optimising for currents. Cost comparisons
// use a margin of kCostMargin so that a rounding difference never switches the answer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lane_graph.hpp"
#include "engine/route_cache.hpp"
#include "engine/sea_mask.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::engine {

// A stop as the router sees it: the routing position and the node it joins (empty or unknown:
// the router substitutes the nearest node).
struct RouteStop {
  std::string id;
  double lat = 0;
  double lon = 0;
  std::string node;
};

// Stops whose id begins "wp:" are free positions; any other stop joins at its own node.
inline bool isFreeStop(const RouteStop& s) { return std::string_view(s.id).starts_with("wp:"); }

// The mask in use at the moment of the call, or nullptr while there is none.
using SeaMaskGetter = std::function<const SeaMask*()>;

inline constexpr int kNearJoinCandidates = 60;
inline constexpr int kNearJoinSectors = 8;           // 45° each, sector 0 from north clockwise
inline constexpr double kNearJoinMaxNm = 30;
inline constexpr std::size_t kShortcutCandidates = 200;  // tried per end
inline constexpr double kCostMargin = 1e-9;
inline constexpr std::size_t kJoinCacheLimit = 300;
inline constexpr std::size_t kSafeLineCacheLimit = 50000;

struct LegOptions {
  bool useOpt = false;     // cost in hours with the graph's current tables
  double speedKn = 0;      // used when useOpt or withHours
  bool withHours = false;
  bool draw = false;
};

struct LegResult {
  double nm = 0;
  double hours = 0;                 // 0 unless hours were asked for
  std::vector<std::string> path;    // graph node ids sailed; empty for a straight leg
  std::vector<geo::LonLat> line;    // drawn leg (only when drawing was asked for)
};

// The joins of one free position: its fan and its near joins (each strictly closer than every
// fan link).
struct StopJoins {
  std::vector<JoinLink> fan;
  std::vector<JoinLink> near;
};

class LegBuilder {
 public:
  LegBuilder(LaneGraph& graph, SeaMaskGetter mask);

  // The leg from P to W (both resolved: their node is known to the graph), or none when there
  // is neither a graph path nor a safe straight line.
  std::optional<LegResult> compute(const RouteStop& from, const RouteStop& to, const LegOptions& options);

  // The fan and near joins of a free position under the current mask (cached; empty without a
  // mask).
  const StopJoins& joinsOf(double lat, double lon);
  // lineSafe between two positions under the current mask (cached; false without a mask).
  bool safeLine(double lat1, double lon1, double lat2, double lon2);

  std::size_t joinCacheSize() const { return joins_.size(); }
  std::size_t safeLineCacheSize() const { return safe_.size(); }
  void clearCaches();

 private:
  struct Candidate {
    double cost = 0;
    LegResult leg;
  };
  std::optional<Candidate> candidate(const RouteStop& p, const Anchor& a, const RouteStop& w,
                                     const Anchor& b, const LegOptions& o);
  Candidate straight(const RouteStop& p, const RouteStop& w, double f, const LegOptions& o) const;

  LaneGraph& graph_;
  SeaMaskGetter mask_;
  BoundedCache<StopJoins> joins_{kJoinCacheLimit};
  BoundedCache<bool> safe_{kSafeLineCacheLimit};
  StopJoins none_;
};

}  // namespace korvanta::engine

// The check of a free position before it joins a voyage: at sea, on land near the lanes, far
// inland, or at sea but cut off from the lanes by land.
//
// A position is on land when the mask does not call its cell safe (or there is no mask) and
// the land polygons call it land; it then joins its nearest node, "inland" beyond
// kPositionCheckNm. A sea position more than kPositionCheckNm from its nearest node whose
// straight line to that node is not safe is walked in 2 nm steps along the straight
// latitude–longitude line; the first land point makes it "cutoff".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/land_check.hpp"
#include "engine/lane_graph.hpp"
#include "engine/route_cache.hpp"
#include "engine/sea_mask.hpp"

namespace korvanta::engine {

inline constexpr double kPositionCheckNm = 50;
inline constexpr double kPositionWalkStepNm = 2;
// Below this distance to the lanes a position on land "joins right here".
inline constexpr double kJoinsHereNm = 0.5;

enum class PositionKind { Sea, Land, Inland, Cutoff };
std::string_view positionKindName(PositionKind kind);  // "sea", "land", "inland", "cutoff"

struct PositionClass {
  PositionKind kind = PositionKind::Sea;
  double joinNm = 0;  // distance to the nearest node (0 when it could not be found)
};

// The note under a position field; empty for "sea". `d` is joinNm as distance text.
std::string positionNoteText(const PositionClass& c, std::string_view d);
// The text of a typed position refused from the voyage ("inland" and "cutoff"); empty otherwise.
std::string positionRefusalText(const PositionClass& c, std::string_view d);
// True for the kinds a typed position is refused for.
inline bool refusesTypedPosition(PositionKind k) { return k == PositionKind::Inland || k == PositionKind::Cutoff; }

class PositionClassifier {
 public:
  // The land polygons' test (isLand), or nullptr when they cannot be loaded.
  using PolygonTest = std::function<bool(double lat, double lon)>;

  PositionClassifier(const LaneGraph& graph, MaskSource mask);

  // Classifies with the polygons at hand. Without polygons, or when the graph has no node, the
  // answer is "sea" and is not cached.
  PositionClass classify(double lat, double lon, const PolygonTest* isLand);
  // The same once the land check has its polygons (loading them on first use): `done` is called
  // exactly once, possibly before this returns.
  void classify(LandCheck& land, double lat, double lon, std::function<void(PositionClass)> done);

  std::size_t cacheSize() const { return cache_.size(); }

 private:
  const LaneGraph& graph_;
  MaskSource mask_;
  BoundedCache<PositionClass> cache_{0};  // never emptied
};

}  // namespace korvanta::engine

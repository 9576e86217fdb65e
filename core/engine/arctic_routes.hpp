// Arctic routes: the two Arctic passages of the lane graph (the Northern Sea Route, named
// "Northeast Passage", and the "Northwest Passage") are ice-bound most of the year and need ice
// class, permits and escort, so the planner avoids them unless the user allows Arctic routes.
//
// Every lane edge inside the Arctic route limits carries one of the two names (the data build
// tags them), so blocking the pair removes every Arctic shortcut. A stop whose node is reached
// only through Arctic edges lies inside the limits; with Arctic routes not allowed it is refused
// with a sentence that says how to allow them. With Arctic routes allowed, a route that crosses
// them outside the usual navigation season (July to November) carries a caution.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lane_graph.hpp"

namespace korvanta::engine {

inline constexpr std::string_view kNortheastPassage = "Northeast Passage";
inline constexpr std::string_view kNorthwestPassage = "Northwest Passage";
// The months (1–12) of the usual Arctic navigation season.
inline constexpr int kArcticSeasonFirstMonth = 7, kArcticSeasonLastMonth = 11;

bool isArcticPassage(std::string_view name);

// A passage avoided by default, with the short reason shown beside it.
struct DefaultAvoid {
  std::string name;
  std::string reason;
};

// The passages avoided by default: the Arctic passages of the graph unless Arctic routes are
// allowed (sorted by name).
std::vector<DefaultAvoid> defaultAvoided(const LaneGraph& graph, bool allowArctic);

// The blocked set a search uses: the user's names plus the passages avoided by default, without
// repeats, sorted in plain character order.
std::vector<std::string> effectiveBlocked(std::span<const std::string> blocked, const LaneGraph& graph,
                                          bool allowArctic);

// The Arctic passage a node lies in: the name when every half-edge leaving the node belongs to
// an Arctic passage; none otherwise (and for an unknown node or one without edges).
std::optional<std::string> arcticPassageAt(const LaneGraph& graph, std::string_view nodeId);

// Where the user allows Arctic routes: the page's settings switch or the command-line option.
enum class AllowHint { Settings, CommandLine };

// "{stop} lies on the {passage}, which is avoided by default …" with the way to allow it.
std::string arcticRefusalText(std::string_view stopTitle, std::string_view passage, AllowHint hint);

// The caution for a route that crosses an Arctic passage in month (1–12) outside the season;
// the empty text when the route crosses none or the month lies in the season.
std::string arcticSeasonCaution(std::span<const std::string> passages, int month);

}  // namespace korvanta::engine

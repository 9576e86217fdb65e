#include "engine/arctic_routes.hpp"

#include <algorithm>

namespace korvanta::engine {

namespace {

constexpr std::string_view kArcticReason =
    "Ice-bound most of the year: needs ice class, permits and escort. Allow Arctic routes in Settings to use it.";

}  // namespace

bool isArcticPassage(std::string_view name) { return name == kNortheastPassage || name == kNorthwestPassage; }

std::vector<DefaultAvoid> defaultAvoided(const LaneGraph& graph, bool allowArctic) {
  std::vector<DefaultAvoid> out;
  if (allowArctic) return out;
  for (std::string_view name : {kNortheastPassage, kNorthwestPassage}) {
    const auto& names = graph.passNames();
    if (std::find(names.begin(), names.end(), name) != names.end())
      out.push_back({std::string(name), std::string(kArcticReason)});
  }
  return out;
}

std::vector<std::string> effectiveBlocked(std::span<const std::string> blocked, const LaneGraph& graph,
                                          bool allowArctic) {
  std::vector<std::string> out(blocked.begin(), blocked.end());
  for (DefaultAvoid& d : defaultAvoided(graph, allowArctic)) out.push_back(std::move(d.name));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::optional<std::string> arcticPassageAt(const LaneGraph& graph, std::string_view nodeId) {
  const int node = graph.nodeNumber(nodeId);
  if (node == kNoNode || graph.outDegree(node) == 0) return std::nullopt;
  const auto off = graph.off();
  const auto passId = graph.passId();
  std::optional<std::string> passage;
  for (int h = off[node]; h < off[node + 1]; ++h) {
    const std::string& name = graph.passNames()[static_cast<std::size_t>(passId[h])];
    if (!isArcticPassage(name)) return std::nullopt;
    if (!passage) passage = name;
  }
  return passage;
}

std::string arcticRefusalText(std::string_view stopTitle, std::string_view passage, AllowHint hint) {
  std::string text;
  text += stopTitle;
  text += " lies on the ";
  text += passage;
  text += ", which is avoided by default: Arctic waters are ice-bound most of the year. ";
  text += hint == AllowHint::Settings ? "Turn on “Allow Arctic routes” in Settings to plan it."
                                      : "Add --allow-arctic to plan it.";
  return text;
}

std::string arcticSeasonCaution(std::span<const std::string> passages, int month) {
  if (month >= kArcticSeasonFirstMonth && month <= kArcticSeasonLastMonth) return {};
  auto it = std::find_if(passages.begin(), passages.end(), [](const std::string& n) { return isArcticPassage(n); });
  if (it == passages.end()) return {};
  return "The route crosses the " + *it +
         " outside its usual navigation season (July to November): expect ice; ice class, permits and escort are needed.";
}

}  // namespace korvanta::engine

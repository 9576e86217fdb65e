// Risk and environmental zones on the JSON call surface: the zone table, the chart's source, the
// zones along a route with their sentences and tiles, the lists of the other scopes, the hover
// card and the zone waypoints. The shapes are listed at the top of risk_zone_calls.cpp.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string_view>

#include "zones/zone_waypoints.hpp"

namespace korvanta::binding {

std::optional<nlohmann::json> riskZoneAnswer(std::string_view fn, const nlohmann::json& args);

// Hands over the zone table ("zones": zones.json) → {zones: count, listed}; none for another kind.
// A table that does not read answers {"error": TEXT} and keeps the zones loaded before.
std::optional<nlohmann::json> loadRiskZoneData(std::string_view kind, std::string_view bytes);

// The loaded table's crossing index for exports; none before a table is loaded.
std::shared_ptr<const zones::ZoneCrossingIndex> riskZoneIndex();
// The loaded zone table itself; none before a table is loaded.
std::shared_ptr<const zones::RiskZoneSet> riskZoneTable();

}  // namespace korvanta::binding

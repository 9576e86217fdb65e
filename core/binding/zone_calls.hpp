// Time zones, day and night, the ship's clock and load lines on the JSON call surface. The
// argument and answer shapes are listed at the top of zone_calls.cpp.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>
#include <vector>

#include "zones/load_lines.hpp"

namespace korvanta::binding {

// The answer of one zone function, or none when `fn` is not one of them. Malformed arguments
// throw std::invalid_argument with a sentence naming the argument.
std::optional<nlohmann::json> zoneAnswer(std::string_view fn, const nlohmann::json& args);

// Hands over the load-line zones ("loadline": loadline.json) → {zones: count}; none when `kind`
// is not one this part of the surface reads. A file that does not read answers {"error": TEXT}
// and keeps the zones loaded before.
std::optional<nlohmann::json> loadZoneData(std::string_view kind, std::string_view bytes);

// The load-line zones handed over so far; empty before.
const std::vector<zones::LoadLineZone>& loadLineTable();

}  // namespace korvanta::binding

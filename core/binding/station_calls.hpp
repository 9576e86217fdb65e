// The reference overlays, the NAVTEX and DSC stations and the tool rail's layer groups on the
// JSON call surface. The argument and answer shapes are listed at the top of station_calls.cpp.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>
#include <vector>

#include "services/navareas.hpp"

namespace korvanta::binding {

// The answer of one function of this part, or none when `fn` is not one of them. Malformed
// arguments throw std::invalid_argument with a sentence naming the argument.
std::optional<nlohmann::json> stationAnswer(std::string_view fn, const nlohmann::json& args);

// Hands over "navtex" (navtex.json), "dsc" (dsc.json) or "navareas" (navareas.json) → {count};
// none for another kind. A file that does not read answers {"error": TEXT} and keeps what was
// loaded before.
std::optional<nlohmann::json> loadStationData(std::string_view kind, std::string_view bytes);

// The NAVAREA limits handed over, or none yet.
const std::vector<services::Navarea>* loadedNavareas();

}  // namespace korvanta::binding

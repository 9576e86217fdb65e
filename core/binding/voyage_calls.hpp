// The planner's functions on the JSON call surface: stop records, their faces and notes, the
// voyage texts (duration, speed, tabs, pills, the current-optimisation card), the engine query
// and cache signature of a stop list, and the planner's own route lines. Every function is pure:
// the page holds the planner state and asks these for the rules. The argument and answer shapes
// are listed at the top of voyage_calls.cpp.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace korvanta::binding {

// The answer of one planner function, or none when `fn` is not one of them. Malformed arguments
// throw std::invalid_argument with a sentence naming the argument (the call surface answers
// {"error": "<fn>: <sentence>"}).
std::optional<nlohmann::json> voyageAnswer(std::string_view fn, const nlohmann::json& args);

}  // namespace korvanta::binding

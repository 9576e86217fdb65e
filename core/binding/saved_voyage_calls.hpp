// The saved-voyage and session-record functions on the JSON call surface: the page's stores and
// panel hold no rules or texts of their own and ask these. Shapes are listed at the top of
// saved_voyage_calls.cpp.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace korvanta::binding {

// The answer of one saved-voyage function, or none when `fn` is not one of them.
std::optional<nlohmann::json> savedVoyageAnswer(std::string_view fn, const nlohmann::json& args);

}  // namespace korvanta::binding

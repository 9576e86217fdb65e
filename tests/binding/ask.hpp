// Calls one function of the JSON call surface the way the page does: the request as text, the
// answer parsed back.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "binding/call_surface.hpp"

namespace korvanta::binding {

inline nlohmann::json ask(const std::string& fn, nlohmann::json args) {
  args["fn"] = fn;
  return nlohmann::json::parse(call(args.dump()));
}

}  // namespace korvanta::binding

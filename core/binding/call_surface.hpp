// The core's text call surface for the page: one JSON request in, one JSON answer out.
//
// A request is {"fn": NAME, ...arguments}; the answer is the function's result as JSON, or
// {"error": TEXT} for an unknown function or malformed arguments. Numeric hot paths (distances)
// are also exported as plain functions by the WebAssembly module; everything that takes or
// returns text goes through here, so the binding stays one small table. The engine session's
// functions (engine_session.hpp: routing, position checks, ports) answer through it as well.
#pragma once

#include <string>
#include <string_view>

namespace korvanta::binding {

std::string call(std::string_view requestJson);

}  // namespace korvanta::binding

// The WebAssembly surface of the core: plain C functions over numbers, and a JSON call
// surface for anything that takes or returns text. Strings returned to the page live in one
// buffer that the next call overwrites; the page copies them out at once.
#include <emscripten/emscripten.h>

#include <string>

#include "binding/call_surface.hpp"
#include "geo/geodesy.hpp"

using namespace korvanta;

extern "C" {

EMSCRIPTEN_KEEPALIVE double kv_gcDistanceNm(double lat1, double lon1, double lat2, double lon2) {
  return geo::gcDistanceNm(lat1, lon1, lat2, lon2);
}

EMSCRIPTEN_KEEPALIVE double kv_initialCourse(double lat1, double lon1, double lat2, double lon2) {
  return geo::initialCourse({lat1, lon1}, {lat2, lon2});
}

EMSCRIPTEN_KEEPALIVE double kv_rhumbDistanceNm(double lat1, double lon1, double lat2, double lon2) {
  return geo::rhumbDistanceNm(lat1, lon1, lat2, lon2);
}

EMSCRIPTEN_KEEPALIVE double kv_wrapLon(double x) { return geo::wrapLon(x); }

// JSON call surface: the answer stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* kv_call(const char* request) {
  static std::string answer;
  answer = binding::call(request);
  return answer.c_str();
}

}  // extern "C"

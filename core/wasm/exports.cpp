// The WebAssembly surface of the core: plain C functions over numbers, and a JSON call
// surface for anything that takes or returns text. Strings returned to the page live in one
// buffer that the next call overwrites; the page copies them out at once.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "binding/call_surface.hpp"
#include "binding/current_calls.hpp"
#include "binding/engine_session.hpp"
#include "geo/geodesy.hpp"
#include "zones/tz_database.hpp"

using namespace korvanta;

// Offsets of named time zones come from the page: the module option tzOffsetMinutes(name, ms),
// which answers from the browser's Intl (minutes, or null for a name it does not know).
EM_JS(int, kv_tz_offset_minutes, (const char* tz, double utcMs), {
  const ask = Module["tzOffsetMinutes"];
  if (typeof ask !== "function") return -100000;
  const v = ask(UTF8ToString(tz), utcMs);
  return typeof v === "number" && isFinite(v) ? Math.round(v) : -100000;
});

// The zone's abbreviation at an instant from the module option tzAbbreviation(name, ms): a block
// from malloc holding the text (the caller frees it), or 0 when the page knows none.
EM_JS(char*, kv_tz_abbreviation, (const char* tz, double utcMs), {
  const ask = Module["tzAbbreviation"];
  if (typeof ask !== "function") return 0;
  const v = ask(UTF8ToString(tz), utcMs);
  if (typeof v !== "string" || v === "") return 0;
  const n = lengthBytesUTF8(v) + 1;
  const p = _malloc(n);
  if (p) stringToUTF8(v, p, n);
  return p;
});

namespace {

constexpr int kUnknownZone = -100000;

class PageTzDatabase final : public zones::TzDatabase {
 public:
  std::optional<int> offsetMinutes(std::string_view tz, std::int64_t utcMs) const override {
    const std::string name(tz);
    const int v = kv_tz_offset_minutes(name.c_str(), static_cast<double>(utcMs));
    return v == kUnknownZone ? std::nullopt : std::optional<int>(v);
  }
  std::optional<std::string> abbreviation(std::string_view tz, std::int64_t utcMs) const override {
    const std::string name(tz);
    char* text = kv_tz_abbreviation(name.c_str(), static_cast<double>(utcMs));
    if (text == nullptr) return std::nullopt;
    std::string out(text);
    std::free(text);
    return out;
  }
};

[[maybe_unused]] const bool kTzInstalled = (zones::installTzDatabase(std::make_shared<PageTzDatabase>()), true);

}  // namespace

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

// JSON call surface: the answer stays valid until the next call (of kv_call or kv_load).
static std::string g_answer;

EMSCRIPTEN_KEEPALIVE const char* kv_call(const char* request) {
  g_answer = binding::call(request != nullptr ? request : "");
  return g_answer.c_str();
}

// Hands the engine session one kind of data ("graph", "ports", "seamask", "land",
// "facilities"): `len` bytes at `bytes`, which the page has copied into a block from kv_alloc
// and may free once this returns. The answer is JSON text as kv_call's.
EMSCRIPTEN_KEEPALIVE const char* kv_load(const char* kind, const unsigned char* bytes, size_t len) {
  const std::string_view data =
      bytes == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(bytes), len);
  g_answer = binding::loadData(kind != nullptr ? kind : "", data);
  return g_answer.c_str();
}

// The current overlay's next frames over the view (see "currentOverlay"): the address of its
// vertices (12 bytes each: Mercator x, y as 32-bit floats, then RGBA bytes), valid until the next
// call, or 0 when no overlay runs. kv_particlesVertices answers how many there are.
EMSCRIPTEN_KEEPALIVE const void* kv_particlesFrame(double west, double south, double east, double north, double zoom,
                                                   int frames) {
  const services::CurrentParticles* o =
      binding::currentOverlayFrame(services::ParticleView{west, south, east, north, zoom}, frames);
  return o != nullptr ? static_cast<const void*>(o->vertices().data()) : nullptr;
}

EMSCRIPTEN_KEEPALIVE int kv_particlesVertices() {
  const services::CurrentParticles* o = binding::currentOverlayFrame({}, 0);
  return o != nullptr ? static_cast<int>(o->vertices().size()) : 0;
}

// A block of the module's memory for the page to fill (0 when none is left), and its release.
EMSCRIPTEN_KEEPALIVE void* kv_alloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
EMSCRIPTEN_KEEPALIVE void kv_free(void* block) { std::free(block); }

}  // extern "C"

#include "exchange/route_formats.hpp"

#include <array>

namespace korvanta::exchange {
namespace {

constexpr std::string_view kReal = "Checked against real ECDIS files";
constexpr std::string_view kUnchecked = "Not checked yet";

constexpr std::array<RouteFormat, 3> kFormats{{
    {"rtz", "RTZ", "ECDIS standard (IEC 61174)", "rtz", "Standard", kReal},
    {"mecysRtz", "ECDIS MECys PM3D2", "RTZ dialect with default waypoint", "rtz", "ECDIS", kUnchecked},
    {"furuno3000", "Furuno 3000", "RTZ with Furuno extension blocks", "rtz", "ECDIS", kReal},
}};

}  // namespace

std::span<const RouteFormat> routeFormats() { return kFormats; }

const RouteFormat* findRouteFormat(std::string_view id) {
  for (const RouteFormat& f : kFormats) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

}  // namespace korvanta::exchange

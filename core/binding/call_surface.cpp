#include "binding/call_surface.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <unordered_map>

#include "geo/coord_text.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using Handler = std::function<json(const json&)>;

double num(const json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number()) throw std::invalid_argument(std::string("missing number: ") + key);
  return it->get<double>();
}

std::string text(const json& args, const char* key, std::string fallback = {}) {
  const auto it = args.find(key);
  if (it == args.end()) return fallback;
  if (!it->is_string()) throw std::invalid_argument(std::string("not a text: ") + key);
  return it->get<std::string>();
}

const std::unordered_map<std::string, Handler>& table() {
  static const std::unordered_map<std::string, Handler> handlers = {
      {"parsePosition",
       [](const json& a) {
         const geo::ParsedPosition p = geo::parsePosition(text(a, "text"));
         return p.ok ? json{{"ok", true}, {"lat", p.lat}, {"lon", p.lon}} : json{{"ok", false}, {"msg", p.msg}};
       }},
      {"positionText",
       [](const json& a) {
         return json(geo::positionText(num(a, "lat"), num(a, "lon"), geo::coordFormatOf(text(a, "coords", "dm")),
                                       text(a, "separator", " ")));
       }},
      {"formatDM", [](const json& a) { return json(geo::formatDM(num(a, "lat"), num(a, "lon"))); }},
      {"formatDecimal", [](const json& a) { return json(geo::formatDecimal(num(a, "lat"), num(a, "lon"))); }},
      {"waypointName", [](const json& a) { return json(geo::waypointName(num(a, "lat"), num(a, "lon"))); }},
      {"degMinText",
       [](const json& a) {
         return json(geo::degMinText(num(a, "value"), a.value("isLat", true)));
       }},
      {"decimalText",
       [](const json& a) { return json(geo::decimalText(num(a, "value"), static_cast<int>(num(a, "decimals")))); }},
      {"parseFileCoordinate",
       [](const json& a) {
         const auto v = geo::parseFileCoordinate(text(a, "text"));
         return v ? json(*v) : json(nullptr);
       }},
      {"distanceText",
       [](const json& a) {
         return json(geo::distanceText(num(a, "nm"), geo::distanceUnitOf(text(a, "unit", "nm")),
                                       geo::DigitGrouping{text(a, "group", ",")}));
       }},
  };
  return handlers;
}

}  // namespace

std::string call(std::string_view requestJson) {
  const json request = json::parse(requestJson, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return json{{"error", "request is not a JSON object"}}.dump();
  const std::string fn = request.value("fn", "");
  const auto it = table().find(fn);
  if (it == table().end()) return json{{"error", "unknown function: " + fn}}.dump();
  try {
    return it->second(request).dump();
  } catch (const std::exception& e) {
    return json{{"error", fn + ": " + e.what()}}.dump();
  }
}

}  // namespace korvanta::binding

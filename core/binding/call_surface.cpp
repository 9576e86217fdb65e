#include "binding/call_surface.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "binding/chart_export_calls.hpp"
#include "binding/engine_session.hpp"
#include "binding/json_args.hpp"
#include "binding/forecast_calls.hpp"
#include "binding/incident_calls.hpp"
#include "binding/navwarn_calls.hpp"
#include "binding/pack_calls.hpp"
#include "binding/report_calls.hpp"
#include "binding/risk_zone_calls.hpp"
#include "binding/saved_voyage_calls.hpp"
#include "binding/station_calls.hpp"
#include "binding/current_calls.hpp"
#include "binding/velmo_calls.hpp"
#include "binding/voyage_calls.hpp"
#include "binding/zone_calls.hpp"
#include "geo/coord_text.hpp"
#include "geo/geodesy.hpp"
#include "settings/settings.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using Handler = std::function<json(const json&)>;

double num(const json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number()) throw std::invalid_argument(std::string("missing number: ") + key);
  return it->get<double>();
}

// {lat, lon}: a position within ±90° and ±540°.
geo::LatLon position(const json& args) {
  const geo::LatLon p{num(args, "lat"), num(args, "lon")};
  args::checkPosition(p.lat, p.lon, "");
  return p;
}

std::string text(const json& args, const char* key, std::string fallback = {}) {
  const auto it = args.find(key);
  if (it == args.end()) return fallback;
  if (!it->is_string()) throw std::invalid_argument(std::string("not a text: ") + key);
  return it->get<std::string>();
}

// The degree/minute entry form's parts: {ns, latD, latM, ew, lonD, lonM}, texts as typed.
geo::DMParts dmParts(const json& args) {
  const auto it = args.find("parts");
  if (it == args.end() || !it->is_object()) throw std::invalid_argument("missing parts");
  return {text(*it, "ns", "N"), text(*it, "latD"), text(*it, "latM"), text(*it, "ew", "E"), text(*it, "lonD"), text(*it, "lonM")};
}

json dmPartsJson(const geo::DMParts& p) {
  return {{"ns", p.ns}, {"latD", p.latD}, {"latM", p.latM}, {"ew", p.ew}, {"lonD", p.lonD}, {"lonM", p.lonM}};
}

geo::DMField dmField(const std::string& key) {
  for (geo::DMField f : {geo::DMField::LatD, geo::DMField::LatM, geo::DMField::LonD, geo::DMField::LonM}) {
    if (geo::dmFieldKey(f) == key) return f;
  }
  throw std::invalid_argument("field must be latD, latM, lonD or lonM");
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
         const geo::LatLon p = position(a);
         return json(geo::positionText(p.lat, p.lon, geo::coordFormatOf(text(a, "coords", "dm")),
                                       text(a, "separator", " ")));
       }},
      // The settings record from the store's texts: {stored: text or null, side: {theme, wxThreshold,
      // countries, timezones, loadline: text or null}} → the normalised record.
      {"loadSettings",
       [](const json& a) {
         const auto text = [](const json& v) -> std::optional<std::string> {
           return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
         };
         const json none;
         const json& side = a.contains("side") && a["side"].is_object() ? a["side"] : none;
         const auto sideText = [&](const char* key) { return side.is_object() && side.contains(key) ? text(side[key]) : std::nullopt; };
         settings::SideKeys keys{sideText("theme"), sideText("wxThreshold"), sideText("countries"), sideText("timezones"),
                                 sideText("loadline")};
         return json::parse(settings::settingsJson(settings::loadSettings(a.contains("stored") ? text(a["stored"]) : std::nullopt, keys)));
       }},
      {"chartFormats", [](const json&) { return chartFormatsJson(); }},
      {"packTexts", [](const json&) { return packTexts(); }},
      {"formatDM", [](const json& a) { const geo::LatLon p = position(a); return json(geo::formatDM(p.lat, p.lon)); }},
      {"formatDecimal",
       [](const json& a) { const geo::LatLon p = position(a); return json(geo::formatDecimal(p.lat, p.lon)); }},
      // The entry form: one field's message (null when blank or valid), the whole form read, and
      // the parts that show a position.
      {"checkDMField",
       [](const json& a) {
         const auto msg = geo::checkDMField(dmField(text(a, "field")), dmParts(a));
         return msg ? json(*msg) : json(nullptr);
       }},
      {"readDMParts",
       [](const json& a) {
         const geo::DMRead r = geo::readDMParts(dmParts(a));
         return r.ok ? json{{"ok", true}, {"lat", r.lat}, {"lon", r.lon}}
                     : json{{"ok", false}, {"key", std::string(geo::dmFieldKey(r.key))}, {"msg", r.msg}};
       }},
      {"dmPartsOf", [](const json& a) { const geo::LatLon p = position(a); return dmPartsJson(geo::dmPartsOf(p.lat, p.lon)); }},
      {"waypointName",
       [](const json& a) { const geo::LatLon p = position(a); return json(geo::waypointName(p.lat, p.lon)); }},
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
  const auto fnIt = request.find("fn");
  const std::string fn = fnIt != request.end() && fnIt->is_string() ? fnIt->get<std::string>() : std::string();
  const auto it = table().find(fn);
  try {
    if (it != table().end()) return it->second(request).dump();
    // The planner's rules and texts (voyage_calls.hpp).
    if (std::optional<json> answer = voyageAnswer(fn, request)) return answer->dump();
    // Saved voyages and the session record (saved_voyage_calls.hpp).
    if (std::optional<json> answer = savedVoyageAnswer(fn, request)) return answer->dump(-1, ' ', false, json::error_handler_t::replace);
    // Time zones, night, the ship's clock and load lines (zone_calls.hpp).
    if (std::optional<json> answer = zoneAnswer(fn, request)) return answer->dump();
    // Risk and environmental zones (risk_zone_calls.hpp).
    if (std::optional<json> answer = riskZoneAnswer(fn, request)) return answer->dump();
    // The zone panels' and the warnings' user-chart exports (chart_export_calls.hpp).
    if (std::optional<json> answer = chartExportAnswer(fn, request)) return answer->dump();
    // The live NAVAREA warnings: the client's rules and the views of a feed (navwarn_calls.hpp).
    if (std::optional<json> answer = navwarnAnswer(fn, request)) return answer->dump(-1, ' ', false, json::error_handler_t::replace);
    // The live security incidents: the client's rules and the views of a feed (incident_calls.hpp).
    if (std::optional<json> answer = incidentAnswer(fn, request)) return answer->dump(-1, ' ', false, json::error_handler_t::replace);
    // The marine forecast: along the route, the overlay's frame (forecast_calls.hpp).
    if (std::optional<json> answer = forecastAnswer(fn, request)) return answer->dump(-1, ' ', false, json::error_handler_t::replace);
    // Reference overlays, NAVTEX and DSC stations, the tool rail's layer groups (station_calls.hpp).
    if (std::optional<json> answer = stationAnswer(fn, request)) return answer->dump();
    // Samples of the current climatology handed over (current_calls.hpp).
    if (std::optional<json> answer = currentAnswer(fn, request)) return answer->dump();
    // The printed reports' fonts (report_calls.hpp).
    if (std::optional<json> answer = reportAnswer(fn, request)) return answer->dump();
    // The assistant chat: its answers, tools and texts (velmo_calls.hpp).
    if (std::optional<json> answer = velmoAnswer(fn, request)) return answer->dump(-1, ' ', false, json::error_handler_t::replace);
    // The engine session's functions (routing, ports) answer for themselves.
    if (std::optional<std::string> answer = engineSession().answerText(fn, request)) return std::move(*answer);
  } catch (const std::exception& e) {
    return json{{"error", fn + ": " + e.what()}}.dump();
  }
  return json{{"error", "unknown function: " + fn}}.dump();
}

}  // namespace korvanta::binding

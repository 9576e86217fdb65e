// The marine forecast on the JSON call surface: the page hands over the run's manifest and the
// low-resolution step images it fetched; the core decodes them, samples the forecast along the
// route and words everything the page shows (the along-route check, the overlay's frame and
// legend, the panel's texts).
//
// Loading (`loadData` kinds):
//   "forecast"          manifest.json → {steps, runMs, source, credit} (a new manifest drops the
//                       images of the old one)
//   "forecast/<file>"   a low-resolution step image named in the manifest → {file, width, height}
// Functions:
//   "forecastClient" {}                                 → {manifestMs, cacheSteps, horizonHours,
//                                                          credit, logs…}
//   "forecastNeeds"  {fromMs, toMs}                     → {files: [file not yet handed over]}
//   "forecastRoute"  {coords: [[lon, lat]], etdMs, speedKn, thresholdM, stops?: [{name?, lon,
//                     lat}], wind?: "kn"|"ms"|"bft", clock24?}
//                                                       → the along-route check with its texts
//   "forecastFrame"  {variable, timeMs, wind?, thresholdM?, clock24?}
//                                                       → the overlay's pair of steps, fraction,
//                                                          decoding, ramp and legend
//   "forecastPoint"  {lon, lat, timeMs}                 → point forecast | null
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace korvanta::binding {

std::optional<nlohmann::json> loadForecastData(std::string_view kind, std::string_view bytes);
std::optional<nlohmann::json> forecastAnswer(std::string_view fn, const nlohmann::json& args);

// Texts shared with the tests.
std::string seaStateName(double metres);
int beaufort(double knots);
std::string windSpeedText(double knots, std::string_view unit);
std::string compassPoint(double fromDeg);
std::string forecastTime(std::int64_t ms, bool clock24);

}  // namespace korvanta::binding

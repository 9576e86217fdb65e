// The user-chart exports of the zone panels and of the NAVAREA warnings: what is selected, the
// export name, the card's texts, and the files written with the chosen format.
//
// | fn               | args                                               | answer                                     |
// |------------------|----------------------------------------------------|--------------------------------------------|
// | "chartExportTexts" | {}                                               | the export card's texts                  |
// | "zoneExport"     | {group: "env"|"sec", scope: "route"|"view"|"point"| {texts, summary, chips: [{id, chip, count, |
// |                  |  |"world", ids: [zone id] (what the panel lists),  |  on}], corridors: text|null, split: bool,  |
// |                  |  off?: [category], format, split?: bool, stops?:    |  splitLabel, names: [name], button,        |
// |                  |  [first, last stop] (route scope), today, nowMs,   |  disabled, files?: [{name, dataB64,        |
// |                  |  write?: bool}                                     |  warning?}], notes?: [text], error?}       |
// | "warningsExport" | {feed: text, navareas?: [numeral] (absent: all),  | {texts, summary, areas: [{a, coordinator,  |
// |                  |  format, today, nowMs, write?: bool}              |  count}], name, button, disabled, files?,  |
// |                  |                                                    |  notes?, error?}                           |
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvanta::binding {

std::optional<nlohmann::json> chartExportAnswer(std::string_view fn, const nlohmann::json& args);

}  // namespace korvanta::binding

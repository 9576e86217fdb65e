// The passage pack and the user-chart catalogue for the page.
//
// | fn             | args                                                | answer                                   |
// |----------------|-----------------------------------------------------|------------------------------------------|
// | "chartFormats" | {}                                                  | [{id, label, ext, group, warningsSub,     |
// |                |                                                     |  zonesSub}]                               |
// | "packTexts"    | {}                                                  | the pack panel's texts                    |
// | "packView"     | as "passagePack"                                    | {chips, crossings, crossingsEmpty, added, |
// |                |                                                     |  changeover, changeoverNone, summaries,   |
// |                |                                                     |  checks: [{kind, text}], tree, files,    |
// |                |                                                     |  name, chartSub, error}                  |
// | "passagePack"  | as "exportRoute" without format (settings.exp holds | {name, zipName, zipB64?, files: [{path,  |
// |                |  the choices), plus reportStops: [stop] (first and  |  tag, warning?, bytes}], route: {name,    |
// |                |  last name the pack), feed?: text (the warnings     |  notes, refused, jrcKey}, skipped: [{id,  |
// |                |  feed), reports?: [{name, dataB64}], zip?: bool     |  reason}], textOnly, cancelled, warnings, |
// |                |                                                     |  zoneCharts, zones, error?}               |
#pragma once

#include <nlohmann/json.hpp>

#include "exchange/route_export.hpp"

namespace korvanta::binding {

nlohmann::json chartFormatsJson();
// The pack panel's texts.
nlohmann::json packTexts();
// `in` is the export input of the call's route (the session's coastline, lanes and zones).
nlohmann::json passagePackJson(exchange::ExportInput in, const nlohmann::json& args);
// The pack panel's derived views for the same arguments: the crossings and their chips, the
// change-over lines, the step summaries, the review's checks, the folder tree and the files.
nlohmann::json packViewJson(exchange::ExportInput in, const nlohmann::json& args);

}  // namespace korvanta::binding

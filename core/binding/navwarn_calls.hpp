// The live NAVAREA warnings on the page: the warnings client's rules (when a new load is due,
// what makes a load fail), and every view of a loaded feed the page draws — the chart layer's
// features, the Warnings tool's briefing, scopes and list, the route summary's line — so the
// page only holds the feed's text and its own state.
//
// | fn              | args                                         | answer                                   |
// |-----------------|----------------------------------------------|------------------------------------------|
// | "navwarnClient" | {startedMs?: ms of the last load's start,    | {due: bool, cacheMs, reloadMs, log}      |
// |                 |  nowMs}                                      |                                          |
// | "navwarnLoad"   | {status: HTTP status, body: text}            | {ok: true, warnings, generatedMs} or     |
// |                 |                                              | {ok: false, error: "navwarn: 500", reason}|
// | "navwarnView"   | {feed: text|null, state: "offline"|"loading"| {status, briefing, scopes, groups, rows,  |
// |                 |  |"failed"|"ready", refreshFailed?: bool,    |  empty, layer, colours, halo, summary,   |
// |                 |  route?: {coords: [[lon, lat]], totalNm,     |  counts, attribution, corridor,          |
// |                 |  totalHours?, etdMs?}, corridorNm, visitNm?, |  corridorDefault, hidden, texts}         |
// |                 |  hidden?: [numeral], scope: "all"|"route"|   |                                          |
// |                 |  "nopos", query?: text, light?: bool, nowMs} |                                          |
//
// Warnings near the route are found with the same nearest-approach test as the warnings report
// and the passage pack (warnings_report.hpp): a warning's lines and area edges count, not only
// its vertices, so the tool, the pack and the report always list the same warnings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvanta::binding {

// A load is due when none started yet, when the last one started 10 minutes ago or more, or
// when the clock reads earlier than that start (set back).
bool navwarnLoadDue(std::optional<std::int64_t> startedMs, std::int64_t nowMs);

std::optional<nlohmann::json> navwarnAnswer(std::string_view fn, const nlohmann::json& args);

}  // namespace korvanta::binding

// The live security incidents on the page: the incidents client's rules (when a new load is due,
// what makes a load fail) and every view of a loaded feed the page draws — the recent incidents
// for the chart, the tool's brief, list and note, the report pane, the grouping of crowded markers
// and the data credit — so the page only holds the feed's text and its own state.
//
// | fn               | args                                          | answer                                  |
// |------------------|-----------------------------------------------|-----------------------------------------|
// | "incidentClient" | {startedMs?, nowMs}                           | {due, cacheMs, reloadMs, log}           |
// | "incidentLoad"   | {status, body}                                | {ok: true, incidents, generatedMs} or   |
// |                  |                                               | {ok: false, error, reason, log}         |
// | "incidentView"   | {feed: text|null, state: "offline"|"loading"| | {days, periods, brief, count, note,     |
// |                  |  "failed"|"ready", refreshFailed?, days,      |  types, filters, rows, more, toggle,    |
// |                  |  full?, query?, type?, selected?, nowMs}      |  empty, markers, detail, credits, texts}|
// | "incidentGroups" | {feed, points: [{i, x, y}], zoom, nowMs}      | [{members, lon, lat, single, segments,  |
// |                  |  (i: index in the feed, x/y: screen pixels)   |  more, tip, open, bounds, head,         |
// |                  |                                               |  summary, rows}]                        |
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvanta::binding {

// Whole UTC days from an incident's time to now (at least 0): yesterday 23:59 is 1 day at 00:01.
std::int64_t incidentAgeDays(std::int64_t incidentMs, std::int64_t nowMs);

// The look-back period: 7, 30 or 90 days; anything else reads as 30.
int incidentPeriod(double days);

std::optional<nlohmann::json> incidentAnswer(std::string_view fn, const nlohmann::json& args);

}  // namespace korvanta::binding

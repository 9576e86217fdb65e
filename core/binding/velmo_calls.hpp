// Velmo, the assistant chat on the page: reading the chat answer (its outcome and its stream of
// events), building the answer bubble from the events, the tool loop's rules, finding ports by
// name for the tools, and every text the chat shows. The page holds the state, runs the tools
// against the planner and draws.
//
// | fn               | args                                              | answer                                  |
// |------------------|---------------------------------------------------|-----------------------------------------|
// | "velmoOutcome"   | {failed?: bool (no answer came), stopped?: bool,  | {outcome: "ok"|"stopped"|"offline"|     |
// |                  |  status, contentType, body: text}                 |  "signed-out"|"limit"|"unavailable"|    |
// |                  |                                                   |  "paused", scope?, limit?, id?, left?,  |
// |                  |                                                   |  events?: [event] (for "ok")}           |
// | "velmoApply"     | {answer: Answer, events: [event]}                 | Answer                                  |
// | "velmoNextRound" | {outcome, calls: n, round: rounds run so far}      | {run: bool}                             |
// | "velmoFinish"    | {answer: Answer, stopped: bool}                   | {placeholder: "(stopped)"|null,         |
// |                  |                                                   |  remove: bool}                          |
// | "velmoTool"      | {name, canEdit?: bool}                            | {known: bool, error?: text}             |
// | "velmoFailure"   | {outcome, scope?, limit?}                         | {lines: [{text, bold}], restore: bool,  |
// |                  |                                                   |  teamButton: bool, counter: n|null}     |
// | "velmoFindPort"  | {name}                                            | FoundPort                               |
// | "velmoPlanPorts" | {from, to, via?: [name]}                          | {ok: true, ports: [FoundPort]} |        |
// |                  |                                                   |  {ok: false, error, text, steps}        |
// | "velmoPlanText"  | {from, to, totalNm, hours?, speedKn, passages,    | {content, sub}: the plan_route result   |
// |                  |  stops: [name], legs: [{from, to, nm}], notes}     |                                         |
// | "velmoOpenTool"  | {tool, opened?: bool}                             | {id?, label?, step, content, is_error}  |
// | "velmoLayers"    | {changes, groups: [{id, name, items: [{key,       | {apply: [{group, key?, on}], content,   |
// |                  |  label}]}], loading?: bool}                       |  is_error}                              |
// | "velmoExportText"| {name, bytes?, error?: "no-route"|"format"|        | {step, content, is_error, card?}        |
// |                  |  "refused", format, reason?}                      |                                         |
// | "velmoNavarea" | {area, near?, only?: bool, shown?: bool (asked again     | {ok, area?: numeral or "" for all, step, |
// |                |  once shown), feed?: text|null (not loaded), nowMs}|  content?, sub?, is_error?, fit?:        |
// |                |                                                   |  {bounds: [w, s, e, n], padding, maxZoom,|
// |                |                                                   |  ms}}                                    |
// | "velmoWarningsExport" | {format, what: "route"|"world"|"area"|"list", | {step, content, is_error, sub?,    |
// |                  |  name?, feed: text|null, nowMs, today, area,      |  files: [{name, dataB64, card}]}         |
// |                  |  route?: {coords, totalNm, from: {name, id},      |                                         |
// |                  |  to}, corridorNm, list?: [warning id]}            |                                         |
// | "velmoRename"    | {name: the attached file's, new_name, short_8?,   | {step, name?, content, is_error, card?} |
// |                  |  bytes: its size}                                  |                                         |
// | "velmoAttach"    | {name, type, bytes, count: files already on the   | {ok: false, note} | {ok: true, picture, |
// |                  |  message}                                          |  redraw?: {always, maxSide, quality,    |
// |                  |                                                    |  name}}                                 |
// | "velmoAttachSize"| {bytes: what would go up}                          | {ok, label?}                            |
// | "velmoUploaded"  | {failed?: bool, status, body}                      | {ok: true, file} | {ok: false, label,   |
// |                  |                                                    |  signedOut?}                            |
// | "velmoNoFile"    | {file, fetch?: bool}                               | {content}: no such attachment, or its   |
// |                  |                                                    |  bytes could not be fetched             |
// | "velmoShow"      | {target, tool, route: bool, phone?: bool}         | {selector, last, ms, hidden} | {reason} |
// | "velmoTeam"      | {state: "asked"|"already"|"active"|"failed",      | {text}                                  |
// |                  |  name?, support?}                                 |                                         |
// | "velmoTexts"     | {}                                                | the fixed texts of the chat             |
//
// Answer: {text, steps: [{k, label, sub, done, failed}], calls: [{k, name, input}], chips,
//          left: n|null, id: n|null, toolRan: bool, error: text|null, show: text|null,
//          handoff: bool}
// FoundPort: {ok: true, id, name, country} | {ok: false, error: "not-found"|"ambiguous", text,
//             candidates?: ["<name> · <country>"]}
#pragma once

#include "services/navareas.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvanta::voyage {
struct PortList;
}

namespace korvanta::binding {

// The stream's events: each line trimmed, empty lines and lines that are not a JSON object with a
// text `t` skipped.
std::vector<nlohmann::json> velmoEvents(std::string_view body);

// The port a tool names, looked up as the chat does it (see velmo_calls.cpp).
nlohmann::json velmoFindPort(const voyage::PortList& list, std::string_view name);
// The ports of a "plan_route" call ({from, to, via}), or why it cannot be planned.
nlohmann::json velmoPlanPorts(const voyage::PortList& list, const nlohmann::json& args);

std::optional<nlohmann::json> velmoAnswer(std::string_view fn, const nlohmann::json& args);

// The NAVAREA of a place named by a port or a country: the area holding most of up to 400
// matching ports → {ok: true, area, text} (other areas holding at least a fifth of them are
// named), or {ok: false, text}.
nlohmann::json velmoNavareaNear(const voyage::PortList& list, const std::vector<services::Navarea>& areas, std::string_view near);

}  // namespace korvanta::binding

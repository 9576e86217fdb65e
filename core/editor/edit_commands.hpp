// The editor's commands as the user gives them: each takes the waypoint list and what the user
// chose, and answers the new list with its history label and message, or a refusal that leaves
// the list alone. Also the waypoint list as the editor panel and the chart show it.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/edit_waypoint.hpp"
#include "editor/route_checks.hpp"
#include "engine/routeing.hpp"
#include "geo/coord_text.hpp"

namespace korvanta::editor {

inline constexpr double kMaxSpeedKn = 40;
inline constexpr double kMaxXtdNm = 20;
inline constexpr double kMaxRadiusNm = 50;
inline constexpr double kNudgeMin = 0.1;      // arc minutes of latitude per arrow key (1 with Shift)
inline constexpr double kNudgeMaxLat = 89.9;

struct CommandResult {
  std::optional<Waypoints> wps;  // none: refused, the list stays as it was
  std::string label;             // the history label ("Move WP 3")
  std::string message;           // what the user is told (the refusal when refused; may be empty)
};

CommandResult moveCommand(const Waypoints& wps, std::size_t i, geo::LatLon p);
// Arrow-key nudge: north/east steps of ±1, `big` for 1′ instead of 0.1′.
CommandResult nudgeCommand(const Waypoints& wps, std::size_t i, int north, int east, bool big);
CommandResult insertCommand(const Waypoints& wps, std::size_t i, geo::LatLon p, const EditDefaults& d);
// A waypoint in the middle of the leg arriving at `leg` (1 … size − 1).
CommandResult insertMidLegCommand(const Waypoints& wps, std::size_t leg, const EditDefaults& d);
// Into the leg whose detour (rhumb previous → p → next minus the leg) is smallest.
CommandResult insertNearestCommand(const Waypoints& wps, geo::LatLon p, const EditDefaults& d);
CommandResult deleteCommand(const Waypoints& wps, std::span<const std::size_t> indices);
CommandResult reverseCommand(const Waypoints& wps);

// A typed field on a set of waypoints: "name", "speed", "xtd" (both sides), "xtdP", "xtdS",
// "radius" (`text` as typed, a number in the display unit for speed); "posLock", "speedLock",
// "gc" ("1" or "0"); "eta" (UTC milliseconds, empty to unlock). A speed set on legs up to the
// last locked ETA also locks their speed, so that the ETA still holds.
CommandResult fieldCommand(const Waypoints& wps, std::span<const std::size_t> indices, std::string_view field,
                           std::string_view text, geo::DistanceUnit unit);

// A new XTD held to the traffic-lane room of each of `legs` (the legs arriving at those indices;
// `roomOf(i)` answers the room of leg i, none where the leg is not in a lane), with "XTD held to
// <p> nm port, <s> nm starboard: …" for one leg or "XTD held to the traffic lane on <n> legs …".
CommandResult holdXtdToLanes(CommandResult r, std::span<const std::size_t> legs,
                             const std::function<std::optional<engine::LegRoom>(std::size_t)>& roomOf);

// Pasted lines read as positions.
struct PastedPositions {
  std::vector<geo::LatLon> pts;
  std::vector<int> badLines;  // 1-based numbers of non-empty lines that could not be read
};
PastedPositions readPastedPositions(std::string_view text);
// Pastes before index `at` (replace: the pasted positions become the route).
CommandResult pasteCommand(const Waypoints& wps, std::string_view text, std::size_t at, bool replace,
                           const EditDefaults& d);
// The label of the paste insert button: "Insert after <WP>" / "Insert before <last WP>", and the
// index it inserts at, for the single selected waypoint (none selected: before the last).
struct PasteTarget {
  std::string label;
  std::size_t at = 0;
};
PasteTarget pasteTarget(const Waypoints& wps, std::optional<std::size_t> selected);

// The leg arriving at `leg` routed on the sea lanes: `lane` is the lane route between its ends
// (none when no route was found), whose inner points go into the leg.
CommandResult laneLegCommand(const Waypoints& wps, std::size_t leg, const std::optional<std::vector<geo::LatLon>>& lane,
                             const EditDefaults& d);

// The waypoints a span auto-route runs between: the selected ones and the position-locked ones
// between the first and the last selected, in order.
std::vector<std::size_t> autoRouteAnchors(std::span<const EditWaypoint> wps, std::span<const std::size_t> selected);
// Between consecutive anchors the waypoints in between give way to the inner points of the lane
// route of that pair (`lanes[j]` for anchors j, j + 1; none: no route, the stretch is kept).
CommandResult autoRouteCommand(const Waypoints& wps, std::span<const std::size_t> anchors,
                               std::span<const std::optional<std::vector<geo::LatLon>>> lanes, const EditDefaults& d);

// The bulk card for several selected waypoints: what it changes and each field's common value
// ("mixed" where the legs differ; radius "" when no turning waypoint is selected).
struct BulkCard {
  std::string explain;  // "Changes the <n> leg(s) arriving at these waypoints." …
  std::size_t legs = 0;
  std::string speed, xtdP, xtdS, radius;  // display numbers, or "mixed"
  std::string gc, speedLock;              // "1", "0" or "mixed"
};
BulkCard bulkCard(std::span<const EditWaypoint> wps, std::span<const std::size_t> selected, geo::DistanceUnit unit);

// "Undone: <label>" / "Redone: <label>".
std::string historyText(bool redo, std::string_view label);

// ---- The list as shown -----------------------------------------------------------------------

struct ListRow {
  std::string num;   // "1"
  std::string name;  // the name or "WP <n>"
  std::string position;  // degrees and minutes: 14°35.20'N 120°59.80'E
  std::string leg;   // "<course>° · <distance> · <speed>" (" · GC"), "Departure" on the first
  std::string time;  // "<d> <Mon> <HH>:<MM> UTC", empty without an ETD
  std::vector<std::string> badges;  // "Position locked", "Speed locked", "ETA locked"
};
std::vector<ListRow> listRows(std::span<const EditWaypoint> wps, std::optional<std::int64_t> etdMs,
                              geo::DistanceUnit unit);

// "<n> moved · <n> added · <n> removed · <±distance> · <±time> against Korvanta's route" (or
// "against the file"), or "No changes yet".
std::string changeLine(std::span<const EditWaypoint> wps, const EditOrigin& origin, bool fromFile,
                       geo::DistanceUnit unit);
// "No problems on the legs you changed", "Checking for land…", or "<n> problem(s) · <m> to look at".
std::string statusLine(std::span<const Check> checks, bool landReady);

// "<d> <Mon> <HH>:<MM> UTC".
std::string utcShort(std::int64_t ms);

// What the pointer readout shows while waypoint i is dragged: "<name> · <position>", then
// "In <course> · <distance>" (not on the first), "Out <course> · <distance>" (not on the last)
// and "→ <total> total".
std::vector<std::string> dragReadout(std::span<const EditWaypoint> wps, std::size_t i, geo::DistanceUnit unit);

// The editor panel's fixed texts by key; "{wp}" and "{n}" stand for a waypoint's name and a count.
nlohmann::json panelTexts();

// The thinning tolerances of the "Fewer" … "More" detail slider, in nm, fewest waypoints first.
inline constexpr double kDetailStepsNm[] = {8, 5, 3, 2, 1.5, 1, 0.5, 0.3, 0.2, 0.1};
// The slider step a tolerance starts at: the first not below it (the last when all are).
std::size_t detailStep(double tolNm);
// "<n> waypoint(s)".
std::string waypointCount(std::size_t n);

}  // namespace korvanta::editor

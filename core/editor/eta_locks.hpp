// Locked arrival times: solving the speeds of the unlocked legs so that every ETA-locked
// waypoint is reached at its ETA, the speed a new total time asks for, and the drift of the
// arrivals by leg speeds from the locked ETAs.
//
// Spans: each ETA-locked waypoint r is solved against its anchor, the previous ETA-locked
// waypoint (its ETA) or the departure (the ETD). Over the legs of a span, L = hours of the
// speed-locked legs and U = distance of the others; the others all get f = U / (A − L), A the
// hours available. Speeds are bounded to 0.5 … 40 kn; times are UTC milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "editor/edit_waypoint.hpp"

namespace korvanta::editor {

inline constexpr double kSolveMaxKn = 40;
inline constexpr double kSolveMinKn = 0.5;
inline constexpr std::int64_t kEtaSlackMs = 60'000;  // an arrival within a minute of its ETA meets it

inline constexpr std::string_view kEtdFirst = "Set the departure time (ETD) first: a locked ETA is counted from it.";

// The solved list, or the error sentence (the list is then unchanged). A list without ETA locks
// comes back as it is.
struct EtaSolve {
  Waypoints wps;
  std::string error;  // empty on success
};
EtaSolve solveEtaLocks(const Waypoints& wps, std::optional<std::int64_t> etdMs);

// The speed of the unlocked legs after the last ETA lock that makes the voyage arrive at etaMs
// (the ETA typed on the voyage card), or the planner's sentence why none does.
struct SpeedForEta {
  std::optional<double> speedKn;
  std::string error;  // empty when speedKn is set or when the ETA is simply ignored
};
SpeedForEta speedForEta(std::span<const EditWaypoint> wps, std::int64_t etdMs, std::int64_t etaMs);

// Arrival time at every waypoint by leg speeds from the ETD (index 0 is the ETD).
std::vector<std::int64_t> arrivalsMs(std::span<const EditWaypoint> wps, std::int64_t etdMs);

}  // namespace korvanta::editor

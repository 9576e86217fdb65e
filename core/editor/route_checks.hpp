// The checks the editor runs after every change of the waypoint list, each naming its waypoint
// by name or "WP <n>":
//
//   kind        severity  when
//   etaDrift    warn      with an ETD: the arrival by leg speeds misses a locked ETA by > 1 minute
//   zeroLeg     warn      a leg shorter than 0.01 nm (the other leg checks are skipped for it)
//   noSpeed     bad       a leg speed ≤ 0
//   landLeg     bad       land test ready, the leg changed, longer than 0.05 nm, and a sample of
//                         it (every max(0.1, length/600) nm) on land
//   xtdLand     warn      land test ready, the leg changed or its XTD raised above the setting,
//                         and the XTD corridor (sampled at half and full width on each side)
//                         reaches land
//   laneRoom    warn      an XTD exceeds the traffic-lane room by more than 0.005 nm
//   wpLand      bad       land test ready, a waypoint added or moved onto land
//   radius      warn      an inner waypoint's radius is larger than the largest that fits (F)
//   sharpTurn   warn      a turn of more than 120° next to a changed leg
//
// A leg changed when either end was added or moved, the original indices of its ends are not
// consecutive, or its kind differs from the original. Distances in texts are rounded to 2
// decimals and written with " nm".
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/edit_waypoint.hpp"
#include "exchange/route_export.hpp"

namespace korvanta::editor {

inline constexpr double kZeroLegNm = 0.01;
inline constexpr double kLandLegMinNm = 0.05;
inline constexpr double kLandStepNm = 0.1;
inline constexpr int kLandSamplesMax = 600;
inline constexpr double kRoomSlackNm = 0.005;
inline constexpr double kSharpTurnDeg = 120;
inline constexpr double kMinFitNm = 0.1;

enum class Severity { Bad, Warn };

struct Check {
  std::string kind;       // as in the table above
  std::size_t wp = 0;     // the waypoint named (the one that ends the leg, for leg checks)
  Severity severity = Severity::Warn;
  std::string text;
  std::string fix;        // "Use 0.5 nm", "Use 0.4 / 1.2 nm", or empty
  std::optional<geo::LatLon> at;  // the first land sample
  // The values the fix sets.
  std::optional<double> radiusNm, xtdP, xtdS;
};

// The lane room of legs by their exact ends and kind, kept between check runs (an edit changes a
// leg or two; the room of the others is reused). Emptied whole beyond 4 × waypoints + 16 entries.
class RoomCache {
 public:
  std::optional<engine::LegRoom> room(const exchange::RoomFn& fn, geo::LatLon from, geo::LatLon to, bool gc,
                                      std::size_t waypoints);

 private:
  std::map<std::tuple<double, double, double, double, bool>, std::optional<engine::LegRoom>> rooms_;
};

struct CheckInput {
  std::span<const EditWaypoint> wps;
  const EditOrigin* origin = nullptr;   // none: every leg counts as changed
  std::optional<std::int64_t> etdMs;
  exchange::PositionTest land;          // empty while the land test is not ready
  exchange::ClearRadius clearNm;        // may be empty: every sample is tested
  exchange::RoomFn room;                // empty without routeing data
  RoomCache* roomCache = nullptr;       // reuses the room of unchanged legs when given
  double xtdSettingNm = 2;              // rtz.xtdNm
};

std::vector<Check> runChecks(const CheckInput& in);

// "0.5", "2", "1.23": rounded to 2 decimals, shortest form.
std::string nmNumber(double nm);

// Whether the leg arriving at i changed against the origin, and whether waypoint i was added or
// moved.
bool legChanged(std::span<const EditWaypoint> wps, const EditOrigin* origin, std::size_t i);
bool waypointChanged(std::span<const EditWaypoint> wps, const EditOrigin* origin, std::size_t i);

}  // namespace korvanta::editor

// The route editor's waypoint list: the waypoint record with its locks, where the edit started
// (the original points), the track the waypoints describe, and the operations on the list.
//
// A leg belongs to the waypoint that ends it: waypoint i holds the speed, the XTD limits (port and
// starboard) and the kind (great circle or rhumb line) of the leg i − 1 → i; the first waypoint's
// leg fields mean nothing and its `gc` is always false. Positions are decimal degrees with
// longitudes in [−180, 180); distances nautical miles, speeds knots, times UTC milliseconds.
// Every operation returns a new list and leaves its input alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/voyage_router.hpp"
#include "exchange/export_route.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::editor {

// Lock bits of a waypoint.
inline constexpr unsigned kLockPosition = 1;
inline constexpr unsigned kLockSpeed = 2;  // the speed of the leg arriving here
inline constexpr unsigned kLockEta = 4;
inline constexpr unsigned kLockBits = kLockPosition | kLockSpeed | kLockEta;
// `k` of a waypoint the user added.
inline constexpr int kAdded = -1;
// Longest name a user may type.
inline constexpr std::size_t kMaxNameChars = 40;

struct EditWaypoint {
  std::string name;           // empty: shown as "WP <index + 1>"
  double lat = 0;
  double lon = 0;
  double radiusNm = 0;        // turn radius here; 0 on the first and last waypoint
  double xtdP = 0;            // XTD to port of the leg arriving here
  double xtdS = 0;            // XTD to starboard
  double speedKn = 0;         // speed of the leg arriving here
  bool gc = false;            // the leg arriving here is a great circle
  unsigned lock = 0;          // kLock… bits
  int k = kAdded;             // index in the original list, kAdded for an added waypoint
  std::optional<std::int64_t> eta;  // locked arrival time; only with kLockEta
  std::optional<double> smin, smax; // speed bounds carried from an imported file

  geo::LatLon pos() const { return {lat, lon}; }
  geo::LegKind legKind() const { return gc ? geo::LegKind::Gc : geo::LegKind::Rhumb; }
};

using Waypoints = std::vector<EditWaypoint>;

// The waypoints as the edit started.
struct EditOrigin {
  std::vector<geo::LatLon> pts;
  std::vector<bool> gc;  // per point: the leg arriving there is a great circle
  double nm = 0;         // total distance
  double hours = 0;      // total time
};

// The origin of a list: its positions and leg kinds, total distance and hours.
EditOrigin originOf(std::span<const EditWaypoint> wps);

// "WP <i + 1>" for a waypoint without a name.
std::string displayName(std::span<const EditWaypoint> wps, std::size_t i);

// Distance of the leg arriving at i (i ≥ 1) by its kind.
double legNm(std::span<const EditWaypoint> wps, std::size_t i);
// Hours of that leg: distance / speed, 0 without a speed.
double legHours(std::span<const EditWaypoint> wps, std::size_t i);

// The change signature of a list: per waypoint "lat,lon" to 5 decimals, name, radius, XTD port,
// XTD starboard, speed (3 decimals), 1/0 great circle, lock bits, the locked ETA (0 without),
// joined by "," and waypoints by ";".
std::string signature(std::span<const EditWaypoint> wps);

// The track the waypoints describe: legNm by kind, legHours = nm / speed, the legs' lines joined
// (great circle: geo::gcPolyline; rhumb: max(1, min(200, ⌈d/20⌉)) pieces) with longitudes made
// continuous, legPts the first and last waypoint, no passages, wpts every waypoint.
engine::ComputedRoute editTrack(std::span<const EditWaypoint> wps);

// The list as a route file takes it, waypoint for waypoint (an imported route's record): the
// waypoints' own names, radii, XTD, speeds and leg kinds; speedMinKn/speedMaxKn from smin/smax
// (speedMaxKn at least the leg speed), else 0 and the leg speed; running hours by leg speeds.
exchange::ExportRoute exportRouteOf(std::span<const EditWaypoint> wps, std::string name,
                                    std::optional<std::int64_t> etdMs, double speedKn);

// ---- Operations -------------------------------------------------------------------------------

// Defaults for waypoints the user adds: the settings' radius and XTD, the voyage speed.
struct EditDefaults {
  double radiusNm = 2;
  double xtdNm = 2;
  double speedKn = 14;
};

// Inserts a new waypoint at index i (0 … size) at p.
Waypoints insertWaypoint(const Waypoints& wps, std::size_t i, geo::LatLon p, const EditDefaults& d);

// Deletes the waypoints at `indices` that are not position-locked; none when nothing would be
// deleted or fewer than two would remain.
std::optional<Waypoints> deleteWaypoints(const Waypoints& wps, std::span<const std::size_t> indices);

// Moves waypoint i to p (longitude normalised).
Waypoints moveWaypoint(const Waypoints& wps, std::size_t i, geo::LatLon p);

// Field changes for setFields; unset members stay as they are.
struct FieldChange {
  std::optional<std::string> name;
  std::optional<double> radiusNm;     // clamped at ≥ 0
  std::optional<bool> positionLock;
  // Not on the first waypoint:
  std::optional<double> speedKn;      // taken only when > 0
  std::optional<double> xtdP, xtdS;   // taken only when ≥ 0
  std::optional<bool> gc;
  std::optional<bool> speedLock;
  std::optional<std::optional<std::int64_t>> eta;  // a time sets it with the lock; none clears both
};
Waypoints setFields(const Waypoints& wps, std::span<const std::size_t> indices, const FieldChange& c);

// The route sailed the other way: each leg keeps its values travelled backwards (XTD port and
// starboard swapped, speed, kind, speed bounds and speed lock), position locks stay with their
// waypoints, ETA locks are dropped.
Waypoints reverseRoute(const Waypoints& wps);

// Every leg after the last ETA-locked waypoint that is not speed-locked gets speed v.
Waypoints setVoyageSpeed(const Waypoints& wps, double speedKn);

// The common speed of the legs that are not speed-locked when they agree, else total distance /
// total hours, else the first leg's speed.
double meanSpeedKn(std::span<const EditWaypoint> wps);

// What changed against the origin.
struct ChangeCount {
  int moved = 0;    // original waypoints moved by more than 1e−7°
  int added = 0;
  int removed = 0;  // original points no longer referenced
  double nmDiff = 0;
  double hoursDiff = 0;
};
ChangeCount changeCount(std::span<const EditWaypoint> wps, const EditOrigin& origin);

}  // namespace korvanta::editor

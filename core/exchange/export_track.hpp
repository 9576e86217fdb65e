// The export track: a planned voyage's polyline thinned into the waypoints of a route file.
//
//   1. Stops are located on the polyline (the nearest point of the first run of points within
//      kStopMatchDeg of the stop, searching forward from the previous stop) and pinned. Where
//      the track follows traffic-lane edges, that stretch is thinned by itself with tolerance
//      min(tol, 0.1 nm) and its kept points are pinned, as is every lane point whose course
//      change is ≥ 1° between legs of ≥ 0.5 nm.
//   2. With the land test: short detours next to a stop are cut (leg ≤ 3 nm, then a turn-back
//      of more than 120°): points are dropped up to the first later point that a direct leg from
//      the stop reaches without land; a pinned point ends the search. Forwards and backwards
//      from every stop until nothing more is dropped.
//   3. Douglas–Peucker (geo::thinPolyline) with tolerance tol; pinned points are kept.
//   4. Step 2 again; then every kept leg is sampled every 0.1 nm along its geometry: a sample on
//      land more than 0.1 nm from the unthinned track, or in an unsafe mask cell next to a lane
//      chain more than 0.3 nm from it, splits the leg at the unthinned point farthest from the
//      leg, until no leg fails.
//   5. Leg geometry with h = min(tol, xtd/4): kind List — every leg rhumb, a leg whose rhumb line
//      strays more than h from the great circle cut at great-circle points (geo::gcSubLegsFor,
//      starting from ⌈d/300⌉ pieces); kind Rtz — a leg of at most 100 nm within h stays rhumb,
//      every other leg is a great circle cut into ⌈d/300⌉ equal pieces.
//   6. Names: each stop that is not a free position names the point it was pinned to.
//
// Distances are nautical miles on the sphere of geo::kEarthRadiusNm; positions in degrees.
// Without the land test steps 2 and 4 are skipped and the caller's note says so.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exchange/export_route.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::exchange {

inline constexpr double kStopMatchDeg = 0.0001;
inline constexpr double kDetourLegNm = 3;        // a stop's first leg at most this long …
inline constexpr double kDetourTurnDeg = 120;    // … followed by a turn-back of more than this
inline constexpr double kLandStepNm = 0.1;       // sampling step of the land check
inline constexpr double kLandSlackNm = 0.1;      // land this close to the unthinned track is accepted
inline constexpr double kUnsafeSlackNm = 0.3;    // the same for unsafe cells next to a lane chain
inline constexpr double kLaneTolNm = 0.1;        // thinning tolerance inside lane stretches
inline constexpr double kLaneBendDeg = 1;        // lane points kept at this course change …
inline constexpr double kLaneBendLegNm = 0.5;    // … between legs at least this long
inline constexpr double kRtzRhumbMaxNm = 100;    // longest leg an RTZ file keeps as a rhumb line
inline constexpr double kGcPieceNm = 300;        // great circles are cut into pieces of about this

// A test of one position (latitude, longitude in degrees; longitude in [−180, 180)).
using PositionTest = std::function<bool(double lat, double lon)>;
// A distance in nm around a position within which neither the land nor the unsafe test can be
// true (0 when nothing is known); lets a sampled leg check skip samples in open sea.
using ClearRadius = std::function<double(double lat, double lon)>;

// What the traffic-lane index tells the thinning. Both members may be empty (no lane data).
struct LaneHints {
  // One flag per consecutive pair of points: 1 when the pair follows a lane edge in its direction.
  std::function<std::vector<std::uint8_t>(std::span<const geo::LatLon>)> steps;
  // The position lies within 3 nm of a short lane edge.
  std::function<bool(double lat, double lon)> nearChain;
};

struct TrackStop {
  geo::LatLon pos;   // the routing position
  std::string name;
  bool free = false; // a free position ("wp:…"): gives no name to the track
};

struct TrackInput {
  std::vector<geo::LatLon> line;  // the voyage polyline; longitudes may be unwrapped
  std::vector<TrackStop> stops;   // in sailing order, at least two
  TrackKind kind = TrackKind::List;
  double tolNm = 1;               // thinning tolerance (rtz.tolNm)
  double xtdNm = 2;               // cross-track setting (rtz.xtdNm)
  PositionTest land;              // the coastline test; empty while it is not loaded
  PositionTest unsafe;            // the sea mask's unsafe predicate; may be empty
  ClearRadius clearNm;            // the sea mask's safe radius; may be empty
  LaneHints lanes;
  std::size_t nameChars = 0;      // the target's name limit for inserted waypoints; 0: none
};

// The track of the voyage. Never fails: a line of fewer than two points gives the stops.
ExportTrack buildExportTrack(const TrackInput& input);

// A name fitted to a target's limit of `chars` characters: whole if it fits, else its first word
// if that fits, else cut.
std::string shortenedName(const std::string& name, std::size_t chars);

}  // namespace korvanta::exchange

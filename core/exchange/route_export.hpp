// The export pipeline every route file goes through: export track → ExportRoute → fitting to
// the format's limits → the format's writer → RouteFile with its name and notes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/routeing.hpp"
#include "exchange/export_route.hpp"
#include "exchange/export_track.hpp"
#include "exchange/rtz.hpp"
#include "settings/settings.hpp"
#include "zones/zone_waypoints.hpp"

namespace korvanta::exchange {

// The traffic-lane room of a leg (engine::RouteingIndex::room), or none (no routeing data, a leg
// too short, no boundary).
using RoomFn = std::function<std::optional<engine::LegRoom>(geo::LatLon from, geo::LatLon to, bool gc)>;
// The room as the routeing index measures it (empty without an index).
RoomFn roomOf(std::shared_ptr<const engine::RouteingIndex> index);
// The lane hints as the lane index gives them (empty without an index).
LaneHints laneHintsOf(std::shared_ptr<const engine::LaneIndex> index);

struct ExportInput {
  std::vector<geo::LatLon> line;   // the planned voyage's polyline
  std::vector<TrackStop> stops;    // in sailing order
  std::optional<std::int64_t> etdMs;
  double speedKn = 0;              // planned speed
  settings::Settings settings;     // rtz.*, vessel.*
  std::optional<std::string> callerName;  // a name given by the caller (no extension)
  std::string todayUtc;            // YYYY-MM-DD, for the {date} placeholder
  std::int64_t nowMs = 0;          // time of export, UTC ms: stamped into the files that carry it
  std::map<std::string, int> jrcSaves;  // saves so far per default JRC name (korvanta.jrcRouteSaves)
  std::string fromLocode, toLocode;     // UN/LOCODEs of the first and last stop's ports, or empty
  PositionTest land;               // empty while the coastline is not loaded
  std::optional<std::string> landNote;   // why there is no land check (a fixed sentence)
  PositionTest unsafe;
  ClearRadius clearNm;             // may be empty: every sample is tested
  LaneHints lanes;
  RoomFn room;                     // empty: XTD is not held to traffic lanes
  // The zone table's crossing index; none: no zone or change-over waypoints.
  std::shared_ptr<const zones::ZoneCrossingIndex> zones;
  std::set<std::string> zoneWptsOff;  // keys of zone waypoints the user switched off
  // An edited route: exported waypoint for waypoint (no export track, no zone waypoints), fitted
  // as an imported route is. `line` and `stops` then only name the file.
  std::optional<ExportRoute> fixed;
};

// The zone waypoints (exp.zoneWpts, exp.zoneCats) and change-over waypoints (exp.co, exp.coH,
// at the planned speed) of a track, found with the input's zone index.
struct TrackZoneWaypoints {
  std::vector<zones::ZoneWaypoint> zone;       // merged ones included
  std::vector<zones::ChangeoverWaypoint> changeover;
};
TrackZoneWaypoints trackZoneWaypoints(const ExportTrack& track, const ExportInput& input);

// The export setting's summary for the RTZ track of the input: "<labels> · adds <n> waypoint(s).",
// "<labels> · none on this route.", "No zone types chosen." or "Off: the route goes out as
// planned." (labels "ECA", "Special areas", "PSSA", "HRA", "War risk", "Warlike", "Piracy", "VRA",
// "Transit corridors", joined with ", "); change-over waypoints count among those added.
std::string zoneWaypointSummary(const ExportInput& input);

// Inserts the zone waypoints that are not merged or switched off, then the change-over ones,
// into the track (stop names win over inserted names at one point; inserted names fitted to
// `nameChars` when it is not 0).
void insertZoneWaypoints(ExportTrack& track, const ExportInput& input, std::size_t nameChars);

// The track input of the voyage for one kind of export track (the settings' tolerance and XTD).
TrackInput trackInputOf(const ExportInput& input, TrackKind kind);

// Track to record: names, turn radius, cross-track limits (held to the lane room when `room`
// answers), speeds and running times.
ExportRoute buildExportRoute(const ExportTrack& track, const ExportInput& input);

// The whole pipeline for one format id. An unknown id refuses with "unknown route format "{id}"";
// fewer than two stops refuse with "Plan a voyage first.".
RouteFile buildRouteFile(std::string_view formatId, const ExportInput& input);

// The bytes of one format from a route already fitted to it; none for a format without a writer.
// Throws LayoutError (binary_formats.hpp) when a binary layout comes out wrong.
std::optional<std::string> writeRouteData(std::string_view formatId, const ExportRoute& fitted, std::int64_t nowMs,
                                          const RtzVessel& vessel = {});

inline constexpr std::string_view kPlanFirst = "Plan a voyage first.";

}  // namespace korvanta::exchange

// Zone entry/exit and fuel change-over waypoints along an export track.
//
// Crossings are found in the plane x = longitude (made continuous along the track), y = Mercator
// ordinate (geo::mercatorY, latitude clamped at 89.5°): great-circle legs are cut into pieces of
// at most kPieceNm, rhumb legs are one piece, and each piece is intersected with every edge of
// the zones' boundaries. A boundary is a zone's rings taken as areas (closing repeats removed,
// rings of at least 3 points). Each edge knows its inside side (probed perpendicular to the edge
// at its mid-point); a crossing is "in" when it passes to that side. Crossings of one category
// within kGroupNm of each other make one group, which gives a waypoint only when the route is
// inside the category on one side of the group and outside on the other; an entry and an exit
// of one category less than kClipNm apart cancel; waypoints of different categories less than
// kClipNm apart merge into the one whose category comes first in kWaypointPriority.
// Distances are nautical miles by leg kind (great circle or rhumb line).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geodesy.hpp"
#include "zones/risk_zones.hpp"

namespace korvanta::zones {

inline constexpr double kPieceNm = 5;     // longest great-circle piece of the intersection test
inline constexpr double kGroupNm = 0.05;  // crossings this close are one boundary passage
inline constexpr double kClipNm = 0.5;    // in and out this close: a clipped corner, no waypoints
inline constexpr double kProbeMaxNm = 2;  // farthest probe before or after an undecided crossing
inline constexpr double kSnapNm = 0.1;    // an inserted point this close to a track point names it

// Categories that may give zone waypoints, first wins when waypoints coincide.
inline constexpr std::string_view kWaypointPriority[] = {"eca", "hra", "war-risk", "warlike", "piracy",
                                                         "vra", "corridor", "special-area", "pssa"};
int waypointPriority(std::string_view category);  // index above; large for others

// "NSEA": the short name of a zone (5 letters at most).
std::string zoneShortName(std::string_view id);

struct ZoneWaypoint {
  std::string key;  // "<zone id>:<in|out>:<count>"
  std::string zoneId, zoneLabel, category;
  std::string dir;  // "in" or "out"
  double lat = 0, lon = 0;
  std::size_t leg = 0;
  double alongNm = 0;
  std::string name;  // "ECA-IN NSEA"
  std::optional<std::string> mergedInto;
};

// The edges of the zones with their inside sides, built once per zone table.
class ZoneCrossingIndex {
 public:
  explicit ZoneCrossingIndex(std::shared_ptr<const RiskZoneSet> set);
  const RiskZoneSet& set() const { return *set_; }

  struct Edge {
    std::size_t zone;
    double x1, y1, x2, y2;  // plane coordinates, x2 nearest x1
    int side;               // +1 inside on the left, −1 on the right, 0 undetermined
  };
  const std::vector<Edge>& edges() const { return edges_; }
  struct ZoneBox {
    double xMid, xHalf, yMin, yMax;
    bool has;
  };
  const std::vector<ZoneBox>& boxes() const { return boxes_; }
  const std::vector<std::pair<std::size_t, std::size_t>>& zoneEdges() const { return zoneEdges_; }  // [begin, end) per zone

 private:
  std::shared_ptr<const RiskZoneSet> set_;
  std::vector<Edge> edges_;
  std::vector<ZoneBox> boxes_;
  std::vector<std::pair<std::size_t, std::size_t>> zoneEdges_;
};

// The zone waypoints of a track (`pts` [lat, lon], one kind per leg; rhumb when missing) for the
// chosen categories, in route order, merged ones included (with `mergedInto`).
std::vector<ZoneWaypoint> zoneWaypoints(const ZoneCrossingIndex& index, std::span<const geo::LatLon> pts,
                                        std::span<const geo::LegKind> kinds, const std::set<std::string>& categories);

// A fuel change-over point `hours` before an ECA entry.
struct ChangeoverWaypoint {
  std::string forKey, forName;  // the entry it serves
  std::string name;             // "C/O-NSEA"
  double alongNm = 0;
  double lat = 0, lon = 0;
  std::size_t leg = 0;
};
// For each ECA entry that is not merged: at alongNm − speedKn × hours when that lies on the track.
std::vector<ChangeoverWaypoint> changeoverWaypoints(std::span<const ZoneWaypoint> ecaEntries, std::span<const geo::LatLon> pts,
                                                    std::span<const geo::LegKind> kinds, double speedKn, double hours);

// A point to insert into a track: on leg `leg` at (lat, lon), named `name`.
struct TrackInsert {
  std::size_t leg = 0;
  double lat = 0, lon = 0;
  std::string name;
};
// The track with the points inserted: a point within kSnapNm of its leg's start (else end) names
// that point instead (the first name wins); the others split their leg, both halves keeping the
// leg's kind. `named` maps new point indices to inserted names; `oldToNew` maps the old indices.
struct InsertedTrack {
  std::vector<geo::LatLon> pts;
  std::vector<geo::LegKind> kinds;
  std::map<int, std::string> named;
  std::vector<int> oldToNew;
};
InsertedTrack insertTrackPoints(std::span<const geo::LatLon> pts, std::span<const geo::LegKind> kinds,
                                std::span<const TrackInsert> inserts);

}  // namespace korvanta::zones

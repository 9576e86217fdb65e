// Traffic-lane holding: the routeing measures ("routeing_merged.json"), the index of their
// boundaries with the short lane edges of the graph, the room a leg has before the nearest lane
// boundary on each side, and the index of lane edges the export thinning uses.
//
// Boundary classes (what a measure's segments are to the room):
//   separation  "zone", "zone_buffered", "separation_line", "lane_pair_offset"
//   limit       "boundary", "itz"; undirected "lane"/"flow" lines; undirected "dw_route"/"two_way" lines
//   lane line   directed "lane"/"flow" lines: the centre of a lane; met only as the opposing lane
//   outline     "lane", "flow", "dw_route", "two_way" areas
// Every other kind, and directed "dw_route"/"two_way" lines, is no boundary.
//
// Grids are 0.1° cells (key = row·3600 + column mod 3600, row = ⌊(lat+90)·10⌋,
// column = ⌊(lon+180)·10⌋). The index keeps scratch for its lookups: one index serves one
// thread at a time.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::engine {

// Logged once when lane holding runs without routeing data.
inline constexpr std::string_view kRouteingUnavailable = "routeing data unavailable: XTD is not held to traffic lanes";

enum class BoundaryClass : std::uint8_t { None, Separation, Limit, LaneLine, Outline };

// The boundary class of a measure of `kind`, a line (not an area), `directed` or not.
BoundaryClass boundaryClass(std::string_view kind, bool area, bool directed);

// One source of the document.
struct RouteingSource {
  std::string id, name, publisher, licence, attribution;
};

// One measure as the index needs it: its kind, whether it is an area, its direction flag and
// its lines (a LineString's points; every line of a MultiLineString; every ring of a Polygon or
// MultiPolygon, the closing point as stored), in (latitude, longitude).
struct RouteingMeasure {
  std::string kind;
  std::string source;
  bool area = false;
  bool directed = false;
  std::vector<std::vector<geo::LatLon>> lines;
};

struct RouteingData {
  std::vector<RouteingSource> sources;
  std::string attribution;
  std::vector<RouteingMeasure> measures;
};

// Reads the document; `error` says what is wrong when it cannot be read (then `data` is empty).
// A feature with an unknown geometry type is skipped; a malformed coordinate fails the whole
// document.
struct RouteingRead {
  std::optional<RouteingData> data;
  std::string error;
};
RouteingRead parseRouteingData(std::string_view json);

// The overlay's credit line: the sources' attributions joined by " · ", those whose licence
// mentions ODbL or the Open Government Licence first; a source without an attribution gives the
// document's own `attribution` instead.
std::string routeingCredit(const RouteingData& data);

// Counts by source and kind (from the features).
struct RouteingCounts {
  std::size_t features = 0;
  std::map<std::string, std::size_t> bySource, byKind;
};
RouteingCounts countRouteing(const RouteingData& data);

// The room a leg has on each side, nm; a side with no boundary stays infinite.
struct LegRoom {
  double port = std::numeric_limits<double>::infinity();
  double stbd = std::numeric_limits<double>::infinity();
  bool mirrored = false;
  bool inLane = false;  // some point of the leg lies on a lane edge running its way (or against it)
};

class RouteingIndex {
 public:
  struct Segment {
    double latA, lonA, latB, lonB;  // lonB within 180° of lonA
    BoundaryClass cls;
  };

  RouteingIndex() = default;
  // `shortLaneEdges`: the graph's one-way edges of at most 2.5 nm, flat (latA, lonA, latB, lonB).
  RouteingIndex(const RouteingData& data, std::span<const double> shortLaneEdges);

  // The segments a polyline crosses, ascending.
  std::vector<std::uint32_t> crossings(std::span<const geo::LatLon> points) const;
  // Distance (≤ 6 nm) to the first boundary along the ray, or infinity. `excluded` ascending.
  double ray(double lat, double lon, double bearingDeg, double courseDeg, double laneCourseDeg,
             std::span<const std::uint32_t> excluded = {}) const;
  double ray(double lat, double lon, double bearingDeg, double courseDeg) const {
    return ray(lat, lon, bearingDeg, courseDeg, courseDeg);
  }
  // The direction (0…360) of a short lane edge under the position running with or against the course.
  std::optional<double> laneAt(double lat, double lon, double courseDeg) const;
  // Whether any boundary segment is indexed in a grid cell that a ray from one of the points
  // (or, with wholeCells, from anywhere in their grid cells) can reach.
  bool segmentsWithinReach(std::span<const geo::LatLon> points, bool wholeCells = false) const;
  // The room on each side of the leg from → to (great circle when gc, else rhumb line).
  std::optional<LegRoom> room(geo::LatLon from, geo::LatLon to, bool gc) const;

  const std::vector<Segment>& segments() const { return segments_; }
  std::size_t laneEdgeCount() const { return laneEdges_.size() / 4; }

 private:
  struct Grid {
    std::unordered_map<std::int64_t, std::pair<std::uint32_t, std::uint32_t>> cells;  // key → [begin, end) of items
    std::vector<std::uint32_t> items;
    const std::uint32_t* find(std::int64_t key, const std::uint32_t** end) const;
  };
  static Grid buildGrid(std::vector<std::pair<std::int64_t, std::uint32_t>>& pairs);
  // Calls visit(segment) once for each segment listed in the cells of the box of a and b.
  template <class Visit>
  void forEachSegment(geo::LatLon a, geo::LatLon b, Visit&& visit) const;

  std::vector<Segment> segments_;
  Grid segmentGrid_;
  std::vector<double> laneEdges_;
  Grid laneGrid_;
  mutable std::vector<std::uint32_t> seen_;  // per segment, the stamp of the last lookup that took it
  mutable std::uint32_t stamp_ = 0;
};

RouteingIndex buildRouteingIndex(const RouteingData& data, std::span<const double> shortLaneEdges);

// The lane edges the export thinning follows.
class LaneIndex {
 public:
  LaneIndex() = default;
  // `laneEdges`: the graph's one-way edges of at most 25 nm, flat (latA, lonA, latB, lonB).
  explicit LaneIndex(std::span<const double> laneEdges);

  // One flag per consecutive pair: 1 when the pair follows a lane edge in its direction.
  std::vector<std::uint8_t> steps(std::span<const geo::LatLon> points) const;
  // The 0.1° cell of the position holds a short lane edge.
  bool nearCell(double lat, double lon) const;
  // A short lane edge listed in the position's cell lies within 3 nm of it.
  bool nearChain(double lat, double lon) const;
  std::size_t edges() const { return edges_; }

 private:
  std::vector<int> nodesNear(double lat, double lon) const;
  std::vector<geo::LatLon> nodes_;
  std::unordered_map<std::int64_t, std::vector<int>> nodeGrid_;
  std::unordered_set<std::uint64_t> steps_;
  std::vector<double> nearEdges_;  // flat, the edges of at most 2.5 nm
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> nearGrid_;
  std::size_t edges_ = 0;
};

LaneIndex buildLaneIndex(std::span<const double> laneEdges);

}  // namespace korvanta::engine

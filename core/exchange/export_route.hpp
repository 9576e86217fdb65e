// The records of the export pipeline: the thinned export track of a voyage, the neutral
// `ExportRoute` every route writer takes, and the `RouteFile` that building one file yields.
//
// Units: positions in decimal degrees (WGS 84, north and east positive, longitudes wrapped to
// [−180, 180)), distances and cross-track limits in nautical miles, speeds in knots, times in
// hours from departure or UTC milliseconds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::exchange {

struct ExportWaypoint {
  std::string name;        // may be empty
  double lat = 0;
  double lon = 0;
  double radiusNm = 0;     // turn radius here; 0 on the first waypoint
  double xtdPortNm = 0;    // cross-track limits of the leg that ends here
  double xtdStbdNm = 0;
  double speedKn = 0;      // planned speed of the leg that ends here
  double speedMinKn = 0;   // speed window of that leg
  double speedMaxKn = 0;
  double hoursFromEtd = 0;
  std::optional<bool> legGc;  // the leg that ends here is a great circle
  bool inserted = false;   // a zone or changeover waypoint added to the track
};

struct ExportRoute {
  std::string name;                  // ASCII-folded
  std::vector<ExportWaypoint> wpts;  // at least two
  std::optional<std::int64_t> etdMs;
  double speedKn = 0;
  bool imported = false;             // waypoint for waypoint from a route file
};

// Kinds of export track: the standard RTZ file, or every other format.
enum class TrackKind { Rtz, List };

struct ExportTrack {
  std::vector<geo::LatLon> pts;
  std::vector<geo::LegKind> geo;          // one per leg (pts.size() − 1)
  std::map<int, std::string> names;       // point index → waypoint name
  std::vector<int> stopPts;               // point index of each located stop, ascending
  std::map<int, std::string> added;       // point index → name of an inserted waypoint
  int basePts = 0;                        // point count before insertion
  std::vector<std::string> notes;         // sentences for the file's notes (land check missing)
};

struct RouteFile {
  std::string name;                 // file name with extension
  std::string data;                 // text (UTF-8) or bytes; empty when refused
  std::vector<std::string> notes;   // sentences to show the user
  std::optional<std::string> refused;
  std::string nameWhy;              // why a caller-supplied name was changed, or empty
  std::string jrcKey;               // a default JRC name's counter key ("RTM-SIN"), advanced when saved
  std::size_t waypoints = 0;        // in the written file
  std::size_t zoneWaypoints = 0;    // of those, inserted at zone entry and exit or change-over
};

}  // namespace korvanta::exchange

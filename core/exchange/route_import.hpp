// Route import: a route file's bytes are decoded, recognised by walking the route format
// catalogue in order (then the generic RTZ, GPX, route-list and CSV readers), read into an
// ExportRoute, checked (positions off the globe dropped, long GPX tracks thinned, too many
// waypoints refused) and described by an ImportedRoute that holds exactly the values the file
// itself carried.
//
// Nothing in a file is trusted: sizes, counts and offsets are checked against the bytes present.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/export_route.hpp"

namespace korvanta::exchange {

inline constexpr std::size_t kImportMaxBytes = 64u * 1024 * 1024;
inline constexpr std::size_t kImportMaxWaypoints = 20000;

// The values a reader starts every waypoint from (the user's settings and planned speed).
struct ImportDefaults {
  double radiusNm = 2;
  double xtdNm = 2;
  double speedKn = 12;
};

// One waypoint as the file held it: a value is present only when the file carried it.
struct ImportedWaypoint {
  std::string name;  // empty when the reader made the name up
  double lat = 0;
  double lon = 0;
  std::optional<double> radiusNm, xtdPortNm, xtdStbdNm, speedKn, speedMinKn, speedMaxKn;
  bool gc = false;  // the incoming leg is a great circle
};

struct ImportedRoute {
  std::vector<ImportedWaypoint> wpts;
  std::optional<double> speedKn;  // the route speed, when the file held one
};

struct ImportChecks {
  std::size_t dropped = 0;                 // positions off the globe left out
  std::optional<std::size_t> thinnedFrom;  // a long track's point count before thinning
  std::optional<std::size_t> tooMany;      // the waypoint count of a refused file
};

struct ImportResult {
  std::optional<std::string> error;  // the sentence for the status line; no route then
  std::string formatId;              // the catalogue id, or "rtz", "gpx", "ascii", "asciiAsym", "csv"
  ExportRoute route;                 // imported = true
  ImportedRoute imported;
  ImportChecks checks;
  std::string message;               // "Imported {n} waypoints · {distance}" with its notes
};

// The user texts.
inline constexpr std::string_view kImportTooLarge = "That file is too large to be a route";
inline constexpr std::string_view kImportUnreadable = "Couldn't read that file";
inline constexpr std::string_view kImportDamaged = "Couldn't read that file: it may be damaged";
inline constexpr std::string_view kImportUnknown = "Not a route file Korvanta can read";
inline constexpr std::string_view kImportOffGlobe = "That file's positions are not real latitudes and longitudes";
inline constexpr std::string_view kImportNoRoute = "That file has no route in it";

// Decoding, recognition, reading and checks of one file.
ImportResult importRouteFile(std::string_view fileName, std::string_view bytes, const ImportDefaults& defaults);

// The bytes as text: UTF-16 LE/BE by byte-order mark, else UTF-8; a lone CR becomes LF. None when
// the bytes cannot be decoded.
std::optional<std::string> decodeRouteText(std::string_view bytes);

}  // namespace korvanta::exchange

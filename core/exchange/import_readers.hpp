// The single readers behind importRouteFile (route_import.hpp): what each is offered, and the
// recognition test and reader of each catalogue entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/export_route.hpp"
#include "exchange/route_import.hpp"

namespace korvanta::exchange::import {

struct Source {
  std::string_view text;    // the whole decoded text
  std::string_view head;    // its first 8,192 characters
  std::string_view bytes;   // the file as it came
  std::string_view fileName;
};

// What a reader returns: the route with waypoint names as read (empty where the file had none),
// and whether the reader already worked out each waypoint's hours from departure.
struct Read {
  ExportRoute route;
  std::vector<bool> madeUpName;  // per waypoint: the name was made up by the reader
  bool hoursDone = false;
  double fallbackSpeedKn = 0;    // used instead of a zero leg speed when counting hours (0: route speed)
};

using Test = bool (*)(const Source&);
using Reader = std::optional<Read> (*)(const Source&, const ImportDefaults&);

struct Entry {
  std::string_view id;
  Test test;
  Reader read;
};

// The catalogue's import entries (their order is decided by the catalogue).
const Entry* findEntry(std::string_view id);
// The generic readers, tried when no catalogue entry read the file.
std::optional<std::pair<std::string, Read>> readGeneric(const Source& src, const ImportDefaults& d);

// ---- Shared pieces (import_common.cpp) ----

// A waypoint as every reader starts it.
ExportWaypoint startWaypoint(double lat, double lon, const ImportDefaults& d);
// A number after trimming, with the first comma as the decimal point; none when unreadable.
std::optional<double> number(std::string_view text);
double numberOr(std::optional<std::string_view> text, double fallback);
std::string trim(std::string_view s);
std::vector<std::string_view> splitLines(std::string_view text);
std::vector<std::string_view> split(std::string_view line, char sep);
bool startsWithNoCase(std::string_view s, std::string_view prefix);
bool containsNoCase(std::string_view s, std::string_view needle);
// "<", optional white space, an optional namespace prefix and `name` followed by a word boundary.
bool hasElement(std::string_view text, std::string_view name);
// A route of at least two waypoints with finite positions, or none.
std::optional<Read> finish(Read r);

inline constexpr double kMetresPerNm = 1852;
inline constexpr double kDegPerRadian = 57.295779513082;
inline constexpr double kMinSpeedKn = 0.1;

// Readers by family.
std::optional<Read> readMecysRtz(const Source&, const ImportDefaults&);
std::optional<Read> readRtx(const Source&, const ImportDefaults&);
std::optional<Read> readSperry(const Source&, const ImportDefaults&);
std::optional<Read> readEglobeRte(const Source&, const ImportDefaults&);
std::optional<Read> readFurunoGpx(const Source&, const ImportDefaults&);
std::optional<Read> readRt3(const Source&, const ImportDefaults&);
std::optional<Read> readRux(const Source&, const ImportDefaults&);
std::optional<Read> readBridgeMate(const Source&, const ImportDefaults&);
std::optional<Read> readNacos(const Source&, const ImportDefaults&);
std::optional<Read> readRt4(const Source&, const ImportDefaults&);
std::optional<Read> readBonVoyage(const Source&, const ImportDefaults&);
std::optional<Read> readSpos(const Source&, const ImportDefaults&);
std::optional<Read> readKml(const Source&, const ImportDefaults&);
std::optional<Read> readGenericRtz(const Source&, const ImportDefaults&);
std::optional<Read> readGenericGpx(const Source&, const ImportDefaults&);

std::optional<Read> readRut(const Source&, const ImportDefaults&);
std::optional<Read> readMecysTxt(const Source&, const ImportDefaults&);
std::optional<Read> readSam(const Source&, const ImportDefaults&);
std::optional<Read> readNavtor(const Source&, const ImportDefaults&);
std::optional<Read> readJrcCsv(const Source&, const ImportDefaults&);
std::optional<Read> readCvt(const Source&, const ImportDefaults&);
std::optional<Read> readTotem(const Source&, const ImportDefaults&);
std::optional<Read> readChartPilot(const Source&, const ImportDefaults&);
std::optional<Read> readEglobeCb(const Source&, const ImportDefaults&);
std::optional<Read> readAdmiralty(const Source&, const ImportDefaults&);
std::optional<Read> readSpreadsheet(const Source&, const ImportDefaults&);
std::optional<Read> readRouteList(const Source&, const ImportDefaults&);
std::optional<Read> readCsvPosition(const Source&, const ImportDefaults&);

std::optional<Read> readJrcRtm(const Source&, const ImportDefaults&);
std::optional<Read> readJrcRtn(const Source&, const ImportDefaults&);
std::optional<Read> readMaxSeaWpt(const Source&, const ImportDefaults&);

}  // namespace korvanta::exchange::import

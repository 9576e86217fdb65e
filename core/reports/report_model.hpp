// The voyage report's content: every figure the passage plan prints, derived once from the
// planned voyage so that the PDF layout only places text.
//
// Positions are decimal degrees; instants ms since the epoch, UTC; distances nautical miles.
// Distances along the track: leg lengths are great-circle distances, cumulated and scaled so
// that the last equals `totalNm` (a planned route's total includes the joins the polyline
// rounds off). A track leg counts as inside a zone when its midpoint (longitude wrapped) lies
// inside the zone; consecutive inside legs join into one span.
//
// Sections whose data the program does not have (ADMIRALTY coverage, the NAVAREA feed) are
// absent, and the layout says so; nothing is filled in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geo/geodesy.hpp"
#include "zones/load_lines.hpp"
#include "zones/risk_zones.hpp"
#include "zones/ship_clock.hpp"

namespace korvanta::reports {

// A departure or arrival as the planner gives it.
struct ReportStop {
  std::string name;
  std::string pilot;   // the pilot boarding place when the stop is a pilot station
  std::string locode;  // empty when none
  double lon = 0, lat = 0;
  std::string tz;      // the port's time zone name, empty when unknown
  bool free = false;   // a typed position
};

// The route file's figures (the RTZ export summary).
struct ReportFile {
  std::string fmt = "RTZ";
  int total = 0;  // points in the file
  int zone = 0;   // zone entry/exit waypoints kept
  int co = 0;     // fuel change-over waypoints
};

// A zone waypoint ("zone") or a change-over waypoint ("co") along the export track.
struct ReportPoint {
  std::string name;
  std::string kind;  // "zone" or "co"
  double lon = 0, lat = 0;
  double alongNm = 0;
  std::string forName;  // a change-over's ECA entry
};

// The NAVAREA warnings along the route, as far as the report shows them.
struct ReportWarning {
  std::string area, country, no, subject;
  double alongNm = 0;
  double offNm = 0;
  std::string atEta;  // "none", "ends", "late"
};
struct ReportWarnings {
  std::vector<ReportWarning> items;  // in route order
  int worldwide = 0;
};

// ADMIRALTY coverage crossed.
struct ReportPub {
  std::string code, title;
  double nm = 0;
  std::size_t first = 0;
};
struct ReportProduct {
  std::string name;
  std::vector<std::string> areas;
};

struct VoyageReportInput {
  std::vector<geo::LonLat> coords;
  double totalNm = 0;
  double speedKn = 0;
  std::optional<std::int64_t> etdMs;
  ReportStop from, to;
  std::vector<std::string> via;  // passage names, without "Via "
  std::optional<ReportFile> file;
  std::vector<ReportPoint> points;
  int coH = 0;
  const zones::RiskZoneSet* zones = nullptr;                    // none: no zone table
  const std::vector<zones::LoadLineZone>* loadline = nullptr;  // none: no load-line zones
  std::optional<std::vector<ReportPub>> pubs;                  // none: no coverage data
  std::optional<std::vector<ReportProduct>> products;
  std::optional<ReportWarnings> warnings;                      // none: the feed was not read
  double corridorNm = 50;
  std::int64_t plannedMs = 0;
};

// Local time at a port at an instant.
struct LocalTime {
  std::string time;    // "HH:MM"
  std::string offset;  // "UTC+1", "UTC−3:30", "UTC±0"
  std::string abbr;    // "CET", or empty
  bool dst = false;
};

struct PortLoadLineText {
  bool found = false;
  std::string label;     // zone label
  std::string category;
  std::string note;
  std::string mark = "\u2014";
  bool hot = false;
};

struct ReportPort {
  ReportStop stop;
  std::optional<std::int64_t> ms;  // ETD at the departure, ETA at the arrival
  std::optional<LocalTime> local;
  PortLoadLineText loadLine;
};

struct ReportArea {
  std::string id, label, category, typeLabel;
  bool security = false;
  bool hot = false;
  double nm = 0;
  std::vector<std::pair<double, double>> spans;  // [start, end] nm along the track
  double first = 0;                              // nm along the track at the first entry
};

struct VoyageReport {
  std::string heading;      // "Voyage report · {from} → {to}"
  std::string title;        // "{from} → {to}"
  std::string plannedText;  // "Planned 14 Dec 2026"
  double hours = 0;
  std::optional<std::int64_t> etaMs;
  ReportPort from, to;
  std::vector<ReportPoint> points;  // by distance along the track
  std::vector<zones::ClockEntry> clocks;
  std::vector<ReportArea> areas;  // by first entry
  double ecaNm = 0;
  std::vector<std::string> ecaNames;
  std::optional<std::vector<ReportPub>> pubs;
  std::optional<std::vector<ReportProduct>> products;
  std::vector<std::string> via;
  std::optional<ReportFile> file;
  int coH = 0;
  std::optional<ReportWarnings> warnings;
  double corridorNm = 50;
  std::vector<geo::LonLat> coords;
  double totalNm = 0;
  double speedKn = 0;
  std::optional<std::int64_t> etdMs;
};

VoyageReport buildVoyageReport(const VoyageReportInput& in);

// "ECA", "MARPOL I+V · SA", "War risk · JWC", …; the category itself when unknown.
std::string zoneTypeLabel(std::string_view category, std::span<const std::string> annexes);
bool securityCategory(std::string_view category);
bool hotCategory(std::string_view category);

// Cumulative distances along `coords`, scaled so that the last equals `totalNm`.
std::vector<double> cumulativeNm(std::span<const geo::LonLat> coords, double totalNm);

// The zones crossed (see the header comment), zones with 0.5 nm or less dropped, by first entry.
std::vector<ReportArea> areasCrossed(const zones::RiskZoneSet& set, std::span<const geo::LonLat> coords, double totalNm);
// Distance inside the union of spans, at most `totalNm`.
double mergedSpanNm(std::vector<std::pair<double, double>> spans, double totalNm);

// Local time at a port: its zone's offset when the time zone is known, else nautical time.
LocalTime portLocalTime(std::string_view tz, double lon, std::int64_t ms);
// "UTC±0", "UTC+5:30", "UTC−3" (a true minus sign).
std::string reportOffset(int offMin);

PortLoadLineText portLoadLine(const std::vector<zones::LoadLineZone>& zones, double lat, double lon, std::int64_t ms);

// "14 Dec 2026", "14 Dec", "08:00", "14 Dec · 08:00" (UTC).
std::string dateText(std::int64_t ms);
std::string dayMonthText(std::int64_t ms);
std::string clockText(std::int64_t ms);

// A stop in file names: "POSITION" for a typed position, else the first word of letters of its
// name, accents removed, at most 12 characters, upper case ("PORT" when none).
std::string stopFileWord(const ReportStop& s);
// "VOYAGE REPORT {FROM}-{TO} {YYYY-MM-DD}" (the date of `plannedMs`).
std::string voyageFileBase(const ReportStop& from, const ReportStop& to, std::int64_t plannedMs);

// A whole number with thousands commas: 8,312.
std::string groupedNumber(double value);

}  // namespace korvanta::reports

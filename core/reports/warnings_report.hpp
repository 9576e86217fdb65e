// The NAVAREA warnings report's content: every warning along the planned route ("route"), in
// one NAVAREA ("area"), or in several or all NAVAREAs ("all"), grouped by NAVAREA, with what the
// summary, the table and the full texts print.
//
// Along the route, a warning's nearest approach is found segment against leg: each segment of
// its geometry (a point, a circle's centre, a line's legs, an area's edges with the closing
// edge) against each track leg within reach, in a local plane around the pair (longitude ×
// cos(mean latitude) × 60, latitude × 60); crossing segments give 0, else the nearest of the
// end-point projections. `off` is the great-circle distance between the two nearest points (a
// circle's radius subtracted, not below 0); an area holding a track point gives 0 at the first
// such point. The smallest `off` wins, ties by the smaller `along`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geo/geodesy.hpp"
#include "reports/report_model.hpp"
#include "services/navwarn_feed.hpp"

namespace korvanta::reports {

struct WarnItem {
  std::string area;     // NAVAREA numeral
  std::string no;       // "{number}/{yy}"
  std::string subject;  // as published (see warningSubject)
  std::string text;     // trailing white space removed
  bool hasPos = false;
  std::optional<std::int64_t> issuedMs, cancelsMs;
  int year = 0, number = 0;
  // Route reports only.
  double offNm = 0, alongNm = 0;
  geo::LonLat at;
  bool atInside = false;  // the route enters the warning (off 0)
  std::optional<std::int64_t> etaMs;
  std::string atEta;  // "none", "ends", "late"
};

struct WarnGroup {
  std::string area, country;
  std::vector<WarnItem> items;
};

struct WarnRoute {
  ReportStop from, to;
  std::optional<std::int64_t> etdMs;
  double speedKn = 0, totalNm = 0, corridorNm = 50;
  std::string chartName;  // "NAVWARN {corridor}NM {FROM}-{TO}"
};

struct WarningsReport {
  std::string kind;     // "route", "area", "all"
  std::string heading;  // frame heading
  std::string feed;     // "14 Dec 2026 · 09:30 UTC"
  std::int64_t feedMs = 0;
  std::vector<WarnGroup> groups;
  std::size_t total = 0;
  std::size_t worldwide = 0;  // warnings in force in all areas
  std::optional<WarnRoute> route;
  std::string area;                    // "area"
  std::optional<std::int64_t> areaAsOf;
  std::vector<std::string> areas;      // "all" with a selection; empty: every NAVAREA
};

struct WarnRouteInput {
  std::vector<geo::LonLat> coords;
  double totalNm = 0, speedKn = 0;
  std::optional<std::int64_t> etdMs;
  ReportStop from, to;
  double corridorNm = 50;
  bool includeEnded = false;  // keep warnings cancelled before the ship gets there
};

WarningsReport buildRouteReport(const services::NavwarnFeed& feed, const WarnRouteInput& in, std::int64_t nowMs);
WarningsReport buildAreaReport(const services::NavwarnFeed& feed, const std::string& area, std::int64_t nowMs);
WarningsReport buildAllAreasReport(const services::NavwarnFeed& feed, std::int64_t nowMs, const std::vector<std::string>& areas = {});

// The nearest approach of a warning's geometry to a track (see the header comment); none when
// no part of it lies within `reachNm` of the track.
struct Approach {
  double offNm = 0, alongNm = 0;
  geo::LonLat at;
};
std::optional<Approach> nearestApproach(const std::vector<services::WarnFeature>& features, const std::vector<geo::LonLat>& coords,
                                        double totalNm, double reachNm);

// The warning's subject: its title, unless empty or starting with a digit (then the first text
// line that does not start with a digit and differs from the title); a title ending in AND, OF,
// TO, THE, IN, FOR, a comma, ampersand, slash or dash is joined with the next text line;
// trailing dots and spaces removed.
std::string warningSubject(const services::NavWarning& w);

// "NAVAREA {area} warnings {date}", "NAVAREA {a b} warnings {date}", "All NAVAREA warnings {date}",
// "NAVAREA warnings {FROM}-{TO} {date}" (the date of `nowMs`, YYYY-MM-DD).
std::string reportFileBase(const WarningsReport& r, std::int64_t nowMs);
// The document title: "NAVAREA XI warnings", "NAVAREAs I, II and III warnings", "All NAVAREA
// warnings", "NAVAREA warnings, {from} to {to}".
std::string warningsTitle(const WarningsReport& r);

// Texts and figures the PDF and Word versions share.
std::string navareaCountry(const std::string& area);  // the coordinator's country
struct WarnCounts {
  std::size_t untilCancelled = 0, withEnd = 0, noPosition = 0;
  std::size_t late = 0, ended = 0, noEnd = 0;  // route reports: status at ETA
};
WarnCounts warnCounts(const WarningsReport& r);
// Page 1's section label: "NAVAREA warnings along the route", "NAVAREA XI · Japan · all in force", …
std::string warningsLabel(const WarningsReport& r);
// What an empty report says.
std::string emptyReportText(const WarningsReport& r);
// A group head's right text after the count: "at 158–2,255 nm" (route) or "in force".
std::string groupRange(const WarningsReport& r, const WarnGroup& g);
// "Issued 14 Dec 26 · Ends 20 Dec 26" (a "—" for a missing date).
std::string issuedEnds(const WarnItem& it);
// A card's meta lines under the subject.
std::vector<std::string> cardMeta(const WarningsReport& r, const WarnItem& it);
// A card's status chip: its text and look.
struct Chip {
  std::string text;
  enum class Look { Accent, Dashed, Plain } look = Look::Plain;
};
Chip cardChip(const WarningsReport& r, const WarnItem& it);

// "14 Dec 26" (UTC); "—" for none.
std::string shortDate(std::int64_t ms);
std::string shortDateOr(const std::optional<std::int64_t>& ms);

}  // namespace korvanta::reports

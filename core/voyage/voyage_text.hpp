// The planner's texts and the small rules of time behind them: voyage duration, time saved, ETA
// from ETD, the speed field, the "Via …" pills, the route tabs and their badges, and the card
// that compares a current-optimised route with the shortest one.
//
// Hours are decimal hours; instants are milliseconds since the epoch, UTC; speeds are knots
// (1 nm = 1.852 km for the km/h display). Rounding to a tenth is half away from zero.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geo/coord_text.hpp"
#include "voyage/stops.hpp"

namespace korvanta::voyage {

// ---- Time --------------------------------------------------------------------------------------

// The duration of a voyage (h below 0 or not finite counts as 0):
//   h ≥ 24: "≈ <d> day(s)" then, unless the remaining hours round to 0.0, " <rr.r> hours"
//           (two integer digits); a remainder that rounds to 24.0 rolls into the next day.
//   h < 24: "≈ <s> hour(s)" then, unless the minutes round to 0.0, " <mm.m> mins"; "≈ <m.m> mins"
//           below an hour; minutes that round to 60.0 roll into the next hour, and 24 hours so
//           reached read "≈ 1 day".
// 23.99 → "≈ 23 hours 59.4 mins", 47.96 → "≈ 2 days", 53.5 → "≈ 2 days 05.5 hours".
std::string durationText(double hours);

// Time saved, from whole minutes t = round(h × 60): "<d>d <h>h" from a day up (minutes dropped),
// else "<h>h <mm>m". Below 0 counts as 0.
std::string shortHoursText(double hours);

// Hours of a route: `totalHours` when present, else totalNm / speed; none without hours and a
// positive speed.
std::optional<double> routeHours(double totalNm, std::optional<double> totalHours, double speedKn);

// The speed the time-dependent views use: totalNm / totalHours when the route has positive hours,
// else the set speed.
double timingSpeedKn(double totalNm, std::optional<double> totalHours, double speedKn);

// ETA = ETD + hours × 3,600,000 ms, to the whole millisecond (hours not finite: the ETD).
std::int64_t etaMs(std::int64_t etdMs, double hours);

// ---- Speed -------------------------------------------------------------------------------------

// The value of the speed field in the user's unit: one decimal from 10 up, two below ("14.0",
// "8.50", "25.9" km/h for 14 kn).
std::string speedFieldText(double kn, geo::DistanceUnit unit);

struct SpeedInput {
  double kn = 0;         // within 1…40
  bool clamped = false;  // the value asked for lay outside 1…40
};

// A typed speed in the user's unit (a comma may stand for the point). None — leave the speed
// unchanged — for a blank text, anything that is not a number, and values ≤ 0; otherwise the
// speed in knots kept within 1…40.
std::optional<SpeedInput> parseSpeed(std::string_view text, geo::DistanceUnit unit);

// The speed for a typed ETA: hours = (ETA − ETD) / 3,600,000; none when that is ≤ 0 (the ETA is
// ignored) or the distance is not positive; otherwise totalNm / hours kept within 1…40.
std::optional<SpeedInput> speedForEta(double totalNm, std::int64_t etdMs, std::int64_t etaMs);

// ---- Passages, tabs and badges -----------------------------------------------------------------

inline constexpr std::size_t kMaxPassagePills = 3;

// "1 stop", "3 stops".
std::string stopsText(std::size_t n);

// The summary pills: the "Via …" texts of the chokepoint families met by the route's passages,
// in the families' table order, at most three; then "<n> stop(s)" when there are via stops.
std::vector<std::string> passagePills(std::span<const std::string> passages, std::size_t viaStops);

// The context line of a route tab, parts joined with " · ": "avoiding <first avoided>" (plus
// " +<n>" for n more), or else the first "Via …" family text written "via …"; then
// "<n> stop(s)" for via stops.
std::string routeContext(std::span<const std::string> blocked, std::span<const std::string> passages,
                         std::size_t viaStops);

// "<departure name> → <arrival name>"; empty for fewer than two stops.
std::string routeTitle(std::span<const Stop> stops);

enum class RouteBadgeKind {
  None,       // a plain planned route
  Optimised,  // planned with current optimisation
  Twin,       // the shortest route shown beside an optimised one
  Edited,     // waypoints edited by hand
  Imported,   // read from a file
};

struct RouteBadge {
  std::string text;   // "Optimized for Currents · 2h 05m faster", "Current route", "Edited route", …
  std::string sub;    // "<n> waypoints" / "<n> waypoints, drawn as given"; empty for the others
  std::string title;  // the tooltip of edited and imported routes; empty for the others
};

inline constexpr std::string_view kEditedRouteTitle =
    "Waypoints edited by hand. Korvanta does not re-route this line, so the chokepoint check does not apply to it.";
inline constexpr std::string_view kImportedRouteTitle =
    "Drawn exactly as the file states it. Korvanta did not route this line, so the chokepoint check does not apply "
    "to it.";

// The badge of a route tab; none for a plain route. An optimised route adds " · <saved> faster"
// (shortHoursText) when it saves more than one minute.
std::optional<RouteBadge> routeBadge(RouteBadgeKind kind, std::optional<double> savedHours, std::size_t waypoints);

// The bookmark of a route linked to a saved voyage: "Saved as “<name>”", or "Saved voyage with
// unsaved changes" when it differs from the saved copy.
std::string savedMarkTitle(std::string_view name, bool changed);

// ---- Current optimisation ----------------------------------------------------------------------

// Hours saved by optimisation: max(0, dist hours − optimised hours); none unless both are known.
std::optional<double> savedHours(std::optional<double> distHours, std::optional<double> optHours);

// The English name of the month of a month key "YYYY-MM" or "MM" ("2025-03" and "03" → "March");
// empty for anything else (the card texts then leave the month out).
std::string monthName(std::string_view monthKey);

inline constexpr double kMinSavedHours = 1.0 / 60;  // savings up to a minute are not shown

// The card "Time saved vs current route".
struct OptCard {
  bool faster = false;   // saved more than a minute
  std::string saved;     // shortHoursText of the saving ("2h 05m"); empty when !faster
  std::string percent;   // "<p>% faster", one decimal; empty when !faster
  std::string note;      // "Riding <Month> currents at your set speed." /
                         // "Already the fastest track for <Month> currents."
};
OptCard optCard(double distHours, double optHours, std::string_view monthKey);

}  // namespace korvanta::voyage

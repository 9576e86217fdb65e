// Local time at a port or at sea: named zones with daylight saving, nautical zone time, offset
// labels and the departure/arrival time fields.
//
// All instants are ms since the epoch, UTC; offsets are minutes east of Greenwich (local wall time
// minus UTC). A named zone's standard offset is the smaller of its offsets on 15 January and
// 15 July (00:00 UTC) of the instant's UTC year; daylight saving is in force when the offset is
// larger. Nautical zone time at longitude λ (reduced to −180…180) is round(λ / 15) × 60 minutes,
// halves towards +∞ (−7.5° → 0, 7.5° → +60), never daylight saving, never changing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::zones {

inline constexpr std::int64_t kMinuteMs = 60'000;
inline constexpr std::int64_t kDayMs = 86'400'000;

struct ZoneChange {
  std::int64_t atMs = 0;  // the first whole minute of the new offset
  int offMin = 0;
  bool dst = false;
  friend bool operator==(const ZoneChange&, const ZoneChange&) = default;
};

// The zone in force at an instant: `tz` none for nautical time.
struct ZoneState {
  std::optional<std::string> tz;
  int offMin = 0;
  bool dst = false;
  std::optional<ZoneChange> next;
  friend bool operator==(const ZoneState&, const ZoneState&) = default;
};

int nauticalOffsetMin(double lonDeg);
ZoneState nauticalZone(double lonDeg);

// The named zone at `atMs` with its next change within 400 days (searched in 15-day steps, then
// bisected to the second and rounded up to the minute); none when the database does not know the
// name. Results are cached per zone and UTC day.
std::optional<ZoneState> namedZoneState(std::string_view tz, std::int64_t atMs);

// The zone of a stop: its own (or its parent port's) time zone name, else nautical time at its
// longitude; a name the database does not know also falls back to nautical time.
ZoneState stopZone(std::string_view tz, double lonDeg, std::int64_t atMs);

// "UTC" for 0, else "UTC+5:30", "UTC-3" (an ASCII minus, as the time-zone cards show it).
std::string offsetLabel(int offMin);

// A time field's text of instant `ms` shown at offset `offMin`: "Mar 27, 2027 · 13:00" with the
// 24-hour clock, "Mar 27, 2027 · 1:00 PM" with the 12-hour clock (12 for hours 0 and 12).
std::string timeFieldText(std::int64_t ms, int offMin, bool clock24);

// The instant of a time typed into a field shown at offset `offMin` (the typed wall time minus the
// offset). Reads the field's own form ("Mar 27, 2027 · 13:00", "· 1:00 PM") and ISO dates
// ("2027-03-27 13:00", "2027-03-27T13:00", AM/PM allowed); none when the text does not read or
// names a day that does not exist.
std::optional<std::int64_t> parseTimeField(std::string_view text, int offMin);
// The same for a time typed in a zone whose offset changes (daylight saving): the offset is the
// zone's at the typed wall time, not at the time the field showed before.
std::optional<std::int64_t> parseTimeFieldIn(std::string_view text, std::string_view tz, double lonDeg);

// English month abbreviation, "Jan" … "Dec", for month 1…12.
std::string_view monthAbbr(int month);

}  // namespace korvanta::zones

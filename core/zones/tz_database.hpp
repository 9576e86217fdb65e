// Where the offsets of named IANA time zones come from.
//
// The core reads no clock and no file: natively the operating system's time-zone database is
// installed by the program that starts (core/tzdb), in the page the browser's Intl answers through
// the WebAssembly module. Both give the offset of a zone at an instant in whole minutes, local wall
// time minus UTC, so the two builds agree wherever their databases agree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::zones {

class TzDatabase {
 public:
  virtual ~TzDatabase() = default;
  // Offset from UTC in minutes of zone `tz` (e.g. "Europe/Amsterdam") at `utcMs` (ms since the
  // epoch); none for a name the database does not know.
  virtual std::optional<int> offsetMinutes(std::string_view tz, std::int64_t utcMs) const = 0;
  // The zone's abbreviation at `utcMs` ("CET", "EDT") when the database has one of 2 to 5 capital
  // letters other than GMT and UTC; none otherwise (many zones have only "+08"-style names).
  virtual std::optional<std::string> abbreviation(std::string_view tz, std::int64_t utcMs) const {
    (void)tz;
    (void)utcMs;
    return std::nullopt;
  }
};

// The database every zone function asks; none installed means every named zone falls back to
// nautical time. Installing another one empties the zone-state cache.
void installTzDatabase(std::shared_ptr<const TzDatabase> db);
const TzDatabase* tzDatabase();

}  // namespace korvanta::zones

// Instants written as text in the zone tests: "2027-03-27T12:00Z", "2027-03-27T12:00:30Z" or a day
// "2027-03-27" (its midnight), as ms since the epoch, UTC.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <date/date.h>

namespace korvanta::zones {

inline std::int64_t utcMs(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  const int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s);
  if (n != 3 && n < 5) throw std::invalid_argument("not a UTC time: " + text);
  const date::year_month_day day{date::year{y}, date::month{static_cast<unsigned>(mo)}, date::day{static_cast<unsigned>(d)}};
  if (!day.ok()) throw std::invalid_argument("not a day: " + text);
  const auto t = date::sys_days{day} + std::chrono::hours{h} + std::chrono::minutes{mi} + std::chrono::seconds{s};
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace korvanta::zones

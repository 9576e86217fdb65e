#include "zones/zone_time.hpp"

#include <date/date.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <utility>

#include "zones/tz_database.hpp"

namespace korvanta::zones {
namespace {

using Ms = std::chrono::milliseconds;
using SysMs = date::sys_time<Ms>;

constexpr std::int64_t kStepMs = 15 * kDayMs;   // the forward search's step
constexpr int kMaxSteps = 27;                   // 27 × 15 days covers the 400 days searched
constexpr std::int64_t kBisectToMs = 1000;      // bisection ends at one second

std::shared_ptr<const TzDatabase>& database() {
  static std::shared_ptr<const TzDatabase> db;
  return db;
}

// One cache entry per zone and UTC day: the state at the day's first instant. A query later that
// day reuses it until the next change.
struct DayState {
  int offMin = 0;
  int stdMin = 0;
  std::optional<ZoneChange> next;
};
std::mutex g_cacheMutex;
std::map<std::pair<std::string, std::int64_t>, DayState>& cache() {
  static std::map<std::pair<std::string, std::int64_t>, DayState> c;
  return c;
}
constexpr std::size_t kCacheLimit = 4096;  // emptied whole when full

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int standardOffset(const TzDatabase& db, std::string_view tz, std::int64_t atMs, int fallback) {
  const auto ymd = date::year_month_day(date::floor<date::days>(SysMs(Ms(atMs))));
  const auto at = [&](unsigned month) {
    return std::chrono::duration_cast<Ms>(date::sys_days(ymd.year() / month / 15).time_since_epoch()).count();
  };
  const std::optional<int> jan = db.offsetMinutes(tz, at(1));
  const std::optional<int> jul = db.offsetMinutes(tz, at(7));
  return std::min(jan.value_or(fallback), jul.value_or(fallback));
}

std::optional<DayState> computeState(const TzDatabase& db, std::string_view tz, std::int64_t t) {
  const std::optional<int> off = db.offsetMinutes(tz, t);
  if (!off) return std::nullopt;
  DayState s;
  s.offMin = *off;
  s.stdMin = standardOffset(db, tz, t, *off);
  std::int64_t lo = t;
  for (int k = 1; k <= kMaxSteps; ++k) {
    const std::int64_t hi = t + std::min<std::int64_t>(k * kStepMs, 400 * kDayMs);
    const int o = db.offsetMinutes(tz, hi).value_or(*off);
    if (o == *off) {
      lo = hi;
      continue;
    }
    std::int64_t a = lo, b = hi;
    while (b - a > kBisectToMs) {
      const std::int64_t mid = a + (b - a) / 2;
      if (db.offsetMinutes(tz, mid).value_or(*off) == *off) a = mid;
      else b = mid;
    }
    // b lies within a second after the change: rounded up to the minute, unless the change
    // falls on the minute before it (the usual case: changes happen on whole minutes).
    std::int64_t at = floorDiv(b + kMinuteMs - 1, kMinuteMs) * kMinuteMs;
    if (at - kMinuteMs > a && db.offsetMinutes(tz, at - kMinuteMs).value_or(*off) != *off) at -= kMinuteMs;
    s.next = ZoneChange{at, o, o > s.stdMin};
    break;
  }
  return s;
}

}  // namespace

void installTzDatabase(std::shared_ptr<const TzDatabase> db) {
  std::lock_guard lock(g_cacheMutex);
  database() = std::move(db);
  cache().clear();
}

const TzDatabase* tzDatabase() { return database().get(); }

int nauticalOffsetMin(double lonDeg) {
  double lon = std::fmod(lonDeg + 180.0, 360.0);
  if (lon < 0) lon += 360.0;
  lon -= 180.0;
  if (lonDeg == 180.0) lon = 180.0;  // the meridian itself keeps its sign: +12
  return static_cast<int>(std::floor(lon / 15.0 + 0.5)) * 60;
}

ZoneState nauticalZone(double lonDeg) { return ZoneState{std::nullopt, nauticalOffsetMin(lonDeg), false, std::nullopt}; }

std::optional<ZoneState> namedZoneState(std::string_view tz, std::int64_t atMs) {
  const TzDatabase* db = tzDatabase();
  if (db == nullptr || tz.empty()) return std::nullopt;
  const std::int64_t day = floorDiv(atMs, kDayMs);
  const std::pair<std::string, std::int64_t> key{std::string(tz), day};
  DayState s;
  bool found = false;
  {
    std::lock_guard lock(g_cacheMutex);
    if (auto it = cache().find(key); it != cache().end()) {
      s = it->second;
      found = true;
    }
  }
  if (!found) {
    const std::optional<DayState> computed = computeState(*db, tz, day * kDayMs);
    if (!computed) return std::nullopt;
    s = *computed;
    std::lock_guard lock(g_cacheMutex);
    if (cache().size() >= kCacheLimit) cache().clear();
    cache().emplace(key, s);
  }
  // A change later on the cached day: the state after it is worked out for the instant itself.
  if (s.next && atMs >= s.next->atMs) {
    const std::optional<DayState> now = computeState(*db, tz, atMs);
    if (!now) return std::nullopt;
    s = *now;
  }
  return ZoneState{std::string(tz), s.offMin, s.offMin > s.stdMin, s.next};
}

ZoneState stopZone(std::string_view tz, double lonDeg, std::int64_t atMs) {
  if (std::optional<ZoneState> z = namedZoneState(tz, atMs)) return *z;
  return nauticalZone(lonDeg);
}

std::string offsetLabel(int offMin) {
  if (offMin == 0) return "UTC";
  const int a = std::abs(offMin);
  char buf[24];
  if (a % 60 == 0) std::snprintf(buf, sizeof buf, "UTC%c%d", offMin < 0 ? '-' : '+', a / 60);
  else std::snprintf(buf, sizeof buf, "UTC%c%d:%02d", offMin < 0 ? '-' : '+', a / 60, a % 60);
  return buf;
}

std::string_view monthAbbr(int month) {
  static constexpr std::array<std::string_view, 12> kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? kNames[static_cast<std::size_t>(month - 1)] : std::string_view();
}

std::string timeFieldText(std::int64_t ms, int offMin, bool clock24) {
  const SysMs local{Ms(ms + static_cast<std::int64_t>(offMin) * kMinuteMs)};
  const auto day = date::floor<date::days>(local);
  const date::year_month_day ymd(day);
  const date::hh_mm_ss<Ms> tod(local - day);
  const int h = static_cast<int>(tod.hours().count());
  const int m = static_cast<int>(tod.minutes().count());
  char buf[64];
  const std::string mon(monthAbbr(static_cast<int>(static_cast<unsigned>(ymd.month()))));
  const unsigned d = static_cast<unsigned>(ymd.day());
  const int y = static_cast<int>(ymd.year());
  if (clock24) std::snprintf(buf, sizeof buf, "%s %u, %d \xC2\xB7 %02d:%02d", mon.c_str(), d, y, h, m);
  else std::snprintf(buf, sizeof buf, "%s %u, %d \xC2\xB7 %d:%02d %s", mon.c_str(), d, y, h % 12 == 0 ? 12 : h % 12, m, h < 12 ? "AM" : "PM");
  return buf;
}

std::optional<std::int64_t> parseTimeField(std::string_view text, int offMin) {
  static const std::regex kIso(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})[ T]+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s*$)");
  static const std::regex kField(
      R"(^\s*([A-Za-z]{3})[a-z]*\.?\s+(\d{1,2}),?\s+(\d{4})\s*(?:\xC2\xB7|,)?\s*(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s*$)");
  const std::string s(text);
  std::smatch m;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  std::string ampm;
  if (std::regex_match(s, m, kIso)) {
    y = std::stoi(m[1]);
    mo = std::stoi(m[2]);
    d = std::stoi(m[3]);
    h = std::stoi(m[4]);
    mi = std::stoi(m[5]);
    ampm = m[6];
  } else if (std::regex_match(s, m, kField)) {
    std::string name = m[1];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int k = 1; k <= 12; ++k) {
      std::string abbr(monthAbbr(k));
      for (char& c : abbr) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (abbr == name) mo = k;
    }
    d = std::stoi(m[2]);
    y = std::stoi(m[3]);
    h = std::stoi(m[4]);
    mi = std::stoi(m[5]);
    ampm = m[6];
  } else {
    return std::nullopt;
  }
  if (!ampm.empty()) {
    if (h < 1 || h > 12) return std::nullopt;
    h = h % 12 + (std::tolower(static_cast<unsigned char>(ampm[0])) == 'p' ? 12 : 0);
  }
  if (mo < 1 || mo > 12 || h > 23 || mi > 59) return std::nullopt;
  const date::year_month_day ymd{date::year(y), date::month(static_cast<unsigned>(mo)), date::day(static_cast<unsigned>(d))};
  if (!ymd.ok()) return std::nullopt;
  const std::int64_t dayMs = std::chrono::duration_cast<Ms>(date::sys_days(ymd).time_since_epoch()).count();
  return dayMs + (static_cast<std::int64_t>(h) * 60 + mi - offMin) * kMinuteMs;
}

std::optional<std::int64_t> parseTimeFieldIn(std::string_view text, std::string_view tz, double lonDeg) {
  const std::optional<std::int64_t> wall = parseTimeField(text, 0);
  if (!wall) return std::nullopt;
  // Two steps: the offset at the wall time read as UTC, then at the instant that gives.
  const std::int64_t first = *wall - stopZone(tz, lonDeg, *wall).offMin * kMinuteMs;
  return *wall - stopZone(tz, lonDeg, first).offMin * kMinuteMs;
}

}  // namespace korvanta::zones

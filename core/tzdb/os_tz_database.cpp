#include "tzdb/os_tz_database.hpp"

#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvanta::tzdb {
namespace {

class OsTzDatabase final : public zones::TzDatabase {
 public:
  std::optional<int> offsetMinutes(std::string_view tz, std::int64_t utcMs) const override {
    const date::time_zone* zone = find(tz);
    if (zone == nullptr) return std::nullopt;
    const date::sys_time<std::chrono::milliseconds> t{std::chrono::milliseconds(utcMs)};
    const date::sys_info info = zone->get_info(t);
    // Whole minutes: zones with second offsets (local mean time before 1900) round to the minute.
    return static_cast<int>(std::lround(static_cast<double>(info.offset.count()) / 60.0));
  }

  std::optional<std::string> abbreviation(std::string_view tz, std::int64_t utcMs) const override {
    const date::time_zone* zone = find(tz);
    if (zone == nullptr) return std::nullopt;
    const std::string a = zone->get_info(date::sys_time<std::chrono::milliseconds>{std::chrono::milliseconds(utcMs)}).abbrev;
    const bool capitals = a.size() >= 2 && a.size() <= 5 &&
                          std::all_of(a.begin(), a.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!capitals || a == "GMT" || a == "UTC") return std::nullopt;
    return a;
  }

 private:
  // Looked-up zones by name; unknown names are remembered as null so the database is read once.
  const date::time_zone* find(std::string_view tz) const {
    std::lock_guard lock(mutex_);
    const std::string key(tz);
    if (auto it = zones_.find(key); it != zones_.end()) return it->second;
    const date::time_zone* zone = nullptr;
    try {
      zone = date::locate_zone(key);
    } catch (const std::exception&) {
      zone = nullptr;
    }
    zones_.emplace(key, zone);
    return zone;
  }
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, const date::time_zone*> zones_;
};

}  // namespace

std::shared_ptr<const zones::TzDatabase> osTzDatabase() {
  static const std::shared_ptr<const zones::TzDatabase> db = std::make_shared<OsTzDatabase>();
  return db;
}

void installOsTzDatabase() { zones::installTzDatabase(osTzDatabase()); }

}  // namespace korvanta::tzdb

// The two collected feeds (NAVAREA warnings from the NGA broadcast-warnings JSON, security
// incidents from the NGA anti-shipping activity messages JSON): the ingesters turn a source
// document into what is stored, and the feed builders turn the stored state into the answer.
#pragma once

#include <cstdint>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "store.hpp"

namespace korvanta::services {

using Json = nlohmann::json;

// Thrown when a source document is not of the expected shape.
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The records of an NGA MSI JSON document: the array under `key`, or the document itself when
// it is an array. `what` names the document in the errors ("… are not JSON", "… have no list").
inline Json ngaRecords(const std::string& text, const char* key, const std::string& what) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) throw SourceError(what + " are not JSON");
  if (doc.is_object() && doc.contains(key) && doc[key].is_array()) return std::move(doc[key]);
  if (doc.is_array()) return doc;
  throw SourceError(what + " have no \"" + key + "\" list");
}

inline constexpr const char* kNavwarnFeed = "navwarn";
inline constexpr const char* kIncidentsFeed = "incidents";

// "2024-05-08T16:53:00Z" for a time in ms since the epoch.
inline std::string isoTime(std::int64_t ms) {
  const std::time_t s = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  gmtime_r(&s, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

// Milliseconds for a UTC calendar time; nullopt when a field is out of range.
inline std::optional<std::int64_t> utcMs(int year, int month, int day, int hour = 0, int minute = 0) {
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  const std::time_t t = timegm(&tm);
  if (tm.tm_mday != day) return std::nullopt;  // 31 June and the like
  return static_cast<std::int64_t>(t) * 1000;
}

// A source is "current" while its last good read is younger than `staleAfterMs`, "stale"
// after that, and "unavailable" when it was never read.
inline std::string sourceStatus(const FeedRow& row, std::int64_t now, std::int64_t staleAfterMs) {
  if (!row.doc || row.readAt == 0) return "unavailable";
  return now - row.readAt > staleAfterMs ? "stale" : "current";
}

// A text member of a source record, or "" when it is absent or not a text.
inline std::string textOf(const Json& record, const char* key) {
  return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : std::string();
}

// NAVAREA warnings.
Json navwarnFromNga(const std::string& ngaJson);
Json navwarnFeed(const FeedRow& row, std::int64_t now, std::int64_t staleAfterMs);

// Security incidents; reports older than `keepDays` before `now` are left out.
Json incidentsFromAsam(const std::string& asamJson, std::int64_t now, int keepDays);
Json incidentsFeed(const FeedRow& row, std::int64_t now, std::int64_t staleAfterMs);

}  // namespace korvanta::services

// The security incidents feed as the account service publishes it (JSON, format version 1): the
// reporting sources and the incident records, read and checked, and the incident types (label,
// singular and plural words, colour) in their fixed order.
//
// The feed comes from outside the program, so every field is checked: a feed that is not an
// object of version 1 with a `sources` object and an `incidents` array is refused; an incident
// without a valid id, type, title, date or position is left out (counted in `skipped`). An
// unknown type word reads as "other".
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::services {

struct IncidentType {
  std::string_view key, label, one, many, colour;
};
// attack, hijack, boarded, attempt, suspicious, advisory, other — in this order.
const std::array<IncidentType, 7>& incidentTypes();
// The position of a type word in the table; "other" (6) for an unknown word.
std::size_t incidentTypeIndex(std::string_view key);

struct IncidentNews {
  std::string url, title, outlet, date, image;  // date and image may be empty
};

struct Incident {
  std::string id;
  std::size_t type = 6;
  std::string title, place, ship, ref;
  std::int64_t timeMs = 0;
  bool dateOnly = false;
  double lon = 0, lat = 0;
  std::string source;
  std::vector<std::string> also;  // "<source key>:<reference>"
  std::string text, link;
  std::vector<IncidentNews> news;
};

struct IncidentSource {
  std::string name, attribution, status, link;
  std::optional<std::int64_t> asOfMs;
};

struct IncidentFeed {
  std::int64_t generatedMs = 0;
  std::map<std::string, IncidentSource> sources;
  std::vector<Incident> incidents;
  std::size_t skipped = 0;
};

// The feed, or none with the reason in `error` ("the incidents feed …").
std::optional<IncidentFeed> readIncidentFeed(std::string_view json, std::string& error);

// The UTC day number of an instant (days since 1970-01-01, rounded down).
std::int64_t utcDay(std::int64_t ms);

}  // namespace korvanta::services

// The NAVAREA warnings feed as the account service publishes it (JSON, format version 1): its
// areas and warning records, read and checked, and the NAVAREA table (numerals, sea areas and
// coordinators in the standard order).
//
// The feed comes from outside the program, so every field is checked: a feed that is not an
// object of version 1 with a valid `generated` time and a `warnings` array is refused; a warning
// without a valid id, NAVAREA numeral, number, year or text is left out (counted in `skipped`),
// and so is a feature whose kind or positions are not valid (counted in `skippedFeatures`).
// Malformed `iss` and `cx` times read as absent: such a warning never cancels.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::services {

struct NavareaInfo {
  std::string_view numeral, sea, coordinator;
};
// The 21 NAVAREAs, I to XXI.
const std::vector<NavareaInfo>& navareas();
// The position of a numeral in the table, or -1.
int navareaIndex(std::string_view numeral);

struct WarnFeature {
  char kind = 'p';                 // 'p' point, 'l' line, 'a' area (ring, not closed), 'c' circle
  std::vector<geo::LonLat> coords;  // one position for a point or a circle
  double radiusNm = 0;             // circles
};

struct NavWarning {
  std::string id;
  std::string area;    // NAVAREA numeral
  std::string series;  // as broadcast
  int number = 0;
  int year = 0;
  std::string title;  // may be empty
  std::string text;
  std::optional<std::int64_t> issuedMs, cancelsMs;
  bool relayed = false;
  std::vector<WarnFeature> features;  // empty: no position
};

struct NavArea {
  std::string status;  // "current", "stale", "unavailable"
  std::optional<std::int64_t> asOfMs;
  std::string attribution;
  std::string link;  // only an http or https address
  bool relay = false;
};

struct NavwarnFeed {
  std::int64_t generatedMs = 0;
  std::map<std::string, NavArea> areas;
  std::vector<NavWarning> warnings;
  std::size_t skipped = 0, skippedFeatures = 0;
};

// The feed, or none with the reason in `error` ("the warnings feed …").
std::optional<NavwarnFeed> readNavwarnFeed(std::string_view json, std::string& error);

// ISO 8601 date-time text as ms: "2026-12-14T09:30:00Z", offsets and fractions of a second
// allowed, minutes without seconds, a time without a zone as UTC, or a date alone (00:00 UTC).
std::optional<std::int64_t> parseIsoMs(std::string_view text);

// In force at `nowMs`: no cancel time, or one later than now.
bool inForce(const NavWarning& w, std::int64_t nowMs);

}  // namespace korvanta::services

// The limits each route-file target takes, used by the fitting step: waypoint count, ranges of
// cross-track limit, turn radius and speed, and how turns are written.
//
// Each row carries the source of its numbers. Formats without a row are fitted only against the
// default speed range 0–99.9 kn (kDefaultSpeedRange).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvanta::exchange {

struct Range {
  double lo = 0;
  double hi = 0;
};

inline constexpr Range kDefaultSpeedRange{0, 99.9};
inline constexpr double kDefaultRadiusStepNm = 0.01;

struct FormatLimits {
  std::string_view who = "this format";    // the target's name in notes and refusals
  std::optional<int> maxWpts;
  std::string_view maxWptsWords;           // replaces "{who} takes at most {maxWpts}"
  std::optional<Range> xtdNm;
  std::optional<Range> radiusNm;
  std::optional<Range> speedKn;
  double radiusStepNm = kDefaultRadiusStepNm;
  bool keepLastRadius = false;             // the last waypoint keeps its turn radius
  double turnRadiusMinNm = 0;              // smallest radius the target takes at a tight turn
  bool routeWideRadius = false;            // one turn radius for the whole route
  std::string_view source;                 // where the numbers come from (for maintainers)
};

// The row of a format id; a default row (who "this format", no limits) for formats without one.
FormatLimits formatLimits(std::string_view formatId);

// Formats that carry no turn radius, so turn fitting leaves no note for them.
bool carriesNoRadius(std::string_view formatId);

}  // namespace korvanta::exchange

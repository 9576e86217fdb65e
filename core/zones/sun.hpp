// Day and night: where the sun is overhead, its altitude at a place, and the night stretches of a
// route.
//
// The sun's position is the low-precision almanac formula (the Astronomical Almanac's "Low
// precision formulas for the Sun", good to about 0.01° from 1950 to 2050): with d days from
// 2000-01-01 12:00 UTC, mean longitude L = 280.46 + 0.9856474 d, mean anomaly g = 357.528 +
// 0.9856003 d, ecliptic longitude λ = L + 1.915 sin g + 0.02 sin 2g, obliquity ε = 23.439 −
// 0.0000004 d; declination δ = asin(sin ε sin λ), right ascension α = atan2(cos ε sin λ, cos λ);
// Greenwich sidereal angle θ = 280.46061837 + 360.98564736629 d. The sun is overhead at latitude δ
// and longitude α − θ (reduced to −180…180); its altitude at (φ, lon) is asin(sin φ sin δ +
// cos φ cos δ cos(lon − sun lon)). Sunrise and sunset are when the altitude of the sun's centre
// passes −0.833° (refraction and the sun's half-diameter), as in NOAA's solar calculator.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::zones {

inline constexpr double kSunriseAltitudeDeg = -0.833;

struct SunPosition {
  double latDeg = 0;  // declination
  double lonDeg = 0;  // where the sun is overhead, −180…180
};

SunPosition sunPosition(std::int64_t utcMs);
// Altitude of the sun's centre above the horizon at (lat, lon), degrees −90…90.
double sunAltitudeDeg(double latDeg, double lonDeg, std::int64_t utcMs);

// The night stretches of a route drawn as `coords` (lon, lat), sailed from `departMs` at
// `speedKn`: a segment is at night when the sun at its mid-point (plain average of its ends) at
// the time it is sailed half-way (departure + great-circle distance to the segment's middle /
// speed) is below kSunriseAltitudeDeg. Consecutive night segments form one line.
struct NightStretches {
  std::vector<std::vector<geo::LonLat>> lines;
  std::vector<std::pair<double, double>> spansNm;  // each line's [start, end] nm along the route
  double nightNm = 0;
  double totalNm = 0;
  double share = 0;  // nightNm / totalNm, 0 for an empty route
};
NightStretches nightStretches(std::span<const geo::LonLat> coords, std::int64_t departMs, double speedKn);

}  // namespace korvanta::zones

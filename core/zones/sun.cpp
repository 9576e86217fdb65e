#include "zones/sun.hpp"

#include <algorithm>
#include <cmath>

namespace korvanta::zones {
namespace {

constexpr double kJ2000Ms = 946'728'000'000.0;  // 2000-01-01 12:00 UTC
constexpr double kDayMsD = 86'400'000.0;

double sinDeg(double x) { return std::sin(x * geo::kDegToRad); }
double cosDeg(double x) { return std::cos(x * geo::kDegToRad); }

}  // namespace

SunPosition sunPosition(std::int64_t utcMs) {
  const double d = (static_cast<double>(utcMs) - kJ2000Ms) / kDayMsD;
  const double L = 280.46 + 0.9856474 * d;
  const double g = 357.528 + 0.9856003 * d;
  const double lambda = L + 1.915 * sinDeg(g) + 0.02 * sinDeg(2 * g);
  const double eps = 23.439 - 0.0000004 * d;
  const double decl = std::asin(sinDeg(eps) * sinDeg(lambda)) * geo::kRadToDeg;
  const double ra = std::atan2(cosDeg(eps) * sinDeg(lambda), cosDeg(lambda)) * geo::kRadToDeg;
  const double theta = 280.46061837 + 360.98564736629 * d;
  return SunPosition{decl, geo::wrapLon(std::fmod(ra - theta, 360.0))};
}

double sunAltitudeDeg(double latDeg, double lonDeg, std::int64_t utcMs) {
  const SunPosition sun = sunPosition(utcMs);
  const double s = sinDeg(latDeg) * sinDeg(sun.latDeg) + cosDeg(latDeg) * cosDeg(sun.latDeg) * cosDeg(lonDeg - sun.lonDeg);
  return std::asin(std::clamp(s, -1.0, 1.0)) * geo::kRadToDeg;
}

NightStretches nightStretches(std::span<const geo::LonLat> coords, std::int64_t departMs, double speedKn) {
  NightStretches out;
  if (coords.size() < 2 || !(speedKn > 0)) return out;
  std::vector<geo::LonLat>* open = nullptr;  // the night line being extended
  double along = 0;
  for (std::size_t i = 0; i + 1 < coords.size(); ++i) {
    const geo::LonLat a = coords[i];
    const geo::LonLat b = coords[i + 1];
    const double nm = geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
    const double midNm = along + nm / 2;
    const auto atMs = departMs + static_cast<std::int64_t>(std::llround(midNm / speedKn * 3'600'000.0));
    const double midLat = (a.lat + b.lat) / 2;
    const double midLon = (a.lon + b.lon) / 2;
    if (sunAltitudeDeg(midLat, midLon, atMs) < kSunriseAltitudeDeg) {
      if (open == nullptr) {
        out.lines.push_back({a});
        out.spansNm.emplace_back(along, along);
        open = &out.lines.back();
      }
      open->push_back(b);
      out.spansNm.back().second = along + nm;
      out.nightNm += nm;
    } else {
      open = nullptr;
    }
    along += nm;
  }
  out.totalNm = along;
  out.share = along > 0 ? out.nightNm / along : 0;
  return out;
}

}  // namespace korvanta::zones

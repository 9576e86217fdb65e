#include "zones/ship_clock.hpp"

#include <cmath>

#include "zones/zone_time.hpp"

namespace korvanta::zones {
namespace {

constexpr int kHalvings = 30;

std::optional<std::int64_t> timeAt(std::optional<std::int64_t> etdMs, double alongNm, double speedKn) {
  if (!etdMs) return std::nullopt;
  if (!(speedKn > 0)) return etdMs;
  return *etdMs + static_cast<std::int64_t>(std::llround(alongNm / speedKn * 3'600'000.0));
}

}  // namespace

std::vector<ClockEntry> shipClock(std::span<const geo::LonLat> coords, double totalNm, std::optional<std::int64_t> etdMs,
                                  double speedKn) {
  std::vector<ClockEntry> out;
  if (coords.empty()) return out;
  std::vector<double> cum(coords.size(), 0.0);
  for (std::size_t i = 1; i < coords.size(); ++i) {
    cum[i] = cum[i - 1] + geo::gcDistanceNm(coords[i - 1].lat, coords[i - 1].lon, coords[i].lat, coords[i].lon);
  }
  const double scale = cum.back() > 0 && totalNm > 0 ? totalNm / cum.back() : 1.0;
  const int first = nauticalOffsetMin(coords[0].lon);
  out.push_back(ClockEntry{first, offsetLabel(first), 0, etdMs, 0, 0, coords[0]});
  int shown = first;
  for (std::size_t i = 1; i < coords.size(); ++i) {
    const int endZone = nauticalOffsetMin(coords[i].lon);
    if (endZone == shown) continue;
    const geo::LonLat a = coords[i - 1];
    const double bLon = geo::nearestLon(coords[i].lon, a.lon);
    const auto lonAt = [&](double f) { return a.lon + (bLon - a.lon) * f; };
    double lo = 0, hi = 1;
    for (int k = 0; k < kHalvings; ++k) {
      const double mid = (lo + hi) / 2;
      if (nauticalOffsetMin(lonAt(mid)) == shown) lo = mid;
      else hi = mid;
    }
    int change = (endZone - shown) / 60;
    int dateLine = 0;
    if (change > 12) {
      change -= 24;  // sailing west over 180°: the date goes forward
      dateLine = 1;
    } else if (change < -12) {
      change += 24;  // sailing east over 180°: the same date again
      dateLine = -1;
    }
    const double along = (cum[i - 1] + (cum[i] - cum[i - 1]) * hi) * scale;
    const geo::LonLat at{geo::wrapLon(lonAt(hi)), a.lat + (coords[i].lat - a.lat) * hi};
    out.push_back(ClockEntry{endZone, offsetLabel(endZone), along, timeAt(etdMs, along, speedKn), change, dateLine, at});
    shown = endZone;
  }
  return out;
}

}  // namespace korvanta::zones

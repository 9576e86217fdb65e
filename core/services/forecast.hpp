// The marine forecast run the weather service publishes under "kv://wx/latest": the manifest, the
// low-resolution field images decoded for sampling along a route, the point forecast at a place
// and time, the route's sample positions and the along-route check (rough stretches over the
// vessel's threshold).
//
// Field images are 8-bit RGBA PNGs, a channel value c read as c / 255:
//   wind, windLo  red u = (c × 2 − 1) × uvMax m/s east, green v likewise north, blue gust c × gustMax
//   wave, waveLo  red height c × hsMax m, green direction the waves come from c × 360°, blue period
//                 c × periodMax s, alpha above 127 = sea
// A low-resolution image covers the manifest's bounds: column i at lonMin + i × (lonMax − lonMin) /
// width (wrapping round the world), row j at latMax − j × (latMax − latMin) / (height − 1).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::services {

struct ForecastStep {
  std::int64_t timeMs = 0;
  std::string wind, wave, atm, windLo, waveLo;  // file names under the run; each may be empty
};

struct ForecastManifest {
  std::string attribution;  // empty: the default credit
  std::string source;
  std::int64_t runMs = 0;
  std::vector<ForecastStep> steps;  // ascending time
  int width = 0, height = 0;        // full resolution
  int loWidth = 0, loHeight = 0;    // low resolution
  double lonMin = -180, lonMax = 180, latMin = -90, latMax = 90;
  double uvMax = 0, gustMax = 80, hsMax = 0, periodMax = 25, prmslMin = 940, prmslMax = 1060, prateMax = 50;
};

inline constexpr const char* kDefaultForecastCredit = "Forecast: NOAA GFS / GFS-Wave";
inline constexpr double kForecastHorizonHours = 384;
inline constexpr double kMsToKn = 1.943844;

// The manifest, or none with the reason in `error`. File names must be relative paths of letters,
// digits, '-', '_', '.' and '/' without ".." (they become addresses under the run).
std::optional<ForecastManifest> readForecastManifest(std::string_view json, std::string& error);
bool safeForecastFile(std::string_view name);

// A decoded low-resolution image: RGBA bytes row by row.
struct ForecastImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
// Decodes a PNG of the manifest's low-resolution size; none with the reason otherwise.
std::optional<ForecastImage> decodeForecastImage(std::string_view png, int width, int height, std::string& error);

// The bilinear sample of red, green and blue (0 … 1) at a position; none off the latitudes or,
// with `mask`, where any of the four texels is land (alpha ≤ 127).
std::optional<std::array<double, 3>> sampleLow(const ForecastImage& img, const ForecastManifest& m, double lon, double lat, bool mask);

struct PointForecast {
  std::int64_t timeMs = 0;
  std::optional<double> windKn, windFromDeg, gustKn, waveM, waveFromDeg, wavePeriodS;
};

// The point forecast of one step's images (either may be missing); none when neither has a value.
std::optional<PointForecast> pointForecast(const ForecastManifest& m, const ForecastImage* windLo, const ForecastImage* waveLo,
                                           double lon, double lat, std::int64_t timeMs);

// The steps a route window [fromMs, toMs] needs: the last at or before `from` (or the first)
// through the first at or after `to` (or the last). Indices into the manifest's steps.
std::vector<std::size_t> chooseSteps(const ForecastManifest& m, std::int64_t fromMs, std::int64_t toMs);

// A sampler over chosen steps and their decoded images.
class RouteSampler {
 public:
  struct Step {
    std::int64_t timeMs;
    std::shared_ptr<const ForecastImage> windLo, waveLo;
  };
  RouteSampler(ForecastManifest m, std::vector<Step> steps) : m_(std::move(m)), steps_(std::move(steps)) {}
  // None before the first or after the last step; between two steps the linear blend (directions
  // along the shorter arc), one side's value standing in for the other's when missing.
  std::optional<PointForecast> sampleAt(double lon, double lat, std::int64_t timeMs) const;

 private:
  ForecastManifest m_;
  std::vector<Step> steps_;
};

struct RouteSample {
  double lon = 0, lat = 0, nm = 0;
  std::int64_t timeMs = 0;
};

// Positions and times along the route line ([lon, lat]) every 6 hours of steaming (wider so that
// at most 80 are made) up to the horizon, with a last one at the end when the route ends within
// the horizon and more than a quarter step remains. None for fewer than two positions or no speed.
std::vector<RouteSample> routeSamples(const std::vector<geo::LonLat>& line, std::int64_t departMs, double speedKn,
                                      double horizonHours = kForecastHorizonHours);

struct RoughStretch {
  std::int64_t fromMs = 0, toMs = 0;
  double fromNm = 0, toNm = 0, peakM = 0;
  std::optional<double> peakWindKn;
  double lat = 0, lon = 0;
};

struct RouteWeather {
  std::vector<std::optional<PointForecast>> forecasts;  // one per sample
  std::optional<double> maxWaveM, maxWindKn;
  std::vector<RoughStretch> rough;
  std::optional<double> unforecastFromNm;
  double thresholdM = 4;
};

// The along-route check of the samples' forecasts against the threshold.
RouteWeather routeWeather(const std::vector<RouteSample>& samples, std::vector<std::optional<PointForecast>> forecasts, double thresholdM);

}  // namespace korvanta::services

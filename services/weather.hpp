// The forecast run: GRIB2 files of the GFS layout (10 m wind components, gusts, mean-sea-level
// pressure and precipitation rate from GFS; significant wave height, primary wave direction and
// period from GFS-Wave) read with ecCodes and packed into the manifest and the PNG step images
// the page decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store.hpp"

namespace korvanta::services {

struct WeatherGrid {
  int width = 720, height = 360;      // full resolution: cell centres, 90N at the top
  int loWidth = 360, loHeight = 181;  // along-route grid: -180…180 by 90…-90 inclusive
};

struct WeatherRun {
  std::string runId;
  std::int64_t runMs = 0;
  std::string manifest;  // JSON text
  std::vector<StoredFile> files;
};

// Reads every message of `paths` and builds the run; throws std::runtime_error with a plain
// sentence when nothing usable is found.
WeatherRun buildWeatherRun(const std::vector<std::string>& paths, const WeatherGrid& grid);

}  // namespace korvanta::services

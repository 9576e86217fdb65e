// The JRC user charts of warnings and zones: the binary user chart of the JAN-7201/9201
// (.uchm), the binary user map of the JAN-701B/901B/2000 (.uch) and the "USER CHART SHEET" CSV.
// Every object is clipped to latitudes within ±85° first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/user_chart.hpp"

namespace korvanta::exchange {

inline constexpr std::size_t UCHM_HEADER_BYTES = 208;
inline constexpr std::size_t UCH_HEADER_BYTES = 144;
inline constexpr std::int64_t UCH_UNITS_PER_DEG = 1536000;
inline constexpr std::size_t UCH_MAX_VERTICES = 255;

// Position in 1/1,536,000 degree: latitude clamped to ±85, longitude wrapped into ±180.
std::int32_t jrcUnits(double deg, bool latitude);

// Throws LayoutError when a record comes out at the wrong size.
ChartFile writeUchm(const std::vector<UserChartObject>& objects, std::string_view exportName, std::int64_t nowMs);
ChartFile writeUch(const std::vector<UserChartObject>& objects, std::string_view exportName, std::int64_t nowMs,
                   std::int64_t feedMs);
ChartFile writeJrcCsv(const std::vector<UserChartObject>& objects, std::string_view exportName);

// The older units' 8-character file name and the file comment of a .uch.
std::string uchFileBase(std::string_view exportName);
std::string uchFileComment(std::string_view exportName, bool zones, std::int64_t timeMs);

}  // namespace korvanta::exchange

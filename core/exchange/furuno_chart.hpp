// The Furuno FMD user chart XML v1.0 of warnings and zones: objects packed into files of at most
// 280 positions, each file a <userchart> document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/user_chart.hpp"

namespace korvanta::exchange {

inline constexpr std::size_t kFurunoFilePositions = 280;

struct FurunoInput {
  std::string exportName;
  std::int64_t feedMs = 0;   // warnings: the feed's time (else now)
  std::int64_t nowMs = 0;
  std::string todayUtc;      // zones: YYYY-MM-DD
};

std::vector<ChartFile> writeFurunoXml(const std::vector<UserChartObject>& objects, const FurunoInput& in);

}  // namespace korvanta::exchange

// The Transas / Wärtsilä Navi-Sailor 4000 "Add Info" user chart of warnings and zones: a ZIP
// (.aiz) holding one binary .ai file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/user_chart.hpp"

namespace korvanta::exchange {

inline constexpr std::size_t kTransasNoteUnits = 3997;
inline constexpr std::string_view kTransasShortened = "\r\n... TEXT SHORTENED FOR THIS FILE - SEE THE FULL WARNING";

// The .ai bytes; throws LayoutError on a string holding NUL.
std::string transasAi(const std::vector<UserChartObject>& objects, std::string_view exportName, std::int64_t nowMs);
// The .aiz file (ZIP with "{base}.ai").
ChartFile writeTransasAiz(const std::vector<UserChartObject>& objects, std::string_view exportName, std::int64_t nowMs);
// The note as the .ai carries it: CR LF lines, trimmed, at most 3,997 UTF-16 units.
std::u16string transasNote(const UserChartObject& o);
// The three 16-byte ids of the header.
std::vector<std::string> transasIds(std::string_view exportName, std::int64_t nowMs);

}  // namespace korvanta::exchange

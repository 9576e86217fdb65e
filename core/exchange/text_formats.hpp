// The text route writers: the Furuno route list and the two ASCII Full lists, the CSV position
// list, the spreadsheet CSV, the Admiralty catalogue list, and the text routes of SevenCs eGlobe,
// Chart Pilot, TOTEM Plus, JRC (route sheet), Navi-Sailor Data Tool, Kongsberg K-Bridge (RUT),
// MECys, SAM Electronics ATLAS/PS-E and SIMRAD (Navtor). Each takes a fitted ExportRoute (every
// leg rhumb) and returns the file's bytes exactly as the target reads them: line ends, padding,
// number forms and header lines are fixed per format. The writers do not fail.
//
// Names are ASCII-folded here before any writer sees them, then cleaned and cut per format.
// Text is UTF-8 (all ASCII after folding) except the Navi-Sailor CVT, which is Windows-1252 (its
// degree sign is the byte B0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/export_route.hpp"

namespace korvanta::exchange {

// The file of a text format id, or none when the id is not a text format. `nowMs` is the time of
// export (UTC milliseconds), which some formats write.
std::optional<std::string> writeTextRoute(std::string_view formatId, const ExportRoute& route, std::int64_t nowMs);

}  // namespace korvanta::exchange

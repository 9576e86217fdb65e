// The route writers whose output is XML: standard GPX 1.1, Furuno GP-170 GPX, KML 2.2, SPOS route
// template, Transas iSailor (.rt4) and TSH (.rt3), Kongsberg K-Bridge (.rux), BridgeMate-DP2,
// Wärtsilä NACOS Platinum, Sperry VisionMaster route data set, SevenCs eGlobe (.rte), SIMRAD Maris
// (.rtx) and Bon Voyage (.bvs).
//
// Every file is written as fixed text lines (never through a serialiser), so that indentation,
// attribute order and empty-element forms are exactly those each target reads. All but standard
// GPX take an ExportRoute fitted to the format's limits (kind "list" track: every leg rhumb).
// Standard GPX takes the unfitted route whose waypoints carry only the track's own names.
//
// Number forms (writer_text.hpp, ascii_fold.hpp, geo/coord_text.hpp): r6/lon6, f(n) = fixed,
// t(n) = decimalText, p15, r17, m1; rad12 = radiansText. A waypoint's leg speed is its own speed,
// or the route speed when that is 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/export_route.hpp"

namespace korvanta::exchange {

inline constexpr std::string_view kGpx11Namespace = "http://www.topografix.com/GPX/1/1";
inline constexpr std::string_view kXsdNamespace = "http://www.w3.org/2001/XMLSchema";

// The file of an XML format id, or none when the id is not one of them. `nowMs` is the time of
// export (UTC milliseconds): written where a format stamps its files, and standing in for a
// missing ETD where a format needs a departure time.
std::optional<std::string> writeXmlRouteFormat(std::string_view formatId, const ExportRoute& route, std::int64_t nowMs);

// Parts kept in files of their own.
std::string writeSperryRoute(const ExportRoute& route, std::int64_t nowMs);
std::string writeMarisRtx(const ExportRoute& route, std::int64_t nowMs);

}  // namespace korvanta::exchange

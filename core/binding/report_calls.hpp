// The printed reports on the JSON call surface: the page hands over the report fonts and the
// map's coastline once, then asks for a report's drawing list and writes the PDF itself (the
// same list the native writer replays). Shapes at the top of report_calls.cpp.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

#include "exchange/route_export.hpp"

namespace korvanta::binding {

// "reportFonts" → {files: [file name], faces: {face: file name}, loaded: bool}; none for another
// function.
std::optional<nlohmann::json> reportAnswer(std::string_view fn, const nlohmann::json& args);

// Hands over a report font ("reportFont:<file name>", the bytes of one of the files listed by
// "reportFonts") or the map's coastline ("reportCoast": land polygons as GeoJSON); none for
// another kind. A file that does not read answers {"error": TEXT}.
std::optional<nlohmann::json> loadReportData(std::string_view kind, std::string_view bytes);

// The passage plan of the planned route `in` (the export input of the call's arguments): the
// drawing list, its file name and the faces' files, or {error} while a font is missing.
nlohmann::json passagePlanJson(const exchange::ExportInput& in, const nlohmann::json& args);

}  // namespace korvanta::binding

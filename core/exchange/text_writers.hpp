// The single writers behind writeTextRoute (text_formats.hpp); names already ASCII-folded.
#pragma once

#include <cstdint>
#include <string>

#include "exchange/export_route.hpp"

namespace korvanta::exchange::text {

enum class FurunoList { Furuno, Ascii, AsciiAsym };

// Route lists (text_route_lists.cpp).
std::string writeFurunoList(const ExportRoute& route, FurunoList variant);
std::string writeCsvPosition(const ExportRoute& route, std::int64_t nowMs);
std::string writeSpreadsheet(const ExportRoute& route);
std::string writeAdmiralty(const ExportRoute& route);
std::string writeEglobeCb(const ExportRoute& route);
std::string writeChartPilot(const ExportRoute& route, std::int64_t nowMs);
std::string writeTotem(const ExportRoute& route);
std::string writeJrcCsv(const ExportRoute& route);

// ECDIS route texts (text_ecdis_routes.cpp).
std::string writeNaviSailorCvt(const ExportRoute& route);
std::string writeKongsbergRut(const ExportRoute& route, std::int64_t nowMs);
std::string writeMecysTxt(const ExportRoute& route, std::int64_t nowMs);
std::string writeSamAtlas(const ExportRoute& route, std::int64_t nowMs);
std::string writeNavtorJson(const ExportRoute& route);

}  // namespace korvanta::exchange::text

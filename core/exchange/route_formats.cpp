#include "exchange/route_formats.hpp"

#include <array>

namespace korvanta::exchange {
namespace {

constexpr std::string_view kReal = "Checked against real ECDIS files";
constexpr std::string_view kUnchecked = "Not checked yet";
constexpr std::string_view kLayout = "Matches a real Furuno export";
constexpr std::string_view kManual = "Follows the maker's manual";

constexpr std::array<RouteFormat, 18> kFormats{{
    {"rtz", "RTZ", "ECDIS standard (IEC 61174)", "rtz", "Standard", kReal},
    // Text route lists.
    {"furuno", "Furuno .TXT", "Furuno ECDIS route list", "txt", "ECDIS", kLayout, 8},
    {"ascii", "ASCII Full", "Tab-separated route list", "txt", "ECDIS", kLayout, 8},
    {"asciiAsym", "ASCII Full with Asymmetric XTD", "Separate port / starboard limits", "txt", "ECDIS", kLayout, 8},
    {"csv", "CSV Position", "Names and positions only", "csv", "Office", kLayout},
    // RTZ dialects.
    {"mecysRtz", "ECDIS MECys PM3D2", "RTZ dialect with default waypoint", "rtz", "ECDIS", kUnchecked},
    {"furuno3000", "Furuno 3000", "RTZ with Furuno extension blocks", "rtz", "ECDIS", kReal},
    // Text routes of ECDIS, chart-plotter and planning products.
    {"rut", "Kongsberg K-Bridge (RUT)", "KNC / RadEc planning file", "rut", "ECDIS", kUnchecked},
    {"mecysTxt", "ECDIS MECys PM3D2 (TXT)", "Route report, fixed-width", "txt", "ECDIS", kUnchecked},
    {"sam", "SAM Electronics", "ATLAS/PS-E — file has NO extension", "", "ECDIS", kReal, 18},
    {"simradNavtor", "SIMRAD (Navtor)", "JSON route — file has NO extension", "", "ECDIS", kUnchecked},
    {"jrcCsv", "JRC ECDIS", "Route sheet CSV. JRC's 2025 manual lists RTZ", "csv", "ECDIS", kManual},
    {"raytheonCvt", "Navi-Sailor Data Tool (CVT)", "Transas text route. Anschütz ECDIS: use RTZ", "cvt", "ECDIS",
     kUnchecked},
    {"totem", "TOTEM Plus", "CSV padded to 299 rows", "csv", "ECDIS", kUnchecked},
    {"chartPilot", "Chart Pilot 1100", "Fixed-width catalogue rows", "txt", "ECDIS", kUnchecked},
    {"eglobeCb", "SevenCs eGlobe (CB)", "Semicolon rows, decimal degrees", "cb", "ECDIS", kUnchecked},
    {"admiralty", "Admiralty Digital Catalogue", "Positions only, tab separated", "txt", "Office", kManual},
    {"spreadsheet", "Spreadsheet", "Excel / Numbers / Sheets", "csv", "Office", kUnchecked},
}};

}  // namespace

std::span<const RouteFormat> routeFormats() { return kFormats; }

const RouteFormat* findRouteFormat(std::string_view id) {
  for (const RouteFormat& f : kFormats) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

}  // namespace korvanta::exchange

#include "exchange/route_formats.hpp"

#include <array>

namespace korvanta::exchange {
namespace {

constexpr std::string_view kReal = "Checked against real ECDIS files";
constexpr std::string_view kManual = "Follows the maker's manual";
constexpr std::string_view kUnchecked = "Not checked yet";
constexpr std::string_view kLayout = "Matches a real Furuno export";

constexpr std::array kFormats{
    // In catalogue order: the menus group these by `group`; import tries them in this order from
    // "mecysRtz" on.
    RouteFormat{"rtz", "RTZ", "ECDIS standard (IEC 61174)", "rtz", "Standard", kReal},
    RouteFormat{"gpx", "GPX", "Chartplotters, OpenCPN", "gpx", "Standard", kManual},
    RouteFormat{"furuno", "Furuno .TXT", "Furuno ECDIS route list", "txt", "ECDIS", kLayout, 8},
    RouteFormat{"ascii", "ASCII Full", "Tab-separated route list", "txt", "ECDIS", kLayout, 8},
    RouteFormat{"asciiAsym", "ASCII Full with Asymmetric XTD", "Separate port / starboard limits", "txt", "ECDIS", kLayout, 8},
    RouteFormat{"csv", "CSV Position", "Names and positions only", "csv", "Office", kLayout},
    RouteFormat{"mecysRtz", "ECDIS MECys PM3D2", "RTZ dialect with default waypoint", "rtz", "ECDIS", kUnchecked},
    RouteFormat{"furuno3000", "Furuno 3000", "RTZ with Furuno extension blocks", "rtz", "ECDIS", kReal},
    RouteFormat{"rtx", "SIMRAD Maris ECDIS900", "Maris route, names cut to 39. Maris also imports RTZ", "rtx", "ECDIS",
                kUnchecked},
    RouteFormat{"sperry", "Sperry Marine", "VisionMaster route dataset", "route", "ECDIS", kReal},
    RouteFormat{"eglobeRte", "SevenCs eGlobe", "eGlobe ECDIS route", "rte", "ECDIS", kUnchecked},
    RouteFormat{"furunoGpx", "Furuno GP-170", "GPX with Furuno FEC extensions", "gpx", "Chartplotter", kUnchecked},
    RouteFormat{"rt3", "Transas TSH", "Older Navi-Sailor, RtServer. NS4000 MFD: use RTZ", "rt3", "Chartplotter",
                kUnchecked},
    RouteFormat{"rut", "Kongsberg K-Bridge (RUT)", "KNC / RadEc planning file", "rut", "ECDIS", kUnchecked},
    RouteFormat{"mecysTxt", "ECDIS MECys PM3D2 (TXT)", "Route report, fixed-width", "txt", "ECDIS", kUnchecked},
    RouteFormat{"rux", "Kongsberg K-Bridge", "K-Bridge ECDIS route", "rux", "ECDIS", kUnchecked},
    RouteFormat{"bridgeMate", "BridgeMate-DP2", "DP2 numbered-waypoint XML", "xml", "ECDIS", kUnchecked},
    RouteFormat{"nacos", "Wärtsilä NACOS Platinum", "In USB RouteExchange\\<folder>. STM Route Browser: try RTZ", "xml",
                "ECDIS", kManual},
    RouteFormat{"rt4", "Transas iSailor", "iSailor app: RTZ or GPX import directly", "rt4", "Chartplotter", kUnchecked},
    RouteFormat{"bonVoyage", "Bon Voyage", "AWT weather routeing", "bvs", "Routing & weather", kUnchecked},
    RouteFormat{"spos", "SPOS", "Weather routing. SPOS 9.2.2+: RTZ imports directly", "xml", "Routing & weather",
                kUnchecked},
    RouteFormat{"sam", "SAM Electronics", "ATLAS/PS-E — file has NO extension", "", "ECDIS", kReal, 18},
    RouteFormat{"simradNavtor", "SIMRAD (Navtor)", "JSON route — file has NO extension", "", "ECDIS", kUnchecked},
    RouteFormat{"jrcRtm", "JRC ECDIS (RTM)", "Names and positions only. JRC's 2025 manual lists RTZ", "rtm", "ECDIS",
                kUnchecked},
    RouteFormat{"jrcRtn", "JRC ECDIS (RTN)", "Binary — names and positions only", "rtn", "ECDIS", kUnchecked},
    RouteFormat{"jrcRta", "JRC ECDIS (RTA)", "Binary — names and positions only", "rta", "ECDIS", kUnchecked},
    RouteFormat{"maxSeaWpt", "MaxSea", "Binary. TimeZero takes RTZ or GPX, not .wpt", "wpt", "Chartplotter", kUnchecked},
    RouteFormat{"jrcCsv", "JRC ECDIS", "Route sheet CSV. JRC's 2025 manual lists RTZ", "csv", "ECDIS", kManual},
    RouteFormat{"raytheonCvt", "Navi-Sailor Data Tool (CVT)", "Transas text route. Anschütz ECDIS: use RTZ", "cvt", "ECDIS",
     kUnchecked},
    RouteFormat{"totem", "TOTEM Plus", "CSV padded to 299 rows", "csv", "ECDIS", kUnchecked},
    RouteFormat{"chartPilot", "Chart Pilot 1100", "Fixed-width catalogue rows", "txt", "ECDIS", kUnchecked},
    RouteFormat{"eglobeCb", "SevenCs eGlobe (CB)", "Semicolon rows, decimal degrees", "cb", "ECDIS", kUnchecked},
    RouteFormat{"admiralty", "Admiralty Digital Catalogue", "Positions only, tab separated", "txt", "Office", kManual},
    RouteFormat{"spreadsheet", "Spreadsheet", "Excel / Numbers / Sheets", "csv", "Office", kUnchecked},
    RouteFormat{"kml", "OpenGIS KML", "Google Earth, GIS viewers", "kml", "Office", kManual},
};

}  // namespace

std::span<const RouteFormat> routeFormats() { return kFormats; }

const RouteFormat* findRouteFormat(std::string_view id) {
  for (const RouteFormat& f : kFormats) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

}  // namespace korvanta::exchange

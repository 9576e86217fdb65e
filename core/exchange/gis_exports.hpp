// The GIS and list exports of NAVAREA warnings and risk zones: KML, GPX, an ESRI Shapefile
// bundle (ZIP), GeoJSON, a text list, a spreadsheet CSV and JSON; and the user-chart catalogues
// (twelve ids in three groups) with the dispatch to every writer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/user_chart.hpp"
#include "services/navwarn_feed.hpp"
#include "zones/risk_zones.hpp"

namespace korvanta::exchange {

struct ChartFormat {
  std::string_view id, label, ext, group, warningsSub, zonesSub;
};
std::span<const ChartFormat> chartFormats();
const ChartFormat* findChartFormat(std::string_view id);
// The group "ECDIS user chart": files go to USERCHART/ in a passage pack.
bool ecdisChartFormat(std::string_view id);
// "txt", "csv", "json".
bool listChartFormat(std::string_view id);

inline constexpr std::string_view kWarnCaution =
    "Exported from Korvanta for voyage planning only. Not for navigation: always check the original warning from its issuing authority.";
inline constexpr std::string_view kRelayNote = "Relayed second-hand by US NGA: numbering is NGA's, and the relay may be incomplete.";
inline constexpr std::string_view kAwareness =
    "Awareness for planning only - not for navigation. Not a substitute for NAVTEX, SafetyNET or the NAVAREA coordinator's own "
    "broadcast; check each warning against its source.";

struct WarningsExport {
  const services::NavwarnFeed* feed = nullptr;  // areas (credits, links) and time
  std::vector<services::NavWarning> warnings;   // the selection
  std::string name;                             // export name
  std::int64_t nowMs = 0;
};

struct ZonesExport {
  const zones::RiskZoneSet* set = nullptr;
  std::vector<std::size_t> zones;  // indices into the set
  std::string name;
  std::int64_t nowMs = 0;
  std::string todayUtc;
};

struct ChartExport {
  std::vector<ChartFile> files;
  std::size_t inForce = 0, textOnly = 0, cancelled = 0;
  std::vector<std::pair<std::string, std::string>> skipped;  // zone id, reason
  std::string error;  // "unknown … export format "{id}"" or a writer's layout error
};

ChartExport exportWarnings(std::string_view formatId, const WarningsExport& in);
ChartExport exportZones(std::string_view formatId, const ZonesExport& in);

// The individual GIS and list writers.
ChartFile warningsKml(const WarningsExport& in);
ChartFile warningsGpx(const WarningsExport& in);
ChartFile warningsShapefile(const WarningsExport& in);
ChartFile warningsGeoJson(const WarningsExport& in);
ChartFile warningsText(const WarningsExport& in);
ChartFile warningsCsv(const WarningsExport& in);
ChartFile warningsJson(const WarningsExport& in);
ChartFile zonesKml(const ZonesExport& in);
ChartFile zonesGpx(const ZonesExport& in);
ChartFile zonesShapefile(const ZonesExport& in);
ChartFile zonesGeoJson(const ZonesExport& in);
ChartFile zonesText(const ZonesExport& in);
ChartFile zonesCsv(const ZonesExport& in);
ChartFile zonesJson(const ZonesExport& in);

// "DD-MM.mmN DDD-MM.mmE".
std::string listPosition(geo::LonLat p);

}  // namespace korvanta::exchange

// The zone documents the chart's layers read: "timezones.json" (time-zone areas with their
// countries, region and standard offset) and "loadline.json" (the load-line zones).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::databuild {

// loadline.json from the digitised zones (a GeoJSON FeatureCollection whose features carry `id`,
// `label`, `category` and, for the seasonal ones, `periods`): {zones: [{id, label, category,
// polys, periods?}]}, coordinates rounded to `decimals`. Throws std::runtime_error naming the
// feature that lacks a field or a (Multi)Polygon.
std::string writeLoadLineJson(const nlohmann::json& source, int decimals);

// The risk-zone table "zones.json" from the zone sources (GeoJSON FeatureCollections whose
// features carry `id`, `label`, `category`, `source` and optionally `effective`, `note`,
// `annexes`): {generatedAt, checkedAt, zones: count, listed, credit, instruments: [distinct
// sources, sorted], list: [{id, label, category, rings, source, effective?, note?, annexes?}]},
// in category order then id; each polygon's outline is one ring, coordinates rounded to
// `decimals`. Throws std::runtime_error naming a feature that lacks a field, has an unknown
// category or repeats an id.
struct RiskZoneHeader {
  std::string generatedAt, checkedAt, credit;
  int listed = 76;
};
std::string writeRiskZoneJson(const std::vector<nlohmann::json>& sources, const RiskZoneHeader& header, int decimals);

// One line of tzdata's zone1970.tab: the countries (ISO 3166-1 alpha-2) a zone covers, the
// position of its principal place, and the comment that tells apart zones of one country.
struct TabZone {
  std::vector<std::string> cc;
  double lat = 0, lon = 0;
  std::string comment;
};
std::map<std::string, TabZone> readZone1970Tab(std::string_view text);

// Region key (one of the 23 of the time-zone cards) of a zone from its name, countries and
// principal place; the rules are listed in zone_documents.cpp.
std::string regionOf(std::string_view tz, const TabZone& zone);

// "Côte d'Ivoire, Burkina Faso, Ghana +9": the first three country names and how many more.
std::string zoneDisplayName(const std::vector<std::string>& cc, const std::map<std::string, std::string>& names,
                            std::string_view tz);

// Country names by alpha-2 code from iso-codes' iso_3166-1.json (common name where one is given).
std::map<std::string, std::string> readCountryNames(const nlohmann::json& iso);

struct TimeZoneStats {
  std::size_t zones = 0, withNote = 0, vertices = 0, withoutCountries = 0;
};
// timezones.json from the outlines (timezone_shapes.mjs: features with `tz`, MultiPolygons), the
// zone table, the country names and each zone's standard offset in minutes.
std::string writeTimeZonesJson(const nlohmann::json& shapes, const std::map<std::string, TabZone>& tab,
                               const std::map<std::string, std::string>& names,
                               const std::map<std::string, int>& stdOffsets, TimeZoneStats* stats);

}  // namespace korvanta::databuild

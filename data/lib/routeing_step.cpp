#include "routeing_step.hpp"

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "file_io.hpp"
#include "passages.hpp"
#include "routeing_measures.hpp"
#include "traffic_lanes.hpp"

namespace korvanta::databuild {

std::string buildDate() {
  const std::chrono::year_month_day d{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

std::string routeingStep(LaneNetwork& net, const CellFlags& water, const RouteingStepFiles& files) {
  using nlohmann::json;
  RouteingReadStats osmStats, noaaStats;
  std::vector<RouteingMeasure> osm = readOsmRouteing(json::parse(readFile(files.osm)), &osmStats);
  std::vector<RouteingMeasure> noaa = readNoaaRouteing(json::parse(readFile(files.noaa)), &noaaStats);

  // The passages whose names the new edges take: the label areas, and MARNET's straits and
  // canals (not the two Arctic passages, whose areas cover whole seas).
  std::vector<NamedArea> areas;
  for (auto& a : readPassageAreas(json::parse(readFile(files.passages))))
    if (a.label) areas.push_back({a.name, std::move(a.polygon)});
  for (const json& feature : json::parse(readFile(files.pass)).value("features", json::array())) {
    const std::string id = feature.at("properties").value("id", "");
    if (id == "northwest" || id == "northeast") continue;
    auto polygons = readPolygons(feature);
    if (!polygons.empty()) areas.push_back({marnetPassageName(id), std::move(polygons.front())});
  }
  const TrafficLaneStats lanes = addTrafficLanes(net, osm, water, areas);

  std::size_t overlapped = 0;
  const std::vector<RouteingMeasure> merged = mergeRouteing(std::move(osm), std::move(noaa), 0.05, &overlapped);
  writeFileAtomic(files.out, writeRouteingDocument(merged, buildDate()));

  char buf[512];
  std::snprintf(buf, sizeof buf,
                "  routeing   %zu measures (osm %zu kept of %zu, %zu left to noaa; noaa %zu of %zu); lanes %zu of %zu "
                "directed lines joined: %zu one-way edges, %zu joins, %zu named by passage; %zu edges along lanes "
                "dropped (%zu put back to keep the network whole)",
                merged.size(), osmStats.kept - overlapped, osmStats.read, overlapped, noaaStats.kept, noaaStats.read,
                lanes.laneKept, lanes.lanes, lanes.laneEdges, lanes.joinEdges, lanes.named, lanes.droppedAlong,
                lanes.restored);
  return buf;
}

}  // namespace korvanta::databuild

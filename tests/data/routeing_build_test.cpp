#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/routeing.hpp"
#include "graph_document.hpp"
#include "routeing_measures.hpp"
#include "traffic_lanes.hpp"

namespace korvanta::databuild {
namespace {

using nlohmann::json;

TEST(RouteingMeasures, LaneNamesGiveTheirDirection) {
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {{"North-eastbound traffic lane", 45}, {"South-westbound traffic lane", 225},
               {"Main Ship Channel Westbound San Francisco Bay Traffic Lane", 270},
               {"North westbound", 315},           {"Southbound", 180},
               {"Northern traffic lane inbound", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(boundBearing(c.text), c.want) << c.text;
}

json osmWay(const char* id, const char* type, json coords, json flags = nullptr) {
  json props = {{"id", id}, {"seamark_type", type}, {"name", nullptr}, {"tags", {{"seamark:type", type}}}};
  if (!flags.is_null()) props["flags"] = flags;
  return {{"type", "Feature"}, {"properties", props}, {"geometry", {{"type", "LineString"}, {"coordinates", coords}}}};
}

json noaaArea(const char* objl, const char* theme, const char* inform, json ring) {
  return {{"type", "Feature"},
          {"properties", {{"OBJL", objl}, {"THEMELAYER", theme}, {"INFORM", inform}, {"OBJNAM", nullptr}}},
          {"geometry", {{"type", "Polygon"}, {"coordinates", json::array({ring})}}}};
}

TEST(RouteingMeasures, ReadsBothSourcesMergesAndWritesTheDocument) {
  const json osm = {{"features",
                     {osmWay("osm:way/1", "separation_lane", {{1.0, 50.0}, {1.2, 50.2}}),
                      osmWay("osm:way/2", "separation_zone", {{1, 50}, {1.1, 50}, {1.1, 50.1}, {1, 50}}),
                      osmWay("osm:way/3", "separation_lane", {{4.9, 52.3}, {4.91, 52.31}}, {"inland waterway way tagged as a separation lane"}),
                      osmWay("local:1", "area_to_avoid", {{0, 50}, {0.1, 50}, {0.1, 50.1}, {0, 50}}, {"not from OpenStreetMap"}),
                      osmWay("osm:way/4", "separation_boundary", {{-122.5, 37.7}, {-122.6, 37.8}})}}};
  RouteingReadStats osmStats;
  std::vector<RouteingMeasure> o = readOsmRouteing(osm, &osmStats);
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(osmStats.dropped["inland canal way"], 1u);
  EXPECT_EQ(osmStats.dropped["not from OpenStreetMap"], 1u);
  EXPECT_TRUE(o[0].directed);
  EXPECT_NEAR(*o[0].bearing, 33, 1);
  EXPECT_TRUE(o[1].area);
  EXPECT_EQ(o[1].kind, "zone");

  // A north-westbound NOAA lane, 8 × 1 nm, lying NW–SE, off San Francisco; and a whale area.
  const json noaa = {{"features",
                      {noaaArea("148", "Traffic Separation Schemes/Traffic Lanes", "North-westbound traffic lane",
                                {{-122.50, 37.70}, {-122.49, 37.71}, {-122.59, 37.79}, {-122.60, 37.78}, {-122.50, 37.70}}),
                       noaaArea("112", "Speed Restrictions/Right Whales", "", {{-70, 41}, {-69, 41}, {-69, 42}, {-70, 41}})}}};
  RouteingReadStats noaaStats;
  std::vector<RouteingMeasure> n = readNoaaRouteing(noaa, &noaaStats);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].kind, "lane");
  ASSERT_TRUE(n[0].directed);
  ASSERT_EQ(n[0].axis.size(), 2u);
  EXPECT_LT(n[0].axis[1].lon, n[0].axis[0].lon);  // the arrow points north-west
  EXPECT_GT(n[0].axis[1].lat, n[0].axis[0].lat);

  std::size_t dropped = 0;
  const std::vector<RouteingMeasure> merged = mergeRouteing(std::move(o), std::move(n), 0.05, &dropped);
  EXPECT_EQ(dropped, 1u);  // the OSM boundary off San Francisco
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged.back().flags, std::vector<std::string>{"preferred over osm"});

  const std::string text = writeRouteingDocument(merged, "2026-01-02");
  const json doc = json::parse(text);
  EXPECT_EQ(doc["schema_version"], 1);
  EXPECT_EQ(doc["generated"], "2026-01-02");
  EXPECT_EQ(doc["counts"]["features"], 3);
  EXPECT_EQ(doc["counts"]["by_source"]["noaa"], 1);
  EXPECT_NE(doc["attribution"].get<std::string>().find("OpenStreetMap contributors"), std::string::npos);
  EXPECT_NE(doc["attribution"].get<std::string>().find("NOAA"), std::string::npos);
  EXPECT_EQ(doc["features"][0]["geometry"]["type"], "LineString");
  EXPECT_EQ(doc["features"][1]["geometry"]["type"], "Polygon");
  EXPECT_EQ(doc["features"][2]["axis"]["type"], "LineString");
  // The program reads what the build writes.
  const engine::RouteingRead back = engine::parseRouteingData(text);
  ASSERT_TRUE(back.data) << back.error;
  EXPECT_EQ(back.data->measures.size(), 3u);
  EXPECT_EQ(back.data->sources.size(), 2u);
}

// A network running north–south at 1°E from 49°N to 51°N, with a spur east from 50°N, and two
// lanes beside it from 49.55°N to 50.45°N: northbound 1 nm east, southbound 1 nm west; a third
// lane far from any node. The two edges between 49.5°N and 50.5°N run along the lanes.
TEST(TrafficLanes, LanesReplaceTheEdgesAlongThemAndAreJoinedAtBothEnds) {
  LaneNetwork net;
  for (double lat : {49.5, 50.0, 50.5, 49.0, 51.0}) addNode(net, {lat, 1.0});
  addNode(net, {50.0, 1.2});
  addEdge(net, 0, 1);
  addEdge(net, 1, 2);
  addEdge(net, 3, 0);  // south of the scheme, stays
  addEdge(net, 2, 4);  // north of it, stays
  addEdge(net, 1, 5);  // across the lanes, stays
  const double dLon = 1.0 / 60.0 / std::cos(50 * geo::kDegToRad);
  auto lane = [](const char* id, std::vector<geo::LonLat> pts) {
    RouteingMeasure m;
    m.id = id;
    m.kind = "lane";
    m.directed = true;
    m.parts.push_back(std::move(pts));
    return m;
  };
  const std::vector<RouteingMeasure> measures = {lane("north", {{1 + dLon, 49.55}, {1 + dLon, 50.45}}),
                                                 lane("south", {{1 - dLon, 50.45}, {1 - dLon, 49.55}}),
                                                 lane("far", {{20, 0}, {20, 0.1}})};
  CellFlags water(GridShape{1});
  std::fill(water.on.begin(), water.on.end(), 1);
  Polygon strait;
  strait.rings.push_back({{0.9, 49.9}, {1.1, 49.9}, {1.1, 50.1}, {0.9, 50.1}, {0.9, 49.9}});
  TrafficLaneOptions options;
  options.alongNm = 3.0;  // the edges south and north of the lanes stay
  const TrafficLaneStats stats = addTrafficLanes(net, measures, water, {{"Test Strait", strait}}, options);

  EXPECT_EQ(stats.lanes, 3u);
  EXPECT_EQ(stats.laneKept, 2u);  // "far" has no node within reach
  EXPECT_EQ(stats.droppedAlong, 2u);
  EXPECT_EQ(stats.restored, 1u);  // the node at 50°N and its spur are reached through one of them
  EXPECT_EQ(net.trafficFrom, 6u);
  std::size_t oneway = 0, named = 0;
  for (const auto& e : net.edges) {
    oneway += e.oneway;
    named += e.passage == "Test Strait";
    if (e.oneway) {
      EXPECT_GE(e.a, 6);
      EXPECT_LE(e.nm, 2.0 + 1e-9);
      // Northbound lane edges run north; southbound south.
      const bool east = net.nodes[static_cast<std::size_t>(e.a)].lon > 1.0;
      EXPECT_EQ(net.nodes[static_cast<std::size_t>(e.b)].lat > net.nodes[static_cast<std::size_t>(e.a)].lat, east);
    }
  }
  EXPECT_EQ(oneway, stats.laneEdges);
  EXPECT_GT(named, 0u);
  EXPECT_EQ(stats.laneEdges, 2u * 28u);  // 54.04 nm each in steps of at most 2 nm
  const std::vector<std::string> ids = nodeIds(net);
  EXPECT_EQ(ids[6], "t00000");

  // The document lists the one-way edges and the core reads them as one-way.
  const json doc = json::parse(writeGraphDocument(net, {}));
  ASSERT_TRUE(doc.contains("oneway"));
  EXPECT_EQ(doc["oneway"].size(), stats.laneEdges);
}

}  // namespace
}  // namespace korvanta::databuild

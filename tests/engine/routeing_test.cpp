// Lane holding on small hand-made schemes near 50°N 1°E: the room on each side of a leg, the
// rays, the lane lookup, the crossings and the lane index.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/routeing.hpp"

namespace korvanta::engine {
namespace {

constexpr double kLat = 50.0;
constexpr double kLon = 1.0;
const double kCos = std::cos(kLat * geo::kDegToRad);

// A position offset east and north from (kLat, kLon) in nm.
geo::LatLon at(double eastNm, double northNm) { return {kLat + northNm / 60.0, kLon + eastNm / 60.0 / kCos}; }

RouteingMeasure line(const char* kind, std::vector<geo::LatLon> points, bool directed = false) {
  RouteingMeasure m;
  m.kind = kind;
  m.directed = directed;
  m.lines.push_back(std::move(points));
  return m;
}

// A north-south line at `eastNm`, from 10 nm south to 10 nm north.
RouteingMeasure meridian(const char* kind, double eastNm, bool directed = false, bool northward = true) {
  std::vector<geo::LatLon> pts = {at(eastNm, -10), at(eastNm, 10)};
  if (!northward) std::swap(pts[0], pts[1]);
  return line(kind, pts, directed);
}

// Short one-way lane edges along x = eastNm, northward, every 1 nm.
std::vector<double> laneEdges(double eastNm, bool northward = true) {
  std::vector<double> out;
  for (int k = -10; k < 10; ++k) {
    geo::LatLon a = at(eastNm, k), b = at(eastNm, k + 1);
    if (!northward) std::swap(a, b);
    out.insert(out.end(), {a.lat, a.lon, b.lat, b.lon});
  }
  return out;
}

RouteingData dataOf(std::vector<RouteingMeasure> measures) {
  RouteingData d;
  d.measures = std::move(measures);
  return d;
}

TEST(Routeing, BoundaryClassesFollowKindGeometryAndDirection) {
  struct Case {
    const char* kind;
    bool area, directed;
    BoundaryClass want;
  } cases[] = {
      {"zone", true, false, BoundaryClass::Separation},     {"separation_line", false, false, BoundaryClass::Separation},
      {"lane_pair_offset", true, false, BoundaryClass::Separation}, {"boundary", false, false, BoundaryClass::Limit},
      {"itz", true, false, BoundaryClass::Limit},           {"lane", false, true, BoundaryClass::LaneLine},
      {"flow", false, false, BoundaryClass::Limit},         {"lane", true, true, BoundaryClass::Outline},
      {"dw_route", false, true, BoundaryClass::None},       {"two_way", false, false, BoundaryClass::Limit},
      {"two_way", true, false, BoundaryClass::Outline},     {"precautionary", true, false, BoundaryClass::None},
      {"atba", true, false, BoundaryClass::None},           {"recommended", false, true, BoundaryClass::None},
  };
  for (const Case& c : cases) EXPECT_EQ(boundaryClass(c.kind, c.area, c.directed), c.want) << c.kind;
}

TEST(Routeing, LegDownTheMiddleOfAOneMileLaneHasHalfAMileEachSide) {
  const RouteingIndex index(dataOf({meridian("boundary", -0.5), meridian("boundary", 0.5)}), laneEdges(0));
  const auto r = index.room(at(0, -3), at(0, 3), true);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->port, 0.5, 0.011);
  EXPECT_NEAR(r->stbd, 0.5, 0.011);
  EXPECT_FALSE(r->mirrored);
  EXPECT_TRUE(r->inLane);
}

TEST(Routeing, OpenOuterSideTakesTheInnerSidesRoomWhenInALane) {
  // Northbound lane; the separation zone 0.4 nm to port (west), nothing to starboard within 6 nm.
  const RouteingIndex index(dataOf({meridian("zone", -0.4)}), laneEdges(0));
  const auto r = index.room(at(0, -3), at(0, 3), true);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->port, 0.4, 0.011);
  EXPECT_EQ(r->stbd, r->port);
  EXPECT_TRUE(r->mirrored);
  // Outside any lane the open side stays open.
  const RouteingIndex noLane(dataOf({meridian("zone", -0.4)}), {});
  const auto open = noLane.room(at(0, -3), at(0, 3), true);
  ASSERT_TRUE(open);
  EXPECT_NEAR(open->port, 0.4, 0.011);
  EXPECT_TRUE(std::isinf(open->stbd));
  EXPECT_FALSE(open->mirrored);
}

TEST(Routeing, ACrossedSeparationLineIsNotTheLegsBoundary) {
  // The leg runs from west of the line to east of it at a shallow angle.
  const RouteingIndex index(dataOf({meridian("separation_line", 0), meridian("boundary", 2)}), {});
  const geo::LatLon from = at(-0.3, -3), to = at(0.3, 3);
  const std::vector<geo::LatLon> pts = {from, to};
  EXPECT_EQ(index.crossings(pts).size(), 1u);
  const auto r = index.room(from, to, true);
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::isinf(r->port));  // the crossed line would be within 0.3 nm to port
  EXPECT_GT(r->stbd, 1.6);
}

TEST(Routeing, BoundariesAtRightAnglesOrBeyondSixMilesAreNotMet) {
  const RouteingIndex index(dataOf({line("boundary", {at(-5, 0.5), at(5, 0.5)}), meridian("boundary", 7)}), {});
  EXPECT_FALSE(index.room(at(0, -3), at(0, 3), true));
  EXPECT_TRUE(std::isinf(index.ray(at(0, 0).lat, at(0, 0).lon, 0, 0)));  // ahead, but across the course
  EXPECT_TRUE(std::isinf(index.ray(at(0, 0).lat, at(0, 0).lon, 90, 0)));  // 7 nm away
}

TEST(Routeing, TheOpposingLaneLineCountsAtHalfItsDistance) {
  // Northbound leg; a southbound lane line 2 nm east, a northbound one 2 nm west.
  const RouteingIndex index(dataOf({meridian("lane", 2, true, false), meridian("lane", -2, true, true)}), {});
  const geo::LatLon p = at(0, 0);
  EXPECT_NEAR(index.ray(p.lat, p.lon, 90, 0, 0), 1.0, 1e-6);
  EXPECT_TRUE(std::isinf(index.ray(p.lat, p.lon, 270, 0, 0)));  // same direction: not a boundary
}

TEST(Routeing, RoomIsRoundedDownToHundredthsAndRaisedToAtLeastFiveHundredths) {
  struct Case {
    double offset, want;
  } cases[] = {{0.004 + 0.02, 0.05}, {1.237, 1.23}};
  for (const Case& c : cases) {
    const RouteingIndex index(dataOf({meridian("boundary", c.offset)}), {});
    const auto r = index.room(at(0, -1), at(0, 1), true);
    ASSERT_TRUE(r) << c.offset;
    EXPECT_DOUBLE_EQ(r->stbd, c.want) << c.offset;
  }
}

TEST(Routeing, VeryShortLegsAndEmptyIndicesHaveNoRoom) {
  const RouteingIndex index(dataOf({meridian("boundary", 0.5)}), {});
  const geo::LatLon from = at(0, 0), to{from.lat + 0.01 / (geo::kEarthRadiusNm * geo::kDegToRad), from.lon};
  EXPECT_FALSE(index.room(from, to, true));  // 0.01 nm
  EXPECT_TRUE(index.room(from, {from.lat + 0.02 / 60.0, from.lon}, true));
  EXPECT_FALSE(RouteingIndex().room(at(0, -3), at(0, 3), true));
}

TEST(Routeing, LaneAtFindsEdgesWithOrAgainstTheCourseWithinAThirdOfAMile) {
  const RouteingIndex index(dataOf({}), laneEdges(0));
  const geo::LatLon p = at(0.2, 0.5);
  ASSERT_TRUE(index.laneAt(p.lat, p.lon, 10));
  EXPECT_NEAR(*index.laneAt(p.lat, p.lon, 10), 0.0, 0.01);
  EXPECT_TRUE(index.laneAt(p.lat, p.lon, 185));   // against
  EXPECT_FALSE(index.laneAt(p.lat, p.lon, 60));   // across
  const geo::LatLon far = at(0.4, 0.5);
  EXPECT_FALSE(index.laneAt(far.lat, far.lon, 0));
}

TEST(Routeing, SegmentsAcrossTheAntimeridianAreFound) {
  // A boundary from 179.9°E to 179.9°W at 10°N; a leg along it just south, on both sides of 180°.
  RouteingData d = dataOf({line("boundary", {{10.0, 179.9}, {10.0, -179.9}})});
  const RouteingIndex index(d, {});
  const auto r = index.room({9.99, -179.98}, {9.99, 179.98}, true);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->stbd, 0.6, 0.02);  // westbound: the boundary to the north is on the right
}

// Legs with no boundary in a ray's reach are answered without rays; the reach must still cover
// a boundary nearly 6 nm off, also at 80°N where 6 nm east is over half a degree (five cells).
TEST(Routeing, BoundariesJustWithinReachAreFoundAtAnyLatitude) {
  for (const double lat : {0.0, 50.0, 80.0}) {
    SCOPED_TRACE(lat);
    const double c = std::cos(lat * geo::kDegToRad);
    const auto east = [&](double nm) { return nm / 60.0 / c; };
    const RouteingIndex index(dataOf({line("boundary", {{lat - 0.3, east(5.8)}, {lat + 0.3, east(5.8)}})}), {});
    const auto near = index.room({lat - 0.1, 0}, {lat + 0.1, 0}, true);  // northward, boundary to starboard
    ASSERT_TRUE(near);
    EXPECT_NEAR(near->stbd, 5.8, 0.1);  // the local plane takes cos φ at the sample
    EXPECT_TRUE(std::isinf(near->port));
    EXPECT_TRUE(index.segmentsWithinReach(std::vector<geo::LatLon>{{lat, 0}}));
    EXPECT_FALSE(index.room({lat - 0.1, -east(1)}, {lat + 0.1, -east(1)}, true));  // 6.8 nm off
    EXPECT_FALSE(index.segmentsWithinReach(std::vector<geo::LatLon>{{lat, -east(8)}}));
  }
}

TEST(Routeing, ParseReadsEveryGeometryAndRefusesDamagedDocuments) {
  const std::string doc = R"({"schema_version":1,"attribution":"x","sources":[{"id":"osm","name":"OpenStreetMap"}],
    "features":[{"id":"a","kind":"lane","geometry":{"type":"LineString","coordinates":[[1,50],[1,50.1]]},"directed":true,"source":"osm"},
      {"id":"b","kind":"zone","geometry":{"type":"MultiPolygon","coordinates":[[[[1,50],[1.1,50],[1.1,50.1],[1,50]]]]}},
      {"id":"c","kind":"boundary","geometry":{"type":"Point","coordinates":[1,50]}}]})";
  const RouteingRead r = parseRouteingData(doc);
  ASSERT_TRUE(r.data) << r.error;
  ASSERT_EQ(r.data->measures.size(), 2u);
  EXPECT_TRUE(r.data->measures[0].directed);
  EXPECT_TRUE(r.data->measures[1].area);
  EXPECT_EQ(countRouteing(*r.data).byKind.at("zone"), 1u);
  EXPECT_EQ(RouteingIndex(*r.data, {}).segments().size(), 1u + 3u);
  const char* bad[][2] = {
      {"{", "routeing_merged.json: "},
      {R"({"schema_version":2,"features":[]})", "routeing_merged.json: schema_version is not 1"},
      {R"({"schema_version":1})", "routeing_merged.json: there is no features list"},
      {R"({"schema_version":1,"features":[{"kind":"zone","geometry":{"type":"LineString","coordinates":[[1,"x"]]}}]})",
       "routeing_merged.json: feature 1: a position is not a pair of numbers"},
  };
  for (const auto& [text, error] : bad) {
    const RouteingRead b = parseRouteingData(text);
    EXPECT_FALSE(b.data) << text;
    EXPECT_EQ(b.error.rfind(error, 0), 0u) << b.error;
  }
  // Text after the document, a number the grammar refuses, text that is not UTF-8, and nesting
  // far deeper than any document has (read without recursion, so no stack runs out).
  const std::string deep = R"({"schema_version":1,"features":)" + std::string(200000, '[');
  for (const std::string& text : {std::string(R"({"schema_version":1,"features":[]} x)"),
                                  std::string(R"({"schema_version":1,"features":[01]})"),
                                  std::string("{\"schema_version\":1,\"attribution\":\"\xff\",\"features\":[]}"), deep}) {
    const RouteingRead b = parseRouteingData(text);
    EXPECT_FALSE(b.data);
    EXPECT_EQ(b.error.rfind("routeing_merged.json: not valid JSON", 0), 0u) << b.error;
  }
}

// Every position reads as the nearest double to its text, as the C library reads it: numbers
// near halfway cases, many digits, exponents, and the ends of the ranges.
TEST(Routeing, ParseReadsPositionsToTheNearestDouble) {
  const std::vector<std::string> numbers = {"0.116458", "53.556239", "-179.999999", "179.9999999999999999",
                                            "1e-7", "-0.000001", "4.35", "0.1", "2.2250738585072011e-308",
                                            "9007199254740993", "1.00000000000000011102230246251565404236316680908203125",
                                            "45", "-90", "12.345678901234567890123"};
  std::string features;
  for (const std::string& n : numbers) {
    features += fmt::format(R"({}{{"kind":"lane","geometry":{{"type":"LineString","coordinates":[[{},{}],[0,0]]}}}})",
                            features.empty() ? "" : ",", n, n);
  }
  const RouteingRead r = parseRouteingData(R"({"schema_version":1,"features":[)" + features + "]}");
  ASSERT_TRUE(r.data) << r.error;
  ASSERT_EQ(r.data->measures.size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const double want = std::strtod(numbers[i].c_str(), nullptr);
    EXPECT_EQ(r.data->measures[i].lines[0][0].lon, want) << numbers[i];
    EXPECT_EQ(r.data->measures[i].lines[0][0].lat, want) << numbers[i];
  }
}

TEST(LaneIndex, StepsFollowLaneEdgesOnlyInTheirDirection) {
  const std::vector<double> edges = laneEdges(0);
  const LaneIndex index(edges);
  EXPECT_EQ(index.edges(), 20u);
  const std::vector<geo::LatLon> pts = {at(0, 0), at(0, 1), at(0, 2), at(0, 1), at(3, 1)};
  EXPECT_EQ(index.steps(pts), (std::vector<std::uint8_t>{1, 1, 0, 0}));
  EXPECT_TRUE(index.nearCell(at(0, 0).lat, at(0, 0).lon));
  EXPECT_TRUE(index.nearChain(at(2.5, 0).lat, at(2.5, 0).lon));
  EXPECT_FALSE(index.nearChain(at(3.5, 0).lat, at(3.5, 0).lon));
  EXPECT_FALSE(index.nearCell(kLat + 2, kLon));
  EXPECT_EQ(LaneIndex().steps(pts), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  const std::vector<geo::LatLon> one = {at(0, 0)};
  EXPECT_TRUE(index.steps(one).empty());
}

}  // namespace
}  // namespace korvanta::engine

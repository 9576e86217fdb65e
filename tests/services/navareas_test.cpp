// NAVAREA limits: reading and the areas a route's positions enter, in route order.
#include "services/navareas.hpp"

#include <gtest/gtest.h>

namespace korvanta::services {
namespace {

constexpr const char* kDoc = R"({"areas":[
  {"id":"II","coordinator":"France","c":1,"at":[5,5],"polys":[[[[0,0],[10,0],[10,10],[0,10],[0,0]]]]},
  {"id":"I","coordinator":"United Kingdom","c":0,"at":[5,15],"polys":[[[[0,10],[10,10],[10,20],[0,20],[0,10]]]]},
  {"id":"XVI","coordinator":"Peru","c":2,"at":[185,5],"polys":[[[[180,0],[190,0],[190,10],[180,10],[180,0]]]]}],
  "limits":[],"lines":[]})";

TEST(Navareas, ReadsAreasAndCardTexts) {
  std::string error;
  const auto areas = parseNavareas(kDoc, &error);
  ASSERT_TRUE(areas) << error;
  ASSERT_EQ(areas->size(), 3u);
  EXPECT_EQ(navareaTitle((*areas)[1]), "NAVAREA I");
  EXPECT_EQ(navareaCoordinatorLine((*areas)[1]), "Coordinator: United Kingdom");
  EXPECT_EQ(navareaColour((*areas)[0].c), "#d98a3d");
  EXPECT_EQ(navareaColour(7), "#5bb08a");
  EXPECT_FALSE(parseNavareas("{\"areas\":[]}", &error));
  EXPECT_EQ(error, "The NAVAREA limits have no areas.");
}

TEST(Navareas, RouteOrderByFirstPositionInside) {
  const auto areas = *parseNavareas(kDoc, nullptr);
  // North to south: I first, then II.
  const std::vector<geo::LonLat> route{{5, 15}, {5, 12}, {5, 5}};
  const auto on = navareasOnRoute(areas, route);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(areas[on[0].area].id, "I");
  EXPECT_EQ(areas[on[1].area].id, "II");
  EXPECT_EQ(on[1].firstPos, 2u);
}

TEST(Navareas, OnlyPositionsCountNotLegsAcrossACorner) {
  const auto areas = *parseNavareas(kDoc, nullptr);
  // The leg between two positions outside every area cuts across II's corner near (0, 0); it
  // does not count as entering II.
  const std::vector<geo::LonLat> route{{-1, 2}, {2, -1}};
  EXPECT_TRUE(navareasOnRoute(areas, route).empty());
}

TEST(Navareas, RingsWrittenPastTheMeridianAreFound) {
  const auto areas = *parseNavareas(kDoc, nullptr);
  // XVI's ring runs from 180° to 190°: a position at −175° (or unwrapped, 185°) lies in it.
  EXPECT_TRUE(inNavarea(areas[2], 5, -175));
  EXPECT_TRUE(inNavarea(areas[2], 5, 185));
  EXPECT_FALSE(inNavarea(areas[2], 5, 175));
  EXPECT_TRUE(inNavarea(areas[0], 5, 365));
}

}  // namespace
}  // namespace korvanta::services

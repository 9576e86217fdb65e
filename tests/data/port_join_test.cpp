#include "port_join.hpp"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace korvanta::databuild {
namespace {

// Small maps drawn into one world grid of 3′ cells (1 row = 3 nm). Legend:
//   .  water      #  land      N  lane node on water      n  lane node on land
//   P  the port, on land        p  the port, on water
// Each map sits near 10°N (a cell is about 3 nm square there), at least 50° of longitude from
// the next; the grid is shared by the tests, so no two maps may overlap.
class PortJoinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world_ = std::make_unique<CellFlags>(GridShape{20}); }
  static void TearDownTestSuite() { world_.reset(); }

  // Draws the map with its top-left cell at (row0, col0); returns the port's position.
  geo::LatLon draw(int row0, int col0, const std::vector<std::string>& map) {
    geo::LatLon port{};
    const GridShape& s = world_->shape;
    for (std::size_t r = 0; r < map.size(); ++r) {
      for (std::size_t c = 0; c < map[r].size(); ++c) {
        const int row = row0 + static_cast<int>(r), col = col0 + static_cast<int>(c);
        const char ch = map[r][c];
        world_->set(row, col, ch == '.' || ch == 'N' || ch == 'p');
        if (ch == 'N' || ch == 'n') addNode(net_, s.centre(row, col));
        if (ch == 'P' || ch == 'p') port = s.centre(row, col);
      }
    }
    return port;
  }

  void expectWaterPath(const PortJoiner& joiner, const PortJoin& join) {
    std::vector<geo::LatLon> path = join.approach;
    path.push_back(net_.nodes[static_cast<std::size_t>(join.node)]);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) EXPECT_TRUE(joiner.waterLine(path[i], path[i + 1])) << i;
  }

  static std::unique_ptr<CellFlags> world_;
  LaneNetwork net_;
};

std::unique_ptr<CellFlags> PortJoinTest::world_;

TEST_F(PortJoinTest, GoesRoundAHeadlandOverWater) {
  const geo::LatLon port = draw(1600, 400, {
      "..........................",
      ".N........................",
      "..........................",
      "..........................",
      "..........................",
      "..........................",
      "###############...........",
      "#P............#...........",
      "#.............#...........",
      "#.........................",
      "##########################",
  });
  const PortJoiner joiner(net_, *world_);
  const PortJoin join = joiner.join(port);
  EXPECT_EQ(join.kind, JoinKind::Approach);
  EXPECT_EQ(join.node, 0);
  ASSERT_FALSE(join.approach.empty());
  // The port joins the nearest water, one cell away, and the approach stays on water.
  EXPECT_LT(geo::gcDistanceNm(port.lat, port.lon, join.approach[0].lat, join.approach[0].lon), 4.3);
  expectWaterPath(joiner, join);
  EXPECT_FALSE(joiner.waterLine(port, net_.nodes[0], 1.5, 1.5));  // the straight join would cross land
}

TEST_F(PortJoinTest, JoinsANearNodeStraightWhenNoLandIsInTheWay) {
  const geo::LatLon port = draw(1600, 1400, {
      ".....",
      "..p..",
      "..N..",
  });
  const PortJoin join = PortJoiner(net_, *world_).join(port);
  EXPECT_EQ(join.kind, JoinKind::Direct);
  EXPECT_EQ(join.node, 0);
  EXPECT_TRUE(join.approach.empty());
}

// A lake of side × side cells with the port on its west shore, and open water with the lanes
// 60 cells east of it.
std::vector<std::string> lakeMap(int side) {
  std::vector<std::string> map(static_cast<std::size_t>(side + 4), std::string(static_cast<std::size_t>(side + 70), '#'));
  for (int r = 2; r < side + 2; ++r)
    for (int c = 2; c < side + 2; ++c) map[r][c] = '.';
  map[side / 2][1] = 'P';
  for (auto& row : map)
    for (int c = side + 60; c < side + 66; ++c) row[c] = '.';
  map[side / 2][side + 62] = 'N';
  return map;
}

TEST_F(PortJoinTest, AClosedWaterBodyFarFromTheLanesIsCutOff) {
  const geo::LatLon port = draw(1600, 2400, lakeMap(22));  // 484 cells
  const PortJoin join = PortJoiner(net_, *world_).join(port);
  EXPECT_EQ(join.kind, JoinKind::Cutoff);
  EXPECT_EQ(join.node, 0);  // still the nearest node
  EXPECT_NEAR(join.water.lat, port.lat, 0.06);  // the lake's water next to the port
}

TEST_F(PortJoinTest, ASmallLakeIsARiversPocketAndTheLanesEndShortOfIt) {
  const geo::LatLon port = draw(1600, 6400, lakeMap(12));  // 144 cells
  const PortJoin join = PortJoiner(net_, *world_).join(port);
  EXPECT_EQ(join.kind, JoinKind::LaneEnd);
  EXPECT_EQ(join.node, 0);
}

TEST_F(PortJoinTest, AnInlandPortEndsWhereTheLanesStop) {
  std::vector<std::string> map(5, std::string(45, '#'));
  map[2][1] = 'P';
  map[2][44] = 'n';  // 43 cells ≈ 129 nm east, no water anywhere near
  const geo::LatLon port = draw(1600, 3400, map);
  const PortJoin join = PortJoiner(net_, *world_).join(port);
  EXPECT_EQ(join.kind, JoinKind::LaneEnd);
  EXPECT_EQ(join.node, 0);
  EXPECT_TRUE(join.approach.empty());
}

TEST_F(PortJoinTest, ARiverPortBesideItsLaneJoinsItAcrossTheBank) {
  const geo::LatLon port = draw(1600, 4400, {
      "#####",
      "#P#n#",
      "#####",
  });
  const PortJoin join = PortJoiner(net_, *world_).join(port);
  EXPECT_EQ(join.kind, JoinKind::Near);  // 2 cells ≈ 6 nm, within the near distance
  EXPECT_EQ(join.node, 0);
}

TEST_F(PortJoinTest, WaterStartingFarFromThePortIsALaneEndWithAnApproach) {
  std::vector<std::string> map(7, std::string(40, '#'));
  map[3][1] = 'P';
  for (int c = 10; c < 40; ++c) map[3][c] = '.';  // a river mouth 9 cells (≈ 27 nm) east
  map[3][39] = 'N';
  const geo::LatLon port = draw(1600, 5400, map);
  const PortJoiner joiner(net_, *world_);
  const PortJoin join = joiner.join(port);
  EXPECT_EQ(join.kind, JoinKind::LaneEnd);
  EXPECT_EQ(join.node, 0);
  ASSERT_FALSE(join.approach.empty());
  EXPECT_GT(geo::gcDistanceNm(port.lat, port.lon, join.approach[0].lat, join.approach[0].lon), 20);
  expectWaterPath(joiner, join);
}

TEST_F(PortJoinTest, NearestNodeTakesTheShortWayRoundTheAntimeridian) {
  LaneNetwork net;
  addNode(net, {10, 170});
  addNode(net, {10, -179.9});
  const PortJoiner joiner(net, *world_);
  double nm = 0;
  EXPECT_EQ(joiner.nearestNode({10, 179.9}, &nm), 1);
  EXPECT_NEAR(nm, 0.2 * 60 * std::cos(10 * geo::kDegToRad), 0.1);
}

}  // namespace
}  // namespace korvanta::databuild

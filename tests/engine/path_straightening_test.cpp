#include "engine/path_straightening.hpp"

#include <gtest/gtest.h>

#include "graph_fixture.hpp"

namespace korvanta::engine {
namespace {

using testing::GraphBuilder;
using testing::ids;

// A zig-zag along the equator, one degree a step, with a canal between c and d and an island
// (the line test refuses lines crossing lon 5.5) before g:
//
//   a   c═Canal═d   f       h
//     b           e   g
LaneGraph zigzag() {
  GraphBuilder b;
  const double lat[] = {0, -0.2, 0, 0, -0.2, 0, -0.2, 0};
  const char* id[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
  for (int i = 0; i < 8; ++i) b.node(id[i], lat[i], i);
  for (int i = 0; i + 1 < 8; ++i) {
    const geo::LatLon p{lat[i], double(i)}, q{lat[i + 1], double(i + 1)};
    b.edge(id[i], id[i + 1], geo::gcDistanceNm(p.lat, p.lon, q.lat, q.lon) + 1);  // stored longer than the chord
  }
  b.passage("c|d", "Canal");
  return b.build();
}

TEST(PathStraightening, OpenStretchesBecomeGreatCirclesButPassagesStay) {
  const LaneGraph g = zigzag();
  const std::vector<std::string> path = ids({"a", "b", "c", "d", "e", "f", "g", "h"});
  const PathCum cum = g.pathCum(path, 10);
  const StraightLineTest everywhere = [](geo::LatLon, geo::LatLon) { return true; };
  const StraightPath sp = straightenPath(g, path, cum, everywhere);
  EXPECT_EQ(sp.path, ids({"a", "c", "d", "h"}));
  const double cd = cum.nm[3] - cum.nm[2];  // the canal keeps its stored length
  const double expected = geo::gcDistanceNm(0, 0, 0, 2) + cd + geo::gcDistanceNm(0, 3, 0, 7);
  EXPECT_NEAR(sp.nm, expected, 1e-9);
  EXPECT_LT(sp.nm, cum.nm.back());
  // The mean speed of each replaced stretch is kept: 10 kn without currents.
  EXPECT_NEAR(sp.hours, sp.nm / 10, 1e-9);
}

TEST(PathStraightening, ALineTheTestRefusesIsNotTaken) {
  const LaneGraph g = zigzag();
  const std::vector<std::string> path = ids({"d", "e", "f", "g", "h"});
  const PathCum cum = g.pathCum(path);
  // An island on lon 5.5 north of 0.1°S: lines crossing that meridian must pass south of it, so
  // d–h (along the equator) is refused while d–g (ending at 0.2°S) passes.
  const StraightLineTest island = [](geo::LatLon a, geo::LatLon b) {
    const double t = (5.5 - a.lon) / (b.lon - a.lon);
    if (t <= 0 || t >= 1) return true;
    return a.lat + t * (b.lat - a.lat) < -0.1;
  };
  const StraightPath sp = straightenPath(g, path, cum, island);
  EXPECT_EQ(sp.path, ids({"d", "g", "h"}));
}

TEST(PathStraightening, ShortPathsAndNoTestAreLeftAsTheyAre) {
  const LaneGraph g = zigzag();
  for (const auto& path : {ids({"a", "b"}), ids({"a", "b", "c"})}) {
    const PathCum cum = g.pathCum(path);
    const StraightPath sp = straightenPath(g, path, cum, path.size() == 2 ? StraightLineTest([](geo::LatLon, geo::LatLon) { return true; }) : StraightLineTest{});
    EXPECT_EQ(sp.path, path);
    EXPECT_DOUBLE_EQ(sp.nm, cum.nm.back());
  }
}

}  // namespace
}  // namespace korvanta::engine

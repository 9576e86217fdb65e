// Well-known voyages on the shipped lane graph, port list and sea mask: the routes must be the
// ones a navigator expects. Skipped when the data build has not run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "engine/arctic_routes.hpp"
#include "engine/graph_loader.hpp"
#include "engine/passage_avoidance.hpp"
#include "engine/routeing.hpp"
#include "engine/voyage_router.hpp"
#include "voyage/ports.hpp"

namespace korvanta::engine {
namespace {

using ::testing::Contains;
using ::testing::Not;

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

struct RealData {
  std::optional<LaneGraph> graph;
  std::optional<voyage::PortList> ports;
  std::optional<SeaMask> mask;
  std::optional<RouteingData> routeing;
};

const RealData& realData() {
  static const std::unique_ptr<RealData> data = [] {
    auto d = std::make_unique<RealData>();
    const std::filesystem::path dir = std::filesystem::path(KORVANTA_DATA_ROOT) / "data";
    const auto graph = readFile(dir / "graph.json");
    const auto ports = readFile(dir / "ports.json");
    const auto mask = readFile(dir / "seamask.bin");
    if (!graph || !ports || !mask) return d;
    d->graph = std::move(loadLaneGraph(*graph).graph);
    voyage::LoadedPorts p = voyage::loadPortList(*ports);
    if (p.ok) d->ports = std::move(p.list);
    d->mask = std::move(decodeSeaMask(*mask).mask);
    if (const auto routeing = readFile(dir / "routeing_merged.json")) d->routeing = std::move(parseRouteingData(*routeing).data);
    return d;
  }();
  return *data;
}

class RealVoyage : public ::testing::Test {
 protected:
  void SetUp() override {
    const RealData& d = realData();
    if (!d.graph || !d.ports || !d.mask) GTEST_SKIP() << "no shipped data under " << KORVANTA_DATA_ROOT;
    graph_.emplace(*d.graph);
    router_ = std::make_unique<VoyageRouter>(*graph_, [] { return &*realData().mask; });
  }
  RouteStop port(const char* locode) const {
    const voyage::Port* p = realData().ports->find(locode);
    EXPECT_NE(p, nullptr) << locode;
    const geo::LatLon at = p->laneEnd ? *p->laneEnd : geo::LatLon{p->lat, p->lon};
    return {p->id, at.lat, at.lon, p->node};
  }
  ComputedRoute plan(std::vector<RouteStop> stops, std::vector<std::string> blocked = {}) {
    VoyageQuery q;
    q.stops = std::move(stops);
    q.blocked = std::move(blocked);
    VoyageAnswer a = router_->voyage(q);
    EXPECT_TRUE(a.route) << a.error;
    return a.route ? std::move(*a.route) : ComputedRoute{};
  }
  static double maxJumpDeg(const ComputedRoute& r) {
    double jump = 0;
    for (std::size_t i = 1; i < r.coords.size(); ++i) jump = std::max(jump, std::abs(r.coords[i].lon - r.coords[i - 1].lon));
    return jump;
  }
  static double minLat(const ComputedRoute& r) {
    double m = 90;
    for (const geo::LonLat& p : r.coords) m = std::min(m, p.lat);
    return m;
  }

  std::optional<LaneGraph> graph_;
  std::unique_ptr<VoyageRouter> router_;
};

TEST_F(RealVoyage, RotterdamToSingaporeGoesThroughSuez) {
  const ComputedRoute r = plan({port("NLRTM"), port("SGSIN")});
  EXPECT_THAT(r.passages, Contains("Suez Canal"));
  EXPECT_THAT(familiesOf(r.passages, chokepointFamilies(*graph_)), Contains("Via Suez Canal"));
  EXPECT_GT(r.totalNm, 8000);
  EXPECT_LT(r.totalNm, 8800);
}

TEST_F(RealVoyage, WithSuezAndTheArcticPassagesBlockedItRoundsTheCape) {
  // Suez alone blocked, the shortest way is the Northern Sea Route; a navigator who wants the
  // Cape blocks the Arctic passages as well.
  const ComputedRoute arctic = plan({port("NLRTM"), port("SGSIN")}, {"Suez Canal"});
  EXPECT_THAT(arctic.passages, Not(Contains("Suez Canal")));
  const ComputedRoute r =
      plan({port("NLRTM"), port("SGSIN")}, {"Northeast Passage", "Northwest Passage", "Suez Canal"});
  EXPECT_THAT(r.passages, Not(Contains("Suez Canal")));
  EXPECT_LT(minLat(r), -34.0);  // south of the Cape of Good Hope
  EXPECT_GT(r.totalNm, 11000);
  EXPECT_LT(r.totalNm, 12500);
}

TEST_F(RealVoyage, ShanghaiToLosAngelesCrossesThePacificAsOneContinuousLine) {
  const ComputedRoute r = plan({port("CNSHA"), port("USLAX")});
  EXPECT_THAT(r.passages, Not(Contains("Panama Canal")));
  EXPECT_GT(r.totalNm, 5400);
  EXPECT_LT(r.totalNm, 6400);
  EXPECT_LT(maxJumpDeg(r), 10);
  EXPECT_GT(r.coords.back().lon, 180);  // unwrapped east of the antimeridian
}

TEST_F(RealVoyage, FreePositionsAcrossTheAntimeridianJoinTheLanesAndStayContinuous) {
  const ComputedRoute r = plan({{"wp:c1", 35, 150, ""}, {"wp:c2", 40, -140, ""}});
  EXPECT_LT(maxJumpDeg(r), 10);
  EXPECT_GT(r.coords.back().lon, 180);
  EXPECT_LT(r.totalNm, geo::gcDistanceNm(35, 150, 40, -140) * 1.05);
}

TEST_F(RealVoyage, ExtraPricesSuezOnAThreeLegVoyage) {
  std::vector<RouteStop> stops = {port("NLRTM"), port("EGPSD"), port("SGSIN"), port("CNSHA")};
  const ComputedRoute r = plan(stops);
  const std::optional<double> total = router_->extra(stops, {}, "Strait of Gibraltar", r.legNm, r.legPassages);
  ASSERT_TRUE(total);
  EXPECT_GT(*total, r.totalNm);
  const std::optional<double> unchanged = router_->extra(stops, {}, "Kiel Canal", r.legNm, r.legPassages);
  EXPECT_DOUBLE_EQ(*unchanged, r.totalNm);
}

// The planner's default: the Arctic passages avoided unless allowed.
TEST_F(RealVoyage, ArcticPassagesAreAvoidedByDefault) {
  const std::vector<std::string> none;
  const ComputedRoute hamburg = plan({port("DEHAM"), port("CNSHA")}, effectiveBlocked(none, *graph_, false));
  EXPECT_THAT(hamburg.passages, Contains("Suez Canal"));
  EXPECT_THAT(hamburg.passages, Not(Contains("Northeast Passage")));

  const std::vector<std::string> suez{"Suez Canal"};
  const ComputedRoute cape = plan({port("NLRTM"), port("SGSIN")}, effectiveBlocked(suez, *graph_, false));
  EXPECT_THAT(cape.passages, Not(Contains("Suez Canal")));
  EXPECT_LT(minLat(cape), -34.0);  // south of the Cape of Good Hope

  // Murmansk stays reachable with the defaults.
  const RouteStop murmansk = port("RUMMK");
  EXPECT_EQ(arcticPassageAt(*graph_, murmansk.node), std::nullopt);
  const ComputedRoute north = plan({port("NLRTM"), murmansk}, effectiveBlocked(none, *graph_, false));
  EXPECT_LT(north.totalNm, 2500);
}

TEST_F(RealVoyage, BlockingTheNortheastPassageRemovesEveryArcticShortcut) {
  const ComputedRoute r = plan({port("DEHAM"), port("CNSHA")}, {"Northeast Passage"});
  for (const geo::LonLat& p : r.coords) {
    const double lon = geo::wrapLon(p.lon);
    if (lon >= 40 || lon <= -170) {
      EXPECT_LE(p.lat, 72.0) << lon;
    }
  }
}

// The traffic lanes of the Dover Strait scheme, from the routeing measures: the south-west-bound
// lane on the English side and the north-east-bound lane on the French side.
class RealLanes : public RealVoyage {
 protected:
  void SetUp() override {
    RealVoyage::SetUp();
    if (IsSkipped()) return;
    if (!realData().routeing) GTEST_SKIP() << "no routeing_merged.json under " << KORVANTA_DATA_ROOT;
  }
  // The lane line whose first point is nearest `start` (the data's own lane ways).
  static std::vector<geo::LatLon> laneLine(geo::LatLon start) {
    std::vector<geo::LatLon> best;
    double bestNm = 5;
    for (const RouteingMeasure& m : realData().routeing->measures) {
      if (m.kind != "lane" || !m.directed || m.area) continue;
      const geo::LatLon p = m.lines.front().front();
      const double nm = geo::gcDistanceNm(p.lat, p.lon, start.lat, start.lon);
      if (nm < bestNm) bestNm = nm, best = m.lines.front();
    }
    return best;
  }
  static double distanceToLine(geo::LatLon p, const std::vector<geo::LatLon>& line) {
    double d = 1e9;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) d = std::min(d, geo::crossTrackNm(p, line[i], line[i + 1]));
    return d;
  }
  // The route's points in the narrows, each nearer the lane it should keep to than the other.
  static int pointsKeepingTo(const ComputedRoute& r, const std::vector<geo::LatLon>& own, const std::vector<geo::LatLon>& other) {
    int n = 0;
    for (const geo::LonLat& c : r.coords) {
      if (c.lon < 1.3 || c.lon > 1.75 || c.lat < 50.9 || c.lat > 51.15) continue;
      const geo::LatLon p{c.lat, c.lon};
      EXPECT_LT(distanceToLine(p, own), distanceToLine(p, other)) << p.lat << ", " << p.lon;
      ++n;
    }
    return n;
  }
};

TEST_F(RealLanes, RotterdamAndLeHavreTakeOppositeLanesOfTheDoverStrait) {
  const std::vector<geo::LatLon> southWest = laneLine({51.5394, 2.0839});
  const std::vector<geo::LatLon> northEast = laneLine({50.3205, 0.0352});
  ASSERT_FALSE(southWest.empty());
  ASSERT_FALSE(northEast.empty());
  const ComputedRoute out = plan({port("NLRTM"), port("FRLEH")});
  const ComputedRoute back = plan({port("FRLEH"), port("NLRTM")});
  EXPECT_GE(pointsKeepingTo(out, southWest, northEast), 3);
  EXPECT_GE(pointsKeepingTo(back, northEast, southWest), 3);
  EXPECT_THAT(out.passages, Contains("Dover Strait"));
  EXPECT_THAT(back.passages, Contains("Dover Strait"));
  // Blocking the strait still keeps both ways out of it.
  const ComputedRoute around = plan({port("NLRTM"), port("FRLEH")}, {"Dover Strait"});
  EXPECT_THAT(around.passages, Not(Contains("Dover Strait")));
}

TEST_F(RealLanes, ALegInTheSingaporeStraitLaneHasRoomAndTheOpenOceanNone) {
  const std::vector<double> shortEdges = graph_->laneEdges(2.5);
  const RouteingIndex index(*realData().routeing, shortEdges);
  const ComputedRoute r = plan({port("SGSIN"), port("MYPKG")});
  int inStrait = 0;
  for (std::size_t i = 0; i + 1 < r.wpts.size(); ++i) {
    const geo::LatLon a = r.wpts[i], b = r.wpts[i + 1];
    if (a.lon < 103.5 || a.lon > 104.3 || a.lat < 1.0 || a.lat > 1.35) continue;
    const std::optional<LegRoom> room = index.room(a, b, true);
    if (!room || !room->inLane) continue;
    ++inStrait;
    // The scheme is a few miles wide: the room ends at the lane, well inside the outer limits.
    EXPECT_LT(room->port, 3.0);
    EXPECT_LT(room->stbd, 3.0);
  }
  EXPECT_GE(inStrait, 2);
  EXPECT_FALSE(index.room({30, -40}, {30.5, -40}, true));
}

}  // namespace
}  // namespace korvanta::engine

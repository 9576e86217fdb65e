// Current tables from synthetic current fields, the speed over ground, month loading and the
// request modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "engine/currents.hpp"
#include "engine/voyage_router.hpp"
#include "geo/geodesy.hpp"
#include "graph_fixture.hpp"

namespace korvanta::engine {
namespace {

using ::testing::ElementsAre;
using testing::GraphBuilder;

double gc(double lat1, double lon1, double lat2, double lon2) { return geo::gcDistanceNm(lat1, lon1, lat2, lon2); }

// A uniform current everywhere, counting the samples taken.
class UniformField : public CurrentField {
 public:
  UniformField(double e, double n) : e_(e), n_(n) {}
  std::optional<CurrentSample> sample(double lon, double lat) const override {
    points.push_back({lat, lon});
    return CurrentSample{e_, n_};
  }
  mutable std::vector<geo::LatLon> points;

 private:
  double e_, n_;
};

// A westward current (towards −lon) of `ms` north of latitude 0.9°, nothing elsewhere.
class NorthernWestSet : public CurrentField {
 public:
  explicit NorthernWestSet(double ms) : ms_(ms) {}
  std::optional<CurrentSample> sample(double, double lat) const override {
    if (lat > 0.9) return CurrentSample{-ms_, 0};
    return std::nullopt;
  }

 private:
  double ms_;
};

TEST(Currents, SogCrabsAgainstTheCrossCurrentAndNeverDropsBelowHalfAKnot) {
  LaneGraph g = GraphBuilder().node("A").node("B").edge("A", "B", 10).build();
  struct Case {
    float along, cross;
    double speed, sog;
  } cases[] = {
      {-2, 3, 12, std::sqrt(144.0 - 9.0) - 2},  // 9.62 kn
      {-1, 13, 12, 0.5},                        // the ship cannot hold its track: the floor
      {0, 0, 12, 12},
      {1.5, 0, 10, 11.5},
  };
  for (const Case& c : cases) {
    const std::vector<float> along{c.along}, cross{c.cross};
    ASSERT_TRUE(g.setCurrentTables(along, cross));
    const int fwd = g.e2half()[0];
    EXPECT_NEAR(g.sog(fwd, c.speed), c.sog, 1e-6) << c.along << " " << c.cross;
  }
  const std::vector<float> along{-2}, cross{3};
  g.setCurrentTables(along, cross);
  EXPECT_NEAR(g.sog(g.e2half()[0], 12), 9.62, 0.005);
  EXPECT_NEAR(g.sog(g.e2half()[1], 12), std::sqrt(135.0) + 2, 1e-6);  // the backward half-edge gains
}

TEST(Currents, ShortEdgesAreSampledOnceAtTheMiddleAndLongOnesTwelveTimes) {
  EXPECT_EQ(currentParts(30), 1);
  EXPECT_EQ(currentParts(60), 1);
  EXPECT_EQ(currentParts(61), 2);
  EXPECT_EQ(currentParts(700), 12);
  EXPECT_EQ(currentParts(5000), 12);
  EXPECT_EQ(currentParts(0), 1);

  const double lon30 = 30.0 / gc(0, 0, 0, 1);
  LaneGraph shortEdge = GraphBuilder().node("A", 0, 0).node("B", 0, lon30).edge("A", "B", 30).build();
  UniformField f(1, 0);
  const EdgeCurrentTables t = edgeCurrentTables(shortEdge, f);
  ASSERT_EQ(f.points.size(), 1u);
  EXPECT_NEAR(f.points[0].lon, lon30 / 2, 1e-9);
  EXPECT_NEAR(t.along[0], geo::kKnotsPerMs, 1e-5);  // 1 m/s straight along
  EXPECT_NEAR(t.cross[0], 0, 1e-6);

  LaneGraph longEdge = GraphBuilder().node("A", 0, 0).node("B", 0, 700.0 / 60).edge("A", "B", 700).build();
  UniformField g(0, 1);  // northward: across an eastward edge
  const EdgeCurrentTables u = edgeCurrentTables(longEdge, g);
  EXPECT_EQ(g.points.size(), 12u);
  EXPECT_NEAR(u.along[0], 0, 1e-6);
  EXPECT_NEAR(u.cross[0], geo::kKnotsPerMs, 1e-5);
}

TEST(Currents, WithoutFieldValuesTheTablesAreZeroAndSogIsTheSpeed) {
  LaneGraph g = GraphBuilder().node("A", 0, 0).node("B", 0, 1).edge("A", "B", 60).build();
  NorthernWestSet f(1);  // nothing at the equator
  setCurrents(g, &f);
  ASSERT_TRUE(g.hasCurrentTables());
  EXPECT_EQ(g.alongKn(0), 0.0f);
  EXPECT_EQ(g.crossKn(0), 0.0f);
  EXPECT_EQ(g.sog(0, 12), 12);
  setCurrents(g, nullptr);
  EXPECT_FALSE(g.hasCurrentTables());
}

//   A(1, 0) ── M(1, 2) ── D(1, 4)     the short way, along latitude 1° in a westward set
//        ╲                ╱
//          ── S(−1, 2) ──            the long way, in still water
// Eastward at 10 kn the set costs more time than the detour: the quickest route is southern.
TEST(Currents, AnAdverseCurrentMakesTheTimeRouteDifferFromTheDistanceRoute) {
  GraphBuilder b;
  b.node("A", 1, 0).node("M", 1, 2).node("D", 1, 4).node("S", -1, 2);
  b.edge("A", "M", gc(1, 0, 1, 2)).edge("M", "D", gc(1, 2, 1, 4));
  b.edge("A", "S", gc(1, 0, -1, 2)).edge("S", "D", gc(-1, 2, 1, 4));
  LaneGraph g = b.build();
  NorthernWestSet field(3);  // about 5.8 kn against a ship on the northern route
  setCurrents(g, &field);
  VoyageRouter router(g, [] { return static_cast<const SeaMask*>(nullptr); });
  router.setMonth("2026-03");

  const std::vector<RouteStop> stops = {{"a", 1, 0, "A"}, {"d", 1, 4, "D"}};
  const VoyageQuery dist = planQuery(RequestMode::Dist, stops, {}, true, router.month(), 10);
  const VoyageQuery opt = planQuery(RequestMode::Auto, stops, {}, true, router.month(), 10);
  EXPECT_FALSE(dist.useOpt);
  EXPECT_TRUE(dist.withHours);
  EXPECT_TRUE(opt.useOpt);
  const ComputedRoute d = *router.voyage(dist).route;
  const ComputedRoute o = *router.voyage(opt).route;
  EXPECT_EQ(d.wpts.size(), 3u + 2 - 2);  // A, M, D (stops coincide with their nodes)
  EXPECT_EQ(d.wpts[1], (geo::LatLon{1, 2}));
  EXPECT_EQ(o.wpts[1], (geo::LatLon{-1, 2}));
  EXPECT_GT(o.totalNm, d.totalNm);
  EXPECT_LT(*o.totalHours, *d.totalHours);
  EXPECT_NEAR(*savedHours(o, d), *d.totalHours - *o.totalHours, 1e-12);
  // Without optimisation switched on, "auto" is the plain distance request without hours.
  const VoyageQuery off = planQuery(RequestMode::Auto, stops, {}, false, router.month(), 10);
  EXPECT_FALSE(off.useOpt);
  EXPECT_FALSE(off.withHours);
  EXPECT_EQ(off.speedKn, 0);
  EXPECT_FALSE(off.month);
}

class FakeMonths : public CurrentMonthSource {
 public:
  std::optional<std::vector<std::pair<int, std::string>>> manifest() override { return list; }
  std::shared_ptr<const CurrentField> load(const std::string& key) override {
    loads.push_back(key);
    if (key == broken) return nullptr;
    return std::make_shared<UniformField>(0.5, 0);
  }
  std::optional<std::vector<std::pair<int, std::string>>> list;
  std::string broken;
  std::vector<std::string> loads;
};

TEST(Currents, MonthLoadingFollowsTheEtdAndKeepsTheOldTablesOnFailure) {
  LaneGraph g = GraphBuilder().node("A", 0, 0).node("B", 0, 1).edge("A", "B", 60).build();
  VoyageRouter router(g, [] { return static_cast<const SeaMask*>(nullptr); });
  FakeMonths months;
  months.list = std::vector<std::pair<int, std::string>>{{1, "m01"}, {3, "m03"}, {10, "m10"}};
  const std::int64_t march = 1772352000000;  // 2026-03-01T08:00Z
  const std::int64_t october = 1791360000000;  // 2026-10-07
  EXPECT_EQ(departureMonth(march, october), 3);
  EXPECT_EQ(departureMonth(std::nullopt, october), 10);
  EXPECT_EQ(departureMonth(std::int64_t{1772323199999}, 0), 2);   // 2026-02-28T23:59:59.999Z
  EXPECT_EQ(departureMonth(std::int64_t{-1}, 0), 12);              // 1969-12-31
  EXPECT_EQ(departureMonth(std::int64_t{951782400000}, 0), 2);     // 2000-02-29
  EXPECT_EQ(monthKeyOf(*months.list, 7), "m01");  // no entry: the first key

  ASSERT_TRUE(loadCurrentMonth(router, months, march, october));
  EXPECT_EQ(router.month(), "m03");
  EXPECT_TRUE(loadCurrentMonth(router, months, march, october));
  EXPECT_THAT(months.loads, ElementsAre("m03"));  // the same month is not loaded again

  months.broken = "m10";
  EXPECT_FALSE(loadCurrentMonth(router, months, std::nullopt, october));
  EXPECT_EQ(router.month(), "m03");
  EXPECT_TRUE(g.hasCurrentTables());
  months.list.reset();
  EXPECT_FALSE(loadCurrentMonth(router, months, march, october));
}

}  // namespace
}  // namespace korvanta::engine

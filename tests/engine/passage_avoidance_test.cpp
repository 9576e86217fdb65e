// Passage gates, chokepoint families, the extra-distance text and pricing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/passage_avoidance.hpp"
#include "geo/geodesy.hpp"
#include "graph_fixture.hpp"

namespace korvanta::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::GraphBuilder;

double gc(double lat1, double lon1, double lat2, double lon2) { return geo::gcDistanceNm(lat1, lon1, lat2, lon2); }

TEST(PassageGates, PlacedByTheirLocationOrTheMeanOfTheirKeysNodesAcrossTheAntimeridian) {
  GraphBuilder b;
  b.node("A", 10, 179).node("B", 12, -179).node("C", 0, 0).node("D", 2, 2).node("E", 4, 4);
  b.edge("A", "B", 120).edge("C", "D", 170).edge("D", "E", 170);
  b.passage("A|B", "Bering Strait")
      .passage("C|D", "Panama Canal Cocoli locks")
      .passage("D|E", "Panama Canal Miraflores locks");
  b.passageLoc("Panama Canal Cocoli locks", 50, 50);  // dropped with the merge
  b.passageLoc("Suez Canal", 30.5, 32.3);               // a gate without keys
  const std::vector<PassageGate> gates = passageGates(b.build());
  ASSERT_EQ(gates.size(), 3u);
  EXPECT_EQ(gates[0].name, "Bering Strait");
  EXPECT_NEAR(gates[0].lat, 11, 1e-12);
  EXPECT_NEAR(std::abs(gates[0].lon), 180, 1e-9);
  EXPECT_EQ(gates[1].name, "Panama Canal");
  EXPECT_NEAR(gates[1].lat, (0 + 2 + 2 + 4) / 4.0, 1e-12);
  EXPECT_NEAR(gates[1].lon, 2, 1e-12);
  EXPECT_EQ(gates[2].name, "Suez Canal");
  EXPECT_EQ(gates[2].lat, 30.5);
}

TEST(PassageGates, SavedNamesAreMergedOnReadBack) {
  const std::vector<std::string> saved = {"Panama Canal Miraflores locks", "Kiel Canal", "Panama Canal"};
  EXPECT_THAT(mergePassageNames(saved), ElementsAre("Panama Canal", "Kiel Canal"));
}

TEST(ChokepointFamilies, MatchByKeywordInTableOrderAndOnlyWhenTheGraphHasThem) {
  GraphBuilder b;
  b.node("A").node("B").node("C").node("D").edge("A", "B", 1).edge("B", "C", 1).edge("C", "D", 1);
  b.passage("A|B", "Suez Canal").passage("B|C", "Strait of Gibraltar").passage("C|D", "Dover Strait (TSS)");
  const std::vector<ChokepointFamily> fams = chokepointFamilies(b.build());
  ASSERT_EQ(fams.size(), 3u);
  const std::vector<std::string> passages = {"DOVER STRAIT (TSS)", "Suez Canal", "Kiel Canal"};
  EXPECT_THAT(familiesOf(passages, fams), ElementsAre("Via Suez Canal", "Via Dover Strait"));
  EXPECT_THAT(familiesOf(passages, chokepointFamilyTable()),
              ElementsAre("Via Suez Canal", "Via Dover Strait", "Via Kiel Canal"));
  EXPECT_THAT(familiesOf({}, fams), IsEmpty());
}

TEST(ExtraText, AltRouteUpToOneNmAndAPlusWithTheDistanceAbove) {
  EXPECT_EQ(extraText(std::nullopt), "");
  EXPECT_EQ(extraText(0.6), "alt route");
  EXPECT_EQ(extraText(1.0), "alt route");
  EXPECT_EQ(extraText(1.4), "+1 nm");
  EXPECT_EQ(extraText(3456.4), "+3,456 nm");
  EXPECT_EQ(extraText(100, geo::DistanceUnit::Km), "+185 km");
}

// A ── B ── C with B–C "Kiel Canal"; B – N – C the way round.
TEST(ExtraNm, PricesAPassageByTheDetourAndMemoisesPerBlockedSet) {
  GraphBuilder b;
  b.node("A", 0, 0).node("B", 0, 1).node("C", 0, 2).node("N", 3, 1.5);
  b.edge("A", "B", gc(0, 0, 0, 1)).edge("B", "C", gc(0, 1, 0, 2));
  b.edge("B", "N", gc(0, 1, 3, 1.5)).edge("N", "C", gc(3, 1.5, 0, 2));
  b.passage("B|C", "Kiel Canal");
  LaneGraph g = b.build();
  VoyageRouter router(g, [] { return static_cast<const SeaMask*>(nullptr); });
  PricedRoute route;
  route.stops = {{"a", 0, 0, "A"}, {"b", 0, 1, "B"}, {"c", 0, 2, "C"}};
  VoyageQuery q;
  q.stops = route.stops;
  const ComputedRoute r = *router.voyage(q).route;
  route.totalNm = r.totalNm;
  route.legNm = r.legNm;
  route.legPassages = r.legPassages;

  ExtraDistanceMemo memo;
  const double detour = gc(0, 1, 3, 1.5) + gc(3, 1.5, 0, 2) - gc(0, 1, 0, 2);
  EXPECT_NEAR(*extraNm(router, route, "Kiel Canal", memo), detour, 1e-9);
  EXPECT_NEAR(*extraNm(router, route, "Dover Strait", memo), 0, 1e-12);
  EXPECT_EQ(memo.size(), 3u);  // "", "Kiel Canal", "Dover Strait"
  route.optimised = true;
  EXPECT_NEAR(*extraNm(router, route, "Kiel Canal", memo), detour, 1e-9);
  route.stops.pop_back();
  memo.useStops(route.stops);
  EXPECT_EQ(memo.size(), 0u);
}

}  // namespace
}  // namespace korvanta::engine

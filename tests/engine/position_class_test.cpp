// The position check: sea, land, inland and cut off, with land polygons drawn as predicates.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/position_class.hpp"
#include "geo/geodesy.hpp"
#include "graph_fixture.hpp"
#include "sea_mask_fixture.hpp"

namespace korvanta::engine {
namespace {

using testing::GraphBuilder;

// One node N at the origin (with a neighbour so that it is a real lane node).
LaneGraph originGraph() { return GraphBuilder().node("N", 0, 0).node("M", 0, -1).edge("N", "M", 60).build(); }

double degForNm(double nm) { return nm / geo::gcDistanceNm(0, 0, 1, 0); }

TEST(PositionClass, LandNearTheLanesIsLandAndFarFromThemInland) {
  const LaneGraph g = originGraph();
  PositionClassifier c(g, [] { return static_cast<const SeaMask*>(nullptr); });
  const PositionClassifier::PolygonTest eastIsLand = [](double, double lon) { return lon > 0.1; };
  struct Case {
    double nm;
    PositionKind kind;
  } cases[] = {{20, PositionKind::Land}, {49, PositionKind::Land}, {80, PositionKind::Inland}};
  for (const Case& k : cases) {
    const PositionClass p = c.classify(0, degForNm(k.nm), &eastIsLand);
    EXPECT_EQ(p.kind, k.kind) << k.nm;
    EXPECT_NEAR(p.joinNm, k.nm, 1e-6);
  }
}

TEST(PositionClass, SeaBehindALandStripFarFromTheLanesIsCutOff) {
  const LaneGraph g = originGraph();
  const SeaMask unsafe = masks::decodeOrDie(masks::encodeMask(masks::uniformMask({})));
  PositionClassifier withMask(g, [&] { return &unsafe; });
  // Land only on a strip between 0.5° and 0.6° north: the position 80 nm north is water.
  const PositionClassifier::PolygonTest strip = [](double lat, double) { return lat > 0.5 && lat < 0.6; };
  const PositionClass far = withMask.classify(degForNm(80), 0, &strip);
  EXPECT_EQ(far.kind, PositionKind::Cutoff);
  EXPECT_NEAR(far.joinNm, 80, 1e-6);
  // Within 50 nm nothing is walked.
  EXPECT_EQ(withMask.classify(degForNm(40), 0, &strip).kind, PositionKind::Sea);
  // A safe straight line to the node means open sea, whatever the polygons say about the way.
  const SeaMask safe = masks::decodeOrDie(masks::encodeMask(masks::uniformMask({0})));
  PositionClassifier openSea(g, [&] { return &safe; });
  EXPECT_EQ(openSea.classify(degForNm(80), 0, &strip).kind, PositionKind::Sea);
}

TEST(PositionClass, WithoutPolygonsTheAnswerIsSeaAndNotCached) {
  const LaneGraph g = originGraph();
  PositionClassifier c(g, nullptr);
  EXPECT_EQ(c.classify(5, 5, nullptr).kind, PositionKind::Sea);
  EXPECT_EQ(c.cacheSize(), 0u);
  const PositionClassifier::PolygonTest all = [](double, double) { return true; };
  EXPECT_EQ(c.classify(0, degForNm(20), &all).kind, PositionKind::Land);
  EXPECT_EQ(c.cacheSize(), 1u);
  // The cached answer holds for positions equal to 4 decimals.
  EXPECT_EQ(c.classify(0.00001, degForNm(20), nullptr).kind, PositionKind::Land);
}

// Hands out one coastline document at once.
class OneDocument : public platform::LandSource {
 public:
  explicit OneDocument(platform::CoastlineDocument d) : doc_(std::move(d)) {}
  void fetchCoastline(Done done) override { done(doc_); }

 private:
  platform::CoastlineDocument doc_;
};

TEST(PositionClass, WaitsForTheLandPolygonsAndFallsBackToSeaWhenTheyFail) {
  const LaneGraph g = originGraph();
  // Land: the square 0.1…2° east, 0…2° north.
  OneDocument square({true, R"({"type":"Polygon","coordinates":[[[0.1,0],[2,0],[2,2],[0.1,2],[0.1,0]]]})", {}});
  LandCheck land(square, [] { return static_cast<const SeaMask*>(nullptr); });
  PositionClassifier c(g, nullptr);
  std::optional<PositionClass> got;
  c.classify(land, 0.5, 0.5, [&](PositionClass p) { got = p; });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, PositionKind::Land);

  OneDocument missing({false, {}, "failed to load land.geojson: 404"});
  LandCheck none(missing, nullptr);
  PositionClassifier d(g, nullptr);
  got.reset();
  d.classify(none, 0.5, 0.5, [&](PositionClass p) { got = p; });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, PositionKind::Sea);
  EXPECT_EQ(d.cacheSize(), 0u);
}

TEST(PositionClass, UserTexts) {
  EXPECT_EQ(positionNoteText({PositionKind::Sea, 3}, "3 nm"), "");
  EXPECT_EQ(positionNoteText({PositionKind::Land, 0.4}, "0 nm"), "On land: the route joins the sea lanes right here.");
  EXPECT_EQ(positionNoteText({PositionKind::Inland, 80}, "80 nm"), "On land: the route joins the sea lanes 80 nm away.");
  EXPECT_EQ(positionNoteText({PositionKind::Cutoff, 90}, "90 nm"),
            "No sea lane can be reached from here without crossing land: the nearest is 90 nm away.");
  EXPECT_EQ(positionRefusalText({PositionKind::Inland, 80}, "80 nm"),
            "That position is on land, 80 nm from the nearest sea lane. Enter a position at sea.");
  EXPECT_EQ(positionRefusalText({PositionKind::Cutoff, 90}, "90 nm"),
            "No sea lane can be reached from that position without crossing land: the nearest is 90 nm away. "
            "Enter a position on the open sea.");
  EXPECT_EQ(positionRefusalText({PositionKind::Land, 20}, "20 nm"), "");
}

}  // namespace
}  // namespace korvanta::engine

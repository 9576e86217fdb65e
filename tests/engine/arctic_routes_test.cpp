#include "engine/arctic_routes.hpp"

#include <gtest/gtest.h>

#include "graph_fixture.hpp"

namespace korvanta::engine {
namespace {

using testing::GraphBuilder;

//   a ─── b ═Northeast═ c ═Northeast═ d        (d: every edge Arctic)
//         └─ e ═Suez Canal═ f
LaneGraph arcticGraph() {
  return GraphBuilder()
      .node("a", 60, 0)
      .node("b", 70, 30)
      .node("c", 75, 80)
      .node("d", 72, 120)
      .node("e", 30, 32)
      .node("f", 29, 33)
      .edge("a", "b", 10)
      .edge("b", "c", 10)
      .edge("c", "d", 10)
      .edge("b", "e", 10)
      .edge("e", "f", 10)
      .passage("b|c", "Northeast Passage")
      .passage("c|d", "Northeast Passage")
      .passage("e|f", "Suez Canal")
      .build();
}

TEST(ArcticRoutes, DefaultSetHoldsTheGraphsArcticPassagesUnlessAllowed) {
  const LaneGraph g = arcticGraph();
  const std::vector<DefaultAvoid> d = defaultAvoided(g, false);
  ASSERT_EQ(d.size(), 1u);  // the graph has no Northwest Passage
  EXPECT_EQ(d[0].name, "Northeast Passage");
  EXPECT_NE(d[0].reason.find("Allow Arctic routes"), std::string::npos);
  EXPECT_TRUE(defaultAvoided(g, true).empty());

  const std::vector<std::string> user{"Suez Canal", "Northeast Passage", "Suez Canal"};
  EXPECT_EQ(effectiveBlocked(user, g, false), (std::vector<std::string>{"Northeast Passage", "Suez Canal"}));
  EXPECT_EQ(effectiveBlocked(std::vector<std::string>{"Suez Canal"}, g, true), std::vector<std::string>{"Suez Canal"});
  EXPECT_EQ(effectiveBlocked({}, g, false), std::vector<std::string>{"Northeast Passage"});
}

TEST(ArcticRoutes, ANodeReachedOnlyByArcticEdgesLiesInside) {
  const LaneGraph g = arcticGraph();
  struct Case {
    const char* node;
    std::optional<std::string> passage;
  };
  for (const Case& c : {Case{"d", "Northeast Passage"}, Case{"c", "Northeast Passage"}, Case{"b", std::nullopt},
                        Case{"a", std::nullopt}, Case{"f", std::nullopt}, Case{"ghost", std::nullopt}}) {
    EXPECT_EQ(arcticPassageAt(g, c.node), c.passage) << c.node;
  }
}

TEST(ArcticRoutes, RefusalSaysHowToAllowThem) {
  const std::string page = arcticRefusalText("Sabetta (RUSAB)", "Northeast Passage", AllowHint::Settings);
  EXPECT_EQ(page.rfind("Sabetta (RUSAB) lies on the Northeast Passage, which is avoided by default", 0), 0u) << page;
  EXPECT_NE(page.find("“Allow Arctic routes” in Settings"), std::string::npos);
  EXPECT_NE(arcticRefusalText("Prudhoe Bay", "Northwest Passage", AllowHint::CommandLine).find("--allow-arctic"),
            std::string::npos);
}

TEST(ArcticRoutes, SeasonCautionOutsideJulyToNovember) {
  const std::vector<std::string> arctic{"Strait of Gibraltar", "Northeast Passage", "Bering Strait"};
  const std::vector<std::string> suez{"Suez Canal"};
  for (int month = 1; month <= 12; ++month) {
    const bool season = month >= 7 && month <= 11;
    EXPECT_EQ(arcticSeasonCaution(arctic, month).empty(), season) << month;
    EXPECT_TRUE(arcticSeasonCaution(suez, month).empty()) << month;
  }
  EXPECT_NE(arcticSeasonCaution(arctic, 12).find("Northeast Passage outside its usual navigation season"),
            std::string::npos);
}

}  // namespace
}  // namespace korvanta::engine

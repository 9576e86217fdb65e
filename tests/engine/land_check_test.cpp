// The `unsafe` and `land` predicates and the holder that loads the coastline for `land`.
#include "engine/land_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sea_mask_fixture.hpp"

namespace korvanta::engine {
namespace {

// A platform that answers when the test says so (or at once, when `immediate` holds a document).
class ScriptedLandSource : public platform::LandSource {
 public:
  void fetchCoastline(Done done) override {
    ++fetches;
    if (immediate) {
      done(*immediate);
    } else {
      pending.push_back(std::move(done));
    }
  }
  void answer(platform::CoastlineDocument doc) {
    ASSERT_FALSE(pending.empty());
    auto done = std::move(pending.front());
    pending.erase(pending.begin());
    done(std::move(doc));
  }
  int fetches = 0;
  std::vector<Done> pending;
  std::optional<platform::CoastlineDocument> immediate;
};

// One island, 0…2 × 0…2 (longitude × latitude).
const platform::CoastlineDocument kIsland{
    true, R"({"type":"Polygon","coordinates":[[[0,0],[2,0],[2,2],[0,2],[0,0]]]})", {}};
const platform::CoastlineDocument kNotFound{false, {}, "failed to load land.geojson: 404"};

// A 3′ mask safe everywhere except 180°W … 179°W and the island's western half (0° … 1°E).
SeaMask testMask() {
  return masks::decodeOrDie(masks::encodeMask(masks::uniformMask({20, 3600, 3620})));
}

TEST(LandPredicates, LandNeedsBothTheMaskAndThePolygons) {
  const SeaMask mask = testMask();
  LandTestBuild island = buildLandTest(kIsland.text);
  ASSERT_TRUE(island.test);
  const struct {
    double lat, lon;
    bool withMask, withoutMask, unsafe;
  } cases[] = {
      {1, 0.5, true, true, true},       // island, mask unsafe
      {1, 1.5, false, true, false},     // island, but the mask calls it safe
      {1, -0.5, false, false, false},   // sea
      {1, -179.5, false, false, true},  // unsafe in the mask, no polygon
  };
  const PositionTest unsafeAt = unsafePredicate(std::make_shared<SeaMask>(mask));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon);
    EXPECT_EQ(land(&mask, *island.test, c.lat, c.lon), c.withMask);
    EXPECT_EQ(land(nullptr, *island.test, c.lat, c.lon), c.withoutMask);
    EXPECT_EQ(unsafe(mask, c.lat, c.lon), c.unsafe);
    EXPECT_EQ(unsafeAt(c.lat, c.lon), c.unsafe);
  }
  EXPECT_FALSE(unsafePredicate(nullptr));
}

TEST(LandCheck, LoadsOnceJoinsPendingCallersAndUsesTheMaskOfTheMoment) {
  ScriptedLandSource source;
  const SeaMask mask = testMask();
  const SeaMask* current = nullptr;
  LandCheck check(source, [&] { return current; });
  EXPECT_EQ(check.get(), nullptr);
  EXPECT_EQ(check.note(), kCoastlineLoadingNote);

  std::vector<const PositionTest*> seen;
  EXPECT_EQ(check.want(false, [&](const PositionTest* p) { seen.push_back(p); }), nullptr);
  EXPECT_EQ(check.want(false, [&](const PositionTest* p) { seen.push_back(p); }), nullptr);
  EXPECT_EQ(check.want(true), nullptr);  // forcing does not restart a load in progress
  EXPECT_EQ(source.fetches, 1);
  EXPECT_EQ(check.note(), kCoastlineLoadingNote);

  source.answer(kIsland);
  ASSERT_NE(check.get(), nullptr);
  EXPECT_EQ(seen, (std::vector<const PositionTest*>{check.get(), check.get()}));
  EXPECT_EQ(check.note(), std::nullopt);
  EXPECT_EQ(check.want(), check.get());
  EXPECT_EQ(check.want(true), check.get());
  EXPECT_EQ(source.fetches, 1);

  const PositionTest& isLand = *check.get();
  EXPECT_TRUE(isLand(1, 1.5));  // no mask yet: the polygons decide
  current = &mask;
  EXPECT_FALSE(isLand(1, 1.5));  // the mask arrived and calls it safe
  EXPECT_TRUE(isLand(1, 0.5));
  ASSERT_NE(check.landTest(), nullptr);
  EXPECT_TRUE(check.landTest()->built());
}

TEST(LandCheck, RemembersAFailureUntilForced) {
  ScriptedLandSource source;
  LandCheck check(source, {});
  const PositionTest marker;
  const PositionTest* outcome = &marker;
  check.want(false, [&](const PositionTest* p) { outcome = p; });
  source.answer(kNotFound);
  EXPECT_EQ(outcome, nullptr);
  EXPECT_EQ(check.note(), kCoastlineFailedNote);
  EXPECT_EQ(check.error(), "failed to load land.geojson: 404");

  int calls = 0;
  EXPECT_EQ(check.want(false, [&](const PositionTest* p) { calls += p == nullptr; }), nullptr);
  EXPECT_EQ(calls, 1);  // answered at once
  EXPECT_EQ(source.fetches, 1);

  EXPECT_EQ(check.want(true), nullptr);  // a new attempt
  EXPECT_EQ(source.fetches, 2);
  EXPECT_EQ(check.note(), kCoastlineLoadingNote);
  source.answer(kIsland);
  ASSERT_NE(check.get(), nullptr);
  EXPECT_TRUE((*check.get())(1, 1));
  EXPECT_TRUE(check.error().empty());
}

TEST(LandCheck, ADocumentThatIsNotGeoJsonIsAFailedLoad) {
  ScriptedLandSource source;
  source.immediate = platform::CoastlineDocument{true, "<html>offline</html>", {}};
  LandCheck check(source, {});
  EXPECT_EQ(check.want(), nullptr);
  EXPECT_EQ(check.note(), kCoastlineFailedNote);
  EXPECT_EQ(check.error(), "land.geojson is not valid JSON");
}

TEST(LandCheck, APlatformThatAnswersAtOnceYieldsThePredicateFromWant) {
  ScriptedLandSource source;
  source.immediate = kIsland;
  LandCheck check(source, {});
  const PositionTest* p = check.want();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE((*p)(1, 1));
  EXPECT_FALSE((*p)(3, 3));
}

}  // namespace
}  // namespace korvanta::engine

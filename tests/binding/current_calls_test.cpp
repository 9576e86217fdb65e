// The current climatology handed over as the page does it (manifest, then month images), sampled
// through the call surface and loaded into the engine's current tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#define STBIW_ONLY_PNG
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "binding/call_surface.hpp"
#include "binding/engine_session.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A 3 × 3 image of one colour (RGBA).
std::string uniformPng(unsigned char r, unsigned char g) {
  std::vector<unsigned char> px;
  for (int i = 0; i < 9; ++i) px.insert(px.end(), {r, g, 0, 255});
  std::string out;
  stbi_write_png_to_func(append, &out, 3, 3, 4, px.data(), 12);
  return out;
}

// Three nodes 0.1° apart on the equator and a long way round.
constexpr const char* kLine = R"({
  "nodes": {"a": [0, 0], "b": [0, 0.1], "c": [0, 0.2]},
  "edges": [["a", "b", 20], ["b", "c", 20], ["a", "c", 100]],
  "passages": {}
})";

constexpr const char* kManifest = R"({"source": "test", "units": "m/s",
  "grid": {"width": 3, "height": 3, "lonMin": -1, "lonMax": 1, "latMin": -1, "latMax": 1},
  "uvMax": 2.3, "speedMaxMs": 2.3, "months": ["01", "02"]})";

TEST(CurrentHandover, MonthsHandedOverAreSampledAndLoadedIntoTheEngine) {
  EngineSession session;
  ASSERT_FALSE(session.loadGraph(kLine).contains("error"));
  const json manifest = json::parse(loadData("currents", kManifest));
  EXPECT_EQ(manifest["months"], json({"01", "02"}));

  EXPECT_THAT(json::parse(loadData("currents/../graph", uniformPng(255, 128)))["error"].get<std::string>(),
              HasSubstr("not a month image name"));
  EXPECT_THAT(json::parse(loadData("currents/01", "not an image"))["error"].get<std::string>(), HasSubstr("not a PNG"));
  // Eastward at full scale: 2.3 m/s, 4.47 kn.
  ASSERT_FALSE(json::parse(loadData("currents/01", uniformPng(255, 128))).contains("error"));

  const json sample = json::parse(call(R"({"fn": "currentSample", "month": "01", "lon": 0.5, "lat": 0})"));
  ASSERT_TRUE(sample.is_array()) << sample;
  EXPECT_NEAR(sample[0].get<double>(), 2.3, 1e-5);
  EXPECT_EQ(json::parse(call(R"({"fn": "currentSample", "month": "01", "lon": 0, "lat": 1.5})")), json(nullptr));
  EXPECT_TRUE(json::parse(call(R"({"fn": "currentSample", "month": "02", "lon": 0, "lat": 0})")).contains("error"));

  // A month not handed over leaves the engine without tables: an optimised request fails.
  EXPECT_TRUE(session.answer("loadCurrents", {{"month", "02"}})->contains("error"));
  const json stops = json::array({{{"id", "a"}, {"lat", 0}, {"lon", 0}, {"node", "a"}},
                                  {{"id", "c"}, {"lat", 0}, {"lon", 0.2}, {"node", "c"}}});
  const json query = {{"stops", stops}, {"useOpt", true}, {"withHours", true}, {"speedKn", 10}, {"month", "01"}};
  EXPECT_TRUE(session.answer("voyage", query)->contains("error"));

  EXPECT_EQ(*session.answer("loadCurrents", {{"month", "01"}}), json({{"month", "01"}}));
  const json route = *session.answer("voyage", query);
  ASSERT_TRUE(route.contains("totalHours")) << route;
  // 40 nm with 4.47 kn astern (the stored 128 north is 0.009 m/s across): 40 / 14.47 h.
  const double alongKn = 2.3 * 1.94384;
  const double crossKn = (128 / 255.0 * 2 - 1) * 2.3 * 1.94384;
  EXPECT_NEAR(route["totalHours"].get<double>(), 40 / (std::sqrt(100 - crossKn * crossKn) + alongKn), 1e-3);
}

}  // namespace
}  // namespace korvanta::binding

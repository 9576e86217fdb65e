// The position entry form and the settings record as the page calls them: JSON in, JSON out.
#include "binding/ask.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace korvanta::binding {
namespace {

using nlohmann::json;

const json kParts = {{"ns", "S"}, {"latD", "33"}, {"latM", "51,5"}, {"ew", "E"}, {"lonD", "151"}, {"lonM", "12.25"}};

TEST(EntryCalls, DegreeMinuteFormReadsChecksAndShowsPositions) {
  const json read = ask("readDMParts", {{"parts", kParts}});
  EXPECT_EQ(read["ok"], true);
  EXPECT_NEAR(read["lat"].get<double>(), -(33 + 51.5 / 60), 1e-12);
  EXPECT_NEAR(read["lon"].get<double>(), 151 + 12.25 / 60, 1e-12);

  json bad = kParts;
  bad["latM"] = "60";
  EXPECT_EQ(ask("checkDMField", {{"field", "latM"}, {"parts", bad}}), "Latitude minutes must be 0–59.99 (up to two decimals)");
  EXPECT_EQ(ask("checkDMField", {{"field", "lonD"}, {"parts", kParts}}), nullptr);
  EXPECT_EQ(ask("readDMParts", {{"parts", bad}}), (json{{"ok", false}, {"key", "latM"}, {"msg", "Latitude minutes must be 0–59.99 (up to two decimals)"}}));
  json blank = kParts;
  blank["lonM"] = "";
  EXPECT_EQ(ask("readDMParts", {{"parts", blank}})["msg"], "Enter the longitude minutes (0 if none)");

  EXPECT_EQ(ask("dmPartsOf", {{"lat", -33.858333}, {"lon", 151.204167}}),
            (json{{"ns", "S"}, {"latD", "33"}, {"latM", "51.50"}, {"ew", "E"}, {"lonD", "151"}, {"lonM", "12.25"}}));
  EXPECT_TRUE(ask("checkDMField", {{"field", "depth"}, {"parts", kParts}}).contains("error"));
  EXPECT_TRUE(ask("readDMParts", json::object()).contains("error"));
}

TEST(EntryCalls, SettingsRecordIsNormalisedFromTheStoreTexts) {
  const json s = ask("loadSettings", {{"stored", R"({"speedKn": 55, "units": "km", "theme": 7})"}, {"side", {{"theme", "light"}}}});
  EXPECT_EQ(s["speedKn"], 40);
  EXPECT_EQ(s["units"], "km");
  EXPECT_EQ(s["theme"], "day");  // the side key's value stands where the stored one is unusable
  const json fresh = ask("loadSettings", {{"stored", nullptr}});
  EXPECT_EQ(fresh["theme"], "night");
  EXPECT_EQ(fresh["speedKn"], 14);
  EXPECT_EQ(ask("loadSettings", {{"stored", "not json"}}), fresh);
}

}  // namespace
}  // namespace korvanta::binding

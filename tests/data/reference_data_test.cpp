// Checks of the shipped reference layers (data/navareas.json, countries.json, pilots.json,
// facilities.json, navtex.json, dsc.json) as the data build wrote them.
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data_outputs.hpp"
#include "services/navareas.hpp"
#include "services/radio_stations.hpp"
#include "voyage/facilities.hpp"

namespace korvanta {
namespace {

using nlohmann::json;

json output(const std::string& name) {
  return json::parse(testdata::readOutput("data/" + name), nullptr, false);
}

TEST(ReferenceData, TheTwentyOneNavareasReadAndCoverTheOceans) {
  const std::string text = testdata::readOutput("data/navareas.json");
  std::string error;
  const auto areas = services::parseNavareas(text, &error);
  ASSERT_TRUE(areas) << error;
  std::set<std::string> ids;
  for (const auto& a : *areas) {
    ids.insert(a.id);
    EXPECT_GE(a.c, 0);
    EXPECT_LE(a.c, 4);
    EXPECT_FALSE(a.coordinator.empty()) << a.id;
  }
  EXPECT_EQ(ids.size(), 21u);
  // Mid-ocean spots in the area their coordinator answers for.
  const struct {
    double lat, lon;
    const char* id;
  } spots[] = {{50, -20, "I"}, {35, 18, "III"}, {20, 62, "IX"}, {-10, 80, "VIII"}, {20, 135, "XI"}, {35, -60, "IV"}};
  for (const auto& s : spots) {
    const auto on = services::navareasOnRoute(*areas, {{s.lon, s.lat}});
    ASSERT_FALSE(on.empty()) << s.id;
    EXPECT_EQ((*areas)[on.front().area].id, s.id);
  }
}

TEST(ReferenceData, CountriesHaveBordersAndIsoNames) {
  const json doc = output("countries.json");
  ASSERT_TRUE(doc.is_object());
  EXPECT_GT(doc["borders"].size(), 100u);
  std::set<std::string> names;
  for (const json& l : doc["labels"]) names.insert(l["n"].get<std::string>());
  EXPECT_TRUE(names.count("Netherlands"));
  EXPECT_TRUE(names.count("Singapore"));
}

TEST(ReferenceData, NavtexStationsCarryTheirServicesButNoInventedRanges) {
  std::string error;
  const auto list = services::parseNavtexList(testdata::readOutput("data/navtex.json"), &error);
  ASSERT_TRUE(list) << error;
  EXPECT_GT(list->stations.size(), 150u);
  std::size_t services518 = 0;
  const std::regex times("([0-2][0-9][0-5]0 ){5}[0-2][0-9][0-5]0");
  for (const auto& s : list->stations) {
    EXPECT_EQ(s.c.size(), 2u) << s.n;
    for (const auto& v : s.sv) {
      services518 += v.f == 518;
      EXPECT_EQ(v.b.size(), 1u) << s.n;
      EXPECT_TRUE(std::regex_match(v.t, times)) << s.n << ": " << v.t;
      EXPECT_FALSE(v.r.has_value()) << s.n;
      EXPECT_TRUE(v.st.empty()) << s.n;
    }
  }
  EXPECT_EQ(services518, 163u);
  EXPECT_FALSE(services::navtexCredits(*list).empty());
}

TEST(ReferenceData, DscStationsAreCoastIdentitiesWithPositions) {
  std::string error;
  const auto list = services::parseDscList(testdata::readOutput("data/dsc.json"), &error);
  ASSERT_TRUE(list) << error;
  EXPECT_GT(list->stations.size(), 300u);
  std::set<std::string> mmsis;
  for (const auto& s : list->stations) {
    EXPECT_TRUE(std::regex_match(s.m, std::regex("00[2-7][0-9]{6}"))) << s.m;
    EXPECT_EQ(s.n.find("Test"), std::string::npos) << s.n;
    EXPECT_EQ(s.pq, "crowd");
    EXPECT_EQ(services::rateWords(s), "Not measured");
    EXPECT_TRUE(mmsis.insert(s.m).second) << s.m;
  }
}

TEST(ReferenceData, PilotPlacesAndTheFacilityTableAgree) {
  const json pilots = output("pilots.json");
  ASSERT_TRUE(pilots.is_object());
  EXPECT_EQ(pilots["count"], pilots["stations"].size());
  EXPECT_EQ(pilots["attribution"][0]["licence"], "ODbL-1.0");
  std::set<std::string> joinedPorts;
  for (const json& s : pilots["stations"])
    if (s.contains("s")) joinedPorts.insert(s["s"].get<std::string>());
  const voyage::LoadedFacilities table = voyage::parseFacilityTable(testdata::readOutput("data/facilities.json"));
  ASSERT_TRUE(table.ok) << table.error;
  EXPECT_EQ(table.skipped, 0u);
  const json ports = output("ports.json");
  std::set<std::string> portIds;
  for (const json& p : ports) portIds.insert(p["id"].get<std::string>());
  EXPECT_EQ(std::set<std::string>(table.table.portIds.begin(), table.table.portIds.end()), joinedPorts);
  for (const std::string& id : table.table.portIds) EXPECT_TRUE(portIds.count(id)) << id;
  for (const auto& f : table.table.facilities) EXPECT_TRUE(f.isPilot()) << f.id;
}

}  // namespace
}  // namespace korvanta

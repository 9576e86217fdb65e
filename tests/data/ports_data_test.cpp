// Checks of the shipped port list (data/ports.json and bin/data/ports.enc).
#include <cmath>
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data_outputs.hpp"
#include "dataset/container.hpp"
#include "geo/geodesy.hpp"

namespace korvanta {
namespace {

using nlohmann::json;

const std::string& portsText() {
  static const std::string text = testdata::readOutput("data/ports.json");
  return text;
}

const json& ports() {
  static const json doc = json::parse(portsText(), nullptr, false);
  return doc;
}

const json& graphNodes() {
  static const json doc = json::parse(testdata::readOutput("data/graph.json"), nullptr, false);
  static const json empty = json::object();
  return doc.is_object() ? doc.at("nodes") : empty;
}

double joinNm(const json& port) {
  const auto& node = graphNodes().at(port.at("node").get<std::string>());
  return geo::gcDistanceNm(port["lat"], port["lon"], node[0], node[1]);
}

TEST(PortsData, RecordsAreWellFormedAndJoinKnownNodes) {
  ASSERT_TRUE(ports().is_array());
  EXPECT_GT(ports().size(), 3700u);
  const std::regex locode("[A-Z]{2}[A-Z2-9]{3}");
  const std::regex country("[A-Z]{2}");
  const std::set<std::string> sizes{"large", "medium", "small", "very small"};
  std::set<std::string> ids;
  for (const auto& p : ports()) {
    const std::string id = p.value("id", "");
    SCOPED_TRACE(id);
    EXPECT_TRUE(ids.insert(id).second) << "repeated id";
    EXPECT_FALSE(p.value("name", "").empty());
    EXPECT_LE(std::fabs(p.value("lat", 999.0)), 90.0);
    EXPECT_LE(std::fabs(p.value("lon", 999.0)), 180.0);
    if (p.contains("locode")) {
      EXPECT_TRUE(std::regex_match(p["locode"].get<std::string>(), locode));
      EXPECT_EQ(p["locode"].get<std::string>().substr(0, 2), p.value("country", ""));
    }
    if (p.contains("country")) {
      EXPECT_TRUE(std::regex_match(p["country"].get<std::string>(), country));
    }
    if (p.contains("size")) {
      EXPECT_TRUE(sizes.count(p["size"]));
    }
    if (p.contains("depthM")) {
      EXPECT_GT(p["depthM"].get<double>(), 0.0);
    }
    ASSERT_TRUE(p.contains("node"));
    ASSERT_TRUE(graphNodes().contains(p["node"].get<std::string>())) << p["node"];
    if (p.contains("laneEnd")) {
      // The lanes stop at the port's own node.
      const auto& node = graphNodes().at(p["node"].get<std::string>());
      EXPECT_EQ(p["laneEnd"], node);
    }
    if (p.contains("cutoff")) {
      EXPECT_FALSE(p["cutoff"].get<std::string>().empty());
    }
  }
}

TEST(PortsData, WellKnownPortsArePresentAndJoinTheLanesClosely) {
  std::map<std::string, const json*> byLocode;
  for (const auto& p : ports())
    if (p.contains("locode")) byLocode.emplace(p["locode"], &p);
  for (const char* code : testdata::kWellKnownPorts) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(byLocode.count(code));
    const json& p = *byLocode[code];
    EXPECT_FALSE(p.contains("laneEnd"));
    EXPECT_FALSE(p.contains("cutoff"));
    EXPECT_LE(joinNm(p), 5.0);
  }
}

TEST(PortsData, PortsKeepTheTimeZoneOfTheirCoast) {
  std::map<std::string, std::string> tzByLocode;
  std::size_t withZone = 0;
  for (const auto& p : ports()) {
    if (p.contains("tz")) ++withZone;
    if (p.contains("locode") && p.contains("tz")) tzByLocode.emplace(p["locode"], p["tz"]);
  }
  // Offshore terminals keep nautical time; nearly every port has a zone.
  EXPECT_GT(withZone, ports().size() * 98 / 100);
  const std::pair<const char*, const char*> cases[] = {
      {"SGSIN", "Asia/Singapore"}, {"USNYC", "America/New_York"}, {"CNSHA", "Asia/Shanghai"},
      {"AUSYD", "Australia/Sydney"}, {"GBSOU", "Europe/London"}, {"CLPUQ", "America/Punta_Arenas"},
      {"USHNL", "Pacific/Honolulu"}, {"JPYOK", "Asia/Tokyo"},
  };
  for (const auto& [locode, tz] : cases) EXPECT_EQ(tzByLocode[locode], tz) << locode;
}

TEST(PortsData, JoinsAreShortExceptWhereTheLanesEnd) {
  std::size_t joined = 0, within5 = 0;
  for (const auto& p : ports()) {
    if (p.contains("laneEnd") || p.contains("cutoff")) continue;
    ++joined;
    const double nm = joinNm(p);
    EXPECT_LE(nm, 15.0) << p["id"];
    within5 += nm <= 5.0 ? 1 : 0;
  }
  EXPECT_GT(joined, ports().size() * 9 / 10);
  EXPECT_GT(within5, joined * 9 / 10);
}

TEST(PortsData, TheInstalledDataSetHoldsTheSameDocumentCompressed) {
  const std::string stored = testdata::readOutput("bin/data/ports.enc");
  ASSERT_GE(stored.size(), 16u);
  EXPECT_EQ(stored[5] & 1, 1) << "not compressed";
  const dataset::Opened opened = dataset::openContainer(stored);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_TRUE(opened.bytes == portsText());
}

}  // namespace
}  // namespace korvanta

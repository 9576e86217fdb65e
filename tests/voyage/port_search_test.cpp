#include "voyage/port_search.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "geo/coord_text.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::voyage {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string fixture(const std::string& name) {
  return readAll(std::string(KORVANTA_TEST_DATA_DIR) + "/voyage/" + name);
}

PortList fixtureList() {
  LoadedPorts loaded = loadPortList(fixture("ports_small.json"));
  EXPECT_TRUE(loaded.ok) << loaded.error;
  return std::move(loaded.list);
}

Port at(std::string id, std::string name, double lat, double lon) {
  Port p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.lat = lat;
  p.lon = lon;
  return p;
}

std::vector<std::string> hitNames(const PortList& list, const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const SearchHit& h : hits) out.push_back(list.ports[h.port].name);
  return out;
}

TEST(PortSearch, MatchScoresInOrderOfStrength) {
  struct Case {
    const char* name;
    const char* code;
    const char* query;
    int score;
  };
  const Case cases[] = {
      {"rotterdam", "nlrtm", "rotterdam", 700},
      {"rotterdam", "nlrtm", "nlrtm", 600},
      {"nlrtm bay", "", "nlrtm", 500},
      {"rotterdam", "nlrtm", "rotter", 500},
      {"puerto san antonio", "", "san", 400},
      {"puerto san antonio", "", "ant", 400},
      {"isan san", "", "san", 400},               // a later occurrence at a word start counts
      {"g\xc3\xb6teborg", "", "teborg", 400},     // after a letter outside a-z
      {"port-louis", "", "louis", 400},
      {"santos", "brssz", "br", 300},
      {"santos", "brssz", "ant", 200},
      {"santos", "brssz", "ssz", 100},
      {"santos", "brssz", "xyz", 0},
      {"sa", "", "santos", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(matchScore(c.name, c.code, c.query), c.score) << c.name << " / " << c.query;
}

TEST(PortSearch, ScoresAddLocodeNetworkSizeAndLengthBonuses) {
  const PortList list = fixtureList();
  const auto hits = searchPorts(list, "  ROTTERDAM ");
  ASSERT_EQ(hits.size(), 1u);  // the two records of Rotterdam were merged
  // 700 + 14 (locode) + 10 (network) + 3 × 5 (large) + 8 (length bonus capped at 8)
  EXPECT_EQ(hits[0].score, 747);

  // Length bonus 8 − (chars(name) − chars(query)) / 4, never below 0; VERY SMALL ranks 1.
  const auto lake = searchPorts(list, "lake");
  ASSERT_EQ(lake.size(), 1u);
  EXPECT_EQ(lake[0].score, 500 + 3 * 1 + (8 - (9 - 4) / 4.0));
  std::vector<Port> longName = {at("l", "Lo" + std::string(60, 'o') + "ng", 0, 0)};
  EXPECT_EQ(searchPorts(buildPortList(longName), "lo")[0].score, 500);
}

TEST(PortSearch, QueryEqualToALocodeOutranksANamePrefix) {
  const PortList list = fixtureList();
  // Singapore 600 + 14 + 10 + 15 + 7 = 646; "Sgsin Point" 500 + 10 + 15 + 6.5 = 531.5.
  EXPECT_EQ(hitNames(list, searchPorts(list, "SGSIN")), (std::vector<std::string>{"Singapore", "Sgsin Point"}));
}

TEST(PortSearch, ShortQueriesCloseTheList) {
  const PortList list = fixtureList();
  for (const char* q : {"", "s", "  s  ", "\xc3\xa9", " "}) EXPECT_TRUE(searchPorts(list, q).empty()) << q;
  EXPECT_FALSE(searchPorts(list, "sa").empty());
}

TEST(PortSearch, KeepsTheBest30AndBreaksTiesByName) {
  std::vector<Port> ports;
  for (int i = 40; i >= 1; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "Port %02d", i);
    ports.push_back(at(std::to_string(i), name, i, 0));
  }
  ports.push_back(at("exact", "Port", 50, 50));
  ports.push_back(at("b", "Bay Zby", 60, 0));
  ports.push_back(at("c", "Bay \xc3\x85" "by", 61, 0));  // Bay Åby
  ports.push_back(at("d", "Bay Aby", 62, 0));
  const PortList list = buildPortList(ports);

  std::vector<SearchHit> hits;
  searchPorts(list, "port", hits);
  ASSERT_EQ(hits.size(), kMaxSearchHits);
  EXPECT_EQ(list.ports[hits[0].port].name, "Port");
  EXPECT_EQ(list.ports[hits[1].port].name, "Port 01");
  EXPECT_EQ(list.ports[hits[29].port].name, "Port 29");

  // Equal scores (name prefix, same length): in name order, the accent after the plain letter.
  EXPECT_EQ(hitNames(list, searchPorts(list, "bay")),
            (std::vector<std::string>{"Bay Aby", "Bay \xc3\x85" "by", "Bay Zby"}));

  // The hit vector is reused: a second search needs no new storage.
  const auto* before = hits.data();
  searchPorts(list, "port 1", hits);
  EXPECT_EQ(hits.data(), before);
  EXPECT_EQ(hits.size(), 10u);  // Port 10 … Port 19
}

TEST(PortSearchRows, SubLinesShowPositionLocodeAndCountry) {
  const PortList list = fixtureList();
  const auto dm = geo::CoordFormat::Dm;
  auto sub = [&](const char* id) { return portSubLine(list, list.indexOf(*list.findById(id)), dm); };
  EXPECT_EQ(sub("rtm"), "NLRTM \u00b7 Netherlands");
  EXPECT_EQ(sub("sin"), "SGSIN \u00b7 Singapore");
  EXPECT_EQ(sub("lax"), "USLAX \u00b7 United States");
  EXPECT_EQ(sub("pos"), geo::positionText(0.5, -25.25, dm));
  EXPECT_EQ(sub("bare"), "0.00, -1.25");
  EXPECT_EQ(sub("lake"), "46.50, 30.50");

  // Two "Alpha" 30 nm apart stay two, and show their positions only when locode and country
  // are equal too.
  for (bool sameCountry : {true, false}) {
    const geo::LatLon b = geo::destinationPoint(10, 10, 0, 30);
    std::vector<Port> ports = {at("a", "Alpha", 10, 10), at("b", "Alpha", b.lat, b.lon)};
    ports[0].locode = ports[1].locode = "NOALP";
    ports[0].country = "NO";
    ports[1].country = sameCountry ? "NO" : "SE";
    const PortList twins = buildPortList(ports);
    ASSERT_EQ(twins.ports.size(), 2u);
    const std::string first = portSubLine(twins, 0, dm);
    const std::string plain = "NOALP \u00b7 Norway";
    if (sameCountry)
      EXPECT_EQ(first, geo::positionText(twins.ports[0].lat, twins.ports[0].lon, dm) + " \u00b7 " + plain);
    else
      EXPECT_EQ(first, plain);
  }
}

TEST(PortSearchRows, ExpandedPortListsPilotStationsThenTerminals) {
  const PortList list = fixtureList();
  const LoadedFacilities facilities = parseFacilityTable(fixture("facilities_small.json"));
  ASSERT_TRUE(facilities.ok);
  const auto hits = searchPorts(list, "rotterdam");
  const std::vector<std::string> expanded = {"rtm"};

  const auto closed = searchRows(list, hits, &facilities.table, {}, geo::CoordFormat::Dm);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].facilityCount, 5u);
  EXPECT_EQ(closed[0].expandTitle, "Show the 5 terminals in Rotterdam");

  const auto rows = searchRows(list, hits, &facilities.table, expanded, geo::CoordFormat::Dm);
  struct Want {
    RowKind kind;
    const char* text;
    const char* label;
    const char* badge;
  };
  const Want want[] = {
      {RowKind::Port, "Rotterdam", "", ""},
      {RowKind::Heading, "Pilot station", "", ""},
      {RowKind::Facility, "Rotterdam", "Pilot station", ""},
      {RowKind::Facility, "Maas Center pilot boarding", "Pilot station", ""},
      {RowKind::Heading, "Terminals", "", ""},
      {RowKind::Facility, "Maasvlakte Oil", "Oil \u00b7 Chem terminal", "Oil"},
      {RowKind::Facility, "Waalhaven", "Terminal", ""},
      {RowKind::Facility, "Euromax", "Container terminal", "Container"},
  };
  ASSERT_EQ(rows.size(), std::size(want));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].kind, want[i].kind) << i;
    EXPECT_EQ(rows[i].text, want[i].text) << i;
    EXPECT_EQ(rows[i].label, want[i].label) << i;
    EXPECT_EQ(rows[i].badge, want[i].badge) << i;
  }
  EXPECT_EQ(rows[0].expandTitle, "Hide the 5 terminals in Rotterdam");
  EXPECT_EQ(rows[5].accessibleName, "Maasvlakte Oil \u2014 oil \u00b7 chem terminal in Rotterdam");
  EXPECT_EQ(rows[2].accessibleName, "Rotterdam \u2014 pilot station in Rotterdam");

  // Without a facility table there is nothing to expand.
  const auto bare = searchRows(list, hits, nullptr, expanded, geo::CoordFormat::Dm);
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].facilityCount, 0u);
  EXPECT_EQ(bare[0].expandTitle, "");

  const auto poi = searchRows(list, searchPorts(list, "mid atlantic"), nullptr, {}, geo::CoordFormat::Dm);
  ASSERT_EQ(poi.size(), 1u);
  EXPECT_TRUE(poi[0].positionTag);
}

// The shipped port list: the ports a user types most often come first.
TEST(PortSearchRealList, CommonQueriesFindTheExpectedPortFirst) {
  const std::string path = std::string(KORVANTA_DATA_ROOT) + "/data/ports.json";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not built";
  const LoadedPorts loaded = loadPortList(readAll(path));
  ASSERT_TRUE(loaded.ok) << loaded.error;
  const PortList& list = loaded.list;
  EXPECT_GT(list.ports.size(), 3000u);
  struct Case {
    const char* query;
    const char* locode;
  };
  for (const Case& c : {Case{"rotterdam", "NLRTM"}, Case{"SGSIN", "SGSIN"}, Case{"santos", "BRSSZ"},
                        Case{"los", "USLAX"}}) {
    const auto hits = searchPorts(list, c.query);
    ASSERT_FALSE(hits.empty()) << c.query;
    EXPECT_EQ(list.ports[hits[0].port].locode, c.locode) << c.query << ": " << list.ports[hits[0].port].name;
  }
}

}  // namespace
}  // namespace korvanta::voyage

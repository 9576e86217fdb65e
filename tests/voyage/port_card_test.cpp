#include "voyage/port_card.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "geo/coord_text.hpp"

namespace korvanta::voyage {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KORVANTA_TEST_DATA_DIR) + "/voyage/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class PortCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadedPorts ports = loadPortList(fixture("ports_small.json"));
    ASSERT_TRUE(ports.ok) << ports.error;
    list = std::move(ports.list);
    LoadedFacilities f = parseFacilityTable(fixture("facilities_small.json"));
    ASSERT_TRUE(f.ok) << f.error;
    facilities = std::move(f.table);
  }
  const Port& port(const char* id) const { return *list.findById(id); }

  PortList list;
  FacilityTable facilities;
};

std::vector<std::string> factRows(const PortCard& card) {
  std::vector<std::string> out;
  for (const CardFact& f : card.facts) out.push_back(f.label + ": " + f.value);
  return out;
}

TEST_F(PortCardTest, FactsInOrderWithFacilityLists) {
  const PortCard card = portCard(port("rtm"), &facilities, settings::Settings{});
  EXPECT_EQ(card.flagCode, "NL");
  EXPECT_EQ(card.name, "Rotterdam");
  EXPECT_FALSE(card.positionTag);
  EXPECT_EQ(card.countryLine, "Netherlands");
  EXPECT_EQ(card.locode, "NLRTM");
  EXPECT_EQ(factRows(card), (std::vector<std::string>{"Country: Netherlands", "UN/LOCODE: NLRTM", "Port size: Large",
                                                      "Max depth: 24 m", "Max vessel: 400 m",
                                                      "Entry limits: tide dependent, pilot required"}));
  EXPECT_EQ(card.pilots.heading, "Pilot stations \u00b7 2");
  EXPECT_EQ(card.pilots.buttonTitle, "Set this pilot station as the stop");
  EXPECT_EQ(card.terminals.heading, "Terminals \u00b7 3");
  EXPECT_EQ(card.terminals.buttonTitle, "Set this terminal as the stop");
  EXPECT_EQ(card.terminals.entries[0].facility->name, "Maasvlakte Oil");
  EXPECT_EQ(card.lane.level, NoteLevel::None);
  EXPECT_EQ(card.draft.level, NoteLevel::None);
  EXPECT_EQ(card.footer, "For planning only. Confirm with your ENCs onboard or port authorities.");

  // Without a facility table the lists are empty.
  EXPECT_TRUE(portCard(port("rtm"), nullptr, settings::Settings{}).pilots.entries.empty());
}

TEST_F(PortCardTest, TerminalsOutsideTheVesselTypeAreDimmed) {
  settings::Settings s;
  auto dimmed = [&](const char* type) {
    s.vessel.type = type;
    std::vector<std::string> out;
    for (const CardFacility& e : portCard(port("rtm"), &facilities, s).terminals.entries)
      if (e.dimmed) out.push_back(e.facility->name);
    return out;
  };
  EXPECT_EQ(dimmed("Tanker"), (std::vector<std::string>{"Euromax"}));
  EXPECT_EQ(dimmed("Container"), (std::vector<std::string>{"Maasvlakte Oil"}));
  EXPECT_TRUE(dimmed("Tug").empty());
  EXPECT_TRUE(dimmed("").empty());
}

TEST_F(PortCardTest, PositionsCutoffsAndBarePorts) {
  const settings::Settings s;
  const PortCard poi = portCard(port("pos"), &facilities, s);
  EXPECT_EQ(poi.flagCode, "");
  EXPECT_TRUE(poi.positionTag);
  EXPECT_EQ(factRows(poi), (std::vector<std::string>{"Position: " + geo::positionText(0.5, -25.25)}));

  const PortCard lake = portCard(port("lake"), &facilities, s);
  EXPECT_EQ(factRows(lake), (std::vector<std::string>{"Port size: Very small"}));
  EXPECT_EQ(lake.lane.level, NoteLevel::Alert);
  EXPECT_EQ(lake.lane.text, "No sea route reaches Lake Port: Korvanta has no sea lanes on the Lake Mirror.");

  const PortCard bare = portCard(port("bare"), &facilities, s);
  EXPECT_TRUE(bare.facts.empty());
  const auto lines = portCardLines(bare);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "No further details on file."), lines.end());
}

TEST_F(PortCardTest, LaneEndInTheUsersUnit) {
  settings::Settings s;
  const Port& santos = port("ssz");
  const double nm = geo::gcDistanceNm(santos.lat, santos.lon, -24.1, -46.2);
  ASSERT_NEAR(nm, 9.0, 0.5);
  PortCard card = portCard(santos, &facilities, s);
  EXPECT_EQ(card.lane.level, NoteLevel::Caution);
  EXPECT_EQ(card.lane.text, "Sea lanes end 9 nm from Santos; the route and distance stop there.");
  s.units = "km";
  card = portCard(santos, &facilities, s);
  EXPECT_EQ(card.lane.text, "Sea lanes end 17 km from Santos; the route and distance stop there.");
}

TEST(PortCardDraft, AgainstTheVesselDraft) {
  Port p;
  p.depthM = 24;
  struct Case {
    double draftM;
    NoteLevel level;
    const char* text;
  };
  const Case cases[] = {
      {0, NoteLevel::None, ""},
      {20, NoteLevel::None, ""},
      {22.5, NoteLevel::Caution, "Only 1.5 m under your 22.5 m draft"},
      {24, NoteLevel::Caution, "Only 0.0 m under your 24 m draft"},
      {25, NoteLevel::Alert, "Charted 24 m is less than your 25 m draft"},
  };
  for (const Case& c : cases) {
    const CardNote n = draftMessage(p, c.draftM);
    EXPECT_EQ(n.level, c.level) << c.draftM;
    EXPECT_EQ(n.text, c.text) << c.draftM;
  }
  EXPECT_EQ(draftMessage(Port{}, 30).level, NoteLevel::None);  // no charted depth
}

}  // namespace
}  // namespace korvanta::voyage

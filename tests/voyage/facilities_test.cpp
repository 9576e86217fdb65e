#include "voyage/facilities.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace korvanta::voyage {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KORVANTA_TEST_DATA_DIR) + "/voyage/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> facilityNames(std::span<const Facility> list) {
  std::vector<std::string> out;
  for (const Facility& f : list) out.push_back(f.name);
  return out;
}

TEST(FacilityTable, LoadsAndIndexesThreeWays) {
  const LoadedFacilities loaded = parseFacilityTable(fixture("facilities_small.json"));
  ASSERT_TRUE(loaded.ok) << loaded.error;
  // A repeated id, one without id, one without position, a non-object entry and a port whose
  // value is not a list.
  EXPECT_EQ(loaded.skipped, 5u);
  const FacilityTable& t = loaded.table;
  EXPECT_EQ(facilityNames(t.forPort("rtm")), (std::vector<std::string>{"Maasvlakte Oil", "Rotterdam", "Waalhaven",
                                                                        "Euromax", "Maas Center pilot boarding"}));
  EXPECT_EQ(facilityNames(t.forPort("sin")), (std::vector<std::string>{"Pasir Panjang"}));
  EXPECT_TRUE(t.forPort("empty").empty());
  EXPECT_TRUE(t.forPort("nope").empty());
  EXPECT_EQ(t.pilotCount("rtm"), 2u);

  ASSERT_NE(t.find("NLRTM-0003"), nullptr);
  EXPECT_EQ(t.find("NLRTM-0003")->name, "Euromax");
  EXPECT_EQ(t.find("NLRTM-0001")->name, "Maasvlakte Oil");  // the first of a repeated id
  EXPECT_EQ(t.find("NLRTM-0009"), nullptr);
  EXPECT_EQ(t.portIdOf("SGSIN-0001"), "sin");
  EXPECT_EQ(t.portIdOf("PILOT-ffffffffffff"), "rtm");
  EXPECT_EQ(t.portIdOf("nope"), "");

  // Unknown kinds are dropped, known ones kept in order.
  EXPECT_EQ(t.find("NLRTM-0003")->kinds, (std::vector<FacilityKind>{FacilityKind::Cont}));
}

TEST(FacilityTable, ShippedTableAndDamagedTables) {
  const LoadedFacilities shipped = parseFacilityTable(shippedFacilityTable());
  ASSERT_TRUE(shipped.ok);
  EXPECT_TRUE(shipped.table.facilities.empty());
  EXPECT_EQ(parseFacilityTable("{").error, "The facility table is not valid JSON.");
  EXPECT_EQ(parseFacilityTable("[]").error, "The facility table is not a JSON object.");
}

TEST(FacilityTable, LabelsBadgesChipsAndVesselDimming) {
  const LoadedFacilities loaded = parseFacilityTable(fixture("facilities_small.json"));
  const FacilityTable& t = loaded.table;
  struct Case {
    const char* id;
    const char* label;
    const char* badge;
    std::vector<std::string_view> chips;
  };
  const Case cases[] = {
      {"NLRTM-0001", "Oil \u00b7 Chem terminal", "Oil", {"Oil", "Chem"}},
      {"PILOT-0a1b2c3d4e5f", "Pilot station", "", {}},
      {"PILOT-ffffffffffff", "Pilot station", "", {"Other"}},
      {"NLRTM-0002", "Terminal", "", {"Other"}},
      {"NLRTM-0003", "Container terminal", "Container", {"Container"}},
      {"SGSIN-0001", "Container \u00b7 General terminal", "Container", {"Container", "General", "Other"}},
  };
  for (const Case& c : cases) {
    const Facility* f = t.find(c.id);
    ASSERT_NE(f, nullptr) << c.id;
    EXPECT_EQ(facilityLabel(*f), c.label) << c.id;
    EXPECT_EQ(facilityBadge(*f), c.badge) << c.id;
    EXPECT_EQ(facilityChips(*f), c.chips) << c.id;
  }

  // Dimmed: the vessel type maps to kinds, the terminal has none of them and is not `other`.
  struct Dim {
    const char* type;
    const char* id;
    bool dimmed;
  };
  const Dim dims[] = {
      {"Tanker", "NLRTM-0001", false},  {"Tanker", "NLRTM-0003", true},  {"Tanker", "NLRTM-0002", false},
      {"Tanker", "PILOT-0a1b2c3d4e5f", false}, {"Container", "NLRTM-0001", true}, {"Container", "NLRTM-0003", false},
      {"Ro-Ro", "NLRTM-0003", true},    {"Tug", "NLRTM-0001", false},    {"", "NLRTM-0003", false},
      {"Offshore", "NLRTM-0001", true},
  };
  for (const Dim& d : dims) EXPECT_EQ(dimmedForVessel(*t.find(d.id), d.type), d.dimmed) << d.type << " " << d.id;
  EXPECT_EQ(vesselKinds("Tanker").size(), 5u);
  EXPECT_TRUE(vesselKinds("Other").empty());
}

}  // namespace
}  // namespace korvanta::voyage

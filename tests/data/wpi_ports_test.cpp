#include "wpi_ports.hpp"

#include <gtest/gtest.h>

namespace korvanta::databuild {
namespace {

TEST(WpiPorts, CsvKeepsQuotedCommasQuotesAndLineBreaks) {
  const auto rows = parseCsv("\xEF\xBB\xBF" "a,b,c\r\n1,\"x, \"\"y\"\"\",\"two\nlines\"\n\n3,,\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "x, \"y\"", "two\nlines"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"3", "", ""}));
}

TEST(WpiPorts, LocodesLoseTheirSpaceAndMustBeWellFormed) {
  const std::pair<const char*, const char*> cases[] = {
      {"NL RTM", "NLRTM"}, {"INKRI", "INKRI"}, {"sg kep", "SGKEP"}, {"DE HA2", "DEHA2"},
      {"GB ME\"\"", ""},   {"", ""},           {" ", ""},           {"NL RT", ""},
      {"NL RTMX", ""},     {"N1 RTM", ""},      {"NL RT1", ""},      {"NL RT0", ""},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(normaliseLocode(raw), expected) << raw;
}

TEST(WpiPorts, NamesAreFoldedForLookup) {
  EXPECT_EQ(normaliseName("Côte d'Ivoire"), "cote d ivoire");
  EXPECT_EQ(normaliseName("  Curaçao "), "curacao");
  EXPECT_EQ(normaliseName("Cote D'Ivoire"), "cote d ivoire");
  EXPECT_EQ(normaliseName("Falkland Islands (Islas Malvinas)"), "falkland islands islas malvinas");
}

// The columns the reader takes, in a different order from the source's, with a few records.
const char* kIndex =
    "Longitude,World Port Index Number,Main Port Name,UN/LOCODE,Country Code,World Water Body,Latitude,"
    "Harbor Size,Channel Depth (m),Cargo Pier Depth (m),Oil Terminal Depth (m),"
    "Liquified Natural Gas Terminal Depth (m),Maximum Vessel Length (m),Maximum Vessel Beam (m),"
    "Maximum Vessel Draft (m),Offshore Maximum Vessel Length (m),Offshore Maximum Vessel Beam (m),"
    "Offshore Maximum Vessel Draft (m),Entrance Restriction - Tide,Entrance Restriction - Heavy Swell,"
    "Entrance Restriction - Ice,Entrance Restriction - Other,Overhead Limits\n"
    "4.483333,7950,Rotterdam,NL RTM,Netherlands,North Sea; North Atlantic Ocean,51.9,Large,16.5,24,0,0,400,59,22.5,0,0,0,Yes,No,No,Unknown,Yes\n"
    "81.166667,49460,Machilipatnam, ,India,Bay of Bengal,16.15,Very Small,14,0,0,0,0,0,0,0,0,0,No,No,No,No,No\n"
    "81.15,49460,Machilipatnam, ,India,Bay of Bengal,16.15,Very Small,1.5,0,0,0,0,0,0,250,0,12,No,No,No,No,No\n"
    "30.3,1,Nowhere,XX ABC,Atlantis,Lake,200,Small,0,0,0,0,0,0,0,0,0,0,No,No,No,No,No\n"
    "-14,400,Seydisfjordur,ISSEY, ,Norwegian Sea,65.27, ,0,0,0,0,0,0,0,0,0,0,No,No,No,No,No\n"
    "121.5,59970,Shanghai,CN SGH,China,East China Sea,31.22,Large,7.9,0,0,0,0,0,0,0,0,0,No,No,No,No,No\n"
    "9.7,46340,Cogo,GC COG,Republica de Guinea Ecuatorial,Gulf of Guinea,1.08,Small,0,0,0,0,0,0,0,0,0,0,No,No,No,No,No\n";

TEST(WpiPorts, RecordsTakeStableIdsLocodesCountriesAndFacts) {
  CountryCodes codes;
  codes.add("Netherlands", "NL");
  codes.add("India", "IN");
  codes.add("China", "CN");
  const std::vector<PortOverride> overrides{{"59970", "locode", "CNSHA"}};
  PortReadReport report;
  const auto ports = readWorldPortIndex(kIndex, codes, overrides, &report);
  ASSERT_EQ(ports.size(), 6u);
  EXPECT_EQ(report.skipped, 1u);  // latitude 200

  const PortRecord& rtm = ports[0];
  EXPECT_EQ(rtm.id, "wpi-7950");
  EXPECT_EQ(rtm.locode, "NLRTM");
  EXPECT_EQ(rtm.country, "NL");
  EXPECT_EQ(rtm.size, "large");
  EXPECT_EQ(rtm.depthM, 24.0);  // the deepest of channel and berths
  EXPECT_EQ(rtm.maxVessel, "length 400 m, beam 59 m, draft 22.5 m");
  EXPECT_EQ(rtm.restrict, (std::vector<std::string>{"tide", "overhead_limits"}));
  EXPECT_EQ(rtm.waterBody, "North Sea");

  EXPECT_EQ(ports[1].id, "wpi-49460");
  EXPECT_EQ(ports[2].id, "wpi-49460-2");  // the source repeats the number
  EXPECT_EQ(ports[1].country, "IN");      // from the name: no locode
  EXPECT_EQ(ports[1].size, "very small");
  EXPECT_EQ(ports[2].maxVessel, "offshore: length 250 m, draft 12 m");

  EXPECT_EQ(ports[3].country, "IS");  // no country name at all: the locode's
  EXPECT_EQ(ports[3].size, "");
  EXPECT_FALSE(ports[3].depthM);
  EXPECT_EQ(ports[4].locode, "CNSHA");  // overridden
  EXPECT_EQ(ports[5].locode, "GCCOG");  // well formed, so kept; its country follows it
  EXPECT_EQ(ports[5].country, "GC");
}

TEST(WpiPorts, CountryNamesFallBackOnTheirPortsLocodes) {
  // "Turkey" is in no table here, but its ports' locodes say TR.
  const char* csv =
      "World Port Index Number,Main Port Name,UN/LOCODE,Country Code,World Water Body,Latitude,Longitude,Harbor Size,"
      "Channel Depth (m),Cargo Pier Depth (m),Oil Terminal Depth (m),Liquified Natural Gas Terminal Depth (m),"
      "Maximum Vessel Length (m),Maximum Vessel Beam (m),Maximum Vessel Draft (m),Offshore Maximum Vessel Length (m),"
      "Offshore Maximum Vessel Beam (m),Offshore Maximum Vessel Draft (m),Entrance Restriction - Tide,"
      "Entrance Restriction - Heavy Swell,Entrance Restriction - Ice,Entrance Restriction - Other,Overhead Limits\n"
      "1,Istanbul,TR IST,Turkey,Sea of Marmara,41,29,Large,0,0,0,0,0,0,0,0,0,0,No,No,No,No,No\n"
      "2,Ambarli,TR AMR,Turkey,Sea of Marmara,41,28.7,Large,0,0,0,0,0,0,0,0,0,0,No,No,No,No,No\n"
      "3,Somewhere,,Turkey,Black Sea,41.5,31,Small,0,0,0,0,0,0,0,0,0,0,No,No,No,No,No\n"
      "4,Elsewhere,,Ruritania,Black Sea,41.5,32,Small,0,0,0,0,0,0,0,0,0,0,No,No,No,No,No\n";
  PortReadReport report;
  const auto ports = readWorldPortIndex(csv, CountryCodes{}, {}, &report);
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[2].country, "TR");
  EXPECT_EQ(ports[3].country, "");
  EXPECT_EQ(report.noCountry, 1u);
}

TEST(WpiPorts, MissingColumnsAreNamed) {
  try {
    readWorldPortIndex("Main Port Name,Latitude\nX,1\n", CountryCodes{}, {});
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the World Port Index file has no column \"World Port Index Number\"");
  }
}

TEST(WpiPorts, OverridesAndAliasesSkipHeadersAndComments) {
  const auto overrides = parseOverrides("wpi,field,value,why\n# note\n50000,locode,SGSIN,\"because, reasons\"\n");
  ASSERT_EQ(overrides.size(), 1u);
  EXPECT_EQ(overrides[0].wpiNumber, "50000");
  EXPECT_EQ(overrides[0].value, "SGSIN");
  CountryCodes codes;
  codes.addAliases("name,code\n# note\nWake Island,UM\n");
  EXPECT_EQ(codes.lookup("WAKE island"), "UM");
  codes.addIsoCodes(R"({"3166-1":[{"alpha_2":"CI","name":"Côte d'Ivoire","official_name":"Republic of Côte d'Ivoire"}]})");
  EXPECT_EQ(codes.lookup("Cote D'Ivoire"), "CI");
  EXPECT_EQ(codes.lookup("Atlantis"), "");
}

}  // namespace
}  // namespace korvanta::databuild

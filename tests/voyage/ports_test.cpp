#include "voyage/ports.hpp"

#include <gtest/gtest.h>

#include "geo/geodesy.hpp"
#include "voyage/countries.hpp"
#include "voyage/name_text.hpp"

namespace korvanta::voyage {
namespace {

Port at(std::string id, std::string name, double lat, double lon) {
  Port p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.lat = lat;
  p.lon = lon;
  return p;
}

// A port `nm` nautical miles from (lat, lon) on the given course.
Port away(std::string id, std::string name, double lat, double lon, double courseDeg, double nm) {
  const geo::LatLon q = geo::destinationPoint(lat, lon, courseDeg, nm);
  return at(std::move(id), std::move(name), q.lat, q.lon);
}

std::vector<std::string> names(const std::vector<Port>& ports) {
  std::vector<std::string> out;
  for (const Port& p : ports) out.push_back(p.name);
  return out;
}

TEST(PortRecords, DamagedRecordsAreSkippedAndFieldsCleaned) {
  const ParsedPorts parsed = parsePorts(R"([
    {"id":"a","name":"Alpha","lat":10,"lon":20,"locode":"nl rtm","country":" NL ","poi":true,"size":"Large",
     "depthM":16.5,"maxVessel":"400 m","restrict":["no_night_entry",3,""],"source":"network","sameAs":"b",
     "tz":"Europe/Amsterdam","node":"n17","laneEnd":[10.1,20.2],"cutoff":"Lake X","locodeSrc":"wpi"},
    {"id":"b","name":"Beta","lat":1,"lon":190,"locode":"XX1","depthM":0,"poi":"yes","sameAs":null,"node":42,
     "laneEnd":[1,1e20]},
    {"id":"a","name":"Again","lat":0,"lon":0},
    {"name":"No id","lat":0,"lon":0},
    {"id":"c","lat":91,"lon":0},
    {"id":"d","lat":"1","lon":0},
    {"id":"e","lon":0},
    "text", 7, null
  ])");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.skipped, 8u);
  ASSERT_EQ(parsed.ports.size(), 2u);
  const Port& a = parsed.ports[0];
  EXPECT_EQ(a.locode, "NLRTM");
  EXPECT_EQ(a.country, "NL");
  EXPECT_TRUE(a.poi);
  EXPECT_EQ(a.depthM, 16.5);
  EXPECT_EQ(a.restrict, (std::vector<std::string>{"no_night_entry"}));
  EXPECT_TRUE(a.sameAs);
  EXPECT_EQ(a.node, "n17");
  ASSERT_TRUE(a.laneEnd);
  EXPECT_EQ(a.laneEnd->lon, 20.2);
  EXPECT_EQ(a.cutoff, "Lake X");
  const Port& b = parsed.ports[1];
  EXPECT_EQ(b.lon, -170);
  EXPECT_EQ(b.locode, "");
  EXPECT_FALSE(b.depthM);
  EXPECT_FALSE(b.poi);
  EXPECT_FALSE(b.sameAs);
  EXPECT_EQ(b.node, "42");
  EXPECT_FALSE(b.laneEnd);  // no position lies 1e20° east

  EXPECT_EQ(parsePorts("[1,").error, "The port list is not valid JSON.");
  EXPECT_EQ(parsePorts(R"({"ports":[]})").error, "The port list is not a JSON array.");
}

TEST(PortMerge, SameNameWithin25NmBecomesOnePort) {
  // Alpha(a) --20 nm-- Alpha(b)        Alpha(c) --30 nm-- Alpha(d)   (far apart from a and b)
  std::vector<Port> ports = {
      at("a", "Alpha", 50, 0), away("b", " alpha ", 50, 0, 0, 20),
      at("c", "ALPHA", 10, 100), away("d", "Alpha", 10, 100, 90, 30)};
  const MergeResult m = mergeDuplicates(ports);
  ASSERT_EQ(m.ports.size(), 3u);
  EXPECT_EQ(m.ports[0].id, "a");
  EXPECT_EQ(m.ports[1].id, "c");
  EXPECT_EQ(m.ports[2].id, "d");
  EXPECT_EQ(m.absorbed, (std::vector<std::pair<std::string, std::string>>{{"b", "a"}}));

  // Clusters grow around their first member only: c is 20 nm from b but 40 nm from a.
  ports = {at("a", "Alpha", 0, 0), away("b", "Alpha", 0, 0, 90, 20), away("c", "Alpha", 0, 0, 90, 40)};
  EXPECT_EQ(mergeDuplicates(ports).ports.size(), 2u);

  // Nameless ports are never merged, however close.
  ports = {at("x", "", 0, 0), at("y", "  ", 0, 0)};
  EXPECT_EQ(mergeDuplicates(ports).ports.size(), 2u);
}

TEST(PortMerge, RepresentativeIsTheBestScoredMemberFilledFromTheOthers) {
  Port poi = at("poi", "Gamma", 0, 0);
  poi.poi = true;
  poi.size = "major";
  poi.depthM = 20;
  poi.maxVessel = "huge";  // 0 + 2 + 1 + 1 = 4
  Port plain = at("plain", "Gamma", 0, 0.1);  // 8
  plain.locode = "XXGAM";
  plain.locodeSrc = "wpi";
  Port sized = at("sized", "Gamma", 0, 0.2);  // 8 + 2 − 0.5 = 9.5
  sized.size = "small";
  sized.sameAs = true;
  Port net = at("net", "Gamma", 0.1, 0);  // 8 + 1 = 9
  net.source = "network";
  net.locode = "YYGAM";
  net.country = "YY";
  net.depthM = 12;
  Port limits = at("limits", "Gamma", 0.1, 0.1);  // 8
  limits.restrict = {"tide_dependent"};
  limits.country = "ZZ";
  limits.maxVessel = "200 m";

  const MergeResult m = mergeDuplicates({poi, plain, sized, net, limits});
  ASSERT_EQ(m.ports.size(), 1u);
  const Port& rep = m.ports[0];
  EXPECT_EQ(rep.id, "sized");
  EXPECT_EQ(rep.size, "small");  // its own
  EXPECT_EQ(rep.locode, "YYGAM");  // a network member's locode wins
  EXPECT_EQ(rep.locodeSrc, "");
  EXPECT_EQ(rep.country, "YY");   // first member that has one, in member order
  EXPECT_EQ(rep.depthM, 20);
  EXPECT_EQ(rep.maxVessel, "huge");
  EXPECT_EQ(rep.restrict, (std::vector<std::string>{"tide_dependent"}));
  EXPECT_EQ(m.absorbed.size(), 4u);

  // Ties go to the first member; without a network member the first locode is inherited as is.
  const MergeResult tie = mergeDuplicates({at("one", "Delta", 0, 0), plain, at("two", "Delta", 0, 0)});
  EXPECT_EQ(tie.ports.size(), 2u);  // "Gamma" is another group
  const MergeResult tie2 = mergeDuplicates({at("one", "Gamma", 0, 0), plain});
  EXPECT_EQ(tie2.ports[0].id, "one");
  EXPECT_EQ(tie2.ports[0].locode, "XXGAM");
  EXPECT_EQ(tie2.ports[0].locodeSrc, "");  // the representative's own (none), not the donor's
}

TEST(PortCountryFill, NearestCountryWithin50Nm) {
  std::vector<Port> ports = {
      at("nl", "Has NL", 52, 4),
      away("near", "Near", 52, 4, 270, 40),
      away("far", "Far", 52, 4, 90, 60),          // 60 nm from the only port with a country
      away("be", "Has BE", 52, 4, 200, 80),
  };
  ports[0].country = "NL";
  ports[3].country = "BE";
  // Between the two, nearer to BE: the nearer wins.
  ports.push_back(away("mid", "Mid", ports[3].lat, ports[3].lon, 20, 30));
  // Filled countries do not spread: 45 nm beyond "near" (85 nm from NL).
  ports.push_back(away("chain", "Chain", ports[1].lat, ports[1].lon, 270, 45));
  EXPECT_EQ(fillCountries(ports), 2u);
  EXPECT_EQ(ports[1].country, "NL");
  EXPECT_EQ(ports[2].country, "");
  EXPECT_EQ(ports[4].country, "BE");
  EXPECT_EQ(ports[5].country, "");
}

TEST(PortCountryFill, ReachesAcrossTheAntimeridianAndAtHighLatitude) {
  std::vector<Port> ports = {at("fj", "Fiji side", -17, 179.9), at("x", "Across", -17, -179.8),
                             at("sv", "Svalbard", 78, 15), at("y", "East", 78, 18.5)};
  ports[0].country = "FJ";
  ports[2].country = "SJ";
  ASSERT_LT(geo::gcDistanceNm(78, 15, 78, 18.5), 50);  // 3.5° of longitude, four cells away
  EXPECT_EQ(fillCountries(ports), 2u);
  EXPECT_EQ(ports[1].country, "FJ");
  EXPECT_EQ(ports[3].country, "SJ");
}

TEST(PortList, SortedByCollationWithMapsAndKeys) {
  std::vector<Port> ports = {at("1", "beta", 0, 0),       at("2", "Portland", 1, 0),  at("3", "Ålborg", 2, 0),
                             at("4", "Port-Louis", 3, 0), at("5", "Alpha", 4, 0),     at("6", "Aalborg", 5, 0),
                             at("7", "10 Mile", 6, 0),    at("8", "Port Louis", 7, 0), at("9", "GÖTEBORG", 8, 0),
                             at("10", "alpha", 9, 0),     at("11", "alpha", 4.1, 0)};
  ports[1].locode = "USPDX";
  ports[3].locode = "MUPLU";
  ports[7].locode = "MUPLU";
  ports[8].locode = "SEGOT";
  const PortList list = buildPortList(ports);
  EXPECT_EQ(names(list.ports), (std::vector<std::string>{"10 Mile", "Aalborg", "Ålborg", "Alpha", "alpha", "beta",
                                                         "GÖTEBORG", "Port Louis", "Port-Louis", "Portland"}));
  // UN/LOCODE → first port in list order; merged-away ids → their port.
  EXPECT_EQ(list.findByLocode("mu plu")->name, "Port Louis");
  EXPECT_EQ(list.find("4")->name, "Port-Louis");
  EXPECT_EQ(list.find("SEGOT")->id, "9");
  EXPECT_EQ(list.find("11")->id, "5");  // merged into the "Alpha" 6 nm away
  EXPECT_EQ(list.findById("nope"), nullptr);
  const std::size_t g = list.indexOf(*list.find("9"));
  EXPECT_EQ(list.nameKey(g), "göteborg");
  EXPECT_EQ(list.codeKey(g), "segot");
  EXPECT_EQ(list.keys[g].nameChars, 8u);
}

TEST(PortList, TwinsShareNameLocodeAndCountry) {
  // Two "Alpha" 30 nm apart stay two; they count as twins only with equal locode and country.
  for (bool sameCountry : {true, false}) {
    std::vector<Port> ports = {at("a", "Alpha", 0, 0), away("b", "Alpha", 0, 0, 0, 30), at("c", "Beta", 5, 5)};
    ports[0].locode = ports[1].locode = "XXALP";
    ports[0].country = "XX";
    ports[1].country = sameCountry ? "XX" : "YY";
    const PortList list = buildPortList(ports);
    ASSERT_EQ(list.ports.size(), 3u);
    EXPECT_EQ(list.twin, (std::vector<std::uint8_t>{sameCountry, sameCountry, 0})) << sameCountry;
  }
}

TEST(PortList, SizeRanksAndCounts) {
  struct Case {
    const char* size;
    int rank;
  };
  for (const Case& c : {Case{"major", 5}, Case{"Large", 5}, Case{"MEDIUM", 4}, Case{"minor", 3}, Case{"small", 2},
                        Case{"VERY SMALL", 1}, Case{"Very Small", 1}, Case{"tiny", 0}, Case{"", 0}})
    EXPECT_EQ(sizeRank(c.size), c.rank) << c.size;

  std::vector<Port> ports;
  for (int i = 0; i < 1234; ++i) {
    const std::string id = std::to_string(i);
    ports.push_back(at(id, std::string("P").append(id), i * 0.01, 0));
  }
  ports[0].poi = ports[1].poi = true;
  const PortList list = buildPortList(ports);
  EXPECT_EQ(portCountsText(list), "1,234 (1,232 ports, 2 positions)");
  EXPECT_EQ(searchPlaceholder(list), "Search 1,234 ports\u2026");
  EXPECT_EQ(groupedCount(0), "0");
  EXPECT_EQ(groupedCount(1234567), "1,234,567");
}

TEST(NameText, CaseFoldingAndNormalForm) {
  EXPECT_EQ(lowerText("GÖTEBORG İZMİR ŁÓDŹ ΠΕΙΡΑΙΑΣ МУРМАНСК"), "göteborg izmir łódź πειραιασ мурманск");
  EXPECT_EQ(normaliseName("  Côte d'Ivoire "), "cote d ivoire");
  EXPECT_EQ(normaliseName("Virgin Is. (U.S.A.)"), "virgin is u s a");
  EXPECT_EQ(normaliseName("Cura\xc3\xa7" "ao"), "curacao");
  EXPECT_EQ(normaliseName("Co\xcc\x82te"), "cote");  // already decomposed
  EXPECT_EQ(normaliseName("Føroyar"), "f royar");   // ø has no decomposition
  EXPECT_EQ(trimText("\xc2\xa0 x y \t"), "x y");
  EXPECT_EQ(charCount("Göteborg"), 8u);
}

TEST(Countries, NamesFromCodesAliasesOrRawText) {
  EXPECT_GT(regionNames().size(), 240u);
  EXPECT_EQ(regionName("NL"), "Netherlands");
  EXPECT_EQ(regionName("bo"), "Bolivia");
  EXPECT_EQ(regionName("XZ"), "");
  struct Case {
    const char* locode;
    const char* country;
    const char* name;
  };
  const Case cases[] = {
      {"NLRTM", "Holland", "Netherlands"},
      {"", "nl", "Netherlands"},
      {"", "U.S.A.", "United States"},
      {"", "Virgin Is. (U.K.)", "Virgin Islands, British"},
      {"", "Congo, D.R.", "Congo, The Democratic Republic of the"},
      {"", "Ivory Coast", "Côte d'Ivoire"},
      {"", "Atlantis", "Atlantis"},            // no code: raw text
      {"XZABC", "High seas", "High seas"},     // a code without an English name: raw text
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(countryName(c.locode, c.country), c.name) << c.country;
}

TEST(Countries, FlagCodeLookups) {
  struct Case {
    const char* locode;
    const char* country;
    const char* flag;
  };
  const Case cases[] = {
      {"SGSIN", "", "SG"},
      {"", "gb", "GB"},
      {"", "U.S.A. (Marshall)", "MH"},
      {"", "U.S.A. (Caroline)", ""},           // a flag alias with no flag ends the search
      {"", "U.K.", "GB"},                      // naming alias
      {"", "Antigua and Barbuda", "AG"},       // region name
      {"", "Antigua & Barbuda", "AG"},         // region name without "and"
      {"", "South Korea", "KR"},               // common short name
      {"", "Korea, Republic of", "KR"},
      {"", "Norway - Svalbard", "NO"},         // the part before " - "
      {"", "Russia - Far East", "RU"},
      {"", "Atlantis", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(flagCode(c.locode, c.country), c.flag) << c.country;
}

}  // namespace
}  // namespace korvanta::voyage

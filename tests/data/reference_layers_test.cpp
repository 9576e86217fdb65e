// The reference layers' writers: NAVAREA colours, the pilot boarding places and their join to
// ports, the facility table, and the NAVTEX and DSC lists from their sources.
#include "reference_layers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korvanta::databuild {
namespace {

using nlohmann::json;

TEST(ReferenceLayers, TouchingAreasGetDifferentColours) {
  // Three squares in a row: A touches B, B touches C, A and C are apart.
  const std::vector<std::vector<std::pair<double, double>>> v{
      {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}, {{2, 0}, {3, 0}, {3, 1}, {2, 1}}};
  EXPECT_EQ(areaColours(v, 0.01), (std::vector<int>{0, 1, 0}));
}

TEST(ReferenceLayers, CountriesShareBordersOnceAndTakeIsoNames) {
  // Two squares side by side sharing the edge x = 1; the first has no usable ISO_A2.
  const json ne = json::parse(R"({"features":[
    {"properties":{"NAME":"France","ISO_A2":"-99","ADM0_A3":"FRA","LABELRANK":2.0},
     "geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,1],[0,0]]]}},
    {"properties":{"NAME":"Nld","ISO_A2":"NL","ADM0_A3":"NLD","LABELRANK":5.0,"LABEL_X":1.7,"LABEL_Y":0.4},
     "geometry":{"type":"Polygon","coordinates":[[[1,0],[2,0],[2,1],[1,1],[1,0]]]}}]})");
  const json iso = json::parse(R"({"3166-1":[{"alpha_2":"FR","alpha_3":"FRA","name":"France"},
    {"alpha_2":"NL","alpha_3":"NLD","name":"Netherlands"}]})");
  const json doc = json::parse(writeCountriesJson(ne, iso, 3));
  EXPECT_EQ(doc["borders"], json::parse("[[[1,0],[1,1]]]"));
  ASSERT_EQ(doc["labels"].size(), 2u);
  EXPECT_EQ(doc["labels"][0], json::parse(R"({"n":"France","lon":0.5,"lat":0.5,"r":2})"));
  EXPECT_EQ(doc["labels"][1], json::parse(R"({"n":"Netherlands","lon":1.7,"lat":0.4,"r":5})"));
}

TEST(ReferenceLayers, PilotPlacesFromOsmTags) {
  const json osm = json::parse(R"({"features":[
    {"properties":{"osm_id":"2076573673","other_tags":"\"seamark:name\"=>\"Port Said Harbour\",\"seamark:type\"=>\"pilot_boarding\""},
     "geometry":{"type":"Point","coordinates":[32.3495574,31.3552827]}},
    {"properties":{"osm_id":"3024438756","other_tags":"\"seamark:pilot_boarding:category\"=>\"cruising_vessel\""},
     "geometry":{"type":"Point","coordinates":[-0.3416667,53.735]}},
    {"properties":{"osm_id":"1"},"geometry":null}]})");
  const auto places = readPilotPlaces(osm);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].name, "Port Said Harbour");
  EXPECT_EQ(places[1].name, "");
  EXPECT_EQ(places[1].category, "cruising_vessel");
  EXPECT_EQ(pilotFacilityId("2076573673"), "PILOT-00007bc5ffe9");
}

PortRecord port(std::string id, std::string name, double lat, double lon) {
  PortRecord p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.lat = lat;
  p.lon = lon;
  p.country = "EG";
  return p;
}

TEST(ReferenceLayers, JoinByNameWithinTheWiderRadiusElseNearest) {
  const std::vector<PortRecord> ports{port("wpi-1", "Port Said", 31.25, 32.3), port("wpi-2", "Damietta", 31.47, 31.76),
                                      port("wpi-3", "Far Away", 35, 20)};
  std::vector<PilotPlace> places(3);
  places[0] = {"1", "Port Said Harbour", 31.6, 32.0, "", -1, 0};  // about 26 nm from Port Said, 15 from Damietta
  places[1] = {"2", "", 31.5, 31.8, "", -1, 0};                   // unnamed, 2.6 nm from Damietta
  places[2] = {"3", "Lonely", 40, 0, "", -1, 0};
  joinPilotPlaces(places, ports, 15, 60);
  EXPECT_EQ(places[0].port, 0);  // the name wins over the nearer port
  EXPECT_EQ(places[1].port, 1);
  EXPECT_EQ(places[2].port, -1);
  const json table = json::parse(writeFacilityTable(places, ports));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table["wpi-1"][0]["n"], "Port Said Harbour");
  EXPECT_EQ(table["wpi-2"][0]["n"], "Pilot boarding place");
  EXPECT_EQ(table["wpi-2"][0]["t"], json::array({"pilot"}));
  EXPECT_EQ(table["wpi-2"][0]["id"], "PILOT-000000000002");

  std::map<std::string, Pilotage> pilotage;
  const json doc = json::parse(writePilotsJson(places, ports, pilotage, "2026-12-14"));
  EXPECT_EQ(doc["count"], 3);
  EXPECT_EQ(doc["stations"][0]["t"], "boarding_place");
  EXPECT_EQ(doc["stations"][0]["k"], "point");
  EXPECT_FALSE(doc["stations"][1].contains("n"));
  EXPECT_EQ(doc["stations"][2]["c"], "EG");  // the nearest port's country
  EXPECT_EQ(doc["attribution"][0]["licence"], "ODbL-1.0");
}

TEST(ReferenceLayers, PilotageNote) {
  EXPECT_EQ(pilotageNote({"Yes", "Yes", "Unknown", "Yes"}, "Rotterdam"),
            "Pilotage compulsory, available, advisable (World Port Index, Rotterdam)");
  EXPECT_EQ(pilotageNote({"Unknown", "Unknown", "Unknown", "Unknown"}, "X"), "");
}

TEST(ReferenceLayers, NavtexStationsGroupServicesWithTheLettersSlot) {
  const std::string csv =
      "name,country,src_country_code,freq_khz,b1,callsign,lat,lon,lat_src,lon_src,navarea,language_code,note\n"
      "Niton,England,ENG,518.0,E,GNI,50.5833,-1.3,,,I,EE,\n"
      "Niton,England,ENG,490.0,I,GNI,50.5833,-1.3,,,I,EE,\n"
      "Horta,Azores,AZR,490.0,J,CTH,38.5333,-28.6333,,,II,PP,\n"
      "Bad,Nowhere,ZZZ,518.0,,X,91,0,,,I,EE,\n";
  const std::string schedule = "b1,start_times_utc\nE,0040 0440 0840 1240 1640 2040\nI,0120 0520 0920 1320 1720 2120\n";
  RadioCountries countries;
  countries.addAliases("code,alpha2,what\nENG,GB,England\nAZR,PT,Azores\n");
  const json doc = json::parse(writeNavtexJson(csv, schedule, countries, "2026-12-14"));
  ASSERT_EQ(doc["navtex"].size(), 2u);
  const json& niton = doc["navtex"][0];
  EXPECT_EQ(niton["c"], "GB");
  ASSERT_EQ(niton["sv"].size(), 2u);
  EXPECT_EQ(niton["sv"][0]["f"], 518);
  EXPECT_EQ(niton["sv"][1]["t"], "0120 0520 0920 1320 1720 2120");
  EXPECT_EQ(niton["sv"][0]["lg"], "English");
  // The list publishes neither ranges nor status: neither is written.
  EXPECT_FALSE(niton["sv"][0].contains("r"));
  EXPECT_FALSE(niton["sv"][0].contains("st"));
  EXPECT_EQ(doc["navtex"][1]["c"], "PT");
  EXPECT_EQ(doc["navtex"][1]["sv"][0]["t"], "");  // no slot known for J in this schedule
}

TEST(ReferenceLayers, DscKeepsPositionedCoastStationsOnly) {
  const std::string csv =
      "mmsi,country,name,lat,lon,position_known\n"
      "002320004,G,Falmouth,50.14,-5.05,1\n"
      "002320005,G,Unplaced,,,0\n"
      "219000022,DNK,Procare Test XP8100,55,10,1\n"      // a ship station
      "023200000,G,Group call,50,0,1\n"                  // a group identity
      "002275300,F,ANFR Test Donges FIIR,47.3,-2.0,1\n"  // a test transmitter
      "002320004,G,Falmouth again,50.14,-5.05,1\n";
  RadioCountries countries;
  countries.addAliases("code,alpha2,what\nG,GB,UK\n");
  const json doc = json::parse(writeDscJson(csv, countries, "2026-12-14"));
  ASSERT_EQ(doc["stations"].size(), 1u);
  EXPECT_EQ(doc["stations"][0]["m"], "002320004");
  EXPECT_EQ(doc["stations"][0]["c"], "GB");
  EXPECT_EQ(doc["stations"][0]["pq"], "crowd");
  EXPECT_FALSE(doc.contains("window"));
}

TEST(ReferenceLayers, NavtexLanguages) {
  EXPECT_EQ(navtexLanguage("EE"), "English");
  EXPECT_EQ(navtexLanguage("EE/GK"), "English / Greek");
  EXPECT_EQ(navtexLanguage("TT"), "");
  EXPECT_EQ(navtexLanguage(""), "");
}

}  // namespace
}  // namespace korvanta::databuild

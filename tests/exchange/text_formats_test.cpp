// Golden files of the text route writers. Every expected text below was written by hand from the
// format's layout; the leg lengths and courses come from an independent rhumb-line computation
// (Python, sphere of 3440.065 nm) on the fixture:
//
//   leg          rhumb nm      course °    running total nm
//   1 → 2      306.776141     92.336814     306.776141   (crosses 180°)
//   2 → 3      706.725558    187.627729    1013.501700
//   3 → 4      550.414164    221.713040    1563.915864   (crosses 180° back)
//
// Minutes: 18.3333333° is 18° 19.999998′, 29.9999999° is 29° 59.999994′ (60.000 at three
// decimals: carries to 30° 00.000′), 177.9166667° is 177° 55.000002′, 36.8433333° is 36° 50.599998′.
#include "exchange/text_formats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/route_export.hpp"
#include "exchange/route_formats.hpp"
#include "exchange/export_track.hpp"

namespace korvanta::exchange {
namespace {

constexpr std::int64_t kEtdMs = 1772346600000;  // 2026-03-01 06:30:00 UTC
constexpr std::int64_t kNowMs = 1771578942250;  // 2026-02-20 09:15:42.250 UTC

ExportWaypoint wp(std::string name, double lat, double lon, double radius, double port, double stbd, double speed,
                  double speedMax, double hours) {
  ExportWaypoint w;
  w.name = std::move(name);
  w.lat = lat;
  w.lon = lon;
  w.radiusNm = radius;
  w.xtdPortNm = port;
  w.xtdStbdNm = stbd;
  w.speedKn = speed;
  w.speedMinKn = 0.1;
  w.speedMaxKn = speedMax;
  w.hoursFromEtd = hours;
  return w;
}

// Suva to Auckland by way of a south-west position: a non-ASCII name, quotes and a comma in a
// name, an empty name, a zero leg speed (the route speed applies), asymmetric cross-track limits,
// and two legs across the antimeridian.
ExportRoute fixture() {
  ExportRoute r;
  r.name = "Suva – Auckland, \"NZ\"";
  r.etdMs = kEtdMs;
  r.speedKn = 12.5;
  r.wpts = {
      wp("Suva", -18.125, 178.425, 0, 0.5, 1.25, 12.5, 12.5, 0),
      wp("Île Ata", -18.3333333, -176.2, 1.5, 0.5, 1.25, 12.5, 12.5, 28.75),
      wp("Raoul \"Rock\", Kermadec", -29.9999999, -177.9166667, 0.75, 0.3, 0.3, 0, 12.5, 67.4),
      wp("", -36.8433333, 174.7666667, 0, 2, 1, 14, 15, 101.3),
  };
  return r;
}

std::string lines(const std::vector<std::string>& ls, const std::string& eol = "\r\n", bool final = true) {
  std::string out;
  for (std::size_t i = 0; i < ls.size(); ++i) out += ls[i] + (final || i + 1 < ls.size() ? eol : "");
  return out;
}

std::string furunoHeader(const std::string& limits, const std::string& speed) {
  return lines({"MAX_POWER\tSPEED\tETDWPNO\tETAWPNO\tOPTIMIZED\tBUDGET",
                "100\t" + speed + "\t000\t000\tMaxSpeed \t00000000.00",
                "ETD_YEAR\tETD_MONTH\tETD_DAY\tETD_HOUR\tETD_MINUTE\tETA_YEAR\tETA_MONTH\tETA_DAY\t\t\tETA_HOUR\tETA_MINUTE",
                "2026\t03\t01\t06\t30\t2026\t03\t05\t11\t48",
                "NAME\tLAT\tLON\tLEG_TYPE\tTURN_RADIUS\t" + limits +
                    "\tPLANNED_SPEED\tSPEED_MIN\t\t\tSPEED_MAX\tCOURSE\tLENGTH\t\tDO_PLAN\tHFO_PLAN\tHFO_LEFT\tDO_LEFT"
                    "\tETA_DAY\tETA_TIME"});
}

const std::string kFuel = "00000.0\t00000.0\t00000\t00000\t";

struct Golden {
  const char* id;
  std::string want;
};

std::vector<Golden> goldens() {
  std::vector<Golden> g;
  g.push_back({"furuno", furunoHeader("CHN_LIMIT_PORT\tCHN_LIMIT_STBD", "12.5") +
                             lines({
                                 "Suva\t18 07.500 S\t178 25.500 E\tRHUMBLINE\t0.0\t00926\t02315\t12.5\t0.1\t12.5\t0.0\t00.00\t" +
                                     kFuel + "2026.03.01\t06:30",
                                 "Ile Ata\t18 20.000 S\t176 12.000 W\tRHUMBLINE\t1.5\t00926\t02315\t12.5\t0.1\t12.5\t92.3\t306.78\t" +
                                     kFuel + "2026.03.02\t11:15",
                                 "Raoul \"R\t30 00.000 S\t177 55.000 W\tRHUMBLINE\t0.8\t00556\t00556\t12.5\t0.1\t12.5\t187.6\t706.73\t" +
                                     kFuel + "2026.03.04\t01:54",
                                 "\t36 50.600 S\t174 46.000 E\tRHUMBLINE\t0.0\t03704\t01852\t14.0\t0.1\t15.0\t221.7\t550.41\t" +
                                     kFuel + "2026.03.05\t11:48",
                             })});
  g.push_back({"ascii", furunoHeader("CHN_LIMIT", "12.5") +
                            lines({
                                "Suva\t18 07.500 S\t178 25.500 E\tRHUMBLINE\t00.0\t00926\t012.5\t000.1\t012.5\t000.0\t00000.00\t" +
                                    kFuel + "2026.03.01\t06:30",
                                "Ile Ata\t18 20.000 S\t176 12.000 W\tRHUMBLINE\t01.5\t00926\t012.5\t000.1\t012.5\t092.3\t00306.78\t" +
                                    kFuel + "2026.03.02\t11:15",
                                "Raoul \"R\t30 00.000 S\t177 55.000 W\tRHUMBLINE\t00.8\t00556\t012.5\t000.1\t012.5\t187.6\t00706.73\t" +
                                    kFuel + "2026.03.04\t01:54",
                                "\t36 50.600 S\t174 46.000 E\tRHUMBLINE\t00.0\t03704\t014.0\t000.1\t015.0\t221.7\t00550.41\t" +
                                    kFuel + "2026.03.05\t11:48",
                            })});
  g.push_back({"asciiAsym", furunoHeader("CHN_LIMIT_PORT\tCHN_LIMIT_STBD", "12.5") +
                                lines({
                                    "Suva\t18 07.500 S\t178 25.500 E\tRHUMBLINE\t00.0\t00926\t02315\t012.5\t000.1\t012.5\t000.0\t00000.00\t" +
                                        kFuel + "2026.03.01\t06:30",
                                    "Ile Ata\t18 20.000 S\t176 12.000 W\tRHUMBLINE\t01.5\t00926\t02315\t012.5\t000.1\t012.5\t092.3\t00306.78\t" +
                                        kFuel + "2026.03.02\t11:15",
                                    "Raoul \"R\t30 00.000 S\t177 55.000 W\tRHUMBLINE\t00.8\t00556\t00556\t012.5\t000.1\t012.5\t187.6\t00706.73\t" +
                                        kFuel + "2026.03.04\t01:54",
                                    "\t36 50.600 S\t174 46.000 E\tRHUMBLINE\t00.0\t03704\t01852\t014.0\t000.1\t015.0\t221.7\t00550.41\t" +
                                        kFuel + "2026.03.05\t11:48",
                                })});
  g.push_back({"csv", lines({
                          "Suva - Auckland   NZ,,2026-03-01 06:30:00,2026-02-20 09:15:42",
                          "Suva,-18.125000,178.425000,",
                          "Ile Ata,-18.333333,-176.200000,",
                          "Raoul  Rock   Kermadec,-30.000000,-177.916667,",
                          ",-36.843333,174.766667,",
                      })});
  g.push_back({"spreadsheet",
               "\xEF\xBB\xBF" +
                   lines({
                       R"x("No.","Name","Latitude","Longitude","Course","Leg (NM)","Total (NM)","Turn radius (NM)",)x"
                       R"x("XTD port (NM)","XTD stbd (NM)","Speed (kn)","Hours from ETD")x",
                       R"x(1,"Suva","18 07.500 S","178 25.500 E",,,0.000,0.000,0.500,1.250,12.5,0.00)x",
                       R"x(2,"Ile Ata","18 20.000 S","176 12.000 W",92.3,306.776,306.776,1.500,0.500,1.250,12.5,28.75)x",
                       R"x(3,"Raoul ""Rock"", Kermadec","30 00.000 S","177 55.000 W",187.6,706.726,1013.502,0.750,0.300,0.300,12.5,67.40)x",
                       R"x(4,"","36 50.600 S","174 46.000 E",221.7,550.414,1563.916,0.000,2.000,1.000,14.0,101.30)x",
                   })});
  g.push_back({"admiralty", lines({
                                "-18.125000\t178.425000",
                                "-18.333333\t-176.200000",
                                "-30.000000\t-177.916667",
                                "-36.843333\t174.766667",
                            })});
  g.push_back({"eglobeCb", lines(
                               {
                                   "-18.125;178.425;RhumbLine;Suva",
                                   "-18.3333333;-176.2;RhumbLine;Ile Ata",
                                   "-29.9999999;-177.9166667;RhumbLine;Raoul \"Rock\", Kermadec",
                                   "-36.8433333;174.7666667;RhumbLine;",
                               },
                               "\r\n", false)});
  g.push_back({"chartPilot", lines({
                                 "#;CatalogName;2026;",
                                 "#;MapName;Suva - Auckland, \"NZ\";",
                                 "#;MapNumber;0;",
                                 "@;No.;Remark;Latitude    Longitude;Dist;TrkDst;Track;ETA;",
                                 "0001;Suva              ;18:07.500 S 178:25.500 E;      ;   0.00;     ;              ;",
                                 "0002;Ile Ata           ;18:20.000 S 176:12.000 W;306.78;306.78;092.3;02.03.26 11:15;",
                                 "0003;Raoul \"Rock\", Kerm;30:00.000 S 177:55.000 W;706.73;1013.50;187.6;04.03.26 01:54;",
                                 "0004;                  ;36:50.600 S 174:46.000 E;550.41;1563.92;221.7;05.03.26 11:48;",
                             })});
  {
    std::vector<std::string> totem{
        "Route Name/WPT Num,WPT Name,WPT Latitude,WPT Longtitude,From,To,XTE(NM),PlnSpd(kn),ROT(Deg/Min),Radius(NM),Type",
        "1,Suva,-18.125,178.425,Suva,Ile Ata,1.25000,12.5,40.00,0.00,Rhumb",
        // 12.5 kn on 1.5 nm: 7.957747 °/min; 14 kn on 0.75 nm: 17.825354 °/min.
        "2,Ile Ata,-18.3333333,-176.2,Ile Ata,Raoul Rock  Kermadec,0.30000,12.5,7.96,1.50,Rhumb",
        "3,Raoul Rock  Kermadec,-29.9999999,-177.9166667,Raoul Rock  Kermadec,---,2.00000,14.0,17.83,0.75,Rhumb",
        R"(4,---,-36.8433333,174.7666667,"","","","","","","")",
    };
    for (int i = 4; i < 299; ++i) totem.push_back(R"("","","","","","","","","","","")");
    g.push_back({"totem", lines(totem)});
  }
  g.push_back({"jrcCsv", lines({
                             "// ROUTE SHEET exported by JRC ECDIS.",
                             "// <<NOTE>>This strings // indicate comment column/cells. You can edit freely.",
                             "// Suva - Auc,<Normal>,Suva - Auckland NZ",
                             "// WPT No.,LAT,,,LON,,,PORT[NM],STBD[NM],Arr. Rad[NM],Speed[kn],Sail(RL/GC),ROT[deg/min],"
                             "Turn Rad[NM],Time Zone,,Name",
                             "000,18,07.500,S,178,25.500,E,***,***,***,***,***,***,***,00:00,E,Suva",
                             "001,18,20.000,S,176,12.000,W,0.50,1.25,1.50,012.5,RL,7.96,1.50,00:00,E,Ile Ata",
                             // 12.5 kn on 0.75 nm: 15.915494 °/min; 14 kn on the 0.1 nm floor: 133.690152 °/min.
                             "002,30,00.000,S,177,55.000,W,0.30,0.30,0.75,012.5,RL,15.92,0.75,00:00,E,Raoul Rock Kermadec",
                             "003,36,50.600,S,174,46.000,E,2.00,1.00,0.01,014.0,RL,133.69,0.10,00:00,E,",
                         })});
  g.push_back({"raytheonCvt", lines({
                                  ";Route Suva - Auckland, \"NZ\"",
                                  ";",
                                  "WP 000 Name Suva",
                                  "Lat  18\xB0" "07.500000S Lon 178\xB0" "25.500000E",
                                  "RL (Rumb Line)",
                                  "XTE= 1.25nm",
                                  "TurnRadius= 0.00nm",
                                  ";",
                                  "WP 001 Name Ile Ata",
                                  "Lat  18\xB0" "19.999998S Lon 176\xB0" "12.000000W",
                                  "RL (Rumb Line)",
                                  "XTE= 1.25nm",
                                  "TurnRadius= 1.50nm",
                                  ";",
                                  "WP 002 Name Raoul \"Rock\", Kermadec",
                                  "Lat  29\xB0" "59.999994S Lon 177\xB0" "55.000002W",
                                  "RL (Rumb Line)",
                                  "XTE= 0.30nm",
                                  "TurnRadius= 0.75nm",
                                  ";",
                                  "WP 003 Name ",
                                  "Lat  36\xB0" "50.599998S Lon 174\xB0" "46.000002E",
                                  "RL (Rumb Line)",
                                  "XTE= 2.00nm",
                                  "TurnRadius= 0.00nm",
                              })});
  {
    std::vector<std::string> rut{"# KNC / RadEc  originated route planning file. Version 1.2",
                                 "",
                                 "",
                                 "[savetime] 1771578942",
                                 "",
                                 "[updatetime] 1771578942",
                                 "",
                                 "[valtime] -1",
                                 "",
                                 "[geo]     ",
                                 "",
                                 "[route] \"\"",
                                 "",
                                 "[speedmodefix] 0",
                                 "[speedfix] 0.000",
                                 "[usewaittime] 1",
                                 "[usemaxspeed] 0",
                                 "[rtzrevision] 0"};
    const std::vector<std::vector<std::string>> wps{
        {"[wp] \"Suva\"", "[pos]  -180730.00   1782530.00", "[radius] 0.00", "[corridor] 2315", "12.500"},
        {"[wp] \"Ile Ata\"", "[pos]  -182000.00  -1761200.00", "[radius] 2778.00", "[corridor] 2315", "12.500"},
        {"[wp] \"Raoul  Rock , Kermadec\"", "[pos]  -300000.00  -1775500.00", "[radius] 1389.00", "[corridor] 556",
         "12.500"},
        {"[wp] #4", "[pos]  -365036.00   1744600.00", "[radius] 0.00", "[corridor] 3704", "14.000"},
    };
    for (const auto& w : wps) {
      rut.insert(rut.end(), {"", w[0], w[1], w[2], w[3], "[sailmode] 0", "[speed] " + w[4], "[maxspeed] 0.000",
                             "[minspeed] 0.000", "[danger] -1", "[wait] 0", "[Message] \"\"", "[freespeed] 0",
                             "[etatime] 0"});
    }
    g.push_back({"rut", lines(rut)});
  }
  g.push_back({"mecysTxt",
               lines({
                   "Marine Electronic Co.",
                   "",
                   "",
                   "Route: Suva - Auckland, \"NZ\"",
                   "Start time: 2026/03/01 06:30:00    UTC",
                   "Number of waypoints: 4",
                   "Length: 1563.916 NM",
                   "",
                   "",
                   "Datum: W84",
                   "",
                   "",
                   "  No.\t        LAT   \t        LON    \t  SPD,kn\t GS/RL\t XTD P, NM\t XTD S, NM\t   AC, NM\t"
                   "   RAD, NM\t ROT,deg/min\t TRK,deg\t  DIST, NM\t     TTG  \t      ETA   \t Name",
                   "",
                   "    1\t 18 07.50000 S\t 178 25.50000 E\t   12.50\t   RL \t    0.500 \t    1.250 \t    0.500\t"
                   "          \t            \t    92.3\t    306.78\t          \t            \t Suva ",
                   "    2\t 18 20.00000 S\t 176 12.00000 W\t   12.50\t   RL \t    0.300 \t    0.300 \t    0.500\t"
                   "     1.500\t        0.00\t   187.6\t    706.73\t     00:00\t 01.01 00:00\t Ile Ata ",
                   "    3\t 29 59.99999 S\t 177 55.00000 W\t   14.00\t   RL \t    2.000 \t    1.000 \t    0.500\t"
                   "     0.750\t        0.00\t   221.7\t    550.41\t     00:00\t 01.01 00:00\t Raoul \"Rock\", Kermadec ",
                   "    4\t 36 50.60000 S\t 174 46.00000 E\t        \t   RL \t          \t          \t    0.500\t"
                   "          \t            \t        \t          \t     00:00\t 01.01 00:00\t ",
               })});
  {
    std::vector<std::string> sam{"ATLAS/PS-Ev2.0", "[0,5]", "Suva - Auckland, \"", "0", "", "1771578942", "1", "[11,1]", "",
                                 "[12,3]", "0", "0", "0"};
    // lat rad, lon rad, name, radius m, speed m/s, smaller limit m. The first waypoint takes the
    // second's radius; 12.5 kn is 6.430556 m/s, 14 kn 7.202222 m/s.
    const std::vector<std::vector<std::string>> wps{
        {"-0.316340926924", "3.114103717871", "Suva", "2778", "0", "926"},
        {"-0.319977028951", "-3.075270142014", "Ile Ata", "2778", "6.43056", "926"},
        {"-0.523598773853", "-3.105231628088", "Raoul \"Rock\", Kerm", "1389", "6.43056", "555.6"},
        {"-0.643037473495", "3.050253756651", "", "0", "7.20222", "1852"},
    };
    for (const auto& w : wps) {
      sam.insert(sam.end(), {"[3,28]", w[0], w[1], "1771578942", w[2], "", "", "", "", "", "0", "1", "0", "1", w[3], "0",
                             "0", "0", w[4], "0", "", "0", "0", "", "0", "0", "1", "", w[5]});
    }
    g.push_back({"sam", lines(sam, "\n")});
  }
  g.push_back({"simradNavtor", lines({
                                   "{",
                                   "   \"format_name\": \"Navtor Route Format\",",
                                   "   \"format_version\": 1.0,",
                                   "   \"routes\": [ {",
                                   "      \"route_name\": \"Suva - Auckland, \\\"NZ\\\"\",",
                                   "      \"waypoints\": [ {",
                                   "         \"id\": 1,",
                                   "         \"latitude\": -18.125,",
                                   "         \"longitude\": 178.425,",
                                   "         \"name\": \"Suva\",",
                                   "         \"planned_speed\": 12.5,",
                                   "         \"port_deviation\": 0.5,",
                                   "         \"revision\": 0,",
                                   "         \"rhumbline\": true,",
                                   "         \"starboard_deviation\": 1.25",
                                   "      }, {",
                                   "         \"id\": 2,",
                                   "         \"latitude\": -18.3333333,",
                                   "         \"longitude\": -176.2,",
                                   "         \"name\": \"Ile Ata\",",
                                   "         \"planned_speed\": 12.5,",
                                   "         \"port_deviation\": 0.5,",
                                   "         \"radius_of_turn\": 1.5,",
                                   "         \"revision\": 0,",
                                   "         \"rhumbline\": true,",
                                   "         \"starboard_deviation\": 1.25",
                                   "      }, {",
                                   "         \"id\": 3,",
                                   "         \"latitude\": -29.9999999,",
                                   "         \"longitude\": -177.9166667,",
                                   "         \"name\": \"Raoul \\\"Rock\\\", Kermadec\",",
                                   "         \"planned_speed\": 12.5,",
                                   "         \"port_deviation\": 0.3,",
                                   "         \"radius_of_turn\": 0.75,",
                                   "         \"revision\": 0,",
                                   "         \"rhumbline\": true,",
                                   "         \"starboard_deviation\": 0.3",
                                   "      }, {",
                                   "         \"id\": 4,",
                                   "         \"latitude\": -36.8433333,",
                                   "         \"longitude\": 174.7666667,",
                                   "         \"name\": \"\",",
                                   "         \"planned_speed\": 14.0,",
                                   "         \"port_deviation\": 2,",
                                   "         \"revision\": 0,",
                                   "         \"rhumbline\": true,",
                                   "         \"starboard_deviation\": 1",
                                   "      } ]",
                                   "   } ]",
                                   "}",
                               })});
  return g;
}

// The first line where two texts part, for a readable failure.
std::string firstDifference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t from = want.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t start = from == std::string::npos ? 0 : from + 1;
  return "at byte " + std::to_string(at) + "\n  want: " + want.substr(start, 160) + "\n  got:  " + got.substr(start, 160);
}

TEST(TextFormats, GoldenFilesOfTheFixture) {
  for (const Golden& g : goldens()) {
    const std::optional<std::string> got = writeTextRoute(g.id, fixture(), kNowMs);
    ASSERT_TRUE(got) << g.id;
    EXPECT_EQ(*got, g.want) << g.id << " " << firstDifference(*got, g.want);
  }
  EXPECT_FALSE(writeTextRoute("rtz", fixture(), kNowMs));
}

TEST(TextFormats, EveryTextFormatIsListedAndHasAGolden) {
  for (const Golden& g : goldens()) EXPECT_TRUE(findRouteFormat(g.id)) << g.id;
  EXPECT_EQ(goldens().size(), 15u);
}

// What changes without an ETD: the epoch in the CSV, zeros in the Furuno list, the time of
// export in Chart Pilot and MECys.
TEST(TextFormats, WithoutDeparture) {
  ExportRoute r = fixture();
  r.etdMs.reset();
  const std::string csv = *writeTextRoute("csv", r, kNowMs);
  EXPECT_TRUE(csv.starts_with("Suva - Auckland   NZ,,1970-01-01 00:00:00,2026-02-20 09:15:42\r\n")) << csv;
  const std::string furuno = *writeTextRoute("furuno", r, kNowMs);
  EXPECT_NE(furuno.find("\r\n0000\t00\t00\t00\t00\t0000\t00\t00\t00\t00\r\n"), std::string::npos);
  EXPECT_NE(furuno.find("\t0000.00.00\t00:00\r\n"), std::string::npos);
  const std::string pilot = *writeTextRoute("chartPilot", r, kNowMs);
  EXPECT_TRUE(pilot.starts_with("#;CatalogName;2026;\r\n#;MapName;Suva - Auckland, \"NZ\";\r\n#;MapNumber;42;\r\n"));
  EXPECT_NE(pilot.find(";21.02.26 14:00;"), std::string::npos) << pilot;  // 09:15:42 + 28.75 h
  const std::string mecys = *writeTextRoute("mecysTxt", r, kNowMs);
  EXPECT_NE(mecys.find("Start time: 2026/02/20 09:15:42    UTC\r\n"), std::string::npos);
}

// Small cases the fixture does not reach.
TEST(TextFormats, CleaningAndEdgeCases) {
  ExportRoute r = fixture();
  r.wpts[0].lat = -0.0000001;
  r.wpts[1].name = "=SUM(A1)";
  r.wpts[2].name = "Twenty characters xx";  // 20
  r.wpts[3].name = "tab\there\x01";
  EXPECT_TRUE(writeTextRoute("admiralty", r, kNowMs)->starts_with("0.000000\t178.425000\r\n"));
  EXPECT_NE(writeTextRoute("spreadsheet", r, kNowMs)->find(",\"'=SUM(A1)\","), std::string::npos);
  EXPECT_NE(writeTextRoute("totem", r, kNowMs)->find("\r\n3,Twenty characters xx,"), std::string::npos);
  EXPECT_NE(writeTextRoute("chartPilot", r, kNowMs)->find(";Twenty characters ;"), std::string::npos);
  EXPECT_NE(writeTextRoute("sam", r, kNowMs)->find("\nTwenty characters \n"), std::string::npos);
  const std::string navtor = *writeTextRoute("simradNavtor", r, kNowMs);
  // The control characters of a name are folded to "?" before any writer sees them.
  EXPECT_NE(navtor.find("\"name\": \"tab?here?\","), std::string::npos) << navtor;
  // A route of two waypoints: the JRC sheet's first row and the last row of TOTEM.
  r.wpts.erase(r.wpts.begin() + 1, r.wpts.begin() + 3);
  const std::string jrc = *writeTextRoute("jrcCsv", r, kNowMs);
  EXPECT_NE(jrc.find("\r\n000,00,00.000,S,178,25.500,E,***,***,***,***,***,***,***,00:00,E,Suva\r\n"), std::string::npos)
      << jrc;
  const std::string totem = *writeTextRoute("totem", r, kNowMs);
  EXPECT_EQ(std::count(totem.begin(), totem.end(), '\n'), 300);  // header and 299 rows
}

TEST(TextFormats, TotemRefusesThreeHundredWaypoints) {
  ExportInput in;
  for (int i = 0; i < 300; ++i) in.line.push_back({(i % 2) * 0.5, i * 0.2});
  in.stops = {{in.line.front(), "A", false}, {in.line.back(), "B", false}};
  in.speedKn = 12;
  const RouteFile f = buildRouteFile("totem", in);
  ASSERT_TRUE(f.refused);
  EXPECT_TRUE(f.refused->starts_with("This route has 300 waypoints, and a TOTEM route file holds at most 299. "));
  EXPECT_TRUE(f.data.empty());
}

TEST(TextFormats, FileNamesAndExtensions) {
  ExportInput in;
  in.line = {{-18.125, 178.425}, {-18.5, 179.5}};
  in.stops = {{in.line.front(), "Suva", false}, {in.line.back(), "Lautoka", false}};
  in.speedKn = 12;
  in.nowMs = kNowMs;
  const std::vector<std::pair<const char*, const char*>> names{
      {"furuno", "Suva - Lautoka.txt"}, {"csv", "Suva - Lautoka.csv"}, {"eglobeCb", "Suva - Lautoka.cb"},
      {"raytheonCvt", "Suva - Lautoka.cvt"}, {"rut", "Suva - Lautoka.rut"}, {"sam", "Suva - Lautoka"},
      {"simradNavtor", "Suva - Lautoka"},
  };
  for (const auto& [id, name] : names) {
    const RouteFile f = buildRouteFile(id, in);
    EXPECT_FALSE(f.refused) << id;
    EXPECT_EQ(f.name, name) << id;
    EXPECT_FALSE(f.data.empty()) << id;
  }
}

TEST(ExportTrack, InsertedNamesShortenedToTheTargetLimit) {
  EXPECT_EQ(shortenedName("ECA", 8), "ECA");
  EXPECT_EQ(shortenedName("C/O-North Sea", 8), "C/O-Nort");
  EXPECT_EQ(shortenedName("Baltic ECA entry", 8), "Baltic");
  EXPECT_EQ(shortenedName("Mediterranean ECA", 8), "Mediterr");
}

}  // namespace
}  // namespace korvanta::exchange

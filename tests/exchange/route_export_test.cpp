#include "exchange/route_export.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "exchange/ascii_fold.hpp"
#include "exchange/file_naming.hpp"
#include "exchange/fit_route.hpp"
#include "exchange/rtz.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::exchange {
namespace {

namespace fs = std::filesystem;
using geo::LatLon;

ExportWaypoint wp(double lat, double lon, double radius = 2, double xtd = 2) {
  ExportWaypoint w;
  w.lat = lat;
  w.lon = lon;
  w.radiusNm = radius;
  w.xtdPortNm = w.xtdStbdNm = xtd;
  w.speedKn = w.speedMaxKn = 12;
  w.speedMinKn = 0.1;
  w.legGc = false;
  return w;
}

ExportRoute routeOf(std::vector<ExportWaypoint> wpts) {
  wpts.front().radiusNm = 0;
  wpts.front().legGc.reset();
  return {"A - B", std::move(wpts), std::nullopt, 12, false};
}

ExportInput inputOf(std::vector<LatLon> line, std::string from = "Alpha", std::string to = "Bravo") {
  ExportInput in;
  in.stops = {{line.front(), std::move(from), false}, {line.back(), std::move(to), false}};
  in.line = std::move(line);
  in.speedKn = 12;
  in.todayUtc = "2026-03-01";
  return in;
}

// xmllint's verdict on a file against an RTZ schema; skipped (true) when xmllint is missing.
::testing::AssertionResult validates(const std::string& xml, const std::string& schema = "rtz-1_0.xsd") {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return ::testing::AssertionSuccess() << "no xmllint";
  const fs::path file = fs::temp_directory_path() / ("korvanta-rtz-" + std::to_string(::getpid()) + ".rtz");
  std::ofstream(file, std::ios::binary) << xml;
  const std::string xsd = std::string(KORVANTA_SOURCE_DATA_DIR) + "/reference/rtz/schemas/" + schema;
  const int rc = std::system(("xmllint --noout --schema '" + xsd + "' '" + file.string() + "' 2>/dev/null").c_str());
  fs::remove(file);
  if (rc == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xmllint rejects:\n" << xml.substr(0, 2000);
}

TEST(AsciiFold, NamesForChartSystems) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Ålesund", "Alesund"},
      {"Göteborg – Øresund", "Goteborg - Oresund"},
      {"Łódź Straße", "Lodz Strasse"},
      {"“Quoted” ‘name’…", "\"Quoted\" 'name'..."},
      {"12°30′ × 3", "12deg30' x 3"},
      {"Þórshöfn Æbeltoft", "THorshofn AEbeltoft"},
      {"e\xCC\x81", "e"},            // combining acute dropped
      {"東京\tport", "???port"},
      {"bad \xFF byte", "bad ? byte"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(asciiFold(in), want) << in;
}

// Each writer escapes its own set: the same text through every set.
TEST(XmlEscape, OnlyTheCharactersOfTheSet) {
  const std::string text = "a&b<c>d\"e'f\tg\nh\ri";
  const std::pair<std::string_view, std::string_view> cases[] = {
      {kXmlMarkup, "a&amp;b&lt;c&gt;d\"e'f\tg\nh\ri"},
      {kXmlText, "a&amp;b&lt;c&gt;d&quot;e'f\tg\nh\ri"},
      {kXmlAll, "a&amp;b&lt;c&gt;d&quot;e&apos;f\tg\nh\ri"},
      {kXmlAttrLines, "a&amp;b&lt;c&gt;d&quot;e&apos;f&#9;g&#10;h&#13;i"},
  };
  for (const auto& [set, want] : cases) EXPECT_EQ(xmlEscape(text, set), want) << set;
  EXPECT_EQ(xmlEscape(text), xmlEscape(text, kXmlAll));
  EXPECT_EQ(xmlEscape("é ° x", kXmlAttrLines), "é ° x");
}

TEST(NumberForms, RoundedShortestAndGrouped) {
  EXPECT_EQ(r6(0), "0");
  EXPECT_EQ(r6(-0.0000001), "0");
  EXPECT_EQ(r6(51.9000004), "51.9");
  EXPECT_EQ(r6(-4.1234567), "-4.123457");
  EXPECT_EQ(lon6(180), "-180");
  EXPECT_EQ(lon6(179.9999996), "-180");
  EXPECT_EQ(lon6(-179.5), "-179.5");
  EXPECT_EQ(noteNumber(1000), "1,000");
  EXPECT_EQ(noteNumber(1234567.5), "1,234,567.5");
  EXPECT_EQ(noteNumber(9.99), "9.99");
  EXPECT_EQ(noteNumber(0.12345), "0.123");
}

TEST(RtzWriter, TwoPointRouteByteForByte) {
  ExportRoute r = routeOf({wp(51.9, 4.1), wp(52, 180)});
  r.name = "Rotterdam & \"B\"";
  const std::string want =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<route version=\"1.0\" xmlns=\"http://www.cirm.org/RTZ/1/0\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
      "  <routeInfo routeName=\"Rotterdam &amp; &quot;B&quot;\" vesselName=\"Maersk Ol?\" vesselMMSI=\"219000123\" />\n"
      "  <waypoints>\n"
      "    <waypoint id=\"1\" revision=\"0\" radius=\"0\">\n"
      "      <position lat=\"51.9\" lon=\"4.1\" />\n"
      "    </waypoint>\n"
      "    <waypoint id=\"2\" revision=\"0\" radius=\"2\">\n"
      "      <position lat=\"52\" lon=\"-180\" />\n"
      "      <leg starboardXTD=\"2\" portsideXTD=\"2\" geometryType=\"Loxodrome\" />\n"
      "    </waypoint>\n"
      "  </waypoints>\n"
      "</route>\n";
  const std::string got = writeRtz(r, {"Maersk Ol☃", "219000123"});
  EXPECT_EQ(got, want);
  EXPECT_TRUE(validates(got));
}

TEST(RtzWriter, VesselAttributesOnlyWhenMeaningful) {
  const ExportRoute r = routeOf({wp(0, 0), wp(1, 1)});
  const std::string got = writeRtz(r, {"---!!", "21900012"});
  EXPECT_EQ(got.find("vesselName"), std::string::npos);
  EXPECT_EQ(got.find("vesselMMSI"), std::string::npos);
}

TEST(RtzDialects, NumberFormsAndLayout) {
  ExportRoute r = routeOf({wp(-0.0000001, 180), wp(10.5, -20.25, 1.5, 0.5)});
  r.name = "Line\tbreak";
  r.wpts[0].name = "Start";
  const std::string furuno = writeFuruno3000Rtz(r);
  EXPECT_NE(furuno.find("<position lat=\"0.000000\" lon=\"-180.000000\"/>"), std::string::npos) << furuno;
  EXPECT_NE(furuno.find("routeName=\"Line break\" optimizationMethod=\"MAX speed\""), std::string::npos);
  EXPECT_NE(furuno.find("<leg portsideXTD=\"0.500000\" starboardXTD=\"0.500000\" geometryType=\"Loxodrome\" "
                        "speedMax=\"12.000000\"/>"),
            std::string::npos);
  EXPECT_EQ(furuno.back(), '\n');
  const std::string mecys = writeMecysRtz(r);
  EXPECT_NE(mecys.find("\t\t<defaultWaypoint radius=\"1.5\">\n\t\t\t<leg geometryType=\"Loxodrome\" speedMax=\"12.00\" "
                       "portsideXTD=\"0.500\" starboardXTD=\"0.500\"/>\n\t\t</defaultWaypoint>\n"),
            std::string::npos)
      << mecys;
  EXPECT_NE(mecys.find("\t\t<waypoint radius=\"0\" name=\"Start\" id=\"1\" revision=\"0\">"), std::string::npos);
  EXPECT_NE(mecys.find("lon=\"-180\"/>"), std::string::npos);
  EXPECT_TRUE(mecys.ends_with("\t<schedules/>\n\t<extensions/>\n</route>"));
  EXPECT_TRUE(validates(mecys));
}

TEST(Fitting, CrossTrackAboveTheRtzLimitIsClampedWithANote) {
  const FitResult f = fitRoute(routeOf({wp(0, 0, 2, 11.5), wp(0, 1, 2, 11.5)}), "rtz");
  EXPECT_EQ(f.route.wpts[1].xtdPortNm, 9.99);
  ASSERT_EQ(f.notes.size(), 1u);
  EXPECT_EQ(f.notes[0], "Cross-track limit written as 9.99 nm: the RTZ standard takes at most 9.99 nm (the plan says 11.5).");
}

TEST(Fitting, TurnsThatDoNotFitTheLegs) {
  // 90° between two 1 nm legs (east, then north) with a 2 nm radius.
  const double d = 1.0 / 60;
  FitResult f = fitRoute(routeOf({wp(0, 0), wp(0, d), wp(d, d)}), "rtz");
  EXPECT_NEAR(f.route.wpts[1].radiusNm, 0.5, 1e-9);
  EXPECT_EQ(f.route.wpts[2].radiusNm, 0);
  ASSERT_EQ(f.notes.size(), 1u);
  EXPECT_EQ(f.notes[0], "Turn radius reduced at 1 waypoint where the legs are too short for 2 nm (smallest 0.5 nm).");
  // A turn-back at a port call.
  f = fitRoute(routeOf({wp(0, 0), wp(0, 1), wp(0, 0.5)}), "rtz");
  EXPECT_EQ(f.route.wpts[1].radiusNm, 0);
  ASSERT_EQ(f.notes.size(), 1u);
  EXPECT_EQ(f.notes[0], "At 1 waypoint not even a 0.1 nm turn fits (a turn-back at a port call, or a very short leg): "
                        "radius 0 written there, no turn. Check it on the ECDIS.");
  // Long legs: the planned radius stays.
  f = fitRoute(routeOf({wp(0, 0), wp(0, 1), wp(1, 1)}), "rtz");
  EXPECT_EQ(f.route.wpts[1].radiusNm, 2);
  EXPECT_TRUE(f.notes.empty());
}

TEST(Fitting, TooManyWaypointsIsRefused) {
  std::vector<ExportWaypoint> many;
  for (int i = 0; i < 1001; ++i) many.push_back(wp(0, i * 0.01));
  const FitResult f = fitRoute(routeOf(many), "furuno3000");
  ASSERT_TRUE(f.refused);
  EXPECT_EQ(*f.refused, "This route has 1,001 waypoints, and Furuno FMD takes at most 1,000. Raise the thinning "
                        "tolerance in Settings › Defaults, or plan the voyage in two parts.");
  EXPECT_FALSE(fitRoute(routeOf(many), "rtz").refused);
}

TEST(Fitting, SpeedAboveTheDefaultRangeRescalesTheTimes) {
  ExportRoute r = routeOf({wp(0, 0), wp(0, 1)});
  r.speedKn = 120;
  r.wpts[1].hoursFromEtd = 0.5;
  const FitResult f = fitRoute(r, "rtz");
  EXPECT_EQ(f.route.speedKn, 99.9);
  EXPECT_NEAR(f.route.wpts[1].hoursFromEtd, 0.5 * 120 / 99.9, 1e-12);
  ASSERT_EQ(f.notes.size(), 2u);
  EXPECT_EQ(f.notes[0], "Speed written as 99.9 kn: Korvanta writes no planned speed above 99.9 kn (the plan says 120).");
  EXPECT_EQ(f.notes[1], "The times in the file follow 99.9 kn.");
}

TEST(FileNaming, PatternsAndCallerNames) {
  const NameParts parts{"Rotterdam", "Singapore", "", "2026-03-01"};
  EXPECT_EQ(defaultBaseName("{from} - {vessel} - {to}", parts), "Rotterdam - Singapore");
  EXPECT_EQ(defaultBaseName("{from} {to} {date}", parts), "Rotterdam Singapore 2026-03-01");
  EXPECT_EQ(defaultBaseName("  {vessel}  ", parts), "Rotterdam - Singapore");
  EXPECT_EQ(defaultBaseName("{from}: a/b?", {"São Tomé", "", "", ""}), "Sao Tome- a-b");
  EXPECT_EQ(defaultBaseName("...", {"", "", "", ""}), "route");
  EXPECT_EQ(withExtension("v1.2 route", ""), "v1_2 route");
  EXPECT_EQ(withExtension("v1.2 route", "rtz"), "v1.2 route.rtz");
  EXPECT_EQ(plainFileName("My  route: leg 1.").name, "My route- leg 1");
  EXPECT_EQ(plainFileName("My  route: leg 1.").why, std::string(kNameChangedWhy));
  EXPECT_EQ(plainFileName("Plain name").why, "");
  EXPECT_EQ(plainFileName(std::string(150, 'x')).name.size(), kPlainNameChars);
}

// Routes of every shape the tests need, through the whole pipeline, validated against the schema.
TEST(RouteFile, PipelineFilesValidate) {
  std::vector<LatLon> zigzag;
  for (int i = 0; i < 500; ++i) zigzag.push_back({(i % 2) * 0.5, i * 0.2});
  struct Case {
    const char* what;
    ExportInput in;
  };
  std::vector<Case> cases{
      {"two waypoints", inputOf({{51.9, 4.1}, {51.95, 3.9}})},
      {"across the antimeridian", inputOf({{50, 170}, {51, 179}, {51.5, 185}, {52, 195}})},
      {"non-ASCII port name", inputOf({{62.47, 6.15}, {63.43, 10.39}}, "Ålesund – Møre", "Trondheim “Nidaros”")},
      {"500 waypoints", inputOf(zigzag)},
  };
  for (Case& c : cases) {
    for (const char* format : {"rtz", "mecysRtz", "furuno3000"}) {
      const RouteFile f = buildRouteFile(format, c.in);
      ASSERT_FALSE(f.refused) << c.what << " " << format;
      EXPECT_TRUE(validates(f.data)) << c.what << " " << format;
    }
  }
  const RouteFile two = buildRouteFile("rtz", cases[0].in);
  EXPECT_EQ(two.name, "Alpha - Bravo.rtz");
  EXPECT_EQ(std::count(two.data.begin(), two.data.end(), '\n'), 13);  // one leg
  const RouteFile many = buildRouteFile("rtz", cases[3].in);
  EXPECT_EQ(std::count(many.data.begin(), many.data.end(), '<') - 6, 500 * 3 - 1 + 500) << "every zigzag point kept";
  const RouteFile named = buildRouteFile("rtz", cases[2].in);
  EXPECT_EQ(named.name, "Alesund - More - Trondheim -Nidaros.rtz");
  EXPECT_NE(named.data.find("routeName=\"Alesund - More - Trondheim -Nidaros\""), std::string::npos) << named.data;
  const RouteFile across = buildRouteFile("rtz", cases[1].in);
  EXPECT_EQ(across.data.find("lon=\"185"), std::string::npos);
  EXPECT_NE(across.data.find("lon=\"-165\""), std::string::npos) << across.data;
}

TEST(RouteFile, LandCheckAndRefusals) {
  ExportInput in = inputOf({{0, 0}, {0, 1}});
  in.landNote = "note";
  EXPECT_EQ(buildRouteFile("rtz", in).notes, std::vector<std::string>{"note"});
  EXPECT_EQ(buildRouteFile("nosuch", in).refused.value_or(""), "unknown route format \"nosuch\"");
  in.stops.pop_back();
  EXPECT_EQ(buildRouteFile("rtz", in).refused.value_or(""), "Plan a voyage first.");
}

// The land check: a thinned leg that would cut a headland is split at the unthinned point
// farthest from it.
//
//        (0, 0.5)                  track goes up round the headland and back down
//        /      \                  ░ land: latitude 0.1 … 0.3 between longitudes 0.4 and 0.6
//   (0,0) ░░░░░░ (0,1)
TEST(ExportTrack, LegOverLandIsSplit) {
  TrackInput t;
  t.line = {{0, 0}, {0.2, 0.3}, {0.45, 0.5}, {0.2, 0.7}, {0, 1}};
  t.stops = {{{0, 0}, "A", false}, {{0, 1}, "B", false}};
  t.tolNm = 100;  // would thin everything away
  t.kind = TrackKind::List;
  ExportTrack plain = buildExportTrack(t);
  EXPECT_EQ(plain.pts.size(), 2u);
  t.land = [](double lat, double lon) { return lat > -0.1 && lat < 0.3 && lon > 0.4 && lon < 0.6; };
  const ExportTrack held = buildExportTrack(t);
  ASSERT_EQ(held.pts.size(), 3u);
  EXPECT_EQ(held.pts[1], (LatLon{0.45, 0.5}));
  EXPECT_EQ(held.names.at(0), "A");
  EXPECT_EQ(held.names.at(2), "B");
}

TEST(ExportRoute, XtdIsHeldToTheLaneRoom) {
  ExportInput in = inputOf({{0, 0}, {0, 1}});
  in.room = [](LatLon, LatLon, bool) { return std::optional<engine::LegRoom>{{0.4, INFINITY, true, true}}; };
  const ExportRoute r = buildExportRoute(buildExportTrack({in.line, in.stops, TrackKind::Rtz, 1, 2, {}, {}, {}, {}}), in);
  EXPECT_EQ(r.wpts[1].xtdPortNm, 0.4);
  EXPECT_EQ(r.wpts[1].xtdStbdNm, 2);
  EXPECT_EQ(r.wpts[1].name, "Bravo");
  EXPECT_NEAR(r.wpts[1].hoursFromEtd, 60.0 / 12, 0.01);
}

}  // namespace
}  // namespace korvanta::exchange

namespace korvanta::exchange {
namespace {

// An ECA box from 1°E to 2°E across the equator; the route runs 0°E → 3°E at 12 kn.
TEST(RouteFile, ZoneAndChangeoverWaypointsInEveryFormat) {
  auto set = std::make_shared<zones::RiskZoneSet>();
  set->zones.push_back(zones::makeRiskZone("eca-nseca", "North Sea", "eca", {{{1, -1}, {2, -1}, {2, 1}, {1, 1}, {1, -1}}}));
  ExportInput in = inputOf({{0, 0}, {0, 3}});
  in.zones = std::make_shared<const zones::ZoneCrossingIndex>(set);
  in.settings.exp.co = true;
  in.settings.exp.coH = 2;
  const RouteFile rtz = buildRouteFile("rtz", in);
  ASSERT_FALSE(rtz.refused);
  EXPECT_TRUE(validates(rtz.data));
  for (const char* name : {"name=\"C/O-NSEA\"", "name=\"ECA-IN NSEA\"", "name=\"ECA-OUT NSEA\""})
    EXPECT_NE(rtz.data.find(name), std::string::npos) << name << "\n" << rtz.data;
  EXPECT_LT(rtz.data.find("C/O-NSEA"), rtz.data.find("ECA-IN NSEA"));
  const RouteFile gpx = buildRouteFile("gpx", in);
  EXPECT_NE(gpx.data.find("ECA-IN NSEA"), std::string::npos);
  EXPECT_EQ(zoneWaypointSummary(in), "ECA, HRA, fuel change-over 2 h · adds 3 waypoints.");
  in.zoneWptsOff = {"eca-nseca:out:1"};
  EXPECT_EQ(buildRouteFile("rtz", in).data.find("ECA-OUT NSEA"), std::string::npos);
  in.settings.exp.co = false;
  in.settings.exp.zoneCats = {"hra"};
  EXPECT_EQ(zoneWaypointSummary(in), "HRA · none on this route.");
  in.settings.exp.zoneCats = {};
  EXPECT_EQ(zoneWaypointSummary(in), "No zone types chosen.");
  in.settings.exp.zoneWpts = false;
  EXPECT_EQ(zoneWaypointSummary(in), "Off: the route goes out as planned.");
  EXPECT_EQ(buildRouteFile("rtz", in).data.find("ECA-"), std::string::npos);
}

}  // namespace
}  // namespace korvanta::exchange

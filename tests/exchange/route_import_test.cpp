// Route import: every format the planner writes reads back to the same waypoints; third-party RTZ
// samples import; damaged and hostile files are refused with the user's sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "exchange/fit_route.hpp"
#include "exchange/route_export.hpp"
#include "exchange/route_formats.hpp"
#include "exchange/route_import.hpp"

namespace korvanta::exchange {
namespace {

ExportRoute sampleRoute() {
  ExportRoute r;
  r.name = "Test Route";
  r.speedKn = 14.5;
  r.imported = true;
  r.etdMs = 1767225600000;  // 2026-01-01T00:00:00Z
  const double pts[][2] = {{1.25, 103.75}, {2.5, 101.5}, {5.875, 95.125}, {-6.5, -35.25}};
  const char* names[] = {"JOHOR", "MALACCA", "BANDA", "RECIFE"};  // within every name limit
  double hours = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    ExportWaypoint w;
    w.name = names[i];
    w.lat = pts[i][0];
    w.lon = pts[i][1];
    w.radiusNm = i == 0 ? 0 : 0.5;
    w.xtdPortNm = 0.25;
    w.xtdStbdNm = 0.25;
    w.speedKn = w.speedMaxKn = 14.5;
    w.speedMinKn = 0.1;
    if (i > 0) w.legGc = false;
    w.hoursFromEtd = hours;
    hours += 10;
    r.wpts.push_back(w);
  }
  return r;
}

struct Case {
  const char* id;
  double posTolDeg;  // the format's position precision
  bool names;        // names come back
  bool speed;        // leg speeds come back
  bool xtd;          // cross-track limits come back
  bool radius;       // inner turn radii come back
};

// clang-format off
const Case kCases[] = {
    {"rtz", 1e-6, true, true, true, true},
    {"gpx", 1e-6, true, false, false, false},
    {"furuno", 1e-3 / 60, true, true, true, true},
    {"ascii", 1e-3 / 60, true, true, true, true},
    {"asciiAsym", 1e-3 / 60, true, true, true, true},
    {"csv", 1e-6, true, false, false, false},
    {"mecysRtz", 1e-6, true, true, true, true},
    {"furuno3000", 1e-6, true, false, true, true},  // speedMax only, no schedule
    {"rtx", 1e-3 / 60, true, true, true, true},
    {"sperry", 1e-9, true, true, true, true},
    {"eglobeRte", 1e-9, true, false, true, true},
    {"furunoGpx", 1e-8, true, true, true, true},
    {"rt3", 1e-6, true, false, true, true},
    {"rut", 1e-3 / 60, true, true, true, true},
    {"mecysTxt", 1e-5 / 60, true, true, true, true},
    {"rux", 1e-6, true, true, true, true},
    {"bridgeMate", 1e-6, false, false, false, true},
    {"nacos", 1e-9, false, false, false, true},
    {"rt4", 1e-7, false, true, true, true},
    {"bonVoyage", 1e-4, false, false, false, false},
    {"spos", 1e-9, true, true, false, false},
    {"sam", 1e-9, true, true, true, true},
    {"simradNavtor", 1e-9, true, true, true, true},
    {"jrcRtm", 1e-12, true, true, true, true},
    {"jrcRtn", 1e-12, true, true, true, true},
    {"jrcRta", 1e-12, true, true, true, true},
    {"maxSeaWpt", 1e-4, true, false, false, false},
    {"jrcCsv", 1e-3 / 60, true, true, true, true},
    {"raytheonCvt", 1e-6 / 60, true, false, true, true},
    {"totem", 1e-9, true, true, true, true},
    {"chartPilot", 1e-3 / 60, true, false, false, false},
    {"eglobeCb", 1e-9, true, false, false, false},
    {"admiralty", 1e-6, false, false, false, false},
    {"spreadsheet", 1e-3 / 60, true, true, true, true},
    {"kml", 1e-9, true, false, false, false},
};
// clang-format on

TEST(RouteImport, EveryWrittenFormatReadsBackToTheSameWaypoints) {
  ASSERT_EQ(std::size(kCases), routeFormats().size());
  for (std::size_t i = 0; i < routeFormats().size(); ++i) EXPECT_EQ(routeFormats()[i].id, kCases[i].id);  // catalogue order
  const ImportDefaults defaults{1.0, 1.0, 10.0};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(findRouteFormat(c.id), nullptr);
    const FitResult fit = fitRoute(sampleRoute(), c.id, {.imported = true, .fitTurns = false});
    ASSERT_FALSE(fit.refused);
    const std::optional<std::string> data = writeRouteData(c.id, fit.route, 1767225600000);
    ASSERT_TRUE(data);
    const ImportResult got = importRouteFile(std::string("route.") + std::string(findRouteFormat(c.id)->ext), *data, defaults);
    ASSERT_FALSE(got.error) << *got.error;
    const std::string_view want = c.id;
    const bool sameId = got.formatId == want || (want == "furuno3000" && got.formatId == "rtz") ||
                        (want == "furuno" && got.formatId == "asciiAsym");
    EXPECT_TRUE(sameId) << got.formatId;
    const ExportRoute& w = fit.route;
    ASSERT_EQ(got.route.wpts.size(), w.wpts.size());
    for (std::size_t i = 0; i < w.wpts.size(); ++i) {
      SCOPED_TRACE(i);
      const ExportWaypoint& a = w.wpts[i];
      const ExportWaypoint& b = got.route.wpts[i];
      EXPECT_NEAR(b.lat, a.lat, c.posTolDeg * 1.01);
      EXPECT_NEAR(b.lon, a.lon, c.posTolDeg * 1.01);
      if (c.names) {
        EXPECT_EQ(b.name, a.name);
      }
      if (c.speed && i > 0) {
        EXPECT_NEAR(b.speedKn, a.speedKn, 0.01);
      }
      if (c.xtd && i > 0) {
        EXPECT_NEAR(b.xtdPortNm, a.xtdPortNm, 0.001);
        EXPECT_NEAR(b.xtdStbdNm, a.xtdStbdNm, 0.001);
      }
      if (c.radius && i > 0 && i + 1 < w.wpts.size()) {
        EXPECT_NEAR(b.radiusNm, a.radiusNm, 0.001);
      }
    }
  }
}

TEST(RouteImport, RecognitionFollowsTheCatalogueOrder) {
  // An RTZ with a default waypoint whose text also passes the Maris test is read as the RTZ dialect,
  // which comes first; the Maris file itself stays Maris.
  const FitResult fit = fitRoute(sampleRoute(), "mecysRtz", {.imported = true, .fitTurns = false});
  std::string rtz = *writeRouteData("mecysRtz", fit.route, 0);
  rtz.insert(rtz.find("<waypoints>"), "<!-- property name=\"Software\" -->");
  EXPECT_EQ(importRouteFile("a.rtz", rtz, {}).formatId, "mecysRtz");
  const FitResult maris = fitRoute(sampleRoute(), "rtx", {.imported = true, .fitTurns = false});
  EXPECT_EQ(importRouteFile("a.rtx", *writeRouteData("rtx", maris.route, 0), {}).formatId, "rtx");
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RouteImport, ThirdPartyRtzSamplesImport) {
  const std::filesystem::path dir = std::filesystem::path(KORVANTA_SOURCE_DATA_DIR) / "reference/rtz/samples";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no samples";
  int read = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(e.path().filename().string());
    const ImportResult got = importRouteFile(e.path().filename().string(), slurp(e.path()), {});
    // The deliberately invalid sample has a leg geometry the standard does not know.
    if (e.path().filename() == "GeometryTypeError.rtz") {
      ASSERT_TRUE(got.error);
      EXPECT_EQ(*got.error, kImportDamaged);
      continue;
    }
    ASSERT_FALSE(got.error) << *got.error;
    EXPECT_GE(got.route.wpts.size(), 2u);
    ++read;
  }
  EXPECT_GT(read, 0);
}

TEST(RouteImport, RefusesWithTheUsersSentences) {
  const struct {
    std::string bytes;
    std::string_view error;
  } cases[] = {
      {"hello world", kImportUnknown},
      {"", kImportUnknown},
      {std::string("\xFF\xFE\x00\xD8", 4), kImportUnreadable},
      {"A,95,10\nB,95,11\nC,10,10\n", kImportOffGlobe},
      {"A,10,10\n", kImportNoRoute},
      {std::string("Route File Version 1.0xx") + std::string(300, '\xFF'), kImportUnknown},
      // Found by fuzzing: a header date of out-of-range fields ("-2" as a month).
      {"Name,,20\xB2" "6\xD3-2Route File Version 1.0,\r\nB,3.5,4.5,\r\n00:00,\r\n:,1.5\"id\": 1B,3.5,4.5,\r\n", kImportUnknown},
      {"Name,,1999-99-99 99:99:99,\nA,1,1\nB,2,2\n", std::string_view()},
  };
  for (const auto& c : cases) {
    const ImportResult got = importRouteFile("x.csv", c.bytes, {});
    if (c.error.empty()) {  // read, without a departure time
      ASSERT_FALSE(got.error);
      EXPECT_FALSE(got.route.etdMs);
      continue;
    }
    ASSERT_TRUE(got.error);
    EXPECT_EQ(*got.error, c.error);
  }
}

TEST(RouteImport, Utf16AndOldMacLineEndsReadLikeUtf8) {
  const std::string csv = "Name,,2026-01-01 00:00:00,\rA,1.5,2.5,\rB,3.5,4.5,\r";
  const ImportResult plain = importRouteFile("a.csv", csv, {});
  ASSERT_FALSE(plain.error);
  std::string utf16 = "\xFF\xFE";
  for (char ch : csv) {
    utf16 += ch;
    utf16 += '\0';
  }
  const ImportResult wide = importRouteFile("a.csv", utf16, {});
  ASSERT_FALSE(wide.error);
  EXPECT_EQ(wide.route.wpts.size(), 2u);
  EXPECT_EQ(wide.route.name, "Name");
  EXPECT_EQ(wide.route.wpts[1].lat, 3.5);
  EXPECT_EQ(plain.route.etdMs, std::optional<std::int64_t>(1767225600000));
}

TEST(RouteImport, LongGpxTrackIsThinnedAndLongCsvRefused) {
  std::string gpx = "<gpx><trk><trkseg>";
  std::string csv;
  for (int i = 0; i < 50000; ++i) {
    gpx += "<trkpt lat=\"" + std::to_string(i * 0.001) + "\" lon=\"1\"/>";
    csv += "P," + std::to_string(i * 0.001) + ",1\n";
  }
  gpx += "</trkseg></trk></gpx>";
  const ImportResult track = importRouteFile("t.gpx", gpx, {});
  ASSERT_FALSE(track.error) << *track.error;
  EXPECT_EQ(track.route.wpts.size(), 20000u);
  EXPECT_EQ(track.checks.thinnedFrom, std::optional<std::size_t>(50000));
  EXPECT_NE(track.message.find("track thinned from 50,000 points"), std::string::npos);
  const ImportResult list = importRouteFile("t.csv", csv, {});
  ASSERT_TRUE(list.error);
  EXPECT_EQ(*list.error, "That file has 50,000 waypoints. Korvanta imports up to 20,000.");
}

TEST(RouteImport, ImportedRouteKeepsOnlyHeldValues) {
  // Generic RTZ: the second waypoint holds a radius, the third none.
  const std::string rtz =
      "<route><routeInfo routeName=\"R\"/><waypoints>"
      "<waypoint id=\"1\"><position lat=\"1\" lon=\"1\"/></waypoint>"
      "<waypoint id=\"2\" radius=\"2\"><position lat=\"2\" lon=\"2\"/><leg portsideXTD=\"0.3\"/></waypoint>"
      "<waypoint id=\"3\"><position lat=\"3\" lon=\"3\"/></waypoint></waypoints></route>";
  const ImportResult got = importRouteFile("r.rtz", rtz, {2, 1, 12});
  ASSERT_FALSE(got.error);
  EXPECT_EQ(got.formatId, "rtz");
  ASSERT_EQ(got.imported.wpts.size(), 3u);
  EXPECT_EQ(got.imported.wpts[1].radiusNm, std::optional<double>(2));
  EXPECT_FALSE(got.imported.wpts[2].radiusNm);
  EXPECT_EQ(got.imported.wpts[1].xtdPortNm, std::optional<double>(0.3));
  EXPECT_FALSE(got.imported.wpts[1].xtdStbdNm);
  EXPECT_EQ(got.route.wpts[0].name, "WP 1");
  EXPECT_EQ(got.imported.wpts[0].name, "");
}

}  // namespace
}  // namespace korvanta::exchange

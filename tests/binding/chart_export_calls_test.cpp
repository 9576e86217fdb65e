// The user-chart exports of the zone panels and of the warnings through the call surface: the
// selection, the export names, the card's sentences, the files, and refusals in words.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "binding/ask.hpp"
#include "binding/engine_session.hpp"
#include "text/base64.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::int64_t kNow = 1797753600000;  // 2026-12-20 00:00 UTC

// Three environmental categories, a security area and a transit corridor.
void loadZones() {
  const std::string zones = R"({"generatedAt": "2026-12-14", "checkedAt": "2026-12-13", "zones": 5, "credit": "c",
    "instruments": ["i"], "list": [
    {"id": "eca-a", "label": "Alpha ECA", "category": "eca", "rings": [[[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]], "source": "s"},
    {"id": "sa-a", "label": "Alpha Special Area", "category": "special-area", "rings": [[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]], "source": "s", "annexes": ["I"]},
    {"id": "pssa-a", "label": "Alpha PSSA", "category": "pssa", "rings": [[[0, 0], [3, 0], [3, 3], [0, 3], [0, 0]]], "source": "s"},
    {"id": "hra-a", "label": "Alpha HRA", "category": "hra", "rings": [[[5, 5], [6, 5], [6, 6], [5, 6], [5, 5]]], "source": "s"},
    {"id": "tc-a", "label": "Alpha Corridor", "category": "corridor", "rings": [[[5, 5], [5.5, 5], [5.5, 5.5], [5, 5.5], [5, 5]]], "source": "s"}]})";
  ASSERT_FALSE(json::parse(loadData("zones", zones)).contains("error"));
}

json zoneArgs(const char* group, const char* scope, const char* format) {
  json a{{"group", group}, {"scope", scope}, {"format", format}, {"today", "2026-12-20"}, {"nowMs", kNow},
         {"ids", json::array({"eca-a", "sa-a", "pssa-a", "hra-a", "tc-a", "unknown"})}};
  if (std::string(scope) == "route")
    a["stops"] = json::array({{{"id", "NLRTM"}, {"name", "Rotterdam"}}, {{"id", "wp:1"}, {"name", "x"}}, {{"id", "SGSIN"}, {"name", "Singapore"}}});
  return a;
}

std::vector<std::string> names(const json& answer) { return answer["names"].get<std::vector<std::string>>(); }

TEST(ChartExportCalls, ZoneExportNamesFollowTheScopeAndTheSplit) {
  loadZones();
  struct Case {
    const char* group;
    const char* scope;
    const char* format;
    bool split;
    std::vector<std::string> names;
    const char* button;
  };
  const Case cases[] = {
      {"env", "route", "furuno-xml", false, {"ENV ROTTERDAM-SINGAPORE"}, "Download user chart"},
      {"env", "route", "furuno-xml", true, {"ENV ECA ROTTERDAM-SINGAPORE", "ENV SA ROTTERDAM-SINGAPORE", "ENV PSSA ROTTERDAM-SINGAPORE"},
       "Download 3 user charts"},
      {"env", "world", "kml", true, {"ENV ECA WORLD 2026-12-20", "ENV SA WORLD 2026-12-20", "ENV PSSA WORLD 2026-12-20"}, "Download 3 files"},
      {"env", "point", "geojson", false, {"ENV SPOT 2026-12-20"}, "Download file"},
      {"sec", "view", "jrc-uchm", false, {"SEC IN VIEW 2026-12-20"}, "Download user chart"},
      // Security zones never split.
      {"sec", "route", "kml", true, {"SEC ROTTERDAM-SINGAPORE"}, "Download file"},
  };
  for (const Case& c : cases) {
    json a = zoneArgs(c.group, c.scope, c.format);
    a["split"] = c.split;
    const json answer = ask("zoneExport", a);
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(names(answer), c.names) << c.group << " " << c.scope;
    EXPECT_EQ(answer["button"], c.button) << c.group << " " << c.scope;
    EXPECT_FALSE(answer["disabled"].get<bool>());
  }
}

TEST(ChartExportCalls, ZoneChipsSwitchTypesAndTheFilesCarryTheSelection) {
  loadZones();
  json a = zoneArgs("env", "route", "kml");
  a["off"] = json::array({"special-area"});
  a["write"] = true;
  json answer = ask("zoneExport", a);
  EXPECT_EQ(answer["summary"], "Areas crossed: 2 areas");
  ASSERT_EQ(answer["chips"].size(), 3u);
  EXPECT_EQ(answer["chips"][1], (json{{"id", "special-area"}, {"chip", "MARPOL Special Areas"}, {"count", 1}, {"on", false}}));
  EXPECT_TRUE(answer["corridors"].is_null());
  ASSERT_EQ(answer["files"].size(), 1u);
  EXPECT_EQ(answer["files"][0]["name"], "ENV ROTTERDAM-SINGAPORE.kml");
  const std::string kml = *text::fromBase64(answer["files"][0]["dataB64"].get<std::string>());
  EXPECT_THAT(kml, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml"));
  EXPECT_THAT(kml, HasSubstr("Alpha ECA"));
  EXPECT_THAT(kml, HasSubstr("Alpha PSSA"));
  EXPECT_THAT(kml, ::testing::Not(HasSubstr("Alpha Special Area")));

  // Every type off: nothing to download.
  a["off"] = json::array({"eca", "special-area", "pssa"});
  answer = ask("zoneExport", a);
  EXPECT_EQ(answer["summary"], "Areas crossed: 0 areas");
  EXPECT_TRUE(answer["disabled"].get<bool>());
  EXPECT_FALSE(answer.contains("files"));

  // Transit corridors are named and left out, with the reason after a download.
  a = zoneArgs("sec", "world", "kml");
  a["write"] = true;
  answer = ask("zoneExport", a);
  EXPECT_EQ(answer["summary"], "All areas: 2 areas");
  EXPECT_EQ(answer["corridors"], "Transit corridors are left out: they are on the ENC charts already.");
  ASSERT_EQ(answer["notes"].size(), 1u);
  EXPECT_THAT(answer["notes"][0].get<std::string>(), StartsWith("Not in the file: Alpha Corridor ("));
}

const char* kFeed = R"({"v": 1, "generated": "2026-12-19T06:00:00Z",
  "areas": {"IX": {"status": "current", "att": "Pakistan Navy"}, "II": {"status": "current"}},
  "warnings": [
    {"id": "w1", "a": "IX", "s": "NAVAREA IX", "n": 5, "y": 2026, "t": "Exercise", "x": "EXERCISE.", "f": [{"k": "c", "c": [60.3, 20.05], "r": 2}]},
    {"id": "w2", "a": "IX", "s": "NAVAREA IX", "n": 6, "y": 2026, "t": "", "x": "TEXT ONLY WARNING."},
    {"id": "w3", "a": "II", "s": "NAVAREA II", "n": 7, "y": 2026, "t": "Buoy", "x": "BUOY ADRIFT.", "f": [{"k": "p", "c": [-10, 40]}]},
    {"id": "w4", "a": "II", "s": "NAVAREA II", "n": 8, "y": 2026, "t": "Buoy", "x": "OLD.", "cx": "2026-12-01T00:00:00Z",
     "f": [{"k": "p", "c": [-11, 41]}]}]})";

TEST(ChartExportCalls, WarningsExportByNavarea) {
  json a{{"feed", kFeed}, {"format", "kml"}, {"today", "2026-12-20"}, {"nowMs", kNow}};
  // Only warnings with a position and in force count.
  json answer = ask("warningsExport", a);
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(answer["areas"], (json::array({{{"a", "II"}, {"coordinator", "NAVAREA II Coordinator"}, {"count", 1}},
                                           {{"a", "IX"}, {"coordinator", "Pakistan Navy"}, {"count", 1}}})));
  EXPECT_EQ(answer["summary"], "Every NAVAREA: 2 warnings");
  EXPECT_EQ(answer["name"], "NAVWARN WORLD 2026-12-20");
  EXPECT_EQ(answer["button"], "Download file");

  a["navareas"] = json::array({"IX"});
  a["write"] = true;
  answer = ask("warningsExport", a);
  EXPECT_EQ(answer["summary"], "NAVAREA IX · Pakistan Navy: 1 warning");
  EXPECT_EQ(answer["name"], "NAVWARN IX 2026-12-20");
  ASSERT_EQ(answer["files"].size(), 1u);
  EXPECT_EQ(answer["files"][0]["name"], "NAVWARN IX 2026-12-20.kml");
  const std::string kml = *text::fromBase64(answer["files"][0]["dataB64"].get<std::string>());
  EXPECT_THAT(kml, HasSubstr("<name>NAVAREA IX 5/26</name>"));
  EXPECT_THAT(kml, ::testing::Not(HasSubstr("BUOY")));

  a["navareas"] = json::array({"IX", "II"});
  EXPECT_EQ(ask("warningsExport", a)["summary"], "Every NAVAREA: 2 warnings");
  a["navareas"] = json::array();
  answer = ask("warningsExport", a);
  EXPECT_EQ(answer["summary"], "Tick at least one NAVAREA");
  EXPECT_TRUE(answer["disabled"].get<bool>());
  EXPECT_FALSE(answer.contains("files"));
}

TEST(ChartExportCalls, MalformedArgumentsAreRefusedInWords) {
  loadZones();
  struct Case {
    const char* fn;
    json args;
    const char* error;
  };
  json noFormat = zoneArgs("env", "world", "kml");
  noFormat.erase("format");
  json noToday = zoneArgs("env", "world", "kml");
  noToday.erase("today");
  const Case cases[] = {
      {"zoneExport", zoneArgs("both", "world", "kml"), "group must be \"env\" or \"sec\""},
      {"zoneExport", zoneArgs("env", "here", "kml"), "scope must be"},
      {"zoneExport", zoneArgs("env", "world", "nope"), "format must be a user-chart format id"},
      {"zoneExport", noFormat, "format must be a user-chart format id"},
      {"zoneExport", noToday, "today must be YYYY-MM-DD"},
      {"warningsExport", json{{"format", "kml"}, {"today", "2026-12-20"}, {"nowMs", kNow}}, "feed must be the feed's text"},
      {"warningsExport", json{{"feed", "{"}, {"format", "kml"}, {"today", "2026-12-20"}, {"nowMs", kNow}}, "the warnings feed"},
      {"warningsExport", json{{"feed", kFeed}, {"format", "kml"}, {"today", "2026-12-20"}}, "nowMs"},
  };
  for (const Case& c : cases) EXPECT_THAT(ask(c.fn, c.args).value("error", ""), HasSubstr(c.error)) << c.args.dump();
}

}  // namespace
}  // namespace korvanta::binding

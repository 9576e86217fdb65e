// The report functions of the call surface: the fonts handed over file by file, refusals while
// they are missing or damaged, and a passage plan of a hand-made route.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "binding/ask.hpp"
#include "binding/engine_session.hpp"
#include "reports/report_fixtures.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

json load(const std::string& kind, const std::string& bytes) { return json::parse(loadData(kind, bytes)); }

TEST(ReportCalls, FontsArriveFileByFileAndThePlanFollows) {
  const json list = ask("reportFonts", json::object());
  ASSERT_EQ(list["files"].size(), 7u);  // the a600 and a700 faces share a file
  EXPECT_EQ(list["faces"]["m800"], "JetBrainsMono-ExtraBold.ttf");

  EngineSession session;
  ASSERT_FALSE(session.loadGraph(R"({"nodes": {"a": [0, 0], "b": [0, 0.3]}, "edges": [["a", "b", 18]]})").contains("error"));
  const json stops = json::array({{{"id", "a"}, {"name", "Alpha"}, {"lat", 0}, {"lon", 0}},
                                  {{"id", "wp:2"}, {"name", "00\u00b0 00.0\u2032 N"}, {"lat", 0}, {"lon", 0.3}}});
  const json args{{"coords", json::array({json::array({0, 0}), json::array({0.3, 0})})},
                  {"stops", stops},
                  {"reportStops", stops},
                  {"totalNm", 18},
                  {"speedKn", 12},
                  {"etdMs", 1797753600000},
                  {"nowMs", 1797753600000}};
  if (!list["loaded"].get<bool>()) {
    EXPECT_EQ(session.answer("passagePlan", args)->value("error", ""), "passagePlan: the report fonts are not loaded");
  }

  EXPECT_EQ(load("reportFont:Other.ttf", "x")["error"], "Other.ttf: not a report font");
  EXPECT_EQ(load("reportCoast", "{")["error"].is_string(), true);
  const std::vector<std::string> files = list["files"].get<std::vector<std::string>>();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const json answer = load("reportFont:" + files[i], reports::reportFontFile(files[i]));
    EXPECT_EQ(answer["loaded"], i + 1 == files.size() || list["loaded"].get<bool>()) << files[i];
  }
  EXPECT_TRUE(ask("reportFonts", json::object())["loaded"].get<bool>());
  // A damaged file is named and refused; the fonts read before stay.
  EXPECT_EQ(load("reportFont:NotoSans-Bold.ttf", "not a font")["error"], "NotoSans-Bold.ttf: not a TrueType font");
  // The zone tables the report reads: a route inside one special area, ports in a tropical zone.
  if (ask("riskZoneInfo", json::object())["zones"] == 0) {
    EXPECT_EQ(session.answer("passagePlan", args)->value("error", ""), "passagePlan: the zone table is not loaded");
  }
  ASSERT_FALSE(load("zones", R"({"generatedAt": "2026-12-14", "checkedAt": "2026-12-13", "zones": 1, "credit": "c",
    "instruments": ["i"], "list": [{"id": "sa-x", "label": "X area", "category": "special-area",
    "rings": [[[-1, -1], [1, -1], [1, 1], [-1, 1], [-1, -1]]], "source": "s", "annexes": ["I"], "note": "n"}]})")
                   .contains("error"));
  ASSERT_FALSE(load("loadline", R"({"zones": [{"id": "eq", "label": "Equatorial", "category": "tropical",
    "polys": [[[[-5, -5], [5, -5], [5, 5], [-5, 5], [-5, -5]]]]}]})")
                   .contains("error"));
  ASSERT_FALSE(load("reportCoast", R"({"type": "FeatureCollection", "features": []})").contains("error"));

  const json plan = *session.answer("passagePlan", args);
  ASSERT_FALSE(plan.contains("error")) << plan.dump();
  EXPECT_EQ(plan["name"], "VOYAGE REPORT ALPHA-POSITION 2026-12-20.pdf");
  EXPECT_EQ(plan["pages"], 5);
  const json& doc = plan["doc"];
  EXPECT_EQ(doc["title"], "Voyage report, Alpha to 00\u00b0 00.0\u2032 N");
  ASSERT_EQ(doc["pages"].size(), 5u);
  bool distance = false;
  for (const json& op : doc["pages"][0]["ops"]) distance = distance || (op["op"] == "text" && op["text"] == "18");
  EXPECT_TRUE(distance);
  const std::string route = doc["pages"][1].dump() + doc["pages"][2].dump();
  EXPECT_THAT(route, HasSubstr("\"Tropical all year"));  // the load line at the ports
  EXPECT_THAT(route, HasSubstr("\"X area\""));           // the area crossed

  // The Word version of the same report: a ZIP package under the same name with ".docx".
  json word = args;
  word["format"] = "docx";
  const json docx = *session.answer("passagePlan", word);
  ASSERT_FALSE(docx.contains("error")) << docx.dump().substr(0, 300);
  EXPECT_EQ(docx["name"], "VOYAGE REPORT ALPHA-POSITION 2026-12-20.docx");
  EXPECT_EQ(docx["dataB64"].get<std::string>().substr(0, 4), "UEsD");  // "PK\3\4"

  json noStops = args;
  noStops["reportStops"] = json::array();
  EXPECT_THAT(session.answer("passagePlan", noStops)->value("error", ""), HasSubstr("reportStops must list"));
}

}  // namespace
}  // namespace korvanta::binding

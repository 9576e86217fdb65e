// The passage pack through the call surface, with the page's own argument shapes: stops and
// reports checked before use, and the ZIP holding the route file, the warnings chart and list,
// and the report handed in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "binding/ask.hpp"
#include "binding/engine_session.hpp"
#include "exchange/zip.hpp"
#include "exchange/zip_inflate.hpp"
#include "text/base64.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

json packArgs() {
  const json stops = json::array({{{"id", "a"}, {"name", "Alpha Port"}, {"lat", 0}, {"lon", 0}},
                                  {{"id", "wp:2"}, {"name", "00\u00b0 00.0\u2032 N"}, {"lat", 0}, {"lon", 0.3}}});
  return {{"coords", json::array({json::array({0, 0}), json::array({0.3, 0})})},
          {"stops", stops},
          {"reportStops", stops},
          {"totalNm", 18},
          {"speedKn", 12},
          {"etdMs", 1797753600000},
          {"today", "2026-12-20"},
          {"nowMs", 1797753600000}};
}

TEST(PackCalls, MissingOrMalformedFieldsAreRefusedInWords) {
  EngineSession session;
  ASSERT_FALSE(session.loadGraph(R"({"nodes": {"a": [0, 0], "b": [0, 0.3]}, "edges": [["a", "b", 18]]})").contains("error"));
  struct Case {
    const char* key;
    json value;
    const char* error;
  };
  const Case cases[] = {
      {"reportStops", nullptr, "reportStops must list the voyage's stops"},
      {"reportStops", json::array({1, 2}), "reportStops[0] must be a stop record"},
      {"stops", nullptr, "stops must be a list of {id, name, lat, lon}"},
      {"reports", json::array({{{"name", "x.pdf"}, {"dataB64", "%%%"}}}), "reports[0] must be {name, dataB64}"},
      {"reports", "x", "reports must be a list of {name, dataB64}"},
      {"feed", "{", "the warnings feed"},
      {"today", nullptr, "today must be YYYY-MM-DD"},
  };
  for (const Case& c : cases) {
    json args = packArgs();
    if (c.value.is_null()) args.erase(c.key);
    else args[c.key] = c.value;
    const std::optional<json> answer = session.answer("passagePack", args);
    ASSERT_TRUE(answer) << c.key;
    EXPECT_THAT(answer->value("error", ""), HasSubstr(c.error)) << c.key;
  }
}

TEST(PackCalls, ZipHoldsRouteWarningsListAndTheReportHandedIn) {
  EngineSession session;
  ASSERT_FALSE(session.loadGraph(R"({"nodes": {"a": [0, 0], "b": [0, 0.3]}, "edges": [["a", "b", 18]]})").contains("error"));
  json args = packArgs();
  args["zip"] = true;
  args["reports"] = json::array({{{"name", "VOYAGE REPORT ALPHA-POSITION 2026-12-20.pdf"}, {"dataB64", text::base64("%PDF-1.7 x")}}});
  args["feed"] = R"({"v": 1, "generated": "2026-12-20T06:00:00Z", "areas": {"II": {"status": "current", "att": "SHOM"}},
    "warnings": [{"id": "w1", "a": "II", "s": "NAVAREA II", "n": 9, "y": 2026, "t": "GULF. Buoy adrift", "x": "BUOY ADRIFT.",
                  "f": [{"k": "p", "c": [0.15, 0.05]}]}]})";
  const json answer = *session.answer("passagePack", args);
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(answer["zipName"], "2026-12-20 ALPHA-POSITION PASSAGE PACK.zip");
  EXPECT_EQ(answer["warnings"], 1);
  const std::optional<std::string> zip = text::fromBase64(answer["zipB64"].get<std::string>());
  ASSERT_TRUE(zip);
  const exchange::ZipRead read = exchange::readZip(*zip, {exchange::zlibInflate});
  ASSERT_TRUE(read.error.empty()) << read.error;
  std::vector<std::string> names;
  for (const auto& f : read.files) names.push_back(f.name);
  // Zone charts join when the session's zone table has zones on this route (other tests load one).
  EXPECT_THAT(names, ::testing::Contains(HasSubstr("2026-12-20 ALPHA-POSITION/ROUTE/")));
  EXPECT_THAT(names, ::testing::Contains("2026-12-20 ALPHA-POSITION/USERCHART/NAVWARN 50NM ALPHA-POSITION.xml"));
  EXPECT_THAT(names, ::testing::Contains("2026-12-20 ALPHA-POSITION/NAVWARN 50NM ALPHA-POSITION.txt"));
  EXPECT_EQ(names.back(), "2026-12-20 ALPHA-POSITION/VOYAGE REPORT ALPHA-POSITION 2026-12-20.pdf");
  EXPECT_EQ(read.files.back().data, "%PDF-1.7 x");
}

TEST(PackCalls, ViewSummarisesTheStepsAndListsTheChecksInOrder) {
  EngineSession session;
  ASSERT_FALSE(session.loadGraph(R"({"nodes": {"a": [0, 0], "b": [0, 0.3]}, "edges": [["a", "b", 18]]})").contains("error"));
  json args = packArgs();
  // Without the warnings: the check says so, and step 2 counts no warnings.
  json view = *session.answer("packView", args);
  ASSERT_FALSE(view.contains("error") && view["error"].is_string()) << view.dump();
  EXPECT_EQ(view["voyage"], (json{{"title", "Alpha Port → 00\u00b0 00.0\u2032 N"},
                                  {"line", "18 nm · 12 kn"},
                                  {"etd", "ETD 20 Dec 2026 08:00 UTC"},
                                  {"origin", "planned in Korvanta"}}));
  const auto texts = [](const json& checks) {
    std::vector<std::string> out;
    for (const json& c : checks) out.push_back(c["kind"].get<std::string>() + ": " + c["text"].get<std::string>());
    return out;
  };
  std::vector<std::string> checks = texts(view["checks"]);
  EXPECT_THAT(checks, ::testing::Contains("look: The warnings could not be read, so their user chart is not in the pack."));
  EXPECT_EQ(checks.back(), "look: Check everything against the ENCs before use. Korvanta is a planning tool.");
  EXPECT_THAT(view["summaries"][1].get<std::string>(), ::testing::Not(HasSubstr("warning")));

  // With a feed holding one warning with a position and one without.
  args["feed"] = R"({"v": 1, "generated": "2026-12-20T06:00:00Z", "areas": {"II": {"status": "current", "att": "SHOM"}},
    "warnings": [{"id": "w1", "a": "II", "s": "NAVAREA II", "n": 9, "y": 2026, "t": "GULF. Buoy adrift", "x": "BUOY ADRIFT.",
                  "f": [{"k": "p", "c": [0.15, 0.05]}]},
                 {"id": "w2", "a": "II", "s": "NAVAREA II", "n": 10, "y": 2026, "t": "", "x": "TEXT ONLY."}]})";
  args["imported"] = true;
  view = *session.answer("packView", args);
  EXPECT_EQ(view["voyage"]["origin"], "imported route");
  checks = texts(view["checks"]);
  ASSERT_GE(checks.size(), 3u);
  // The waypoint tick comes after the route file's notes and before the last look.
  const auto wpts = std::find_if(checks.begin(), checks.end(), [](const std::string& c) {
                      return c.starts_with("tick: 2 waypoints in the route file.");
                    }) - checks.begin();
  EXPECT_LT(wpts + 1, static_cast<long>(checks.size())) << ::testing::PrintToString(checks);
  for (long i = 0; i < wpts; ++i) EXPECT_TRUE(checks[static_cast<std::size_t>(i)].starts_with("look: ")) << checks[static_cast<std::size_t>(i)];
  EXPECT_THAT(checks, ::testing::Not(::testing::Contains(HasSubstr("could not be read"))));
  EXPECT_THAT(view["summaries"][0].get<std::string>(), ::testing::EndsWith(" · 2 waypoints"));
  EXPECT_THAT(view["summaries"][1].get<std::string>(), ::testing::ContainsRegex(" · [0-9]+ warnings?$"));
  // The tree: the pack folder, then each folder before its files.
  const json& tree = view["tree"];
  EXPECT_EQ(tree[0], (json{{"depth", 0}, {"name", "2026-12-20 ALPHA-POSITION"}, {"folder", true}}));
  EXPECT_EQ(tree[1], (json{{"depth", 1}, {"name", "ROUTE"}, {"folder", true}}));
  EXPECT_EQ(tree[2]["depth"], 2);
  EXPECT_EQ(tree[2]["folder"], false);
  std::size_t files = 0;
  for (const json& n : tree) files += n["folder"].get<bool>() ? 0 : 1;
  EXPECT_EQ(files, view["files"].size());
  EXPECT_EQ(view["summaries"][2], fmt::format("{} files", files));
}

}  // namespace
}  // namespace korvanta::binding

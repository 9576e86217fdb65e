// The live security incidents through the call surface: the client's reload rule and failure
// texts, the recent-incident period counted in whole UTC days, the tool's brief, list, search and
// report pane, and the grouping of crowded chart markers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "binding/ask.hpp"
#include "binding/incident_calls.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;

constexpr std::int64_t kMidnight = 1797724800000;  // 2026-12-20 00:00 UTC
constexpr std::int64_t kNow = kMidnight + 60000;   // 00:01 UTC
constexpr std::int64_t kMinute = 60000;

// Incidents by age: "late" yesterday 23:59 (1 day), "week" 7 days back, "eight" 8 days back,
// "month" 30 days, "old" 31 days. The source "imb" is out of date.
const char* kFeed = R"({"v": 1, "generated": "2026-12-19T23:00Z",
  "sources": {"asam": {"name": "NGA ASAM", "att": "Anti-Shipping Activity Messages, US NGA", "status": "current", "link": "https://msi.example/asam"},
              "imb": {"name": "IMB PRC", "att": "IMB Piracy Reporting Centre", "status": "stale", "asOf": "2026-12-18T06:00Z"},
              "ukmto": {"name": "UKMTO", "att": "UKMTO", "status": "unavailable"}},
  "incidents": [
    {"id": "late", "t": "boarded", "title": "Robbers boarded a tanker", "place": "Singapore Strait", "ship": "Product tanker",
     "ref": "2026-301", "d": "2026-12-19T23:59Z", "p": [104.1, 1.2], "src": "imb", "also": ["asam:A-1", "ukmto:U-9", "asam:A-2"],
     "x": "Four robbers boarded.", "news": [{"u": "https://news.example/a", "t": "Tanker boarded", "s": "Gazette"},
                                            {"u": "https://news.example/b", "t": "Robbers escape", "s": "Herald", "d": "20 Dec", "img": "https://img.example/b.jpg"}]},
    {"id": "week", "t": "attack", "title": "Vessel fired upon", "place": "Gulf of Aden", "ref": "A-7", "d": "2026-12-13T10:00:00Z", "dd": true,
     "p": [45.0, 12.5], "src": "asam", "x": "Skiff fired upon the vessel."},
    {"id": "eight", "t": "attempt", "title": "Attempted boarding", "ref": "A-8", "d": "2026-12-12T10:00Z", "p": [3.2, 6.1], "src": "asam", "x": ""},
    {"id": "month", "t": "mystery", "title": "Strange lights", "ref": "A-30", "d": "2026-11-20T10:00Z", "p": [100, 5], "src": "asam", "x": "",
     "link": "https://msi.example/a30"},
    {"id": "old", "t": "hijack", "title": "Hijacked", "ref": "A-31", "d": "2026-11-19T10:00Z", "p": [50, 2], "src": "asam", "x": ""},
    {"id": "broken", "t": "attack", "title": "No date", "d": "yesterday", "p": [1, 1], "src": "asam"}]})";

json view(json extra = json::object()) {
  json a{{"feed", kFeed}, {"state", "ready"}, {"days", 30}, {"nowMs", kNow}};
  a.update(extra);
  return ask("incidentView", a);
}

std::vector<std::string> ids(const json& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.contains("id") ? r["id"].get<std::string>() : r["members"].dump());
  return out;
}

TEST(IncidentCalls, WholeUtcDaysAndPeriods) {
  // Yesterday 23:59 is one whole day back at 00:01, not two minutes.
  EXPECT_EQ(incidentAgeDays(kMidnight - kMinute, kNow), 1);
  EXPECT_EQ(incidentAgeDays(kMidnight, kNow), 0);
  EXPECT_EQ(incidentAgeDays(kNow + kMinute, kNow), 0);  // a time ahead of the clock counts as today
  EXPECT_EQ(incidentAgeDays(kMidnight - 7 * 86400000LL, kNow), 7);
  for (const auto& [in, out] : std::vector<std::pair<double, int>>{{7, 7}, {30, 30}, {90, 90}, {14, 30}, {0, 30}, {-7, 30}, {7.5, 30}})
    EXPECT_EQ(incidentPeriod(in), out) << in;
}

TEST(IncidentCalls, ClientRulesAndFailures) {
  const json first = ask("incidentClient", {{"nowMs", kNow}});
  EXPECT_TRUE(first["due"]);
  EXPECT_EQ(first["log"], "Security incidents unavailable");
  EXPECT_EQ(first["reloadMs"], 30 * 60000);
  EXPECT_FALSE(ask("incidentClient", {{"startedMs", kNow}, {"nowMs", kNow + 9 * kMinute}})["due"]);
  EXPECT_TRUE(ask("incidentClient", {{"startedMs", kNow}, {"nowMs", kNow + 10 * kMinute}})["due"]);
  EXPECT_TRUE(ask("incidentClient", {{"startedMs", kNow}, {"nowMs", kNow - kMinute}})["due"]);  // clock set back

  EXPECT_EQ(ask("incidentLoad", {{"status", 500}, {"body", "internal"}})["error"], "incidents: 500");
  const std::vector<std::string> bad = {R"({"v": 1, "generated": "2026-)", R"({"v": 2, "sources": {}, "incidents": []})",
                                        R"({"v": 1, "incidents": []})", R"({"v": 1, "sources": {}, "incidents": {}})", "[]"};
  for (const auto& body : bad) {
    const json r = ask("incidentLoad", {{"status", 200}, {"body", body}});
    EXPECT_FALSE(r["ok"]) << body;
    EXPECT_EQ(r["error"], "incidents: unexpected file") << body;
  }
  const json ok = ask("incidentLoad", {{"status", 200}, {"body", kFeed}});
  EXPECT_TRUE(ok["ok"]);
  EXPECT_EQ(ok["incidents"], 5);  // the one without a readable date is left out
}

TEST(IncidentCalls, BriefListAndPeriod) {
  const json v30 = view();
  EXPECT_EQ(v30["brief"], "4 incidents reported worldwide in the last 30 days.");
  EXPECT_EQ(v30["count"], "4 in 30 days");
  EXPECT_EQ(ids(v30["rows"]), (std::vector<std::string>{"late", "week", "eight", "month"}));  // newest first
  EXPECT_EQ(v30["markers"].size(), 4u);
  EXPECT_TRUE(v30["toggle"].is_null());  // four fit the short list
  EXPECT_EQ(v30["rows"][0]["sub"], "19 Dec 2026 23:59Z \u00b7 Singapore Strait");
  EXPECT_EQ(v30["rows"][1]["sub"], "13 Dec 2026 \u00b7 Gulf of Aden");  // date only
  EXPECT_EQ(v30["rows"][3]["t"], "other");                            // an unknown type word
  EXPECT_EQ(v30["note"], "IMB PRC out of date (last 18 Dec 2026 06:00Z) \u00b7 UKMTO unavailable");
  EXPECT_EQ(v30["credits"], "Security incidents: Anti-Shipping Activity Messages, US NGA; IMB Piracy Reporting Centre; UKMTO");

  // Seven days keep the one seven days back and drop the one eight days back, list and markers.
  const json v7 = view({{"days", 7}});
  EXPECT_EQ(ids(v7["rows"]), (std::vector<std::string>{"late", "week"}));
  EXPECT_EQ(v7["markers"].size(), 2u);
  EXPECT_EQ(v7["brief"], "2 incidents reported worldwide in the last 7 days.");
  EXPECT_EQ(view({{"days", 90}})["toggle"], "Show all 5");
  EXPECT_EQ(view({{"days", 12}})["days"], 30);

  const json none = view({{"nowMs", kNow + 200 * 86400000LL}, {"days", 7}});
  EXPECT_EQ(none["brief"], "No incidents reported worldwide in the last 7 days.");
  EXPECT_EQ(none["empty"], "No incidents reported in the last 7 days.");
}

TEST(IncidentCalls, SearchAndTypeFilterInTheFullList) {
  struct Case {
    const char* query;
    const char* type;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"", "", {"late", "week", "eight", "month", "old"}},
      {"aden", "", {"week"}},              // place
      {"PRODUCT", "", {"late"}},           // ship, any case
      {"a-30", "", {"month"}},             // reference
      {"boarding", "", {"late", "eight"}},  // type labels "Boarding / robbery" and "Attempted boarding"
      {"", "attack", {"week"}},
      {"boarding", "attempt", {"eight"}},
      {"nothing like it", "", {}},
  };
  for (const auto& c : cases) {
    const json v = view({{"days", 90}, {"full", true}, {"query", c.query}, {"type", c.type}});
    EXPECT_EQ(ids(v["rows"]), c.rows) << c.query << " / " << c.type;
    EXPECT_EQ(v["toggle"], "Show fewer");
    if (c.rows.empty()) {
      EXPECT_EQ(v["empty"], "No incidents match.");
    }
  }
}

TEST(IncidentCalls, ReportPane) {
  const json d = view({{"selected", "late"}})["detail"];
  ASSERT_TRUE(d.is_object());
  EXPECT_EQ(d["heading"], "Security incident");
  EXPECT_EQ(d["where"], "Boarding / robbery \u00b7 Singapore Strait");
  std::map<std::string, std::string> facts;
  for (const auto& f : d["facts"]) facts[f["label"]] = f["value"];
  EXPECT_EQ(facts["When"], "19 Dec 2026 23:59Z \u00b7 yesterday");
  EXPECT_EQ(facts["Ship"], "Product tanker");
  EXPECT_EQ(facts["Reference"], "2026-301");
  EXPECT_EQ(facts["Source"], "IMB Piracy Reporting Centre");
  EXPECT_EQ(facts["Also reported by"], "NGA ASAM, UKMTO");  // distinct names
  EXPECT_EQ(d["stale"], "IMB PRC is out of date; this may not be its latest report.");
  // The picture of the first news item that has one.
  EXPECT_EQ(d["picture"]["src"], "https://img.example/b.jpg");
  EXPECT_EQ(d["picture"]["caption"], "Photo: Herald");
  EXPECT_EQ(d["news"][1]["line"], "Herald \u00b7 20 Dec");
  EXPECT_TRUE(d["link"].is_null());  // neither the incident nor its source has a page
  EXPECT_THAT(d["caution"].get<std::string>(), testing::StartsWith("Awareness for planning only."));

  const json week = view({{"selected", "week"}})["detail"];
  EXPECT_EQ(week["facts"][0]["value"], "13 Dec 2026 \u00b7 7 days ago");
  EXPECT_EQ(week["link"]["url"], "https://msi.example/asam");  // the source's page
  EXPECT_EQ(week["link"]["label"], "Open the report at NGA ASAM");
  EXPECT_TRUE(week["stale"].is_null());
  EXPECT_TRUE(week["picture"].is_null());
  EXPECT_EQ(view({{"selected", "month"}})["detail"]["link"]["url"], "https://msi.example/a30");  // its own page first
}

TEST(IncidentCalls, StatesWithoutFeed) {
  const json loading = ask("incidentView", {{"feed", nullptr}, {"state", "loading"}, {"nowMs", kNow}});
  EXPECT_EQ(loading["empty"], "Loading\u2026");
  EXPECT_EQ(loading["note"], "");
  const json failed = ask("incidentView", {{"feed", nullptr}, {"state", "failed"}, {"nowMs", kNow}});
  EXPECT_EQ(failed["empty"], "Incidents could not be loaded.");
  EXPECT_EQ(failed["note"], "Incidents could not be loaded. Check your connection.");
  const json stale = view({{"refreshFailed", true}});
  EXPECT_THAT(stale["note"].get<std::string>(), testing::EndsWith("Could not refresh, showing the copy from 19 Dec 2026 23:00Z"));
}

// Markers on screen, in list order.
json groupsAt(double zoom, const json& points) {
  return ask("incidentGroups", {{"feed", kFeed}, {"zoom", zoom}, {"points", points}, {"nowMs", kNow}});
}

TEST(IncidentCalls, GroupingByScreenDistance) {
  // "late" and "week" 30 pixels apart, "eight" far off.
  const json points = json::array({{{"i", 0}, {"x", 100}, {"y", 100}}, {{"i", 1}, {"x", 124}, {"y", 118}}, {{"i", 2}, {"x", 400}, {"y", 100}}});
  const json at5 = groupsAt(5, points);
  ASSERT_EQ(at5.size(), 2u);
  EXPECT_EQ(at5[0]["members"], json::array({0, 1}));
  EXPECT_EQ(at5[0]["tip"], "1 attack \u00b7 1 boarding\nClick to see them");  // table order: attack first
  EXPECT_EQ(at5[0]["head"], "2 incidents here");
  EXPECT_EQ(at5[0]["open"], "zoom");  // spread more than 5 pixels below zoom 8
  EXPECT_TRUE(at5[1]["single"]);
  EXPECT_EQ(at5[1]["tip"], "Attempted boarding\n12 Dec 2026 10:00Z");
  const json at8 = groupsAt(8, points);
  EXPECT_EQ(at8.size(), 3u);

  // Within 5 pixels of the first: the list opens even below zoom 8.
  const json tight = groupsAt(3, json::array({{{"i", 0}, {"x", 10}, {"y", 10}}, {{"i", 1}, {"x", 13}, {"y", 14}}}));
  EXPECT_EQ(tight[0]["open"], "list");
}

TEST(IncidentCalls, GroupsShowThreeTypesAndTheRest) {
  // Five types at one spot: three segments in table order and "+2".
  const json points = json::array({{{"i", 4}, {"x", 0}, {"y", 0}}, {{"i", 3}, {"x", 1}, {"y", 0}}, {{"i", 2}, {"x", 2}, {"y", 0}},
                                   {{"i", 1}, {"x", 3}, {"y", 0}}, {{"i", 0}, {"x", 4}, {"y", 0}}});
  const json g = groupsAt(5, points)[0];
  EXPECT_EQ(g["segments"], json::parse(R"([{"t":"attack","n":1},{"t":"hijack","n":1},{"t":"boarded","n":1}])"));
  EXPECT_EQ(g["more"], "+2");
  EXPECT_EQ(g["summary"], "1 attack \u00b7 1 hijack \u00b7 1 boarding \u00b7 1 attempt \u00b7 1 other report");
}

TEST(IncidentCalls, GroupAcrossTheAntimeridianSitsBetweenItsMembers) {
  const char* feed = R"({"v": 1, "sources": {}, "incidents": [
    {"id": "e", "t": "attack", "title": "E", "d": "2026-12-19T10:00Z", "p": [179.5, -17], "src": "x"},
    {"id": "w", "t": "attack", "title": "W", "d": "2026-12-19T10:00Z", "p": [-179.7, -17.2], "src": "x"}]})";
  const json g = ask("incidentGroups", {{"feed", feed}, {"zoom", 3}, {"points", json::array({{{"i", 0}, {"x", 50}, {"y", 50}}, {{"i", 1}, {"x", 52}, {"y", 51}}})}});
  ASSERT_EQ(g.size(), 1u);
  EXPECT_NEAR(std::abs(g[0]["lon"].get<double>()), 179.9, 1e-9);  // (179.5 + 180.3) / 2, not near 0°
  EXPECT_NEAR(g[0]["lat"].get<double>(), -17.1, 1e-9);
  EXPECT_NEAR(g[0]["bounds"][0].get<double>(), 179.5, 1e-9);
  EXPECT_NEAR(g[0]["bounds"][2].get<double>(), 180.3, 1e-9);
}

}  // namespace
}  // namespace korvanta::binding

// The live NAVAREA warnings through the call surface: the client's reload rule and failure texts,
// the Warnings tool's views of a feed (route hits in route order with their timing, briefings,
// empty states), the chart layer's features, and the passage pack's warnings card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "binding/ask.hpp"
#include "binding/engine_session.hpp"
#include "binding/navwarn_calls.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;

constexpr std::int64_t kNow = 1797753600000;  // 2026-12-20 08:00 UTC

// A route along the equator from 0° to 10° E: 600 nm at 12 kn, 50 hours, leaving now. One degree
// of longitude is 600/10 = 60 route miles, one hour 12 route miles.
json route(bool etd = true) {
  json r{{"coords", json::array({json::array({0, 0}), json::array({10, 0})})}, {"totalNm", 600}, {"totalHours", 50}};
  if (etd) r["etdMs"] = kNow;
  return r;
}

// Warnings placed along that route (distances from the track worked out by hand: one degree of
// latitude is 60.04 nm on the sphere of 3440.065 nm):
//   near   point 30 nm north at 120 nm (ETA +10 h), cancels at +5 h: over by then
//   circle centre 54.9 nm north at 180 nm, radius 10: 44.9 nm from its edge, a hit with 50
//   line   NAVAREA III, crosses the track at 240 nm; both ends 180 nm away
//   later  point 30 nm south at 300 nm (ETA +25 h), cancels at +48 h: in force at ETA
//   area   a box from 6.5° to 7.5° E across the track, corners 120 nm away: hit at 390 nm
//   noend  point 12 nm north at 480 nm, no cancel time
//   far    point 300 nm north: not a hit
//   nopos  no position
//   gone   cancelled yesterday: not in force
const char* kFeed = R"({"v": 1, "generated": "2026-12-19T22:00:00Z",
  "areas": {"I": {"status": "current", "att": "UKHO"}, "III": {"status": "stale", "asOf": "2026-12-17T06:00:00Z", "att": "IHM"}},
  "warnings": [
    {"id": "near", "a": "I", "s": "NAVAREA I", "n": 101, "y": 2026, "t": "Buoy adrift", "x": "BUOY ADRIFT.", "cx": "2026-12-20T13:00:00Z",
     "f": [{"k": "p", "c": [2, 0.4997]}]},
    {"id": "circle", "a": "I", "s": "NAVAREA I", "n": 102, "y": 2026, "x": "GUNNERY EXERCISES\nWITHIN 10 MILES.",
     "f": [{"k": "c", "c": [3, 0.9144], "r": 10}]},
    {"id": "line", "a": "III", "s": "HYDROARC", "n": 7, "y": 2025, "x": "CABLE OPERATIONS.", "f": [{"k": "l", "c": [[4, -3], [4, 3]]}]},
    {"id": "later", "a": "I", "s": "NAVAREA I", "n": 104, "y": 2026, "x": "WRECK.", "cx": "2026-12-22T08:00:00Z",
     "f": [{"k": "p", "c": [5, -0.4997]}]},
    {"id": "area", "a": "I", "s": "NAVAREA I", "n": 105, "y": 2026, "x": "FIRING AREA.",
     "f": [{"k": "a", "c": [[6.5, -2], [7.5, -2], [7.5, 2], [6.5, 2]]}]},
    {"id": "noend", "a": "I", "s": "NAVAREA I", "n": 106, "y": 2026, "x": "LIGHT UNLIT.", "f": [{"k": "p", "c": [8, 0.2]}]},
    {"id": "far", "a": "I", "s": "NAVAREA I", "n": 107, "y": 2026, "x": "FAR AWAY.", "f": [{"k": "p", "c": [5, 5]}]},
    {"id": "nopos", "a": "I", "s": "NAVAREA I", "n": 108, "y": 2026, "x": "SATELLITE SERVICES UNRELIABLE.", "f": []},
    {"id": "gone", "a": "I", "s": "NAVAREA I", "n": 109, "y": 2026, "x": "OLD.", "cx": "2026-12-19T00:00:00Z",
     "f": [{"k": "p", "c": [1, 0]}]}]})";

json viewArgs(const std::string& scope) {
  return {{"feed", kFeed}, {"state", "ready"}, {"route", route()}, {"corridorNm", 50}, {"scope", scope}, {"nowMs", kNow}};
}

std::vector<std::string> column(const json& rows, const char* key) {
  std::vector<std::string> out;
  for (const json& r : rows) out.push_back(r[key].is_null() ? "-" : r[key].get<std::string>());
  return out;
}

TEST(NavwarnCalls, ALoadIsSharedForTenMinutes) {
  struct Case {
    std::optional<std::int64_t> started;
    std::int64_t now;
    bool due;
  };
  const Case cases[] = {
      {std::nullopt, kNow, true},                     // nothing loaded yet
      {kNow, kNow + 9 * 60000 + 59999, false},        // within the 10 minutes
      {kNow, kNow + 10 * 60000, true},                // 10 minutes on
      {kNow, kNow + 30 * 60000, true},                // the layer's 30-minute reload
      {kNow, kNow - 1, true},                         // clock set back
  };
  for (const Case& c : cases) {
    EXPECT_EQ(navwarnLoadDue(c.started, c.now), c.due) << c.now - c.started.value_or(0);
    json a{{"nowMs", c.now}};
    if (c.started) a["startedMs"] = *c.started;
    const json answer = ask("navwarnClient", a);
    EXPECT_EQ(answer["due"], c.due);
    EXPECT_EQ(answer["reloadMs"], 30 * 60000);
    EXPECT_EQ(answer["log"], "NAVAREA warnings unavailable");
  }
}

TEST(NavwarnCalls, AFailedLoadSaysWhy) {
  struct Case {
    int status;
    const char* body;
    const char* error;  // null: the feed is good
  };
  const Case cases[] = {
      {500, "{}", "navwarn: 500"},
      {404, "", "navwarn: 404"},
      {304, "", "navwarn: 304"},
      {200, "{\"v\": 1, \"generated\": ", "navwarn: unexpected file"},  // cut short
      {200, "<html>busy</html>", "navwarn: unexpected file"},
      {200, R"({"v": 2, "generated": "2026-12-19T22:00:00Z", "areas": {}, "warnings": []})", "navwarn: unexpected file"},
      {200, R"({"v": 1, "generated": "2026-12-19T22:00:00Z", "areas": {}, "warnings": {}})", "navwarn: unexpected file"},
      {200, kFeed, nullptr},
  };
  for (const Case& c : cases) {
    const json answer = ask("navwarnLoad", {{"status", c.status}, {"body", c.body}});
    if (c.error == nullptr) {
      EXPECT_EQ(answer["ok"], true) << answer.dump();
      EXPECT_EQ(answer["warnings"], 9);
    } else {
      EXPECT_EQ(answer["ok"], false) << c.body;
      EXPECT_EQ(answer["error"], c.error) << c.body;
    }
  }
}

TEST(NavwarnCalls, RouteScopeListsTheHitsInRouteOrderWithTheirTiming) {
  const json v = ask("navwarnView", viewArgs("route"));
  ASSERT_FALSE(v.contains("error")) << v.dump();
  EXPECT_EQ(column(v["rows"], "id"), (std::vector<std::string>{"near", "circle", "line", "later", "area", "noend"}));
  EXPECT_EQ(column(v["rows"], "nm"), (std::vector<std::string>{"120 nm", "180 nm", "240 nm", "300 nm", "390 nm", "480 nm"}));
  EXPECT_EQ(column(v["rows"], "tag"), (std::vector<std::string>{"over by then", "-", "-", "in force at ETA", "-", "-"}));
  EXPECT_EQ(column(v["rows"], "eta"), (std::vector<std::string>{"20 Dec 18:00Z", "20 Dec 23:00Z", "21 Dec 04:00Z", "21 Dec 09:00Z",
                                                                "21 Dec 16:30Z", "22 Dec 00:00Z"}));
  EXPECT_EQ(column(v["rows"], "title"), (std::vector<std::string>{"NAVAREA I 101/26", "NAVAREA I 102/26", "HYDROARC 7/25",
                                                                  "NAVAREA I 104/26", "NAVAREA I 105/26", "NAVAREA I 106/26"}));
  EXPECT_EQ(v["rows"][2]["short"], "III 7/25");
  EXPECT_EQ(v["rows"][1]["subtitle"], "GUNNERY EXERCISES");
  EXPECT_EQ(v["briefing"]["head"], "Your route passes 6 NAVAREA warnings across NAVAREAs I, III.");
  EXPECT_EQ(v["briefing"]["figures"],
            (json::array({{{"id", "corridor"}, {"value", "50"}, {"label", "nm from the track"}},
                          {{"id", "over"}, {"value", "1"}, {"label", "over before you arrive"}},
                          {{"id", "world"}, {"value", "8"}, {"label", "in force worldwide"}}})));
  EXPECT_EQ(v["counts"], (json{{"inForce", 8}, {"route", 6}, {"over", 1}, {"noPos", 1}}));
  EXPECT_EQ(v["summary"]["chip"], "6 warnings on route");
  EXPECT_EQ(v["summary"]["head"], "Within 50 nm of the track \u00b7 1 over before you arrive");
  EXPECT_EQ(v["summary"]["rows"][0]["title"], "I 101/26");
  EXPECT_EQ(v["status"], "NAVAREA III out of date (17 Dec 06:00Z)");
  EXPECT_EQ(v["attribution"], "NAVAREA warnings: UKHO; IHM");

  // A corridor of 40 loses the circle (44.9 nm off its edge); the visit value shows its reset.
  json a = viewArgs("route");
  a["visitNm"] = 40;
  json narrow = ask("navwarnView", a);
  EXPECT_EQ(column(narrow["rows"], "id"), (std::vector<std::string>{"near", "line", "later", "area", "noend"}));
  EXPECT_EQ(narrow["corridorDefault"], "Default 50");
  EXPECT_EQ(narrow["summary"]["head"], "Within 40 nm of the track \u00b7 1 over before you arrive");
  // A visit value equal to the setting is dropped.
  a["visitNm"] = 50;
  EXPECT_TRUE(ask("navwarnView", a)["corridorDefault"].is_null());
}

TEST(NavwarnCalls, TheDetailPaneStepsThroughTheList) {
  json a = viewArgs("route");
  a["selected"] = "near";
  json d = ask("navwarnView", a)["detail"];
  ASSERT_TRUE(d.is_object()) << d.dump();
  EXPECT_EQ(d["title"], "NAVAREA I 101/26");
  EXPECT_EQ(d["subtitle"], "Buoy adrift");
  EXPECT_EQ(d["facts"], (json::array({{{"label", "Issued"}, {"value", ""}},
                                      {{"label", "Cancels"}, {"value", "20 Dec 13:00Z"}},
                                      {{"label", "You reach it"}, {"value", "20 Dec 18:00Z (over by then)"}},
                                      {{"label", "Source"}, {"value", "UKHO"}}})));
  EXPECT_EQ(d["step"], "1 of 6");
  EXPECT_TRUE(d["prev"].is_null());
  EXPECT_EQ(d["next"], "circle");
  EXPECT_TRUE(d["relayed"].is_null());
  a["selected"] = "later";
  d = ask("navwarnView", a)["detail"];
  EXPECT_EQ(d["facts"][2]["value"], "21 Dec 09:00Z (still in force)");
  EXPECT_EQ(d["step"], "4 of 6");
  // The line's NAVAREA III is out of date: its source says as of when; no end date given.
  a["selected"] = "line";
  d = ask("navwarnView", a)["detail"];
  EXPECT_EQ(d["facts"][1]["value"], "No end date given");
  EXPECT_EQ(d["facts"][2]["value"], "21 Dec 04:00Z");
  EXPECT_EQ(d["facts"][3]["value"], "IHM \u00b7 17 Dec 06:00Z");
  // A cancelled or unknown warning has no detail.
  a["selected"] = "gone";
  EXPECT_TRUE(ask("navwarnView", a)["detail"].is_null());
}

TEST(NavwarnCalls, WithoutAnEtdNoWarningHasAnEtaOrATag) {
  json a = viewArgs("route");
  a["route"] = route(false);
  const json v = ask("navwarnView", a);
  EXPECT_EQ(column(v["rows"], "tag"), std::vector<std::string>(6, "-"));
  EXPECT_EQ(v["briefing"]["figures"][1], (json{{"id", "over"}, {"value", "\u2014"}, {"label", "set an ETD to see which end first"}}));
  for (const json& r : v["rows"]) EXPECT_FALSE(r.contains("eta")) << r.dump();
  EXPECT_EQ(v["summary"]["head"], "Within 50 nm of the track");
}

TEST(NavwarnCalls, OtherScopesAndEmptyStates) {
  // Every warning in force, grouped by NAVAREA in table order.
  json v = ask("navwarnView", viewArgs("all"));
  EXPECT_EQ(v["rows"].size(), 8u);
  EXPECT_EQ(v["groups"], (json::array({{{"area", "I"}, {"head", "NAVAREA I"}, {"sub", "NE Atlantic & Baltic \u00b7 United Kingdom"}, {"count", 7}},
                                       {{"area", "III"}, {"head", "NAVAREA III"}, {"sub", "Mediterranean & Black Sea \u00b7 Spain"}, {"count", 1}}})));
  EXPECT_EQ(v["briefing"]["head"], "NAVAREA warnings are in force across 2 NAVAREAs.");
  EXPECT_EQ(v["rows"][6]["tag"], "no position");
  // In view: a warning with a position inside the chart's visible area; across 180° as well.
  json a = viewArgs("view");
  a["bounds"] = json::array({1.5, -1, 4.5, 1});
  EXPECT_EQ(column(ask("navwarnView", a)["rows"], "id"), (std::vector<std::string>{"near", "circle", "line"}));
  a["bounds"] = json::array({9.5, 4, -170, 6});  // from 9.5° E eastwards round to 170° W
  EXPECT_EQ(column(ask("navwarnView", a)["rows"], "id"), std::vector<std::string>{});
  a["bounds"] = json::array({4.5, 4, 5.5, 6});
  EXPECT_EQ(column(ask("navwarnView", a)["rows"], "id"), std::vector<std::string>{"far"});
  a["bounds"] = json::array({170, -10, 5.5, 10});  // across 180°, taking in 0° to 5.5° E
  EXPECT_EQ(ask("navwarnView", a)["scopes"][1], (json{{"id", "view"}, {"label", "In view"}, {"count", 5}}));
  a = viewArgs("nopos");
  v = ask("navwarnView", a);
  EXPECT_EQ(column(v["rows"], "id"), std::vector<std::string>{"nopos"});
  a["query"] = "satellite";
  EXPECT_EQ(ask("navwarnView", a)["rows"].size(), 1u);
  a["query"] = "no such text";
  EXPECT_EQ(ask("navwarnView", a)["empty"], "No warnings match.");
  // No route: the route scope asks for one, the world scope offers the corridor.
  a = viewArgs("route");
  a.erase("route");
  EXPECT_EQ(ask("navwarnView", a)["empty"], "Plan a route to see the warnings along it.");
  a["scope"] = "all";
  EXPECT_EQ(ask("navwarnView", a)["briefing"]["lines"], json::array({"Plan a voyage to see the ones within 50 nm of your track."}));
  // Every area hidden.
  a["hidden"] = json::array({"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII", "XIII", "XIV", "XV", "XVI", "XVII",
                             "XVIII", "XIX", "XX", "XXI"});
  v = ask("navwarnView", a);
  EXPECT_EQ(v["empty"], "Every area is hidden.");
  EXPECT_EQ(v["layer"]["features"].size(), 0u);

  // One NAVAREA chosen: a flat list of its warnings and its own switch; hidden, it says so.
  a = viewArgs("all");
  a["area"] = "III";
  v = ask("navwarnView", a);
  EXPECT_EQ(column(v["rows"], "id"), std::vector<std::string>{"line"});
  EXPECT_EQ(v["groups"].size(), 0u);
  EXPECT_EQ(v["areaSwitch"], (json{{"label", "Hide NAVAREA III on the chart"}, {"hide", true}}));
  EXPECT_EQ(v["areas"][2]["label"], "NAVAREA III \u00b7 Mediterranean & Black Sea \u00b7 Spain");
  EXPECT_EQ(v["areas"][2]["search"], "navarea iii 3 mediterranean & black sea spain");
  a["hidden"] = json::array({"III"});
  v = ask("navwarnView", a);
  EXPECT_EQ(v["empty"], "NAVAREA III is hidden.");
  EXPECT_EQ(v["areaSwitch"], (json{{"label", "Show NAVAREA III on the chart"}, {"hide", false}}));
  a.erase("area");
  EXPECT_EQ(ask("navwarnView", a)["areaSwitch"], (json{{"label", "Hide every area"}, {"hide", true}}));

  // Without a feed, by state.
  struct Case {
    const char* state;
    const char* head;
    std::vector<std::string> lines;
    const char* empty;
    json summary;
  };
  const Case cases[] = {
      {"loading", "Reading the live NAVAREA warnings…", {}, "Loading warnings…", nullptr},
      {"failed", "The live NAVAREA warnings could not be loaded.", {"Check your connection. They are read again when you reopen Warnings."},
       "No warnings to list until the feed loads.", "Live warnings could not be loaded."},
      {"offline", "The live NAVAREA warnings could not be loaded.",
       {"Korvanta is in Offline Mode. Turn Online Mode on in Settings \u203a Internet to use this."}, "No warnings to list until the feed loads.",
       nullptr},
  };
  for (const Case& c : cases) {
    json b = viewArgs("route");
    b.erase("feed");
    b["state"] = c.state;
    v = ask("navwarnView", b);
    EXPECT_EQ(v["briefing"]["head"], c.head) << c.state;
    EXPECT_EQ(v["briefing"]["lines"], json(c.lines)) << c.state;
    EXPECT_EQ(v["empty"], c.empty) << c.state;
    EXPECT_EQ(v["summary"]["text"], c.summary) << c.state;
    EXPECT_EQ(v["status"], std::string(c.state) == "loading" ? "" : "Live warnings could not be loaded. Check your connection.") << c.state;
  }
  // A failed refresh keeps the copy and says from when.
  a = viewArgs("all");
  a["refreshFailed"] = true;
  EXPECT_EQ(ask("navwarnView", a)["status"], "NAVAREA III out of date (17 Dec 06:00Z) \u00b7 Could not refresh, showing the copy from 19 Dec 22:00Z");
}

TEST(NavwarnCalls, TheLayerDrawsEveryChartedWarningInForce) {
  json a = viewArgs("route");
  a["hidden"] = json::array({"III"});
  a["light"] = true;
  const json v = ask("navwarnView", a);
  std::vector<std::string> kinds;
  std::map<std::string, json> byKind;
  for (const json& f : v["layer"]["features"]) {
    kinds.push_back(f["properties"]["k"].get<std::string>());
    byKind[f["properties"]["k"].get<std::string>()] = f;
  }
  // near, circle, later, area, noend, far (the line's NAVAREA III is hidden; no position and cancelled are not drawn).
  EXPECT_EQ(kinds, (std::vector<std::string>{"p", "c", "p", "a", "p", "p"}));
  const json& circle = byKind["c"];
  const json& ring = circle["geometry"]["coordinates"][0];
  ASSERT_EQ(ring.size(), 65u);
  EXPECT_EQ(ring.front(), ring.back());
  // Vertex 16 lies due east, 10 nm = 10/60.04 degrees of longitude at this latitude.
  EXPECT_NEAR(ring[16][0].get<double>(), 3 + 10 / 60.04 / std::cos(0.9144 * M_PI / 180), 1e-3);
  EXPECT_EQ(circle["properties"], (json{{"i", 1}, {"fi", 0}, {"k", "c"}, {"r", 0}, {"h", 0}, {"on", 1}, {"rt", 1}, {"x", 0}}));
  EXPECT_EQ(v["layer"]["features"][0]["properties"]["x"], 1);   // over by then
  EXPECT_EQ(v["layer"]["features"][5]["properties"]["on"], 0);  // far: not on the route
  EXPECT_EQ(byKind["a"]["geometry"]["coordinates"][0].size(), 5u);
  // By day the palette is darkened: #e76f51 × 0.72.
  EXPECT_EQ(v["colours"][0], "#a6503a");
  EXPECT_EQ(v["halo"], "#ffffff");
}

TEST(NavwarnCalls, PackWarningsCardCountsTheOnesThatEndFirst) {
  EngineSession session;
  ASSERT_FALSE(session.loadGraph(R"({"nodes": {"a": [0, 0], "b": [0, 10]}, "edges": [["a", "b", 600]]})").contains("error"));
  json args{{"coords", json::array({json::array({0, 0}), json::array({10, 0})})},
            {"stops", json::array({{{"id", "wp:a"}, {"name", "A"}, {"lat", 0}, {"lon", 0}}, {{"id", "wp:b"}, {"name", "B"}, {"lat", 0}, {"lon", 10}}})},
            {"reportStops", json::array({{{"id", "wp:a"}, {"name", "A"}, {"lat", 0}, {"lon", 0}}, {{"id", "wp:b"}, {"name", "B"}, {"lat", 0}, {"lon", 10}}})},
            {"speedKn", 12},
            {"etdMs", kNow},
            {"totalNm", 600},
            {"today", "2026-12-20"},
            {"nowMs", kNow}};
  json view = *session.answer("packView", args);
  EXPECT_EQ(view["warnCard"]["line"], "Reading the warnings\u2026");
  args["warnState"] = "failed";
  view = *session.answer("packView", args);
  EXPECT_EQ(view["warnCard"]["line"], "The warnings could not be read just now. The rest of the pack still works; try again in a minute.");
  args.erase("warnState");
  args["feed"] = kFeed;
  view = *session.answer("packView", args);
  ASSERT_TRUE(view["warnCard"]["line"].is_string()) << view.dump();
  EXPECT_EQ(view["warnCard"]["inForce"], "8 in force");
  EXPECT_EQ(view["warnCard"]["line"], "6 warnings within 50 nm of the route \u00b7 1 ends before you get there");
  EXPECT_EQ(view["warnCard"]["switch"], "Include warnings that end before you get there (1)");
}

}  // namespace
}  // namespace korvanta::binding

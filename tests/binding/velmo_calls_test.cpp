// The assistant chat's rules: reading the chat answer, building the answer from its events, the
// tool loop's cap, the tools' names, the port lookup of the tools and the failure texts.
#include "binding/velmo_calls.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ask.hpp"
#include "services/navareas.hpp"
#include "voyage/ports.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using voyage::Port;

Port port(std::string id, std::string name, std::string locode, double lat, double lon) {
  Port p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.locode = std::move(locode);
  p.lat = lat;
  p.lon = lon;
  return p;
}

TEST(VelmoStream, LinesAreTrimmedAndEmptyOrUnreadableLinesSkipped) {
  const std::string body =
      "  {\"t\":\"start\",\"left\":4}  \r\n"
      "\n"
      "   \n"
      "{\"t\":\"text\",\"d\":\"Hel\"\n"       // broken JSON
      "not json at all\n"
      "[1,2]\n"                            // not an object
      "{\"d\":\"no kind\"}\n"               // no t
      "\t{\"t\":\"text\",\"d\":\"Hello\"}\n"
      "{\"t\":\"done\",\"id\":7,\"left\":3}";  // last line without a line end
  const auto events = velmoEvents(body);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (json{{"t", "start"}, {"left", 4}}));
  EXPECT_EQ(events[1]["d"], "Hello");
  EXPECT_EQ(events[2]["id"], 7);
}

TEST(VelmoOutcome, TestedInTheirOrder) {
  struct Case {
    json args;
    json expected;
  };
  const std::vector<Case> cases = {
      // A transport failure wins over everything else; a stop pressed makes it "stopped".
      {{{"failed", true}, {"status", 401}}, {{"outcome", "offline"}}},
      {{{"failed", true}, {"stopped", true}, {"status", 0}}, {{"outcome", "stopped"}}},
      {{{"status", 401}, {"contentType", "application/json"}, {"body", R"({"paused":true})"}}, {{"outcome", "signed-out"}}},
      {{{"status", 429}, {"contentType", "application/json"}, {"body", R"({"error":"limit","scope":"month","limit":1500})"}},
       {{"outcome", "limit"}, {"scope", "month"}, {"limit", 1500}}},
      {{{"status", 429}, {"body", "busy"}}, {{"outcome", "limit"}, {"scope", "day"}, {"limit", 0}}},
      {{{"status", 503}, {"contentType", "application/json"}, {"body", R"({"paused":true})"}}, {{"outcome", "unavailable"}}},
      {{{"status", 200}, {"contentType", "application/json; charset=utf-8"}, {"body", R"({"paused":true,"id":9,"left":2})"}},
       {{"outcome", "paused"}, {"id", 9}, {"left", 2}}},
      {{{"status", 200}, {"contentType", "application/json"}, {"body", R"({"ok":true})"}}, {{"outcome", "unavailable"}}},
      {{{"status", 200}, {"contentType", "application/x-ndjson"}, {"body", "{\"t\":\"start\",\"left\":1}\n"}},
       {{"outcome", "ok"}, {"events", {{{"t", "start"}, {"left", 1}}}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ask("velmoOutcome", c.args), c.expected) << c.args.dump();
}

TEST(VelmoAnswer, EventsBuildTheAnswer) {
  json answer = ask("velmoApply", {{"events", json::array()}});
  EXPECT_EQ(answer["text"], "");
  answer = ask("velmoApply", {{"answer", answer},
                              {"events",
                               {{{"t", "start"}, {"left", 5}},
                                {{"t", "text"}, {"d", "Planning"}},
                                {{"t", "call"}, {"k", "c1"}, {"name", "plan_route"}, {"input", {{"from", "Rotterdam"}}}},
                                {{"t", "step"}, {"k", "s1"}, {"label", "Finding Rotterdam"}},
                                {{"t", "stepdone"}, {"k", "s1"}, {"sub", "Netherlands"}},
                                {{"t", "show"}, {"target", "plan_button"}},
                                {{"t", "mystery"}},
                                {{"t", "done"}, {"id", 12}, {"left", 4}}}}});
  EXPECT_EQ(answer["left"], 4);
  EXPECT_EQ(answer["id"], 12);
  EXPECT_EQ(answer["calls"], (json{{{"k", "c1"}, {"name", "plan_route"}, {"input", {{"from", "Rotterdam"}}}}}));
  EXPECT_EQ(answer["steps"][0]["done"], true);
  EXPECT_EQ(answer["steps"][0]["sub"], "Netherlands");
  EXPECT_EQ(answer["show"], "plan_button");

  // After a tool ran, text that follows text not ending in white space starts after a blank line.
  answer["toolRan"] = true;
  answer = ask("velmoApply", {{"answer", answer}, {"events", {{{"t", "text"}, {"d", "Done."}}, {{"t", "text"}, {"d", " More."}}}}});
  EXPECT_EQ(answer["text"], "Planning\n\nDone. More.");
  answer["toolRan"] = true;
  answer["text"] = "Line\n";
  answer = ask("velmoApply", {{"answer", answer}, {"events", {{{"t", "text"}, {"d", "Next"}}}}});
  EXPECT_EQ(answer["text"], "Line\nNext");

  const json busy = ask("velmoApply", {{"events", {{{"t", "error"}, {"code", "busy"}}}}});
  EXPECT_EQ(busy["error"], "Velmo is busy right now. Try again in a minute.");
  const json other = ask("velmoApply", {{"events", {{{"t", "error"}, {"code", "model_down"}}, {{"t", "handoff"}}}}});
  EXPECT_EQ(other["error"], "Velmo could not answer just now. Try again.");
  EXPECT_EQ(other["handoff"], true);
}

TEST(VelmoToolLoop, AtMostThreeRoundsAndOnlyAfterAnOkAnswer) {
  EXPECT_EQ(ask("velmoNextRound", {{"outcome", "ok"}, {"calls", 2}, {"round", 0}})["run"], true);
  EXPECT_EQ(ask("velmoNextRound", {{"outcome", "ok"}, {"calls", 1}, {"round", 2}})["run"], true);
  EXPECT_EQ(ask("velmoNextRound", {{"outcome", "ok"}, {"calls", 1}, {"round", 3}})["run"], false);  // a fourth
  EXPECT_EQ(ask("velmoNextRound", {{"outcome", "ok"}, {"calls", 0}, {"round", 0}})["run"], false);
  EXPECT_EQ(ask("velmoNextRound", {{"outcome", "stopped"}, {"calls", 1}, {"round", 0}})["run"], false);
  EXPECT_EQ(ask("velmoNextRound", {{"outcome", "offline"}, {"calls", 1}, {"round", 1}})["run"], false);
}

TEST(VelmoToolLoop, UnknownToolsGetTheErrorResult) {
  EXPECT_EQ(ask("velmoTool", {{"name", "plan_route"}}), (json{{"known", true}}));
  EXPECT_EQ(ask("velmoTool", {{"name", "export_route"}}), (json{{"known", true}}));
  const json unknown{{"known", false}, {"error", "The planner on this page cannot do that."}};
  EXPECT_EQ(ask("velmoTool", {{"name", "launch_rocket"}}), unknown);
  EXPECT_EQ(ask("velmoTool", {{"name", "Plan_Route"}}), unknown);
  // Waypoint editing only where the planner offers it.
  EXPECT_EQ(ask("velmoTool", {{"name", "edit_route"}}), unknown);
  EXPECT_EQ(ask("velmoTool", {{"name", "edit_route"}, {"canEdit", true}}), (json{{"known", true}}));
}

// A feed with three warnings in NAVAREA IX (one cancelled before now) and one in XI.
TEST(VelmoNavarea, AreaNamesAndWarningsInForce) {
  constexpr std::int64_t now = 1797753600000;  // 2026-12-20 08:00 UTC
  const char* feed = R"({"v": 1, "generated": "2026-12-19T22:00:00Z", "areas": {},
    "warnings": [
      {"id": "a", "a": "IX", "s": "NAVAREA IX", "n": 1, "y": 2026, "x": "A.", "f": [{"k": "p", "c": [55, 25]}]},
      {"id": "b", "a": "IX", "s": "NAVAREA IX", "n": 2, "y": 2026, "x": "B.", "f": []},
      {"id": "c", "a": "IX", "s": "NAVAREA IX", "n": 3, "y": 2026, "x": "C.", "cx": "2026-12-19T00:00:00Z",
       "f": [{"k": "p", "c": [56, 25]}]},
      {"id": "d", "a": "XI", "s": "NAVAREA XI", "n": 4, "y": 2026, "x": "D.", "f": [{"k": "p", "c": [120, 10]}]}]})";
  struct Case {
    const char* given;
    const char* area;
  };
  for (const Case& c : {Case{"IX", "IX"}, Case{"ix", "IX"}, Case{" NAVAREA ix ", "IX"}, Case{"9", "IX"},
                        Case{"21", "XXI"}, Case{"ALL", ""}, Case{"all", ""}, Case{"", ""}}) {
    const json r = ask("velmoNavarea", {{"area", c.given}});
    EXPECT_EQ(r.value("area", "?"), c.area) << c.given;
    EXPECT_EQ(r["ok"], true) << c.given;
  }
  for (const char* bad : {"XXII", "0", "22", "Arabian Sea", "IIII"}) {
    const json r = ask("velmoNavarea", {{"area", bad}});
    EXPECT_EQ(r["ok"], false) << bad;
    EXPECT_EQ(r["is_error"], true) << bad;
    EXPECT_EQ(r["content"], fmt::format("There is no NAVAREA \"{}\". The areas are I to XXI.", bad));
  }
  const json ix = ask("velmoNavarea", {{"area", "IX"}, {"only", true}, {"shown", true}, {"feed", feed}, {"nowMs", now}});
  EXPECT_EQ(ix["content"], "The Warnings tool shows NAVAREA IX alone: 2 warnings in force.");
  EXPECT_EQ(ix["step"], "Showing NAVAREA IX");
  // Fitted to the in-force warning's position only (the cancelled one at 56° E is left out).
  EXPECT_EQ(ix["fit"], (json{{"bounds", {55, 25, 55, 25}}, {"padding", 80}, {"maxZoom", 6}, {"ms", 900}}));
  EXPECT_EQ(ask("velmoNavarea", {{"area", "XI"}, {"shown", true}, {"feed", feed}, {"nowMs", now}})["content"],
            "The Warnings tool shows NAVAREA XI: 1 warning in force.");
  EXPECT_EQ(ask("velmoNavarea", {{"area", "ALL"}, {"shown", true}, {"feed", feed}, {"nowMs", now}})["content"],
            "The Warnings tool shows every NAVAREA: 3 warnings in force.");
  EXPECT_EQ(ask("velmoNavarea", {{"area", "V"}, {"shown", true}, {"nowMs", now}})["content"],
            "NAVAREA V is shown on the chart, but the warnings could not be loaded just now.");
}

// Warnings export: which warnings each choice collects and how the files are named. The route
// runs along the equator from 0° to 10° E (600 nm); "near" lies 12 nm off it, "far" 300 nm.
TEST(VelmoWarningsExport, SelectionAndNames) {
  constexpr std::int64_t now = 1797753600000;  // 2026-12-20 08:00 UTC
  const char* feed = R"({"v": 1, "generated": "2026-12-19T22:00:00Z", "areas": {},
    "warnings": [
      {"id": "near", "a": "I", "s": "NAVAREA I", "n": 1, "y": 2026, "x": "NEAR.", "f": [{"k": "p", "c": [5, 0.2]}]},
      {"id": "far", "a": "I", "s": "NAVAREA I", "n": 2, "y": 2026, "x": "FAR.", "f": [{"k": "p", "c": [5, 5]}]},
      {"id": "nopos", "a": "I", "s": "NAVAREA I", "n": 3, "y": 2026, "x": "NO POSITION.", "f": []},
      {"id": "gone", "a": "I", "s": "NAVAREA I", "n": 4, "y": 2026, "x": "GONE.", "cx": "2026-12-19T00:00:00Z",
       "f": [{"k": "p", "c": [5, 0.1]}]},
      {"id": "east", "a": "XI", "s": "NAVAREA XI", "n": 5, "y": 2026, "x": "EAST.", "f": [{"k": "p", "c": [120, 10]}]}]})";
  const json route{{"coords", {{0, 0}, {10, 0}}}, {"totalNm", 600},
                   {"from", {{"name", "Rotterdam"}, {"id", "NLRTM"}}}, {"to", {{"name", "Singapore"}, {"id", "SGSIN"}}}};
  const json base{{"feed", feed}, {"nowMs", now}, {"today", "2026-12-20"}, {"corridorNm", 50}, {"route", route}, {"area", "I"},
                  {"list", {"far", "nopos"}}};
  struct Case {
    const char* what;
    const char* format;
    const char* name;  // the export's name, the start of its file's name
    const char* sub;
  };
  for (const Case& c : {Case{"world", "geojson", "NAVWARN WORLD 2026-12-20", "3 warnings"},
                        Case{"world", "json", "NAVWARN WORLD 2026-12-20", "4 warnings"},
                        Case{"area", "geojson", "NAVWARN I 2026-12-20", "2 warnings"},
                        Case{"area", "txt", "NAVWARN I 2026-12-20", "3 warnings"},
                        Case{"route", "geojson", "NAVWARN 50NM ROTTERDAM-SINGAPORE", "1 warning"},
                        Case{"list", "geojson", "NAVWARN 2026-12-20", "1 warning"},
                        Case{"list", "csv", "NAVWARN 2026-12-20", "2 warnings"}}) {
    json args = base;
    args["what"] = c.what;
    args["format"] = c.format;
    const json r = ask("velmoWarningsExport", args);
    const std::string where = fmt::format("{} {}", c.what, c.format);
    EXPECT_EQ(r["is_error"], false) << where << r.dump();
    EXPECT_EQ(r["sub"], c.sub) << where;
    ASSERT_EQ(r["files"].size(), 1u) << where;
    const std::string file = r["files"][0]["name"];
    EXPECT_EQ(file.rfind(c.name, 0), 0u) << where << ": " << file;
    EXPECT_EQ(r["files"][0]["card"].get<std::string>().rfind(file + " · ", 0), 0u) << where;
  }
  // A name of the person's own.
  json named = base;
  named["what"] = "world";
  named["format"] = "kml";
  named["name"] = "  Gulf check ";
  EXPECT_EQ(ask("velmoWarningsExport", named)["files"][0]["name"], "Gulf check.kml");

  struct Refusal {
    json change;
    const char* content;
  };
  for (const Refusal& r : {Refusal{{{"format", "shp2"}}, "There is no \"shp2\" user-chart format."},
                           Refusal{{{"what", "ocean"}}, "\"ocean\" is not one of route, world, area or list."},
                           Refusal{{{"what", "route"}, {"route", nullptr}}, "No route is planned. Plan a route first."},
                           Refusal{{{"what", "area"}, {"area", ""}}, "No NAVAREA is picked in Warnings. Show a NAVAREA first."},
                           Refusal{{{"feed", nullptr}}, "The NAVAREA warnings could not be loaded just now."}}) {
    json args = base;
    args["what"] = "world";
    args["format"] = "geojson";
    args.merge_patch(r.change);
    const json answer = ask("velmoWarningsExport", args);
    EXPECT_EQ(answer["content"], r.content) << r.change.dump();
    EXPECT_EQ(answer["is_error"], true);
    EXPECT_TRUE(answer["files"].empty());
  }
  // Nothing to write is said, not built.
  json none = base;
  none["what"] = "area";
  none["area"] = "V";
  none["format"] = "geojson";
  const json empty = ask("velmoWarningsExport", none);
  EXPECT_EQ(empty["content"], "No charted NAVAREA warning in force matches, so no file was built.");
  EXPECT_TRUE(empty["files"].empty());
}

// Renaming an attached file: the extension stays, the base name follows the target's rules.
TEST(VelmoRename, NamesFollowTheEcdisRules) {
  struct Case {
    const char* file;
    const char* asked;
    bool short8;
    const char* name;
  };
  for (const Case& c : {
           Case{"Rotterdam - Singapore.rtz", "Voyage 12", false, "Voyage 12.rtz"},
           Case{"Rotterdam - Singapore.rtz", "Voyage 12.RTZ", false, "Voyage 12.rtz"},
           Case{"Rotterdam - Singapore.rtz", "a/b: c?", false, "a-b- c.rtz"},
           Case{"Rotterdam - Singapore.rtz", "Voyage 12", true, "Voyage12.rtz"},
           Case{"Rotterdam - Singapore.rtz", "", true, "Rotterda.rtz"},
           Case{"RTM-SIN.rtm", "Rotterdam to Singapore", false, "Rotterda.rtm"},
           Case{"NAVWARN IX 2026-12-20.uch", "", false, "NAVIX.uch"},
           Case{"NAVWARN WORLD 2026-12-20.uch", "", false, "NAVWORLD.uch"},
           Case{"NAVWARN IX 2026-12-20.uch", "gulf-9 warnings", false, "gulf9war.uch"},
       }) {
    const json r = ask("velmoRename", {{"name", c.file}, {"new_name", c.asked}, {"short_8", c.short8}, {"bytes", 2048}});
    EXPECT_EQ(r.value("name", ""), c.name) << c.file << " / " << c.asked;
    EXPECT_EQ(r["is_error"], false);
    EXPECT_EQ(r["card"], fmt::format("{} · 2.0 KB", c.name));
  }
  EXPECT_EQ(ask("velmoRename", {{"name", "a.rtz"}, {"new_name", "b"}, {"bytes", 10}})["content"],
            "a.rtz is offered as b.rtz in the chat, its bytes unchanged.");
  EXPECT_EQ(ask("velmoRename", {{"name", "a.rtz"}, {"new_name", "b:c"}, {"bytes", 10}})["content"],
            "a.rtz is offered as b-c.rtz in the chat, its bytes unchanged. Characters a file name cannot hold were changed.");
  const json none = ask("velmoRename", {{"name", "a.rtz"}, {"new_name", " "}, {"bytes", 10}});
  EXPECT_EQ(none["content"], "No new name was given for a.rtz.");
  EXPECT_EQ(none["is_error"], true);
}

TEST(VelmoAttachments, LimitsPicturesAndFailureLabels) {
  constexpr double mb = 1024 * 1024;
  EXPECT_EQ(ask("velmoAttach", {{"name", "a.txt"}, {"bytes", 10}, {"count", 4}}),
            (json{{"ok", false}, {"note", "Up to 4 pictures or files on one message."}}));
  EXPECT_EQ(ask("velmoAttach", {{"name", "a.txt"}, {"bytes", 10}, {"count", 3}}), (json{{"ok", true}, {"picture", false}}));
  struct Case {
    const char* name;
    const char* type;
    double bytes;
    bool always;
  };
  for (const Case& c : {Case{"IMG_1.HEIC", "", 1 * mb, true}, Case{"p.heif", "image/heif", 1 * mb, true},
                        Case{"photo.jpeg", "image/jpeg", 4.6 * mb, true}, Case{"photo.jpeg", "image/jpeg", 4.4 * mb, false},
                        Case{"chart.png", "image/png", 1 * mb, false}, Case{"x", "image/webp", 1 * mb, false}}) {
    const json r = ask("velmoAttach", {{"name", c.name}, {"type", c.type}, {"bytes", c.bytes}, {"count", 0}});
    EXPECT_EQ(r["picture"], true) << c.name;
    EXPECT_EQ(r["redraw"]["always"], c.always) << c.name << " " << c.bytes;
    EXPECT_EQ(r["redraw"]["maxSide"], 2400);
    EXPECT_EQ(r["redraw"]["quality"], 0.88);
  }
  EXPECT_EQ(ask("velmoAttach", {{"name", "IMG_1.HEIC"}, {"bytes", 5}})["redraw"]["name"], "IMG_1.jpg");
  EXPECT_EQ(ask("velmoAttachSize", {{"bytes", 10 * mb}}), (json{{"ok", true}}));
  EXPECT_EQ(ask("velmoAttachSize", {{"bytes", 10 * mb + 1}}), (json{{"ok", false}, {"label", "Over 10 MB"}}));

  EXPECT_EQ(ask("velmoUploaded", {{"failed", true}})["label"], "No connection");
  EXPECT_EQ(ask("velmoUploaded", {{"status", 401}, {"body", "{}"}})["label"], "Sign in first");
  EXPECT_EQ(ask("velmoUploaded", {{"status", 413}, {"body", R"({"error":"too_big"})"}})["label"], "Over 10 MB");
  EXPECT_EQ(ask("velmoUploaded", {{"status", 429}, {"body", R"({"error":"file_limit","limit":20})"}})["label"],
            "Today's files are used up");
  EXPECT_EQ(ask("velmoUploaded", {{"status", 503}, {"body", "{}"}})["label"], "Could not attach");
  EXPECT_EQ(ask("velmoUploaded", {{"status", 200}, {"body", "not json"}})["label"], "Could not attach");
  const json file{{"id", "ab12"}, {"name", "a.rtz"}, {"bytes", 10}, {"kind", "file"}};
  EXPECT_EQ(ask("velmoUploaded", {{"status", 200}, {"body", json{{"file", file}}.dump()}}), (json{{"ok", true}, {"file", file}}));
}

// A place resolved to its NAVAREA over two boxes: "A" 0–10° N and "B" 10–20° N, both 0–10° E.
TEST(VelmoNavarea, NearAPlaceByItsPortsOrCountry) {
  const auto areas = *services::parseNavareas(R"({"areas":[
    {"id":"A","coordinator":"x","c":0,"at":[5,5],"polys":[[[[0,0],[10,0],[10,10],[0,10],[0,0]]]]},
    {"id":"B","coordinator":"y","c":1,"at":[5,15],"polys":[[[[0,10],[10,10],[10,20],[0,20],[0,10]]]]}],
    "limits":[],"lines":[]})",
                                              nullptr);
  const voyage::PortList list = voyage::buildPortList({
      port("p1", "Alpha", "NLAAA", 5, 5), port("p2", "Beta", "NLBBB", 6, 5), port("p3", "Gamma", "NLCCC", 7, 5),
      port("p4", "Delta", "NLDDD", 15, 5),
      // 1.5° east of B's edge: counts for B.
      port("p5", "Epsilon", "SGEEE", 15, 11.5),
      // 3° away from every area: counts for none.
      port("p6", "Zeta", "SGZZZ", 15, 13),
  });
  const json nl = velmoNavareaNear(list, areas, "netherlands");
  EXPECT_EQ(nl["area"], "A");
  EXPECT_EQ(nl["text"], "netherlands is in NAVAREA A. Some of its ports are in NAVAREA B (1 of 4 ports).");
  EXPECT_EQ(velmoNavareaNear(list, areas, "Delta")["area"], "B");
  EXPECT_EQ(velmoNavareaNear(list, areas, "Port of Epsilon")["area"], "B");
  const json far = velmoNavareaNear(list, areas, "Zeta");
  EXPECT_EQ(far["ok"], false);
  EXPECT_EQ(far["text"], "Zeta lies in no NAVAREA of the shipped limits.");
  EXPECT_EQ(velmoNavareaNear(list, areas, "Atlantis")["error"], "not-found");
}

TEST(VelmoFinish, StoppedOnlyWhenNothingWasWritten) {
  const json empty = ask("velmoApply", {{"events", json::array()}});
  json written = empty;
  written["text"] = "Part of an answer";
  json chips = empty;
  chips["chips"] = {"Yes"};
  EXPECT_EQ(ask("velmoFinish", {{"answer", empty}, {"stopped", true}}), (json{{"placeholder", "(stopped)"}, {"remove", false}}));
  EXPECT_EQ(ask("velmoFinish", {{"answer", written}, {"stopped", true}}), (json{{"placeholder", nullptr}, {"remove", false}}));
  EXPECT_EQ(ask("velmoFinish", {{"answer", chips}, {"stopped", true}}), (json{{"placeholder", nullptr}, {"remove", false}}));
  EXPECT_EQ(ask("velmoFinish", {{"answer", empty}, {"stopped", false}}), (json{{"placeholder", nullptr}, {"remove", true}}));
}

TEST(VelmoFailure, TextsOfEachOutcome) {
  const json offline = ask("velmoFailure", {{"outcome", "offline"}});
  EXPECT_EQ(offline["lines"][0]["text"],
            "No connection, so that was not sent. It is back in the box: send it again when you are online.");
  EXPECT_EQ(offline["restore"], true);
  EXPECT_EQ(ask("velmoFailure", {{"outcome", "unavailable"}})["lines"][0]["text"],
            "Velmo is not available right now. Try again in a minute, or talk to the team (the person icon above).");
  const json day = ask("velmoFailure", {{"outcome", "limit"}, {"scope", "day"}, {"limit", 30}});
  EXPECT_EQ(day["lines"], (json{{{"text", "That's today's 30 Velmo replies."}, {"bold", true}},
                                {{"text", "Velmo is back at 00:00 UTC. The team can still help."}, {"bold", false}}}));
  EXPECT_EQ(day["counter"], 0);
  EXPECT_EQ(day["teamButton"], true);
  const json month = ask("velmoFailure", {{"outcome", "limit"}, {"scope", "month"}, {"limit", 1500}});
  EXPECT_EQ(month["lines"], (json{{{"text", "That's this month's 1,500 Velmo replies."}, {"bold", true}},
                                  {{"text", "The team can still help."}, {"bold", false}}}));
}

TEST(VelmoShow, ControlsOrWhyTheyAreNotShown) {
  struct Case {
    json args;
    json expected;
  };
  const std::vector<Case> cases = {
      {{{"target", "plan_button"}, {"tool", "plan"}}, {{"selector", "#go"}, {"last", false}, {"ms", 3500}, {"hidden", "It is not on your screen right now."}}},
      {{{"target", "plan_button"}, {"tool", "warn"}}, {{"reason", "Open the Planner first."}}},
      {{{"target", "export_button"}, {"tool", "plan"}, {"route", false}}, {{"reason", "It shows after you plan a route."}}},
      {{{"target", "forecast_tile"}, {"tool", "plan"}}, {{"reason", "Open the Weather tool first."}}},
      {{{"target", "theme_button"}, {"tool", "plan"}, {"phone", true}}, {{"reason", "On a phone it is under More."}}},
      {{{"target", "no_such_control"}, {"tool", "plan"}}, {{"reason", "It is not on your screen right now."}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ask("velmoShow", c.args), c.expected) << c.args.dump();
}

TEST(VelmoTeam, WhatTheTeamRequestSays) {
  EXPECT_EQ(ask("velmoTeam", {{"state", "asked"}})["text"],
            "The Korvanta team has been asked to join. They reply here, or by email if you have left.");
  EXPECT_EQ(ask("velmoTeam", {{"state", "already"}})["text"],
            "The team has already been asked. They will reply here, or by email if you leave.");
  EXPECT_EQ(ask("velmoTeam", {{"state", "active"}, {"name", "Ines"}})["text"], "Ines from Korvanta is here: just type.");
  EXPECT_EQ(ask("velmoTeam", {{"state", "failed"}, {"support", "help@example.org"}})["text"],
            "The team could not be reached from here. Please email help@example.org");
}

voyage::PortList samplePorts() {
  return voyage::buildPortList({
      port("rtm", "Rotterdam", "NLRTM", 51.95, 4.14),
      port("sin", "Singapore", "SGSIN", 1.26, 103.84),
      port("vic-ca", "Victoria", "CAVIC", 48.42, -123.37),
      port("vic-sc", "Victoria", "SCPOV", -4.62, 55.45),
      port("vic-mt", "Victoria", "MTVIC", 36.02, 14.24),
      port("hkg", "Hong Kong", "HKHKG", 22.29, 114.16),
  });
}

TEST(VelmoPorts, LookupAsTheToolsDoIt) {
  const voyage::PortList list = samplePorts();
  EXPECT_EQ(velmoFindPort(list, "  ROTTERDAM ")["id"], "rtm");
  // The kind-of-place words are dropped on the second try.
  EXPECT_EQ(velmoFindPort(list, "Port of   Singapore")["id"], "sin");
  EXPECT_EQ(velmoFindPort(list, "hong kong harbour")["id"], "hkg");
  EXPECT_EQ(velmoFindPort(list, "Rotterdam pilot station")["id"], "rtm");
  // The exact name of ports in several countries is ambiguous; a longer name is not asked for.
  const json v = velmoFindPort(list, "victoria");
  EXPECT_EQ(v["ok"], false);
  EXPECT_EQ(v["error"], "ambiguous");
  EXPECT_EQ(v["candidates"], (json{"Victoria · Canada", "Victoria · Malta", "Victoria · Seychelles"}));  // in search order
  const json none = velmoFindPort(list, "Atlantis");
  EXPECT_EQ(none["error"], "not-found");
}

TEST(VelmoPorts, SamePortTwiceInARowFailsBeforePlanning) {
  const voyage::PortList list = samplePorts();
  const json same = velmoPlanPorts(list, json{{"from", "Rotterdam"}, {"to", "Port of Rotterdam"}});
  EXPECT_EQ(same, (json{{"ok", false},
                        {"error", "same-port"},
                        {"text", "Two ports next to each other in the list are the same port. Ask the person which ports they mean."}}));
  const json viaSame = velmoPlanPorts(list, json{{"from", "Rotterdam"}, {"via", {"Singapore"}}, {"to", "singapore"}});
  EXPECT_EQ(viaSame["error"], "same-port");
  const json ok = velmoPlanPorts(list, json{{"from", "Rotterdam"}, {"to", "Singapore"}});
  ASSERT_EQ(ok["ok"], true);
  EXPECT_EQ(ok["ports"][1]["id"], "sin");
  const json missing = velmoPlanPorts(list, json{{"from", "Rotterdam"}, {"to", "Atlantis"}});
  EXPECT_EQ(missing["error"], "not-found");
  EXPECT_EQ(missing["step"], "Finding Atlantis");
}

}  // namespace
}  // namespace korvanta::binding

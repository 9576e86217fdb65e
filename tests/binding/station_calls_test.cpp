// The station and layer-group functions as the page calls them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "binding/ask.hpp"
#include "binding/engine_session.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;

TEST(StationCalls, NavtexLayerAndCard) {
  const std::string doc = R"({"generated":"2026-12-14","attribution":[{"text":"List A","licence":"L"},{"text":"Status B","licence":"L"}],
    "credits":[0],"navtex":[
      {"n":"Niton","c":"GB","la":50.58,"lo":-1.3,"na":"I","sv":[{"f":518,"b":"E","t":"0040 0440","lg":"English"},{"f":490,"b":"I","t":"0120"}]},
      {"n":"Ranged","c":"GB","la":55,"lo":-1,"na":"I","sv":[{"f":518,"b":"G","t":"0100","r":270,"st":"operational","sd":"2026-01","sa":1}]}]})";
  EXPECT_EQ(json::parse(loadData("navtex", doc))["count"], 2);
  const json layer = ask("navtexLayer", {{"band", "both"}});
  ASSERT_EQ(layer["stations"].size(), 2u);
  EXPECT_EQ(layer["stations"][0]["label"], "E · I");
  EXPECT_EQ(layer["stations"][0]["live"], false);
  // Only the station with a declared live range gets a ring, of 97 points (closed).
  ASSERT_EQ(layer["rings"].size(), 1u);
  EXPECT_EQ(layer["rings"][0]["i"], 1);
  EXPECT_EQ(layer["rings"][0]["coords"].size(), 97u);
  EXPECT_EQ(layer["credits"], "NAVTEX stations: List A");
  EXPECT_EQ(layer["summary"], "2 stations on the chart · declared ranges drawn for 1");
  EXPECT_EQ(ask("navtexLayer", {{"band", "local"}})["stations"].size(), 1u);

  const json card = ask("navtexCard", {{"i", 0}});
  EXPECT_EQ(card["title"], "Niton");
  EXPECT_EQ(card["sub"], "NAVTEX · GB · NAVAREA I");
  EXPECT_EQ(card["services"][0]["freq"], "518 kHz · international");
  EXPECT_EQ(card["services"][0]["status"], "Status not published in the shipped list");
  EXPECT_EQ(card["services"][0]["facts"], (json{"B1 E", "English", "Range not published in the shipped list"}));
  EXPECT_EQ(card["services"][0]["times"], "0040 0440 UTC");
  EXPECT_EQ(card["source"], "Source: List A");
  EXPECT_EQ(card["caution"], "For planning only. Stations change — check the current NAVAREA warnings.");
  const json ranged = ask("navtexCard", {{"i", 1}});
  EXPECT_EQ(ranged["services"][0]["status"], "On air (2026-01)");
  EXPECT_EQ(ranged["services"][0]["facts"][1], "270 nm");
  EXPECT_EQ(ranged["source"], "Source: List A. Status: Status B");
  EXPECT_TRUE(ask("navtexCard", {{"i", 7}}).is_null());
  EXPECT_EQ(ask("navtexCard", {{"i", 0}, {"band", "nope"}})["error"], "navtexCard: band must be intl, local or both");
  // A damaged file keeps what was loaded.
  EXPECT_EQ(json::parse(loadData("navtex", "{"))["error"], "The NAVTEX station list is not valid JSON.");
  EXPECT_EQ(ask("navtexLayer", json::object())["stations"].size(), 2u);
}

TEST(StationCalls, NavareasAlongARoute) {
  const std::string doc = R"({"areas":[
    {"id":"I","coordinator":"United Kingdom","c":0,"at":[0,55],"polys":[[[[-10,50],[10,50],[10,60],[-10,60],[-10,50]]]]},
    {"id":"II","coordinator":"France","c":1,"at":[0,45],"polys":[[[[-10,40],[10,40],[10,50],[-10,50],[-10,40]]]]}],"limits":[],"lines":[]})";
  EXPECT_EQ(json::parse(loadData("navareas", doc))["count"], 2);
  const json on = ask("navareasOnRoute", {{"coords", json::array({json::array({0, 55}), json::array({0, 45})})}});
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0]["id"], "I");
  EXPECT_EQ(on[1]["id"], "II");
  EXPECT_EQ(ask("navareaCard", {{"id", "II"}}), (json{{"title", "NAVAREA II"}, {"coordinator", "Coordinator: France"}}));
}

TEST(StationCalls, LayerGroupsRoundTrip) {
  const json services = {{"navwarn", false}, {"incidents", false}, {"weather", false}};
  json on = ask("layerFollow", {{"services", services}, {"on", {{"chart", {"ports"}}, {"env", {"eca"}}}}, {"tool", "warn"},
                               {"switchOthers", true}, {"pins", json::array()}});
  EXPECT_EQ(on, (json{{"chart", {"ports"}}, {"warn", {"navarea"}}}));
  const json memory = ask("layerRemember", {{"before", {{"env", {"eca"}}}}, {"after", on}});
  EXPECT_EQ(memory, (json{{"env", {"eca"}}}));
  on = ask("layerGroupSet", {{"services", services}, {"on", on}, {"group", "env"}, {"value", true}, {"memory", memory}});
  EXPECT_EQ(on["env"], json::array({"eca"}));
  on = ask("layerItemSet", {{"services", services}, {"on", on}, {"group", "warn"}, {"key", "navtex"}, {"value", true}});
  EXPECT_EQ(on["warn"], (json{"navarea", "navtex"}));
  const json pin = ask("layerPin", {{"on", on}, {"pins", json::array()}, {"group", "dsc"}, {"value", true}});
  EXPECT_EQ(pin, (json{{"pins", {"dsc"}}, {"switchOn", true}}));
  const json texts = ask("layerTexts", {{"services", services}, {"on", on}, {"pins", {"env"}}});
  EXPECT_EQ(texts["count"], "4 on");
  EXPECT_EQ(texts["groups"]["warn"]["summary"], "NAVAREA limits · NAVTEX stations");
  EXPECT_EQ(texts["groups"]["env"]["pinTitle"], "Kept on the chart. Click to let Environment go when another tool opens");
  EXPECT_EQ(texts["tools"].size(), 8u);
  EXPECT_EQ(texts["tools"][6]["title"], "DSC coast stations");
}

TEST(StationCalls, PilotAndDscCardsSayWhatTheListLacks) {
  // A station without a name is titled by its type; a circle gives its radius.
  const json card = ask("pilotCard", {{"station", {{"t", "reporting_point"}, {"c", "NL"}, {"k", "circle"}, {"rd", 2},
                                                   {"la", 52.0}, {"lo", 3.5}, {"i", "Pilotage compulsory"}}}});
  EXPECT_EQ(card["title"], "Pilot reporting point");
  EXPECT_EQ(card["sub"], "Pilot reporting point · NL");
  EXPECT_EQ(card["rows"][0]["label"], "Position");
  EXPECT_EQ(card["rows"][1], (json{{"label", "Boarding area"}, {"value", "2 nm radius"}}));
  EXPECT_EQ(card["rows"][2], (json{{"label", "Notes"}, {"value", "Pilotage compulsory"}}));
  EXPECT_EQ(ask("pilotCard", {{"station", {{"n", "Maas Center"}, {"t", "boarding_place"}, {"k", "point"}, {"la", 52.0}, {"lo", 3.5}}}})["title"],
            "Maas Center");
  // Credits: the four most used attributions, then how many more.
  json at = json::array();
  for (const char* t : {"A", "B", "C", "D", "E"}) at.push_back({{"text", t}});
  // Uses: D three times, B and C twice, A once, E never.
  EXPECT_EQ(ask("pilotCredits", {{"attribution", at}, {"uses", {3, 3, 3, 1, 1, 0, 2, 2}}}), "Pilot stations: D; B; C; A and 1 more publications");

  const std::string dsc = R"j({"generated":"2026-12-14","attribution":[{"text":"Crowd list"}],"credits":[0],"stations":[
    {"n":"Horta (MRCC Delgada)","c":"PT","m":"002040200","la":38.6,"lo":-28.5,"pq":"crowd"},
    {"n":"Measured","c":"GB","m":"002320001","la":50,"lo":-1,"pq":"imo","k":80,"ok":20,"mf":true}]})j";
  EXPECT_EQ(json::parse(loadData("dsc", dsc))["count"], 2);
  const json layer = ask("dscLayer", json::object());
  EXPECT_EQ(layer["stations"][0]["color"], "#8496ad");
  EXPECT_EQ(layer["stations"][0]["name"], "Horta");
  EXPECT_EQ(layer["credits"], "DSC coast stations: Crowd list");
  const json horta = ask("dscCard", {{"i", 0}});
  EXPECT_EQ(horta["description"], "MRCC Delgada");
  EXPECT_EQ(horta["test"]["words"], "Not measured");
  EXPECT_EQ(horta["rows"][1]["value"], "Watch not published in the shipped list");
  EXPECT_EQ(horta["rows"][2]["value"], "Answer rates not published in the shipped list");
  EXPECT_EQ(horta["foot"], "Position: Crowd-sourced station list");
  const json measured = ask("dscCard", {{"i", 1}});
  EXPECT_EQ(measured["test"]["words"], "Sometimes answers");
  EXPECT_EQ(measured["rows"][1]["value"], "MF 2187.5 kHz");
  EXPECT_EQ(measured["rows"][2]["value"], "25% · 20 of 80 calls");
  EXPECT_EQ(measured["foot"], "Position: IMO GMDSS Master Plan");
  EXPECT_TRUE(ask("dscCard", {{"i", 2}}).is_null());
  // The answer list: the measured station in view is listed; out of view nothing is.
  const json panel = ask("dscPanel", {{"west", -10}, {"south", 40}, {"east", 10}, {"north", 60}});
  EXPECT_EQ(panel["stats"], (json{"2 stations", "1 measured", "80 calls counted"}));
  ASSERT_EQ(panel["rows"].size(), 1u);
  EXPECT_EQ(panel["rows"][0]["detail"], "MMSI 002320001 · 20 of 80");
  EXPECT_EQ(panel["rows"][0]["share"], "25%");
  EXPECT_EQ(ask("dscPanel", {{"west", 100}, {"south", 0}, {"east", 120}, {"north", 10}})["empty"],
            "No measured station in view. Move or zoom out the chart to see more.");
  // Across world copies: a view from 350 to 370 holds longitude -1.
  EXPECT_EQ(ask("dscPanel", {{"west", 350}, {"south", 40}, {"east", 370}, {"north", 60}})["rows"].size(), 1u);
}

TEST(StationCalls, StationsOnRouteSayWhenADeparturePortHasNoPilotPlace) {
  const json coords = json::array({json::array({0, 55}), json::array({0, 45})});
  const json none = ask("stationsOnRoute", {{"coords", coords}, {"departure", {{"port", "Rotterdam"}, {"pilots", json::array()}}}});
  EXPECT_EQ(none["pilot"]["heading"], "Pilot station at departure");
  EXPECT_EQ(none["pilot"]["text"], "No pilot boarding place for Rotterdam in the shipped list.");
  const json some = ask("stationsOnRoute", {{"coords", coords}, {"departure", {{"port", "X"}, {"pilots", {"X — Pilot boarding place"}}}}});
  EXPECT_EQ(some["pilot"]["text"], "X — Pilot boarding place");
}

}  // namespace
}  // namespace korvanta::binding

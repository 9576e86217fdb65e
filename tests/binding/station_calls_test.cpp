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

}  // namespace
}  // namespace korvanta::binding

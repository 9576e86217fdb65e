// The planner's functions as the page calls them: JSON text in, JSON text out.
#include "binding/ask.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace korvanta::binding {
namespace {

using nlohmann::json;

const json kRotterdam = {{"id", "rtm"},     {"name", "Rotterdam"},       {"lat", 51.95},
                         {"lon", 4.13},     {"locode", "NLRTM"},         {"country", "NL"},
                         {"node", "n00042"}, {"tz", "Europe/Amsterdam"}, {"laneEnd", {51.99, 3.95}}};

TEST(VoyageCalls, TextsAndTime) {
  EXPECT_EQ(ask("durationText", {{"hours", 23.99}}), "\u2248 23 hours 59.4 mins");
  EXPECT_EQ(ask("shortHoursText", {{"hours", 2.5}}), "2h 30m");
  EXPECT_EQ(ask("speedText", {{"kn", 14}, {"unit", "km"}}), (json{{"text", "25.9 km/h"}, {"field", "25.9"}}));
  EXPECT_EQ(ask("parseSpeed", {{"text", "0"}}), nullptr);
  EXPECT_EQ(ask("parseSpeed", {{"text", "50"}}), (json{{"kn", 40.0}, {"clamped", true}}));
  EXPECT_EQ(ask("routeTiming", {{"totalNm", 240}, {"speedKn", 12}, {"etdMs", 1'700'000'000'000}}),
            (json{{"hours", 20.0}, {"speedKn", 12.0}, {"etaMs", 1'700'072'000'000}, {"duration", "\u2248 20 hours"}}));
  EXPECT_EQ(ask("rowLabel", {{"index", 0}, {"count", 3}, {"portMode", true}}),
            (json{{"label", "Departure Port"}, {"clearTitle", "Clear departure port"}}));
  EXPECT_EQ(ask("optCard", {{"distHours", 100}, {"optHours", 100}, {"month", "2025-07"}})["note"],
            "Already the fastest track for July currents.");
}

TEST(VoyageCalls, StopsFromRecordsAndTheirFaces) {
  const json pilot = {{"id", "PILOT-0a1b2c3d4e5f"}, {"n", "Rotterdam"}, {"la", 52.02}, {"lo", 3.88}, {"t", {"pilot"}}};
  const json stop = ask("facilityStop", {{"port", kRotterdam}, {"facility", pilot}, {"n", 4}, {"node", "n00099"}});
  EXPECT_EQ(stop, (json{{"id", "term:4:PILOT-0a1b2c3d4e5f"},
                        {"name", "Rotterdam \u2014 pilot boarding"},
                        {"lat", 52.02},
                        {"lon", 3.88},
                        {"node", "n00042"},  // the port's, with its lane end
                        {"laneEnd", {51.99, 3.95}},
                        {"tz", "Europe/Amsterdam"},
                        {"locode", "NLRTM"},
                        {"country", "NL"},
                        {"portName", "Rotterdam"},
                        {"facilityName", "Rotterdam"},
                        {"pilot", true}}));
  EXPECT_EQ(ask("stopFace", {{"stop", stop}}), (json{{"kind", "facility"},
                                                     {"title", "Rotterdam"},
                                                     {"sub", "Pilot boarding \u00b7 Rotterdam"},
                                                     {"code", "NLRTM"},
                                                     {"routing", {51.99, 3.95}}}));

  // The page's facility rows carry a pilot flag instead of the kinds.
  const json row = {{"id", "PILOT-ffffffffffff"}, {"name", "Maas Center"}, {"lat", 52.0}, {"lon", 3.7}, {"pilot", true}};
  EXPECT_EQ(ask("portStop", {{"port", kRotterdam}, {"facilities", {row}}, {"n", 5}})["id"], "term:5:PILOT-ffffffffffff");
  EXPECT_EQ(ask("portStop", {{"port", kRotterdam}, {"facilities", {row}}, {"n", 5}, {"pilotDefault", false}})["id"],
            "rtm");

  const json typed = ask("waypointStop", {{"lat", 1.234567}, {"lon", 103.8}, {"n", 2}, {"typed", true}, {"node", "n7"}});
  EXPECT_EQ(typed, (json{{"id", "wp:c2"}, {"name", "Waypoint 1.2\u00b0N 103.8\u00b0E"}, {"lat", 1.2346}, {"lon", 103.8},
                         {"node", "n7"}}));
}

TEST(VoyageCalls, QueryAndSignatureShapes) {
  const json stops = {kRotterdam, {{"id", "wp:1"}, {"name", ""}, {"lat", 1.2}, {"lon", 103.8}, {"node", "n9"}}};
  const json q = ask("voyageQuery", {{"stops", stops},
                                     {"blocked", {"Suez Canal", "Panama Canal Miraflores locks"}},
                                     {"optimise", true},
                                     {"month", "03"},
                                     {"speedKn", 12.5}});
  EXPECT_EQ(q, (json{{"stops",
                      {{{"id", "rtm"}, {"lat", 51.99}, {"lon", 3.95}, {"node", "n00042"}},
                       {{"id", "wp:1"}, {"lat", 1.2}, {"lon", 103.8}, {"node", "n9"}}}},
                     {"blocked", {"Panama Canal", "Suez Canal"}},
                     {"useOpt", true},
                     {"withHours", true},
                     {"speedKn", 12.5},
                     {"month", "03"}}));
  EXPECT_EQ(ask("signature", {{"stops", stops}, {"blocked", {"Suez Canal"}}}),
            "n00042@519500,41300;n9@12000,1038000;#Suez Canal#dist");
}

TEST(VoyageCalls, RouteLinesAndTabs) {
  const json r = ask("straightRoute", {{"points", {{10, 179}, {10, -179}}}, {"speedKn", 10}});
  EXPECT_EQ(r["coords"], (json{{179, 10}, {181, 10}}));
  EXPECT_EQ(r["legPassages"], (json{json::array()}));
  EXPECT_TRUE(r.contains("totalHours"));
  EXPECT_EQ(ask("straightRoute", {{"points", {{10, 179}}}}), nullptr);
  // One turn either side is a longitude a line may carry; beyond that the position is refused.
  EXPECT_EQ(ask("straightRoute", {{"points", {{10, 539}, {10, -539}}}})["coords"], (json{{539, 10}, {541, 10}}));
  for (const double lon : {540.5, -1e9, 1e16, 1e300}) {
    EXPECT_EQ(ask("straightRoute", {{"points", {{10, 0}, {10, lon}}}}),
              (json{{"error", "straightRoute: points[1]: lat must lie within ±90° and lon within ±540°"}}))
        << lon;
  }
  EXPECT_EQ(ask("waypointStop", {{"lat", 0}, {"lon", 1e20}, {"n", 1}}),
            (json{{"error", "waypointStop: lat must lie within ±90° and lon within ±540°"}}));
  EXPECT_EQ(ask("waypointName", {{"lat", 0}, {"lon", 1e20}}),
            (json{{"error", "waypointName: lat must lie within ±90° and lon within ±540°"}}));

  EXPECT_EQ(ask("splitLeg", {{"stops", {{0, 0}, {0, 10}, {10, 10}}}, {"lat", 5}, {"lon", 10.3}}), 1);
  EXPECT_EQ(ask("tagPoints", {{"a", {{0, 0}, {5, 0}, {10, 0}}}, {"b", {{0, 0}, {5, 3}, {10, 0}}}}),
            (json{{"a", {5, 0}}, {"b", {5, 3}}}));

  const json stops = {{{"id", "wp:1"}, {"name", "Start"}, {"lat", 0}, {"lon", 0}},
                      {{"id", "wp:2"}, {"name", "Mid"}, {"lat", 0}, {"lon", 5}},
                      {{"id", "wp:3"}, {"name", "End"}, {"lat", 0}, {"lon", 10}}};
  const json tab = ask("routeTab", {{"stops", stops},
                                    {"passages", {"Kiel Canal"}},
                                    {"badge", "imported"},
                                    {"waypoints", 9},
                                    {"saved", {{"name", "Trial"}, {"changed", false}}}});
  EXPECT_EQ(tab["title"], "Start \u2192 End");
  EXPECT_EQ(tab["context"], "via Kiel Canal \u00b7 1 stop");
  EXPECT_EQ(tab["badge"]["sub"], "9 waypoints, drawn as given");
  EXPECT_EQ(tab["savedTitle"], "Saved as \u201cTrial\u201d");
  EXPECT_EQ(tab["to"]["title"], "End");
}

TEST(VoyageCalls, MalformedArgumentsAnswerWithASentence) {
  EXPECT_EQ(ask("stopFace", {{"stop", {{"id", "rtm"}, {"lat", "north"}, {"lon", 4}}}}),
            (json{{"error", "stopFace: stop: lat and lon must be numbers"}}));
  EXPECT_EQ(ask("laneNotes", {{"stops", {{{"id", "x"}, {"lat", 1}, {"lon", 2}, {"laneEnd", {1}}}}}}),
            (json{{"error", "laneNotes: stops[0]: laneEnd [lat, lon] must be a pair of numbers"}}));
  EXPECT_EQ(ask("facilityStop", {{"port", {{"id", "p"}}}, {"facility", {}}, {"n", 1}}),
            (json{{"error", "facilityStop: port must be a port record with an id and a position"}}));
  EXPECT_EQ(ask("routeTab", {{"stops", json::array()}, {"badge", "gold"}}),
            (json{{"error", "routeTab: stops must hold a departure and an arrival"}}));
  EXPECT_EQ(ask("durationText", json::object()), (json{{"error", "durationText: hours must be a number"}}));
  EXPECT_EQ(ask("noSuchFunction", json::object()), (json{{"error", "unknown function: noSuchFunction"}}));
}

}  // namespace
}  // namespace korvanta::binding

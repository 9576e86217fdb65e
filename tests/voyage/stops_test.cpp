#include "voyage/stops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace korvanta::voyage {
namespace {

Port rotterdam() {
  Port p;
  p.id = "rtm";
  p.name = "Rotterdam";
  p.lat = 51.95;
  p.lon = 4.13;
  p.locode = "NLRTM";
  p.country = "NL";
  p.tz = "Europe/Amsterdam";
  p.node = "n00042";
  p.depthM = 24;
  return p;
}

Facility facility(std::string id, std::string name, bool pilot, double lat = 52.0, double lon = 3.9) {
  Facility f;
  f.id = std::move(id);
  f.name = std::move(name);
  f.lat = lat;
  f.lon = lon;
  f.kinds = {pilot ? FacilityKind::Pilot : FacilityKind::Cont};
  return f;
}

// A nearest-node lookup that records where it was asked.
struct NearestSpy {
  std::vector<geo::LatLon> asked;
  NearestNode fn() {
    return [this](double lat, double lon) {
      asked.push_back({lat, lon});
      return std::string("n00077");
    };
  }
};

TEST(StopIds, FormsAndKinds) {
  EXPECT_EQ(facilityStopId(3, "NLRTM-0001"), "term:3:NLRTM-0001");
  EXPECT_EQ(waypointStopId(4), "wp:4");
  EXPECT_EQ(typedStopId(5), "wp:c5");
  EXPECT_EQ(facilityIdOf("term:3:PILOT-0a1b2c3d4e5f"), "PILOT-0a1b2c3d4e5f");
  EXPECT_EQ(facilityIdOf("term:3"), "");
  EXPECT_EQ(facilityIdOf("rtm"), "");
  EXPECT_EQ(stopKindOf("term:3:NLRTM-0001"), StopKind::Facility);
  EXPECT_EQ(stopKindOf("wp:c5"), StopKind::Waypoint);
  EXPECT_EQ(stopKindOf("wp:4"), StopKind::Waypoint);
  EXPECT_EQ(stopKindOf("rtm"), StopKind::Port);
}

TEST(FacilityStops, PilotPlacesAreNamedAfterTheirPort) {
  const Port port = rotterdam();
  const struct {
    Facility f;
    const char* name;
  } cases[] = {
      {facility("PILOT-000000000001", "ROTTERDAM", true), "Rotterdam \u2014 pilot boarding"},
      {facility("PILOT-000000000002", " rotterdam ", true), "Rotterdam \u2014 pilot boarding"},
      {facility("PILOT-000000000003", "Maas Center", true), "Rotterdam \u2014 Maas Center"},
      {facility("NLRTM-0003", "Rotterdam", false), "Rotterdam"},  // a terminal keeps its own name
      {facility("NLRTM-0004", "Euromax", false), "Euromax"},
  };
  for (const auto& c : cases) EXPECT_EQ(facilityStopName(port, c.f), c.name) << c.f.name;
}

TEST(FacilityStops, InheritLaneFieldsFromAPortWithALaneEnd) {
  Port port = rotterdam();
  port.laneEnd = geo::LatLon{51.99, 3.95};
  NearestSpy spy;
  const Stop s = facilityStop(port, facility("NLRTM-0004", "Euromax", false, 51.97, 4.03), 7, spy.fn());
  EXPECT_EQ(s.id, "term:7:NLRTM-0004");
  EXPECT_EQ(s.name, "Euromax");
  EXPECT_EQ(s.lat, 51.97);
  EXPECT_EQ(s.lon, 4.03);
  EXPECT_EQ(s.laneEnd, port.laneEnd);
  EXPECT_EQ(s.node, "n00042");
  EXPECT_TRUE(spy.asked.empty());
  EXPECT_EQ(s.tz, "Europe/Amsterdam");
  EXPECT_EQ(s.locode, "NLRTM");
  EXPECT_EQ(s.portName, "Rotterdam");
  EXPECT_EQ(s.facilityName, "Euromax");
  EXPECT_FALSE(s.pilot);
  EXPECT_FALSE(s.depthM);  // the port's depth is not the terminal's
}

TEST(FacilityStops, JoinTheNodeNearestTheFacilityOtherwise) {
  Port port = rotterdam();
  port.cutoff = "Lake Mirror";
  NearestSpy spy;
  const Stop s = facilityStop(port, facility("PILOT-000000000003", "Maas Center", true, 52.0, 3.7), 2, spy.fn());
  ASSERT_EQ(spy.asked.size(), 1u);
  EXPECT_EQ(spy.asked[0], (geo::LatLon{52.0, 3.7}));
  EXPECT_EQ(s.node, "n00077");
  EXPECT_FALSE(s.laneEnd);
  EXPECT_EQ(s.tz, "Europe/Amsterdam");
  // A facility of a port on closed water is on that water too: planning to it is refused.
  EXPECT_EQ(s.cutoff, "Lake Mirror");
  EXPECT_TRUE(s.pilot);
}

TEST(FacilityStops, PilotDefaultPicksTheFirstPilotPlace) {
  const Port port = rotterdam();
  const std::vector<Facility> fs{facility("NLRTM-0001", "Maasvlakte Oil", false),
                                 facility("PILOT-000000000001", "Rotterdam", true),
                                 facility("PILOT-000000000002", "Maas Center", true)};
  EXPECT_EQ(chosenPortStop(port, fs, true, 1, nullptr).id, "term:1:PILOT-000000000001");
  EXPECT_EQ(chosenPortStop(port, fs, false, 1, nullptr).id, "rtm");
  EXPECT_EQ(chosenPortStop(port, std::span(fs).first(1), true, 1, nullptr).id, "rtm");
  const Stop asPort = chosenPortStop(port, {}, true, 1, nullptr);
  EXPECT_EQ(asPort.depthM, 24);
  EXPECT_EQ(asPort.node, "n00042");
}

TEST(WaypointStops, DefaultNamesNodesAndTypedRounding) {
  EXPECT_EQ(defaultWaypointName(14.58, 120.98), "Waypoint 14.6\u00b0N 121.0\u00b0E");
  EXPECT_EQ(defaultWaypointName(-33.86, -151.21), "Waypoint 33.9\u00b0S 151.2\u00b0W");

  NearestSpy spy;
  const Stop picked = waypointStop(waypointStopId(3), 10, 20, {}, "n00005",
                                   [](std::string_view n) { return n == "n00005"; }, spy.fn());
  EXPECT_EQ(picked.node, "n00005");
  EXPECT_EQ(picked.name, "Waypoint 10.0\u00b0N 20.0\u00b0E");
  EXPECT_TRUE(spy.asked.empty());
  const Stop unknown = waypointStop(waypointStopId(3), 10, 20, "Landfall", "gone",
                                    [](std::string_view n) { return n == "n00005"; }, spy.fn());
  EXPECT_EQ(unknown.node, "n00077");
  EXPECT_EQ(unknown.name, "Landfall");

  const Stop typed = typedStop(14.5867249, -0.00004, 9, spy.fn());
  EXPECT_EQ(typed.id, "wp:c9");
  EXPECT_EQ(typed.lat, 14.5867);
  EXPECT_EQ(typed.lon, 0.0);
  EXPECT_FALSE(std::signbit(typed.lon));
  EXPECT_EQ(typed.name, "Waypoint 14.6\u00b0N 0.0\u00b0E");
  EXPECT_EQ(spy.asked.back(), (geo::LatLon{14.5867, 0.0}));  // joined at the rounded position
  EXPECT_EQ(round4(-120.99996), -121.0);
}

TEST(StopFaces, EachKind) {
  const Port port = rotterdam();
  Port poi;
  poi.id = "pos";
  poi.name = "Mid Atlantic Ridge";
  poi.lat = 0.5;
  poi.lon = -25.25;
  poi.poi = true;
  Stop pilotBoarding = facilityStop(port, facility("PILOT-1", "Maas Center Pilot Boarding", true), 1, nullptr);
  Stop pilot = facilityStop(port, facility("PILOT-2", "Maas Center (Outer)", true), 2, nullptr);
  Stop terminal = facilityStop(port, facility("NLRTM-0004", "Euromax (ECT)", false), 3, nullptr);
  Stop named = waypointStop("wp:4", 10, 20, "Landfall", {}, nullptr, nullptr);
  Stop plain = waypointStop("wp:5", 1.29, 103.85, {}, {}, nullptr, nullptr);

  const struct {
    Stop stop;
    StopFace face;
  } cases[] = {
      {portStop(port), {"Rotterdam", "Netherlands", "NLRTM"}},
      {portStop(poi), {"Mid Atlantic Ridge", "00\u00b0 30.0\u2032 N 025\u00b0 15.0\u2032 W", ""}},
      {pilotBoarding, {"Rotterdam", "Pilot boarding place \u00b7 Netherlands", "NLRTM"}},
      {pilot, {"Rotterdam", "Pilot boarding \u00b7 Maas Center", "NLRTM"}},
      {terminal, {"Rotterdam", "Euromax (ECT)", "NLRTM"}},
      {named, {"Landfall", "10\u00b0 00.0\u2032 N 020\u00b0 00.0\u2032 E", ""}},
      {plain, {"Waypoint", "01\u00b0 17.4\u2032 N 103\u00b0 51.0\u2032 E", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(stopFace(c.stop, geo::CoordFormat::Dm), c.face) << c.stop.id;
}

TEST(StopRouting, LaneEndElsePosition) {
  Stop s = portStop(rotterdam());
  EXPECT_EQ(routingPosition(s), (geo::LatLon{51.95, 4.13}));
  s.laneEnd = geo::LatLon{51.99, 3.95};
  const engine::RouteStop r = routeStop(s);
  EXPECT_EQ(r.id, "rtm");
  EXPECT_EQ(r.lat, 51.99);
  EXPECT_EQ(r.lon, 3.95);
  EXPECT_EQ(r.node, "n00042");
}

TEST(StopRows, Labels) {
  const struct {
    std::size_t index, count;
    bool portMode;
    const char* label;
  } cases[] = {
      {0, 2, true, "Departure Port"}, {1, 2, true, "Arrival Port"}, {0, 3, false, "Departure"},
      {1, 3, true, "Via"},            {1, 3, false, "Via"},         {2, 3, false, "Arrival"},
  };
  for (const auto& c : cases) EXPECT_EQ(rowLabel(c.index, c.count, c.portMode), c.label) << c.index << "/" << c.count;
  EXPECT_EQ(clearTitle("Departure Port"), "Clear departure port");
  EXPECT_EQ(clearTitle("Arrival"), "Clear arrival");
}

TEST(StopNotes, LaneMessages) {
  Stop lake = waypointStop("lake", 46.5, 30.5, "Lake Port", {}, nullptr, nullptr);
  lake.cutoff = "Lake Mirror";
  Stop santos = portStop(rotterdam());
  santos.name = "Santos";
  santos.lat = -23.98;
  santos.lon = -46.3;
  santos.laneEnd = geo::LatLon{-24.1, -46.2};
  const Stop plain = portStop(rotterdam());

  const CardNote cut = stopLaneMessage(lake, "Lake Port", geo::DistanceUnit::Nm);
  EXPECT_EQ(cut.level, NoteLevel::Alert);
  EXPECT_EQ(cut.text, "No sea route reaches Lake Port: Korvanta has no sea lanes on the Lake Mirror.");
  const CardNote end = stopLaneMessage(santos, "Santos", geo::DistanceUnit::Km);
  EXPECT_EQ(end.level, NoteLevel::Caution);
  EXPECT_EQ(end.text, "Sea lanes end 17 km from Santos; the route and distance stop there.");
  EXPECT_EQ(stopLaneMessage(plain, "Rotterdam", geo::DistanceUnit::Nm).level, NoteLevel::None);

  // Distinct messages in stop order; titles are the stops' faces.
  const std::vector<Stop> stops{santos, plain, lake, santos};
  EXPECT_EQ(laneNotes(stops, geo::DistanceUnit::Nm),
            (std::vector<std::string>{"Sea lanes end 9 nm from Santos; the route and distance stop there.",
                                      "No sea route reaches Lake Port: Korvanta has no sea lanes on the Lake Mirror."}));
}

TEST(StopNotes, DraftCheck) {
  auto withDepth = [](const char* name, std::optional<double> depth) {
    Stop s = portStop(rotterdam());
    s.name = name;
    s.depthM = depth;
    return s;
  };
  const std::vector<Stop> stops{withDepth("Shallow", 8), withDepth("Tight", 10.5), withDepth("Deep", 20),
                                withDepth("Unknown", std::nullopt)};
  const DraftNotes notes = draftNotes(stops, 10);
  EXPECT_EQ(notes.level, NoteLevel::Alert);
  EXPECT_EQ(notes.lines, (std::vector<std::string>{"Shallow \u2014 Charted 8 m is less than your 10 m draft",
                                                   "Tight \u2014 Only 0.5 m under your 10 m draft"}));
  EXPECT_EQ(draftNotes(std::span(stops).subspan(1), 10).level, NoteLevel::Caution);
  const DraftNotes off = draftNotes(stops, 0);
  EXPECT_EQ(off.level, NoteLevel::None);
  EXPECT_TRUE(off.lines.empty());
}

TEST(VoyageQueries, ModesFillHoursSpeedAndMonthOnlyWhenNeeded) {
  Stop a = portStop(rotterdam());
  a.laneEnd = geo::LatLon{51.99, 3.95};
  const Stop b = waypointStop("wp:1", 1.2, 103.8, {}, "n00009", [](std::string_view) { return true; }, nullptr);
  const std::vector<Stop> stops{a, b};
  PlanOptions o;
  o.avoid = {"Suez Canal", "Bab-el-Mandeb", "Kiel Canal"};
  o.speedKn = 12.5;

  const engine::VoyageQuery plain = voyageQuery(stops, o, QueryMode::Auto);
  EXPECT_EQ(plain.blocked, (std::vector<std::string>{"Bab-el-Mandeb", "Kiel Canal", "Suez Canal"}));
  ASSERT_EQ(plain.stops.size(), 2u);
  EXPECT_EQ(plain.stops[0].lat, 51.99);  // routing position
  EXPECT_EQ(plain.stops[1].node, "n00009");
  EXPECT_FALSE(plain.useOpt);
  EXPECT_FALSE(plain.withHours);
  EXPECT_EQ(plain.speedKn, 0);
  EXPECT_FALSE(plain.month);

  o.month = "03";  // loaded but switched off: only the comparison asks for hours
  EXPECT_FALSE(voyageQuery(stops, o, QueryMode::Auto).withHours);
  const engine::VoyageQuery dist = voyageQuery(stops, o, QueryMode::Dist);
  EXPECT_FALSE(dist.useOpt);
  EXPECT_TRUE(dist.withHours);
  EXPECT_EQ(dist.speedKn, 12.5);
  EXPECT_EQ(dist.month, "03");

  o.optimise = true;
  const engine::VoyageQuery opt = voyageQuery(stops, o, QueryMode::Auto);
  EXPECT_TRUE(opt.useOpt);
  EXPECT_TRUE(opt.withHours);
  EXPECT_EQ(opt.speedKn, 12.5);
  EXPECT_EQ(opt.month, "03");

  o.month.reset();  // switched on but no month loaded: not in effect
  EXPECT_FALSE(voyageQuery(stops, o, QueryMode::Auto).useOpt);
  EXPECT_FALSE(voyageQuery(stops, o, QueryMode::Dist).withHours);
}

TEST(VoyageQueries, SignatureIsStableAndSeesWhatChangesTheRoute) {
  const Stop a = portStop(rotterdam());
  Stop b = waypointStop("wp:1", 1.23456, 103.8, {}, "n00009", [](std::string_view) { return true; }, nullptr);
  const std::vector<Stop> stops{a, b};
  PlanOptions o;
  o.optimise = true;
  o.month = "03";
  o.speedKn = 12.5;
  EXPECT_EQ(optimisationState(o), "opt:03:12.50");
  const std::string state = optimisationState(o);
  const std::vector<std::string> avoid{"Suez Canal", "Kiel Canal"};
  const std::vector<std::string> reordered{"Kiel Canal", "Suez Canal"};
  const std::string sig = routeSignature(stops, avoid, state);
  EXPECT_EQ(sig, "n00042@519500,41300;n00009@12346,1038000;#Kiel Canal|Suez Canal#opt:03:12.50");
  EXPECT_EQ(routeSignature(stops, reordered, state), sig);

  auto moved = [&](double dLat, std::string node) {
    std::vector<Stop> s = stops;
    s[1].lat += dLat;
    s[1].node = std::move(node);
    return routeSignature(s, avoid, state);
  };
  EXPECT_EQ(moved(0.00001, "n00009"), sig);  // below the 4th decimal
  EXPECT_NE(moved(0.0001, "n00009"), sig);
  EXPECT_NE(moved(0, "n00010"), sig);
  EXPECT_NE(routeSignature(stops, std::vector<std::string>{"Suez Canal"}, state), sig);
  o.speedKn = 13;
  EXPECT_NE(routeSignature(stops, avoid, optimisationState(o)), sig);
  o.optimise = false;
  EXPECT_EQ(optimisationState(o), "dist");

  std::vector<Stop> same = stops;
  same[1].lat += 0.00001;
  EXPECT_TRUE(sameStops(stops, same));
  same[1].node = "n00010";
  EXPECT_FALSE(sameStops(stops, same));
  EXPECT_FALSE(sameStops(stops, std::span(stops).first(1)));
}

}  // namespace
}  // namespace korvanta::voyage

// The editor's commands with their labels, messages and refusals, the paste reader, and the list
// rows and status lines the panel shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/edit_commands.hpp"

namespace korvanta::editor {
namespace {

using ::testing::ElementsAre;

EditWaypoint wp(double lat, double lon, int k) {
  EditWaypoint w;
  w.lat = lat;
  w.lon = lon;
  w.k = k;
  w.speedKn = 12;
  w.xtdP = w.xtdS = 1;
  return w;
}

// WP 1 (0,0) ── WP 2 (0,1) ── WP 3 (0,2) ── WP 4 (0,3), rhumb legs of 60 nm.
Waypoints equator() { return {wp(0, 0, 0), wp(0, 1, 1), wp(0, 2, 2), wp(0, 3, 3)}; }

TEST(EditCommands, DeleteLabelsMessagesAndRefusals) {
  Waypoints w = equator();
  w[2].lock = kLockPosition;
  struct Case {
    std::vector<std::size_t> indices;
    std::optional<std::size_t> left;  // none: refused
    std::string label, message;
  };
  const std::vector<Case> cases = {
      {{1}, 3, "Delete WP 2", "Deleted WP 2"},
      {{1, 3}, 2, "Delete 2 waypoints", "Deleted 2 waypoints"},
      {{1, 2}, 3, "Delete WP 2", "Deleted WP 2 \u00b7 1 locked kept"},
      {{2}, std::nullopt, "", "Locked waypoints can't be deleted. Unlock them first."},
      {{0, 1, 3}, std::nullopt, "", "A route needs at least two waypoints."},
  };
  for (const Case& c : cases) {
    const CommandResult r = deleteCommand(w, c.indices);
    EXPECT_EQ(r.wps ? std::optional<std::size_t>(r.wps->size()) : std::nullopt, c.left) << c.message;
    EXPECT_EQ(r.label, c.label);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(EditCommands, MoveNudgeAndLockedPositions) {
  Waypoints w = equator();
  const CommandResult moved = moveCommand(w, 1, {0.5, 181});
  ASSERT_TRUE(moved.wps);
  EXPECT_EQ(moved.label, "Move WP 2");
  EXPECT_DOUBLE_EQ((*moved.wps)[1].lon, -179) << "longitude kept within ±180";
  const CommandResult nudged = nudgeCommand(w, 1, 1, 0, true);
  ASSERT_TRUE(nudged.wps);
  EXPECT_NEAR((*nudged.wps)[1].lat, 1.0 / 60, 1e-12) << "Shift nudges 1′";
  EXPECT_EQ(nudged.label, "Nudge WP 2");
  w[1].lock = kLockPosition;
  for (const CommandResult& r : {moveCommand(w, 1, {1, 1}), nudgeCommand(w, 1, 0, 1, false)}) {
    EXPECT_FALSE(r.wps);
    EXPECT_EQ(r.message, "This waypoint's position is locked");
  }
}

TEST(EditCommands, FieldEntryRules) {
  const Waypoints w = equator();
  const std::size_t two[] = {1}, firstOnly[] = {0}, legs[] = {1, 2, 3}, ends[] = {0, 3};
  struct Case {
    std::span<const std::size_t> at;
    std::string field, text;
    std::string label;    // empty: refused with `message`
    std::string message;
  };
  const std::vector<Case> cases = {
      {two, "speed", "abc", "", "Type a number, e.g. 12.5"},
      {two, "speed", "-1", "", "It can't be below 0"},
      {two, "speed", "0", "", "Speed must be above 0 and at most 40 kn"},
      {two, "speed", "41", "", "Speed must be above 0 and at most 40 kn"},
      {two, "speed", "9,5", "Speed to WP 2", ""},
      {legs, "speed", "10", "Speed on 3 legs", ""},
      {firstOnly, "speed", "10", "", "WP 1 has no leg before it. Pick later waypoints to change legs."},
      {two, "xtd", "21", "", "XTD over 20 nm? Check the value."},
      {legs, "xtd", "0.5", "XTD port/starboard on 3 legs", ""},
      {two, "radius", "51", "", "A turn radius over 50 nm? Check the value."},
      {ends, "radius", "1", "", "No turning waypoints selected"},
      {two, "radius", "1", "Turn radius at WP 2", ""},
      {two, "name", "Gibraltar", "Rename WP 2", ""},
  };
  for (const Case& c : cases) {
    const CommandResult r = fieldCommand(w, c.at, c.field, c.text, geo::DistanceUnit::Nm);
    EXPECT_EQ(r.wps.has_value(), !c.label.empty()) << c.field << " " << c.text;
    EXPECT_EQ(r.label, c.label) << c.field << " " << c.text;
    if (c.label.empty()) {
      EXPECT_EQ(r.message, c.message);
    }
  }
  EXPECT_EQ((*fieldCommand(w, two, "speed", "9,5", geo::DistanceUnit::Nm).wps)[1].speedKn, 9.5);
  EXPECT_EQ(fieldCommand(w, two, "speed", "80", geo::DistanceUnit::Km).message, "Speed must be above 0 and at most 74.1 km/h");
  const Waypoints x = *fieldCommand(w, legs, "xtd", "0.5", geo::DistanceUnit::Nm).wps;
  EXPECT_EQ(x[3].xtdP, 0.5);
  EXPECT_EQ(x[3].xtdS, 0.5) << "one value sets both sides";
}

TEST(EditCommands, PasteReadsLinesAndReportsTheUnreadable) {
  const PastedPositions p = readPastedPositions("29 46.40N 032 35.00E\nnot a position\n\nPoint A\t29 50.00N\t032 30.00E\r\n");
  ASSERT_EQ(p.pts.size(), 2u);
  EXPECT_NEAR(p.pts[0].lat, 29 + 46.4 / 60, 1e-9);
  EXPECT_NEAR(p.pts[0].lon, 32 + 35.0 / 60, 1e-9);
  EXPECT_NEAR(p.pts[1].lat, 29 + 50.0 / 60, 1e-9);
  EXPECT_THAT(p.badLines, ElementsAre(2));

  const Waypoints w = equator();
  const CommandResult one = pasteCommand(w, "29 46.40N 032 35.00E\nxyz", 3, false, {});
  ASSERT_TRUE(one.wps);
  EXPECT_EQ(one.wps->size(), 5u);
  EXPECT_EQ((*one.wps)[3].k, kAdded);
  EXPECT_EQ(one.label, "Paste 1 position");
  EXPECT_EQ(one.message, "1 position added; line 2 could not be read");
  EXPECT_EQ(pasteCommand(w, "xyz\n", 0, false, {}).message,
            "No positions could be read. Put one position on each line, e.g. 29 46.40N 032 35.00E.");
  EXPECT_EQ(pasteCommand(w, "0 0", 0, true, {}).message, "A route needs at least two positions.");
  const CommandResult all = pasteCommand(w, "0 0\n0 1\n0 2", 0, true, {.radiusNm = 3});
  ASSERT_TRUE(all.wps);
  EXPECT_EQ(all.wps->size(), 3u);
  EXPECT_EQ((*all.wps)[0].radiusNm, 0);
  EXPECT_EQ((*all.wps)[1].radiusNm, 3);
  EXPECT_EQ((*all.wps)[2].radiusNm, 0);

  EXPECT_EQ(pasteTarget(w, 1).label, "Insert after WP 2");
  EXPECT_EQ(pasteTarget(w, 1).at, 2u);
  EXPECT_EQ(pasteTarget(w, 3).label, "Insert before WP 4");
  EXPECT_EQ(pasteTarget(w, std::nullopt).at, 3u);
}

TEST(EditCommands, LaneLegInsertsTheInnerPoints) {
  const Waypoints w = equator();
  EXPECT_EQ(laneLegCommand(w, 1, std::nullopt, {}).message, "No sea-lane route was found for that leg.");
  EXPECT_EQ(laneLegCommand(w, 1, std::vector<geo::LatLon>{{0, 0}, {0, 1}}, {}).message,
            "That leg is already the sea-lane route.");
  const CommandResult r = laneLegCommand(w, 1, std::vector<geo::LatLon>{{0, 0}, {0.1, 0.3}, {0.1, 0.6}, {0, 1}}, {});
  ASSERT_TRUE(r.wps);
  ASSERT_EQ(r.wps->size(), 6u);
  EXPECT_NEAR((*r.wps)[1].lon, 0.3, 1e-9);
  EXPECT_NEAR((*r.wps)[2].lon, 0.6, 1e-9);
  EXPECT_EQ(r.label, "Route the leg to WP 2 on sea lanes");
  EXPECT_EQ(historyText(false, r.label), "Undone: Route the leg to WP 2 on sea lanes");
  EXPECT_EQ(historyText(true, "Move WP 2"), "Redone: Move WP 2");
}

TEST(EditCommands, LocksKindAndEtaFields) {
  Waypoints w = equator();
  const std::vector<std::size_t> first{0}, two{1, 2}, third{2};
  const CommandResult lockPos = fieldCommand(w, first, "posLock", "1", geo::DistanceUnit::Nm);
  ASSERT_TRUE(lockPos.wps);
  EXPECT_EQ((*lockPos.wps)[0].lock, kLockPosition);
  EXPECT_EQ(lockPos.label, "Lock WP 1");
  // The first waypoint has no leg: speed lock and kind are refused there.
  EXPECT_EQ(fieldCommand(w, first, "speedLock", "1", geo::DistanceUnit::Nm).message,
            "WP 1 has no leg before it. Pick later waypoints to change legs.");
  const CommandResult lockSpeed = fieldCommand(w, two, "speedLock", "1", geo::DistanceUnit::Nm);
  EXPECT_EQ(lockSpeed.label, "Lock speed on 2 legs");
  EXPECT_EQ((*lockSpeed.wps)[2].lock, kLockSpeed);
  const CommandResult gc = fieldCommand(w, two, "gc", "1", geo::DistanceUnit::Nm);
  EXPECT_TRUE((*gc.wps)[1].gc && (*gc.wps)[2].gc && !(*gc.wps)[3].gc);

  const CommandResult eta = fieldCommand(w, third, "eta", "1800000000000", geo::DistanceUnit::Nm);
  ASSERT_TRUE(eta.wps);
  EXPECT_EQ(eta.label, "ETA at WP 3");
  EXPECT_EQ((*eta.wps)[2].lock, kLockEta);
  EXPECT_EQ((*eta.wps)[2].eta.value_or(0), 1'800'000'000'000);
  const CommandResult unlock = fieldCommand(*eta.wps, third, "eta", "", geo::DistanceUnit::Nm);
  EXPECT_EQ(unlock.label, "Unlock ETA at WP 3");
  EXPECT_EQ((*unlock.wps)[2].lock, 0u);
  EXPECT_FALSE((*unlock.wps)[2].eta);
  EXPECT_FALSE(fieldCommand(w, two, "eta", "1800000000000", geo::DistanceUnit::Nm).wps);

  // A speed set on legs before the last locked ETA locks them, so that the ETA still holds;
  // a leg after it does not.
  const std::vector<std::size_t> all{1, 2, 3};
  const CommandResult speed = fieldCommand(*eta.wps, all, "speed", "10", geo::DistanceUnit::Nm);
  ASSERT_TRUE(speed.wps);
  EXPECT_EQ(speed.message, "Speed locked on 2 legs before a locked ETA, so the ETA still holds.");
  EXPECT_EQ((*speed.wps)[1].lock, kLockSpeed);
  EXPECT_EQ((*speed.wps)[2].lock, kLockSpeed | kLockEta);
  EXPECT_EQ((*speed.wps)[3].lock, 0u);

  // One side of the XTD alone.
  const CommandResult port = fieldCommand(w, third, "xtdP", "0.4", geo::DistanceUnit::Nm);
  EXPECT_EQ((*port.wps)[2].xtdP, 0.4);
  EXPECT_EQ((*port.wps)[2].xtdS, 1);
}

TEST(EditCommands, XtdHeldToTheTrafficLaneRoom) {
  const Waypoints w = equator();
  // Leg 2 lies in a lane with 0.8 nm to port and 1.234 nm to starboard; leg 3 has room to spare;
  // leg 1 is outside any lane.
  const auto room = [](std::size_t i) -> std::optional<engine::LegRoom> {
    if (i == 2) return engine::LegRoom{0.8, 1.234, false, true};
    if (i == 3) return engine::LegRoom{5, 5, false, true};
    return std::nullopt;
  };
  const std::vector<std::size_t> one{2}, all{1, 2, 3};
  const CommandResult r = holdXtdToLanes(fieldCommand(w, one, "xtd", "2", geo::DistanceUnit::Nm), one, room);
  ASSERT_TRUE(r.wps);
  EXPECT_EQ((*r.wps)[2].xtdP, 0.8);
  EXPECT_EQ((*r.wps)[2].xtdS, 1.23);
  EXPECT_EQ(r.message,
            "XTD held to 0.80 nm port, 1.23 nm starboard: the edge of the traffic lane as drawn on Korvanta's chart. Check it on your ENC.");
  const CommandResult wide = holdXtdToLanes(fieldCommand(w, all, "xtd", "6", geo::DistanceUnit::Nm), all, room);
  EXPECT_EQ(wide.message, "XTD held to the traffic lane on 2 legs (as drawn on Korvanta's chart; check your ENC).");
  EXPECT_EQ((*wide.wps)[1].xtdP, 6);  // no lane: as typed
  EXPECT_EQ((*wide.wps)[3].xtdS, 5);
  EXPECT_EQ(holdXtdToLanes(fieldCommand(w, one, "xtd", "0.5", geo::DistanceUnit::Nm), one, room).message, "");
}

TEST(EditCommands, BulkCardTellsWhatChangesAndWhatIsMixed) {
  Waypoints w = equator();
  w[2].speedKn = 10;
  w[1].radiusNm = w[2].radiusNm = 2;
  const std::vector<std::size_t> later{1, 2}, withFirst{0, 1}, onlyFirst{0}, ends{0, 3};
  const BulkCard c = bulkCard(w, later, geo::DistanceUnit::Nm);
  EXPECT_EQ(c.explain, "Changes the 2 legs arriving at these waypoints.");
  EXPECT_EQ(c.speed, "mixed");
  EXPECT_EQ(c.xtdP, "1.00");
  EXPECT_EQ(c.radius, "2.00");
  EXPECT_EQ(c.gc, "0");
  EXPECT_EQ(bulkCard(w, withFirst, geo::DistanceUnit::Nm).explain, "Changes the 1 leg arriving at them (WP 1 has none).");
  EXPECT_EQ(bulkCard(w, withFirst, geo::DistanceUnit::Km).speed, "22.2");
  EXPECT_EQ(bulkCard(w, onlyFirst, geo::DistanceUnit::Nm).explain, "WP 1 has no leg before it. Pick later waypoints to change legs.");
  EXPECT_EQ(bulkCard(w, ends, geo::DistanceUnit::Nm).radius, "");  // no turning waypoint
}

TEST(EditCommands, AutoRouteBetweenAnchorsKeepsStretchesWithoutARoute) {
  Waypoints w = {wp(0, 0, 0), wp(0, 1, 1), wp(0, 2, 2), wp(0, 3, 3), wp(0, 4, 4), wp(0, 5, 5)};
  w[2].lock = kLockPosition;
  const std::vector<std::size_t> sel{0, 4};
  const std::vector<std::size_t> anchors = autoRouteAnchors(w, sel);
  EXPECT_THAT(anchors, ElementsAre(0u, 2u, 4u));  // the locked waypoint between them anchors too
  const EditDefaults d;
  using Lane = std::optional<std::vector<geo::LatLon>>;
  const std::vector<Lane> lanes = {Lane{{{0, 0}, {0.5, 0.5}, {0.6, 1.5}, {0, 2}}}, std::nullopt};
  const CommandResult r = autoRouteCommand(w, anchors, lanes, d);
  ASSERT_TRUE(r.wps);
  EXPECT_EQ(r.label, "Auto-route WP 1 to WP 5");
  EXPECT_EQ(r.message, "Routed on the sea lanes: 2 waypoints between them (was 1). 1 stretch kept: no sea-lane route");
  ASSERT_EQ(r.wps->size(), 7u);
  EXPECT_EQ((*r.wps)[1].lat, 0.5);
  EXPECT_EQ((*r.wps)[1].k, kAdded);
  EXPECT_EQ((*r.wps)[3].k, 2);  // the locked anchor stays
  EXPECT_EQ((*r.wps)[4].k, 3);  // the kept stretch
  const std::vector<Lane> none = {std::nullopt, std::nullopt};
  EXPECT_EQ(autoRouteCommand(w, anchors, none, d).message, "No sea-lane route was found between the selected waypoints.");
}

TEST(EditCommands, RowsChangesAndStatus) {
  Waypoints w = equator();
  w[0].name = "Start";
  w[2].gc = true;
  w[3].lock = kLockSpeed;
  // 2025-03-01 08:00 UTC.
  const std::int64_t etd = 1740816000000;
  const std::vector<ListRow> rows = listRows(w, etd, geo::DistanceUnit::Nm);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].name, "Start");
  EXPECT_EQ(rows[0].leg, "Departure");
  EXPECT_EQ(rows[1].position, "0°00.00'N 1°00.00'E");
  EXPECT_EQ(rows[0].time, "1 Mar 08:00 UTC");
  EXPECT_EQ(rows[1].leg, "090\u00b0 \u00b7 60.0 nm \u00b7 12.0 kn");
  EXPECT_EQ(rows[1].time, "1 Mar 13:00 UTC") << "60 nm at 12 kn";
  EXPECT_EQ(rows[2].leg, "090\u00b0 \u00b7 60.0 nm \u00b7 12.0 kn \u00b7 GC");
  EXPECT_THAT(rows[3].badges, ElementsAre("Speed locked"));
  EXPECT_EQ(listRows(w, std::nullopt, geo::DistanceUnit::Nm)[1].time, "");

  const EditOrigin origin = originOf(w);
  EXPECT_EQ(changeLine(w, origin, false, geo::DistanceUnit::Nm), "No changes yet");
  Waypoints moved = moveWaypoint(w, 1, {1, 1});
  EXPECT_THAT(changeLine(moved, origin, false, geo::DistanceUnit::Nm),
              ::testing::MatchesRegex("1 moved · \\+[0-9.]+ nm · \\+[0-9]+ h [0-9]+ min against Korvanta's route"));
  EXPECT_THAT(changeLine(insertWaypoint(w, 1, {0, 0.5}, {}), origin, true, geo::DistanceUnit::Nm),
              ::testing::EndsWith("1 added against the file"));

  Check bad;
  bad.severity = Severity::Bad;
  Check warn;
  const std::vector<Check> checks = {bad, warn, warn};
  EXPECT_EQ(statusLine(checks, true), "1 problem \u00b7 2 to look at");
  EXPECT_EQ(statusLine({}, true), "No problems on the legs you changed");
  EXPECT_EQ(statusLine({}, false), "Checking for land\u2026");
  EXPECT_EQ(utcShort(-60000), "31 Dec 23:59 UTC");
}

TEST(EditCommands, DragReadoutAndDetailSteps) {
  Waypoints w = equator();
  w[1].name = "Buoy";
  // The middle waypoint pulled a degree north: in on 045°-ish, out on 135°-ish.
  w[1].lat = 1;
  EXPECT_THAT(dragReadout(w, 1, geo::DistanceUnit::Nm),
              ElementsAre("Buoy \u00b7 1°00.00'N 1°00.00'E", ::testing::MatchesRegex("In 045° · 84\\.[0-9] nm"),
                          ::testing::MatchesRegex("Out 135° · 84\\.[0-9] nm"), ::testing::MatchesRegex("→ 2[0-9]{2}(\\.[0-9])? nm total")));
  // The ends have one leg line each; an index past the end has no readout.
  EXPECT_EQ(dragReadout(w, 0, geo::DistanceUnit::Nm).size(), 3u);
  EXPECT_THAT(dragReadout(w, 3, geo::DistanceUnit::Km)[1], ::testing::MatchesRegex("In 090° · 111\\.[0-9] km"));
  EXPECT_TRUE(dragReadout(w, 4, geo::DistanceUnit::Nm).empty());

  // The slider starts at the first tolerance (from "Fewer") not below the one in use.
  struct Case {
    double tolNm;
    std::size_t step;
  };
  for (const Case c : {Case{8, 0}, Case{10, 0}, Case{1, 5}, Case{1.2, 4}, Case{0.1, 9}, Case{0.05, 9}, Case{2, 3}})
    EXPECT_EQ(detailStep(c.tolNm), c.step) << c.tolNm;
  EXPECT_EQ(waypointCount(1), "1 waypoint");
  EXPECT_EQ(waypointCount(12), "12 waypoints");
}

}  // namespace
}  // namespace korvanta::editor

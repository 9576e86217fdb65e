// The route editor model on small fixtures: operations, ETA-lock solving, turn geometry and the
// checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/edit_waypoint.hpp"
#include "editor/eta_locks.hpp"
#include "editor/route_checks.hpp"
#include "editor/route_geometry.hpp"

namespace korvanta::editor {
namespace {

using geo::LatLon;
using ::testing::ElementsAre;

constexpr std::int64_t kHourMs = 3'600'000;
constexpr double kArcMinDeg = 1.0 / 60;

EditWaypoint wp(double lat, double lon, int k, double speed = 12) {
  EditWaypoint w;
  w.lat = lat;
  w.lon = lon;
  w.k = k;
  w.speedKn = speed;
  w.radiusNm = 0;
  w.xtdP = w.xtdS = 1;
  return w;
}

// Four waypoints along the equator, one degree apart (rhumb legs of about 60 nm).
//   WP 1 (0,0) ── WP 2 (0,1) ── WP 3 (0,2) ── WP 4 (0,3)
Waypoints equator() { return {wp(0, 0, 0), wp(0, 1, 1), wp(0, 2, 2), wp(0, 3, 3)}; }

std::vector<std::string> texts(const std::vector<Check>& checks) {
  std::vector<std::string> out;
  for (const Check& c : checks) out.push_back(c.text);
  return out;
}

TEST(EditWaypoints, DeleteInsertReverseAndSpeeds) {
  const Waypoints w = equator();
  const std::size_t two[] = {1, 2}, one[] = {0}, first[] = {0};
  const std::optional<Waypoints> left = deleteWaypoints(w, two);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->size(), 2u) << "deleting down to two is allowed";
  EXPECT_FALSE(deleteWaypoints(*left, one)) << "fewer than two would remain";
  Waypoints locked = w;
  locked[0].lock = kLockPosition;
  EXPECT_FALSE(deleteWaypoints(locked, first)) << "a position-locked waypoint is not deletable";

  // Inserting splits a leg: kind, speed and speed lock of the waypoint that ends it.
  Waypoints g = w;
  g[2].gc = true;
  g[2].speedKn = 9;
  g[2].lock = kLockSpeed | kLockEta;
  g[2].eta = 5;
  const Waypoints ins = insertWaypoint(g, 2, {0, 1.5}, {});
  ASSERT_EQ(ins.size(), 5u);
  EXPECT_EQ(ins[2].k, kAdded);
  EXPECT_TRUE(ins[2].gc);
  EXPECT_EQ(ins[2].speedKn, 9);
  EXPECT_EQ(ins[2].lock, kLockSpeed);
  EXPECT_EQ(ins[2].radiusNm, 2) << "neither neighbour has a radius: the setting";

  // Reversing: each leg keeps its values travelled the other way; ETA locks go.
  Waypoints r = w;
  r[1].xtdP = 0.5;
  r[1].xtdS = 1.5;
  r[1].gc = true;
  r[1].speedKn = 7;
  r[3].lock = kLockEta | kLockPosition;
  r[3].eta = 10 * kHourMs;
  const Waypoints back = reverseRoute(r);
  EXPECT_EQ(back[3].lat, r[0].lat);
  EXPECT_EQ(back[3].xtdP, 1.5);
  EXPECT_EQ(back[3].xtdS, 0.5);
  EXPECT_TRUE(back[3].gc);
  EXPECT_EQ(back[3].speedKn, 7);
  EXPECT_FALSE(back[0].gc);
  EXPECT_EQ(back[0].lock, kLockPosition);
  EXPECT_FALSE(back[0].eta);

  // Voyage speed after the last ETA lock; mean speed of the unlocked legs.
  Waypoints s = w;
  s[1].lock = kLockEta;
  s[1].eta = 5 * kHourMs;
  s[3].lock = kLockSpeed;
  const Waypoints v = setVoyageSpeed(s, 15);
  EXPECT_THAT((std::vector<double>{v[1].speedKn, v[2].speedKn, v[3].speedKn}), ElementsAre(12, 15, 12));
  EXPECT_NEAR(meanSpeedKn(v), 3 / (1.0 / 12 + 1.0 / 15 + 1.0 / 12), 1e-9) << "unlocked legs differ: nm / hours";
  EXPECT_EQ(meanSpeedKn(w), 12);
}

TEST(EditWaypoints, TrackSignatureAndChangeCount) {
  Waypoints w = equator();
  const EditOrigin origin = originOf(w);
  const engine::ComputedRoute t = editTrack(w);
  ASSERT_EQ(t.legNm.size(), 3u);
  EXPECT_NEAR(t.totalNm, 3 * geo::legDistanceNm({0, 0}, {0, 1}, geo::LegKind::Rhumb), 1e-9);
  EXPECT_NEAR(*t.totalHours, t.totalNm / 12, 1e-9);
  EXPECT_EQ(t.legPts.size(), 2u);
  EXPECT_EQ(t.wpts.size(), 4u);
  EXPECT_EQ(t.coords.front(), (geo::LonLat{0, 0}));
  EXPECT_EQ(t.coords.back(), (geo::LonLat{3, 0}));

  w[1].name = "Pilot";
  w[2].lock = kLockEta;
  w[2].eta = 7;
  EXPECT_EQ(signature(std::span(w).first(3)),
            "0.00000,0.00000,,0.000,1.000,1.000,12.000,0,0,0;0.00000,1.00000,Pilot,0.000,1.000,1.000,12.000,0,0,0;"
            "0.00000,2.00000,,0.000,1.000,1.000,12.000,0,4,7");

  const Waypoints moved = moveWaypoint(insertWaypoint(w, 1, {0.1, 0.5}, {}), 3, {0.2, 2});
  const ChangeCount c = changeCount(moved, origin);
  EXPECT_EQ(c.added, 1);
  EXPECT_EQ(c.moved, 1);
  EXPECT_EQ(c.removed, 0);
  EXPECT_GT(c.nmDiff, 0);
}

// ETA-lock solving on the equator fixture (legs of L nm), ETD at 0.
TEST(EtaLocks, SolvingTable) {
  const double L = geo::legDistanceNm({0, 0}, {0, 1}, geo::LegKind::Rhumb);
  struct Lock {
    std::size_t at;
    unsigned bits;
    double etaH;     // with kLockEta
    double speedKn;  // with kLockSpeed
  };
  struct Case {
    const char* what;
    std::vector<Lock> locks;
    bool etd;
    std::vector<double> speeds;  // legs 1…3 after solving (on success)
    std::string error;
  };
  const std::vector<Case> cases = {
      {"one ETA: the legs before it share it", {{2, kLockEta, 10, 0}}, true, {2 * L / 10, 2 * L / 10, 12}, ""},
      {"a locked speed keeps its hours", {{1, kLockSpeed, 0, 10}, {2, kLockEta, 10, 0}}, true,
       {10, L / (10 - L / 10), 12}, ""},
      {"two ETAs solve span by span", {{1, kLockEta, 5, 0}, {3, kLockEta, 13, 0}}, true,
       {L / 5, 2 * L / 8, 2 * L / 8}, ""},
      {"speed and ETA locked on one leg", {{1, kLockSpeed | kLockEta, L / 10, 10}}, true, {10, 12, 12}, ""},
      {"no ETD", {{2, kLockEta, 10, 0}}, false, {}, std::string(kEtdFirst)},
      {"ETA at the ETD", {{2, kLockEta, 0, 0}}, true, {}, "The ETA at WP 3 is not after the ETD."},
      {"ETA before the previous lock", {{1, kLockEta, 5, 0}, {2, kLockEta, 4, 0}}, true, {},
       "The ETA at WP 3 is not after WP 2's locked ETA."},
      {"45 kn", {{2, kLockEta, 2 * L / 45, 0}}, true, {},
       "Arriving at WP 3 by then needs 45.0 kn: too fast. Pick a later ETA."},
      {"0.4 kn", {{2, kLockEta, 2 * L / 0.4, 0}}, true, {},
       "Arriving at WP 3 by then needs only 0.40 kn. Pick an earlier ETA."},
      {"locked legs too slow", {{1, kLockSpeed, 0, 10}, {2, kLockEta, L / 10, 0}}, true, {},
       "The locked-speed legs before WP 3 alone take longer than its ETA allows."},
      {"every leg locked", {{1, kLockSpeed, 0, 10}, {2, kLockSpeed | kLockEta, 3, 10}}, true, {},
       "Every leg before WP 3 has a locked speed: unlock one so its ETA can be met."},
  };
  for (const Case& c : cases) {
    Waypoints w = equator();
    for (const Lock& l : c.locks) {
      w[l.at].lock |= l.bits;
      if (l.bits & kLockEta) w[l.at].eta = static_cast<std::int64_t>(std::llround(l.etaH * kHourMs));
      if (l.bits & kLockSpeed) w[l.at].speedKn = l.speedKn;
    }
    const EtaSolve s = solveEtaLocks(w, c.etd ? std::optional<std::int64_t>(0) : std::nullopt);
    EXPECT_EQ(s.error, c.error) << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(signature(s.wps), signature(w)) << c.what << ": speeds unchanged on an error";
      continue;
    }
    for (std::size_t i = 0; i < c.speeds.size(); ++i) EXPECT_NEAR(s.wps[i + 1].speedKn, c.speeds[i], 1e-6) << c.what;
    // Solved: every locked ETA is met.
    CheckInput in;
    in.wps = s.wps;
    in.etdMs = 0;
    EXPECT_THAT(texts(runChecks(in)), ::testing::Not(::testing::Contains(::testing::HasSubstr("locked ETA")))) << c.what;
  }
}

TEST(EtaLocks, SpeedForTheVoyageEtaAndDrift) {
  const double L = geo::legDistanceNm({0, 0}, {0, 1}, geo::LegKind::Rhumb);
  Waypoints w = equator();
  w[1].lock = kLockEta;
  w[1].eta = 4 * kHourMs;
  w[3].lock = kLockSpeed;
  w[3].speedKn = 10;
  // After the lock at WP 2: leg 3 free, leg 4 locked (L/10 h).
  const SpeedForEta s = speedForEta(w, 0, 20 * kHourMs);
  ASSERT_TRUE(s.speedKn);
  EXPECT_NEAR(*s.speedKn, L / (16 - L / 10), 1e-9);
  EXPECT_EQ(speedForEta(w, 0, 4 * kHourMs + kHourMs).error,
            "The legs with a locked speed alone take longer than that. Unlock some, or pick a later ETA.");
  EXPECT_FALSE(speedForEta(w, 0, 0).speedKn);

  // WP 2 reached at L/12 h ≈ 5.0 h, locked at 4 h: an hour late.
  CheckInput in;
  in.wps = w;
  in.etdMs = 0;
  EXPECT_THAT(texts(runChecks(in)), ElementsAre(::testing::MatchesRegex("WP 2 is reached 1\\.0 h after its locked ETA")));
}

// A 90° turn at WP 2 between legs of one nautical mile:
//   WP 1 (0, −1′) ──── WP 2 (0, 0)
//                          │
//                      WP 3 (1′, 0)
Waypoints rightAngle(double legArcMin, double radius) {
  Waypoints w = {wp(0, -legArcMin * kArcMinDeg, 0), wp(0, 0, 1), wp(legArcMin * kArcMinDeg, 0, 2)};
  w[1].radiusNm = radius;
  return w;
}

TEST(TurnGeometry, RightAngleArcAndRadiusChecks) {
  const Waypoints w = rightAngle(1, 2);
  const Turn t = turnAt(w, 1);
  EXPECT_TRUE(t.turns);
  EXPECT_NEAR(t.angleDeg, 90, 1e-3);
  EXPECT_TRUE(t.port) << "east then north is a turn to port";
  EXPECT_NEAR(t.fitNm, 0.5, 0.001);
  EXPECT_NEAR(t.radiusNm, 0.5, 0.001) << "drawn with the radius that fits";
  ASSERT_GE(t.arc.size(), 7u);
  // Every arc point is r from the centre; the ends lie on the legs.
  for (const LatLon& p : t.arc) {
    const geo::OffsetNm o = geo::localOffsetNm(p, w[1].pos());
    EXPECT_NEAR(std::hypot(o.east - t.centre.east, o.north - t.centre.north), t.radiusNm, 1e-3);
  }
  EXPECT_NEAR(t.arc.front().lat, 0, 1e-12);
  EXPECT_NEAR(t.arc.back().lon, 0, 1e-12);

  CheckInput in;
  in.wps = w;
  const std::vector<Check> checks = runChecks(in);
  ASSERT_THAT(texts(checks), ElementsAre("Turn radius 2 nm at WP 2 is too big for its legs (fits 0.5 nm)"));
  EXPECT_EQ(checks[0].fix, "Use 0.5 nm");
  EXPECT_EQ(checks[0].radiusNm, 0.5);

  const Waypoints tiny = rightAngle(0.1, 2);
  in.wps = tiny;
  EXPECT_THAT(texts(runChecks(in)), ElementsAre("No turn radius fits at WP 2: its legs are too short"));

  // The leg lines run between the tangent points; the turn band rings the arc.
  const std::vector<Turn> turns = turnsOf(w);
  const std::vector<geo::LonLat> leg = legLine(w, turns, 1);
  EXPECT_NEAR(leg.front().lon, w[0].lon, 1e-12);
  EXPECT_NEAR(leg.back().lon, t.arc.front().lon, 1e-12);
  const std::vector<geo::LonLat> band = turnBand(w, turns, 1);
  ASSERT_FALSE(band.empty());
  EXPECT_EQ(band.front(), band.back());
}

TEST(TurnGeometry, CorridorOffsetsAndLabels) {
  // A straight leg along the equator with XTD 1 nm port (north) and 0.5 nm starboard (south).
  Waypoints w = {wp(0, 0, 0), wp(0, 1, 1)};
  w[1].xtdP = 1;
  w[1].xtdS = 0.5;
  const std::vector<Turn> turns = turnsOf(w);
  const std::vector<geo::LonLat> ring = legCorridor(w, turns, 1);
  ASSERT_GE(ring.size(), 5u);
  EXPECT_EQ(ring.front(), ring.back());
  EXPECT_NEAR(ring.front().lat, kArcMinDeg, 1e-9) << "port is to the left of an eastward leg";
  EXPECT_NEAR(ring[ring.size() - 2].lat, -0.5 * kArcMinDeg, 1e-9);

  const std::optional<LegLabel> label = legLabel(w, turns, 1);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->line1, "090°T x 12.0 knots");
  EXPECT_EQ(label->line2, "60.0 nm");
  EXPECT_NEAR(label->rotateDeg, 0, 1e-9);
  EXPECT_EQ(legLabel(w, turns, 1, true)->line1, "090°T x 22.2 km/h");
  const Waypoints south = {wp(1, 0, 0), wp(0, 0, 1)};
  EXPECT_NEAR(legLabel(south, turnsOf(south), 1)->rotateDeg, 90, 1e-9) << "kept upright";
}

TEST(RouteChecks, LegAndWaypointChecksOnAFixture) {
  // Land: a box between 0.4° and 0.6° east, north of 0.05° south.
  const exchange::PositionTest land = [](double lat, double lon) { return lat > -0.05 && lon > 0.4 && lon < 0.6; };
  Waypoints w = {wp(0, 0, 0), wp(0, 1, 1), wp(0, 2, 2)};
  const EditOrigin origin = originOf(w);
  CheckInput in;
  in.wps = w;
  in.origin = &origin;
  in.land = land;
  in.xtdSettingNm = 1;
  EXPECT_TRUE(runChecks(in).empty()) << "an unchanged leg is not tested for land, even across land";

  // Moved a little south: the leg is tested and still crosses the box; its XTD reaches it too.
  Waypoints m = moveWaypoint(w, 1, {-0.01, 1});
  in.wps = m;
  const std::vector<Check> checks = runChecks(in);
  ASSERT_THAT(texts(checks), ElementsAre("The leg to WP 2 crosses land", "The XTD corridor of the leg to WP 2 reaches land"));
  EXPECT_EQ(checks[0].severity, Severity::Bad);
  EXPECT_GT(checks[0].at->lon, 0.4);
  EXPECT_LT(checks[0].at->lon, 0.45);

  // Added onto land.
  const Waypoints onLand = insertWaypoint(w, 1, {0.2, 0.5}, {});
  in.wps = onLand;
  EXPECT_THAT(texts(runChecks(in)), ::testing::Contains("WP 2 is on land"));

  // A zero leg (its other checks skipped) and a leg without speed.
  in.land = {};
  const Waypoints z = {wp(0, 0, 0), wp(0, 1, 1), wp(0, 1, kAdded, 0), wp(0.05, 0, kAdded, 0)};
  in.wps = z;
  EXPECT_THAT(texts(runChecks(in)), ElementsAre("WP 3 sits on WP 2", "No speed on the leg to WP 4"));

  // A turn back next to an added waypoint.
  const Waypoints back = {wp(0, 0, 0), wp(0, 1, 1), wp(0.1, 0, kAdded)};
  in.wps = back;
  EXPECT_THAT(texts(runChecks(in)), ElementsAre("Sharp turn of 174° at WP 2"));

  // Lane room: 0.4 nm to port, no boundary to starboard.
  in.wps = w;
  in.land = {};
  in.room = [](LatLon, LatLon, bool) { return std::optional<engine::LegRoom>{{0.4, INFINITY, false, true}}; };
  const std::vector<Check> lane = runChecks(in);
  ASSERT_EQ(lane.size(), 2u);
  EXPECT_EQ(lane[0].text,
            "XTD on the leg to WP 2 reaches past the traffic lane's edge (room 0.4 nm port, over 6 nm starboard)");
  EXPECT_EQ(lane[0].fix, "Use 0.4 / 1 nm");
  EXPECT_EQ(nmNumber(1.237), "1.24");
  EXPECT_EQ(nmNumber(2), "2");
}

}  // namespace
}  // namespace korvanta::editor

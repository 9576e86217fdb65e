#include "voyage/fixed_route.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace korvanta::voyage {
namespace {

editor::EditWaypoint wp(const char* name, double lat, double lon, double radius, double xtdP, double xtdS, double speed,
                        bool gc = false) {
  editor::EditWaypoint w;
  w.name = name;
  w.lat = lat;
  w.lon = lon;
  w.radiusNm = radius;
  w.xtdP = xtdP;
  w.xtdS = xtdS;
  w.speedKn = speed;
  w.gc = gc;
  return w;
}

TEST(FixedRouteDocument, EntriesRoundTrimAndRepeatAndReadBack) {
  editor::Waypoints wps = {wp("Start", 51.9, 4.1, 0, 2, 2, 12), wp("", 50.5, 1.2, 2, 1.12345678, 0.5, 12.5, true),
                           wp("Mid", 49.0, -3.0, 2, 1.12345678, 0.5, 12.5, true), wp("End", 48.0, -5.0, 0, 2, 2, 12.5)};
  wps[3].smax = 11.0;  // below the leg speed: the document keeps the higher of the two
  wps[3].smin = 8.0;
  const Json doc = documentOfWaypoints(wps);
  // Checked by hand: the first entry holds only its radius (legs begin at the second waypoint);
  // the third repeats the second's values; gc is the eighth value.
  const Json expected = Json::parse(R"({"w": [["Start", 0.0], ["", 2.0, 1.123457, 0.5, 12.5, null, null, 1],
      ["Mid", "="], ["End", 0.0, 2.0, 2.0, 12.5, 8.0, 12.5]]})");
  EXPECT_EQ(compactDocument(doc), expected);

  const std::vector<geo::LatLon> pts = {{51.9, 4.1}, {50.5, 1.2}, {49.0, -3.0}, {48.0, -5.0}};
  const auto back = readCompactDocument(expected, pts);
  ASSERT_TRUE(back);
  const Json& mid = (*back)["wpts"][2];
  EXPECT_EQ(mid["name"], "Mid");
  EXPECT_DOUBLE_EQ(mid["xtdPortNm"].get<double>(), 1.123457);
  EXPECT_EQ(mid["gc"], true);
  EXPECT_EQ((*back)["wpts"][3]["speedMaxKn"], 12.5);
  EXPECT_DOUBLE_EQ((*back)["wpts"][3]["lat"].get<double>(), 48.0);
  EXPECT_FALSE(back->contains("speedKn"));

  // A route speed is kept when above 0.
  EXPECT_EQ(compactDocument(Json{{"speedKn", 13.1234567}, {"wpts", Json::array()}})["s"], 13.123457);
  EXPECT_FALSE(compactDocument(Json{{"speedKn", 0}, {"wpts", Json::array()}}).contains("s"));
}

TEST(FixedRouteDocument, ReadingRefusesWhatDoesNotFitTheStoredPositions) {
  const std::vector<geo::LatLon> two = {{1, 1}, {2, 2}};
  struct Case {
    const char* x;
    bool reads;
  };
  const Case cases[] = {
      {R"({"w": [["A"], ["B"]]})", true},
      {R"({"w": [["A"]]})", false},                      // one entry per position
      {R"({"w": [["A"], ["B"], ["C"]]})", false},
      {R"({"w": [["A", "="], ["B"]]})", false},          // "=" has nothing to copy on the first
      {R"({"w": [[1, 2], ["B"]]})", false},              // an entry starts with its name
      {R"({"w": [["A"], "B"]})", false},
      {R"({"w": "A"})", false},
      {R"([])", false},
  };
  for (const Case& c : cases) EXPECT_EQ(readCompactDocument(Json::parse(c.x), two).has_value(), c.reads) << c.x;

  // Values are taken when finite and ≥ 0; the great-circle flag only from the second waypoint;
  // the route speed only above 0.
  const auto doc = readCompactDocument(Json::parse(R"({"w": [["A", 1, -1, null, 3, null, null, 1], ["B", -2, 4]], "s": -3})"), two);
  ASSERT_TRUE(doc);
  const Json& a = (*doc)["wpts"][0];
  EXPECT_EQ(a["radiusNm"], 1.0);
  EXPECT_FALSE(a.contains("xtdPortNm"));
  EXPECT_EQ(a["speedKn"], 3.0);
  EXPECT_FALSE(a.contains("gc"));
  EXPECT_FALSE((*doc)["wpts"][1].contains("radiusNm"));
  EXPECT_EQ((*doc)["wpts"][1]["xtdPortNm"], 4.0);
  EXPECT_FALSE(doc->contains("speedKn"));
}

TEST(FixedRoutePositions, SevenDecimalsFromTheDocumentSixFromPointsAndBadPairsDropped) {
  const Json doc = Json::parse(R"({"wpts": [{"name": "A", "lat": 1.123456789, "lon": -2.987654321}, {"name": "B", "lat": 3, "lon": 4}]})");
  EXPECT_EQ(storedPositions(&doc, {}), Json::parse("[[1.1234568, -2.9876543], [3.0, 4.0]]"));
  const std::vector<geo::LatLon> pts = {{1.123456789, -2.987654321}, {3, 4}};
  EXPECT_EQ(storedPositions(nullptr, pts), Json::parse("[[1.123457, -2.987654], [3.0, 4.0]]"));

  const auto read = readPositions(Json::parse(R"([[1, 2], [91, 0], [0, 181], ["x", 1], [3], [-90, -180]])"));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_DOUBLE_EQ((*read)[1].lat, -90);
  EXPECT_FALSE(readPositions(Json::parse(R"([[1, 2], [95, 2]])")));
  EXPECT_FALSE(readPositions(Json::parse(R"({"a": 1})")));
}

TEST(FixedRouteEdit, CompactRecordAsWrittenAndReadBack) {
  editor::Waypoints wps = {wp("A", 10, 10, 0, 1, 1, 12), wp("", 10.5, 10.5, 2, 1, 1, 12), wp("B", 11, 11, 2, 1, 1, 12),
                           wp("C", 12, 12, 0, 1, 1, 12)};
  wps[0].k = 0;
  wps[1].k = editor::kAdded;
  wps[1].lock = editor::kLockPosition | editor::kLockEta;
  wps[1].eta = 1'800'000'000'000;
  wps[2].k = 1;
  wps[2].lock = editor::kLockSpeed;
  wps[3].k = 2;
  editor::EditOrigin orig;
  orig.pts = {{10.123456789, 10}, {11, 11}, {12, 12}};
  orig.gc = {false, true, false};
  orig.nm = 123.45678;
  orig.hours = 10.2884;
  const Json e = compactEdit(editRecordOf(false, wps, orig));
  // Checked by hand: 7-decimal points with the kind flag on the gc one, totals to 3 decimals, the
  // lock list and ETA list without their trailing zeros, `k` written as it is not 0, 1, 2.
  EXPECT_EQ(e, Json::parse(R"({"f": "f", "o": [[10.1234568, 10.0], [11.0, 11.0, 1], [12.0, 12.0]],
      "on": 123.457, "oh": 10.288, "l": [0, 5, 2], "k": [0, -1, 1, 2], "e": [0, 1800000000000]})"));

  const auto back = readCompactEdit(e, 4);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->fromPlan);
  EXPECT_EQ(back->k, (std::vector<int>{0, editor::kAdded, 1, 2}));
  EXPECT_EQ(back->lock, (std::vector<unsigned>{0, 5, 2, 0}));
  EXPECT_EQ(back->eta[1], 1'800'000'000'000);
  EXPECT_EQ(back->orig.gc, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(readCompactEdit(e, 3));  // one `k` per current waypoint

  // An unedited identity record leaves out `k`, `l` and `e`.
  editor::Waypoints same = {wps[0], wp("", 11, 11, 2, 1, 1, 12), wp("", 12, 12, 0, 1, 1, 12)};
  same[1].k = 1;
  same[2].k = 2;
  const Json plain = compactEdit(editRecordOf(true, same, orig));
  EXPECT_EQ(plain, Json::parse(R"({"f": "p", "o": [[10.1234568, 10.0], [11.0, 11.0, 1], [12.0, 12.0]], "on": 123.457, "oh": 10.288})"));
  ASSERT_TRUE(readCompactEdit(plain, 3));
  EXPECT_FALSE(readCompactEdit(plain, 4));
}

TEST(FixedRouteEdit, DecodingMasksLocksMapsBadIndicesAndRefusesBrokenRecords) {
  const auto r = readCompactEdit(Json::parse(R"({"f": "p", "o": [[1, 1], [2, 2]], "l": [15, 4, 6], "k": [0, 7, 1.5], "e": [0, 0, -4]})"), 3);
  ASSERT_TRUE(r);
  // 15 masked to the three bits and its ETA lock cleared: no positive ETA is stored.
  EXPECT_EQ(r->lock, (std::vector<unsigned>{3, 0, 2}));
  EXPECT_EQ(r->k, (std::vector<int>{0, editor::kAdded, editor::kAdded}));
  EXPECT_EQ(r->eta, (std::vector<std::int64_t>{0, 0, 0}));

  for (const char* bad : {R"({"f": "p"})", R"({"o": {}})", R"({"o": [[1, "x"], [2, 2]]})", R"({"o": [[1], [2, 2]]})", R"("e")"})
    EXPECT_FALSE(readCompactEdit(Json::parse(bad), 2)) << bad;
}

TEST(FixedRouteWaypoints, DocumentDefaultsAndTheEditRecordsLocks) {
  const Json doc = Json::parse(R"({"speedKn": 11, "wpts": [
      {"name": "A", "lat": 1, "lon": 1, "radiusNm": 3},
      {"name": "", "lat": 2, "lon": 2, "speedKn": 0, "gc": true},
      {"name": "", "lat": 3, "lon": 3, "radiusNm": 0.4, "xtdPortNm": 0.3, "speedKn": 9},
      {"name": "B", "lat": 4, "lon": 4, "radiusNm": 5}]})");
  const DocumentDefaults d{1.5, 0.8, 14};
  const editor::Waypoints wps = waypointsOfDocument(doc, nullptr, d);
  ASSERT_EQ(wps.size(), 4u);
  EXPECT_EQ(wps[0].radiusNm, 0);    // ends have no turn
  EXPECT_EQ(wps[3].radiusNm, 0);
  EXPECT_EQ(wps[1].radiusNm, 1.5);  // the radius setting where the document has none
  EXPECT_EQ(wps[2].radiusNm, 0.4);
  EXPECT_EQ(wps[1].xtdP, 0.8);
  EXPECT_EQ(wps[2].xtdP, 0.3);
  EXPECT_EQ(wps[2].xtdS, 0.8);
  EXPECT_EQ(wps[1].speedKn, 11);  // no speed of its own: the document's
  EXPECT_EQ(wps[2].speedKn, 9);
  EXPECT_TRUE(wps[1].gc);
  EXPECT_EQ(wps[2].k, 2);

  Json noSpeed = doc;
  noSpeed.erase("speedKn");
  EXPECT_EQ(waypointsOfDocument(noSpeed, nullptr, d)[1].speedKn, 14);  // then the voyage speed

  const auto edit = readCompactEdit(Json::parse(R"({"f": "p", "o": [[1, 1], [4, 4]], "k": [0, -1, -1, 1], "l": [1, 4, 0, 6], "e": [0, 1700000000000]})"), 4);
  ASSERT_TRUE(edit);
  const editor::Waypoints locked = waypointsOfDocument(doc, &*edit, d);
  EXPECT_EQ(locked[0].lock, 1u);
  EXPECT_EQ(locked[1].lock, 4u);
  EXPECT_EQ(locked[1].eta.value_or(0), 1'700'000'000'000);
  EXPECT_EQ(locked[3].lock, 2u);  // its ETA lock has no time
  EXPECT_EQ(locked[3].k, 1);
  EXPECT_EQ(locked[1].k, editor::kAdded);
}

TEST(FixedRouteReverse, PositionsNamesAndLegsTravelledTheOtherWay) {
  const Json stored = Json::parse(R"({"w": [[1, 1], [2, 2], [3, 3]], "n": ["A", "B"],
      "x": {"w": [["A"], ["", 1, 0.5, 1.5, 10], ["B", 0, 2, 3, 12, null, null, 1]], "s": 11}})");
  const auto r = reversedFixed(stored, {2, 2, 14});
  ASSERT_TRUE(r);
  // By hand: the leg arriving at the new second waypoint is the old last leg backwards (XTD
  // port 3, starboard 2, 12 kn, great circle); the new last leg is the old first one (1.5, 0.5, 10).
  EXPECT_EQ(*r, Json::parse(R"({"w": [[3.0, 3.0], [2.0, 2.0], [1.0, 1.0]], "n": ["B", "A"],
      "x": {"w": [["B", 0.0], ["", 1.0, 3.0, 2.0, 12.0, null, null, 1], ["A", 0.0, 1.5, 0.5, 10.0]], "s": 11.0}})"));
  EXPECT_FALSE(reversedFixed(Json::parse(R"({"w": [[1, 1]]})"), {}));
}

TEST(FixedRouteSignature, EditedAndImported) {
  EXPECT_EQ(importedSignature(std::vector<geo::LatLon>{{1.123456, -2.5}, {3, 4}}), "i|1.12346,-2.50000;3.00000,4.00000");
  editor::Waypoints wps = {wp("A", 1, 2, 0, 0, 0, 0), wp("B", 3, 4, 0, 1, 1, 12)};
  EXPECT_EQ(editedSignature(wps), "e|" + editor::signature(wps));
  // What the first waypoint holds for a leg it does not have is not stored, and not signed.
  editor::Waypoints other = wps;
  other[0].xtdP = 3;
  other[0].speedKn = 9;
  EXPECT_EQ(editedSignature(other), editedSignature(wps));
  other[1].speedKn = 9;
  EXPECT_NE(editedSignature(other), editedSignature(wps));
}

}  // namespace
}  // namespace korvanta::voyage

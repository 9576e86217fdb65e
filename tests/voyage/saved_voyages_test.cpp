#include "voyage/saved_voyages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvanta::voyage {
namespace {

Json voyage(const std::string& id, double updatedAt, Json body = Json{{"v", 1}, {"p", {"rtm", "sgsin"}}, {"s", 14}}) {
  return Json{{"id", id}, {"name", "Rotterdam → Singapore"}, {"meta", {{"from", "Rotterdam"}, {"to", "Singapore"}, {"nm", 8288.4}}},
              {"updatedAt", updatedAt}, {"body", std::move(body)}};
}

TEST(VoyageId, TwelveCharactersFromTheSixtyTwoAndBiasedBytesSkipped) {
  std::vector<std::uint8_t> bytes = {0, 61, 62, 248, 255, 123, 9, 10, 35, 36, 247, 1, 2, 3, 4};
  const auto id = voyageIdFromBytes(bytes);
  ASSERT_TRUE(id);
  // 248 and 255 are skipped; 62 → "0", 123 → "z" (123 - 62 = 61), 247 → 247 % 62 = 61 → "z".
  EXPECT_EQ(*id, "v0z0z9AZaz123");
  EXPECT_TRUE(validVoyageId(*id));
  EXPECT_FALSE(voyageIdFromBytes(std::vector<std::uint8_t>(11, 5)));
  EXPECT_FALSE(voyageIdFromBytes(std::vector<std::uint8_t>(40, 250)));
  EXPECT_FALSE(validVoyageId("v0z0z9AZazz1"));
  EXPECT_FALSE(validVoyageId("x0z0z9AZazz12"));
  EXPECT_FALSE(validVoyageId("v0z0z9AZ-zz12"));
}

TEST(VoyageList, DamagedOrForeignEntriesAreSkippedKeptAndNamedOnce) {
  const Json good1 = voyage("vAAAAAAAAAAAA", 1'700'000'000'000);
  const Json good2 = voyage("vBBBBBBBBBBBB", 1'700'000'000);  // seconds, from an older service
  const Json stored{{"v", 1},
                    {"items",
                     {good1, "garbage", voyage("vCCCCCCCCCCCC", 1, Json{{"v", 2}, {"p", {"a", "b"}}}),  // a newer body
                      voyage("bad id", 1), good2, good1}}};  // a duplicate id
  const VoyageList list = readVoyageList(stored.dump());
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[1]["updatedAt"].get<double>(), 1'700'000'000'000.0);
  EXPECT_EQ(list.kept.size(), 4u);
  EXPECT_FALSE(list.unreadable);
  EXPECT_EQ(list.notice, "4 saved voyages could not be read and are left out of the list. The others are unaffected.");

  // Writing the list back keeps what could not be read, as it was.
  const VoyageList again = readVoyageList(voyageListText(list.items, list.kept));
  EXPECT_EQ(again.items, list.items);
  EXPECT_EQ(again.kept, list.kept);
}

TEST(VoyageList, TextsThatAreNoListAreUnreadableAndNothingIsEmpty) {
  for (const char* text : {"{", "[]", R"({"v":2,"items":[]})", R"({"v":1,"items":{}})", "null"}) {
    const VoyageList list = readVoyageList(std::string_view(text));
    EXPECT_TRUE(list.unreadable) << text;
    EXPECT_TRUE(list.items.empty()) << text;
    EXPECT_FALSE(list.notice.empty()) << text;
  }
  const VoyageList none = readVoyageList(std::nullopt);
  EXPECT_FALSE(none.unreadable);
  EXPECT_TRUE(none.notice.empty());
  const VoyageList one = readVoyageList(Json{{"v", 1}, {"items", {voyage("vAAAAAAAAAAAA", 5), 7}}}.dump());
  EXPECT_EQ(one.notice, "One saved voyage could not be read and is left out of the list. The others are unaffected.");
}

TEST(SavedVoyage, BodiesNeedVersionOneAndTwoStopsOrPositions) {
  EXPECT_TRUE(readSavedVoyage(voyage("vAAAAAAAAAAAA", 5)));
  EXPECT_TRUE(readSavedVoyage(voyage("vAAAAAAAAAAAA", 5, Json{{"v", 1}, {"w", {{1, 2}, {3, 4}}}})));
  EXPECT_FALSE(readSavedVoyage(voyage("vAAAAAAAAAAAA", 5, Json{{"v", 1}, {"p", {"rtm"}}})));
  EXPECT_FALSE(readSavedVoyage(voyage("vAAAAAAAAAAAA", 5, Json{{"p", {"a", "b"}}})));
  Json longName = voyage("vAAAAAAAAAAAA", 5);
  longName["name"] = std::string(81, 'x');
  EXPECT_FALSE(readSavedVoyage(longName));
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "é";  // 80 characters, 160 bytes
  longName["name"] = eighty;
  EXPECT_TRUE(readSavedVoyage(longName));
}

TEST(SessionRecord, OnlyVersionTwoWithAListOfRoutes) {
  EXPECT_FALSE(readSessionRecord(R"({"v":1,"vs":[]})"));
  EXPECT_FALSE(readSessionRecord(R"({"v":2})"));
  EXPECT_FALSE(readSessionRecord("not json"));
  const auto r = readSessionRecord(R"({"v":2,"vs":[{"p":["a","b"]},3,{"p":["c","d"]}],"a":1})");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["vs"].size(), 2u);
  EXPECT_EQ((*r)["a"], 1);
  const auto outside = readSessionRecord(R"({"v":2,"vs":[{"p":["a","b"]}],"a":4})");
  ASSERT_TRUE(outside);
  EXPECT_FALSE(outside->contains("a"));
}

TEST(CompactForms, StopsAndTracksRoundAndReadBack) {
  EXPECT_EQ(compactStop(Json{{"id", "rtm"}, {"lat", 51.9}, {"lon", 4.1}}), Json("rtm"));
  EXPECT_EQ(compactStop(Json{{"id", "term:3:rtm-t7"}, {"lat", 51.912345}, {"lon", 4.1}}),
            (Json{{"t", "rtm-t7"}, {"a", 51.9123}, {"o", 4.1}}));
  EXPECT_EQ(compactStop(Json{{"id", "wp:c2"}, {"lat", 1.23456}, {"lon", 2.0}, {"node", "n7"}}),
            (Json{{"n", "n7"}, {"a", 1.2346}, {"o", 2.0}, {"c", 1}}));
  EXPECT_EQ(compactStop(Json{{"id", "wp:4"}, {"lat", 1.0}, {"lon", 2.0}, {"node", "n7"}}), (Json{{"n", "n7"}, {"a", 1.0}, {"o", 2.0}}));

  const Json route{{"totalNm", 100.12345}, {"legNm", {100.12345}}, {"coords", {{4.123456, 51.1}, {5.0, 52.0}}},
                   {"legPts", {{4.123456, 51.1}, {5.0, 52.0}}}, {"wpts", {{51.1, 4.123456}, {52.0, 5.0}}},
                   {"passages", {"Via Dover Strait"}}, {"legPassages", {{"Via Dover Strait"}}}, {"totalHours", 7.123456}};
  const Json c = compactRoute(route);
  EXPECT_EQ(c["totalNm"].get<double>(), 100.123);
  EXPECT_EQ(c["coords"][0][0].get<double>(), 4.12346);
  EXPECT_EQ(c["totalHours"].get<double>(), 7.1235);
  EXPECT_TRUE(readCompactRoute(c));
  for (const char* broken : {"totalNm", "legNm", "coords", "wpts", "passages", "legPassages"}) {
    Json bad = c;
    bad[broken] = Json::array({Json::object()});
    EXPECT_FALSE(readCompactRoute(bad)) << broken;
  }
  Json onePoint = c;
  onePoint["legPts"] = Json::array({{1, 2}});
  EXPECT_FALSE(readCompactRoute(onePoint));
}

TEST(VoyageNames, DefaultNamesAreMadeUniqueWithTheMonthThenANumber) {
  const std::string base = routePartOf("Rotterdam", "Singapore");
  EXPECT_EQ(base, "Rotterdam → Singapore");
  const std::int64_t march2027 = 1'805'000'000'000;  // 2027-03-14
  std::vector<std::string> taken;
  taken.push_back(uniqueVoyageName(base, march2027, taken));
  taken.push_back(uniqueVoyageName(base, march2027, taken));
  taken.push_back(uniqueVoyageName(base, march2027, taken));
  taken.push_back(uniqueVoyageName(base, std::nullopt, taken));
  EXPECT_EQ(taken, (std::vector<std::string>{"Rotterdam → Singapore", "Rotterdam → Singapore · Mar 2027",
                                             "Rotterdam → Singapore (2)", "Rotterdam → Singapore (3)"}));
  const std::string longBase(90, 'a');
  EXPECT_EQ(uniqueVoyageName(longBase, std::nullopt, {}), std::string(80, 'a'));
  // A name at the limit is shortened so that the number shows.
  EXPECT_EQ(uniqueVoyageName(longBase, std::nullopt, {std::string(80, 'a')}), std::string(76, 'a') + " (2)");
}

TEST(VoyageNames, LabelsFollowTheRoutePartAfterAnySeparator) {
  const std::string part = "Rotterdam → Singapore";
  struct Case {
    const char* name;
    const char* label;
  };
  for (const Case& c : {Case{"Rotterdam → Singapore · Short", "Short"}, Case{"Rotterdam → Singapore: Office reco", "Office reco"},
                        Case{"Rotterdam → Singapore - x", "x"}, Case{"Rotterdam → Singapore — y", "y"},
                        Case{"Rotterdam → Singapore", ""}, Case{"Elsewhere", ""}}) {
    EXPECT_EQ(labelOf(c.name, part), c.label) << c.name;
  }
  EXPECT_EQ(labelledName(part, "  Short "), "Rotterdam → Singapore · Short");
  EXPECT_EQ(labelledName(part, ""), part);
  EXPECT_EQ(labelRoom(part), 80u - 21u - 3u);
  EXPECT_EQ(labelledName(part, std::string(100, 'L')), part + " · " + std::string(56, 'L'));
}

TEST(Signature, PlannedRoutesSignStopsSortedAvoidsOptionAndDistance) {
  const Json stops = Json::array({{{"node", "n1"}, {"lat", 51.95}, {"lon", 4.13}}, {{"node", "n9"}, {"lat", 1.26}, {"lon", 103.8}}});
  EXPECT_EQ(plannedSignature(stops, {"Suez", "Bab"}, false, 8288.44),
            "n1@51.9500,4.1300,n9@1.2600,103.8000|Bab,Suez|0|8288.4");
}

TEST(Meta, ViaAvoidanceAndTimes) {
  MetaInput in{"Rotterdam", "Singapore", 8288.44, 1'805'000'000'000, 600.5, {"Via Suez Canal"}, {}, ""};
  const Json m = voyageMeta(in);
  EXPECT_EQ(m["nm"].get<double>(), 8288.4);
  EXPECT_EQ(m["via"], "via Suez Canal");
  EXPECT_EQ(m["eta"].get<std::int64_t>(), 1'805'000'000'000 + 2'161'800'000);
  in.avoided = {"Suez Canal", "Bab-el-Mandeb"};
  EXPECT_EQ(voyageMeta(in)["via"], "avoiding Suez Canal +1");
  in.kind = "imported";
  const Json imported = voyageMeta(in);
  EXPECT_FALSE(imported.contains("via"));
  EXPECT_EQ(imported["imported"], 1);
  EXPECT_EQ(rowLine(m), "8,288 nm · via Suez Canal · ETD 14 Mar");
  EXPECT_EQ(rowLine(Json{{"nm", 12.0}}), "12 nm");
}

TEST(Sync, AnswersDecideWhatStaysInTheOutbox) {
  struct Case {
    std::optional<int> status;
    const char* put;
    const char* del;
  };
  for (const Case& c : {Case{std::nullopt, "keep", "keep"}, Case{401, "keep", "keep"}, Case{403, "keep", "keep"},
                        Case{503, "keep", "keep"}, Case{200, "sent", "done"}, Case{409, "full", "done"},
                        Case{400, "invalid", "done"}, Case{413, "invalid", "done"}, Case{404, "dropped", "done"}}) {
    EXPECT_EQ(putOutcome(c.status), c.put) << c.status.value_or(0);
    EXPECT_EQ(deleteOutcome(c.status), c.del) << c.status.value_or(0);
  }
}

TEST(Sync, TheOutboxWinsOverTheAccountCopyAndPendingDeletionsAreHidden) {
  auto summary = [](const std::string& id, double at, const std::string& name) {
    return Json{{"id", id}, {"name", name}, {"meta", Json::object()}, {"updatedAt", at}};
  };
  const Json outbox = Json::array({summary("vA", 100, "mine, not sent")});
  const Json copy = Json::array({summary("vA", 200, "older in the account"), summary("vB", 300, "b"), summary("vC", 50, "c"),
                                 Json{{"id", "vD"}, {"name", "no meta"}}});
  const Json list = mergedList(outbox, copy, {"vC"}, true);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "vB");
  EXPECT_EQ(list[1]["name"], "mine, not sent");
  EXPECT_EQ(list[1]["waiting"], true);
  EXPECT_FALSE(mergedList(outbox, Json::array(), {}, false)[0].contains("waiting"));
}

TEST(Texts, SaveAndDeleteMessages) {
  EXPECT_EQ(saveMessage("ok", "account", true, false, "A → B"),
            "Saved “A → B” on this PC · it goes to your account when Korvanta is online");
  EXPECT_EQ(saveMessage("ok", "account", false, false, "A → B"), "Saved “A → B” · on all your devices");
  EXPECT_EQ(saveMessage("ok", "device", false, true, "A → B"), "Updated “A → B”");
  EXPECT_EQ(saveMessage("full", "account", false, false, "x"),
            "Not saved: your account holds the most voyages it can. Delete some to save more");
  EXPECT_EQ(saveMessage("retry", "device", false, false, "x"), "Not saved: no connection. Try again in a moment");
  EXPECT_EQ(deleteMessage("ok", "A → B"), "Deleted “A → B”");
  EXPECT_EQ(countText(0), "None saved yet");
  EXPECT_EQ(countText(1), "1 voyage");
  EXPECT_EQ(countText(7), "7 voyages");
  EXPECT_EQ(footerText(true, true), "Offline: showing the copy on this device");
}

TEST(FixedTrack, NoteFromOneNauticalMileAndNotAgainOnceDismissed) {
  const auto note = fixedTrackNote("vAAAAAAAAAAAA", 8288.4, 8251.2, {});
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text,
            "Korvanta's routes have changed since this voyage was saved. Planned today, it would be 37 nm shorter. Your saved track has not changed.");
  EXPECT_EQ(note->key, "vAAAAAAAAAAAA:8251");
  EXPECT_TRUE(fixedTrackNote("vA", 100, 101.5, {})->text.find("2 nm longer") != std::string::npos);
  EXPECT_FALSE(fixedTrackNote("vA", 100, 100.9, {}));
  EXPECT_FALSE(fixedTrackNote("vAAAAAAAAAAAA", 8288.4, 8251.2, {"vAAAAAAAAAAAA:8251"}));

  std::vector<std::string> seen;
  for (int i = 0; i < 55; ++i) seen = rememberSeen(seen, "v:" + std::to_string(i));
  ASSERT_EQ(seen.size(), 50u);
  EXPECT_EQ(seen.front(), "v:5");
  seen = rememberSeen(seen, "v:10");  // seen again: moves to the end, nothing doubled
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(seen.back(), "v:10");
}

}  // namespace
}  // namespace korvanta::voyage

// The zone functions as the page calls them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "binding/ask.hpp"
#include "binding/engine_session.hpp"
#include "tzdb/os_tz_database.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;

constexpr std::int64_t kEtd = 1'806'148'800'000;  // 2027-03-27 12:00 UTC
const json kRotterdam = {{"id", "rtm"}, {"name", "Rotterdam"}, {"lat", 51.95}, {"lon", 4.13}, {"tz", "Europe/Amsterdam"}};
const json kSingapore = {{"id", "sin"}, {"name", "Singapore"}, {"lat", 1.26}, {"lon", 103.8}, {"tz", "Asia/Singapore"}};

class ZoneCalls : public ::testing::Test {
 protected:
  void SetUp() override { tzdb::installOsTzDatabase(); }
};

TEST_F(ZoneCalls, TimeFieldsInLocalTimeAndUtc) {
  const json args = {{"from", kRotterdam}, {"to", kSingapore}, {"etdMs", kEtd}, {"etaMs", kEtd + 24 * 86'400'000LL},
                     {"nowMs", 0}, {"local", true}, {"clock24", true}};
  const json local = ask("timeFields", args);
  EXPECT_EQ(local["etd"], (json{{"text", "Mar 27, 2027 \u00b7 13:00"}, {"chip", "UTC+1"}, {"dst", false}, {"offMin", 60}}));
  // The arrival chip is the arrival port's own zone.
  EXPECT_EQ(local["eta"], (json{{"text", "Apr 20, 2027 \u00b7 20:00"}, {"chip", "UTC+8"}, {"dst", false}, {"offMin", 480}}));
  json utcArgs = args;
  utcArgs["local"] = false;
  const json utc = ask("timeFields", utcArgs);
  EXPECT_EQ(utc["etd"]["text"], "Mar 27, 2027 \u00b7 12:00");
  EXPECT_EQ(utc["etd"]["chip"], "UTC");
  EXPECT_EQ(utc["eta"]["chip"], "UTC");
  // Without an ETA there is no arrival field; without a zone the stop keeps nautical time.
  json noEta = args;
  noEta.erase("etaMs");
  noEta["from"] = {{"id", "wp:1"}, {"lat", 0}, {"lon", -40}};
  const json at = ask("timeFields", noEta);
  EXPECT_EQ(at["eta"], nullptr);
  EXPECT_EQ(at["etd"]["chip"], "UTC-3");
  EXPECT_EQ(ask("parseTimeField", {{"text", "Mar 27, 2027 \u00b7 13:00"}, {"offMin", 60}}), kEtd);
  EXPECT_EQ(ask("parseTimeField", {{"text", "soon"}, {"offMin", 60}}), nullptr);
}

TEST_F(ZoneCalls, ZoneStateCardsAndColours) {
  const json z = ask("zoneState", {{"tz", "Europe/Amsterdam"}, {"lon", 4.1}, {"atMs", kEtd}});
  EXPECT_EQ(z["label"], "UTC+1");
  EXPECT_EQ(z["next"]["label"], "UTC+2");
  EXPECT_EQ(z["next"]["dst"], true);
  EXPECT_EQ(z["next"]["atMs"], kEtd + 13 * 3'600'000LL);  // 28 March 01:00 UTC
  EXPECT_EQ(ask("zoneState", {{"lon", 172.5}, {"atMs", 0}})["label"], "UTC+12");
  const json card = ask("tzCard", {{"tz", "Europe/Amsterdam"}, {"name", "Netherlands, Belgium, Luxembourg"},
                                   {"cc", {"NL", "BE", "LU"}}, {"region", "nw-europe"}, {"lon", 4.1}, {"atMs", kEtd}, {"clock24", false}});
  EXPECT_EQ(card["title"], "Northwest Europe");
  EXPECT_EQ(card["flags"], (json{"NL", "BE", "LU"}));
  EXPECT_EQ(card["rows"][0]["text"], "Current / DST Off");
  EXPECT_EQ(card["rows"][1]["text"], "Starting 28 Mar / DST On");
  EXPECT_EQ(card["footer"], "Local Time: 27 Mar, 1:00pm");
  const json sg = ask("tzCard", {{"tz", "Asia/Singapore"}, {"name", "Singapore"}, {"cc", {"SG"}}, {"lon", 103.8}, {"atMs", kEtd}});
  EXPECT_EQ(sg["titleFlag"], "SG");
  EXPECT_EQ(sg["rows"].size(), 1u);
  EXPECT_EQ(sg["rows"][0]["text"], "Current / No DST observed");
  EXPECT_EQ(ask("tzCard", {{"lon", -30}, {"atMs", kEtd}})["title"], "Nautical Zone Time");
  EXPECT_EQ(ask("zoneColor", {{"offMin", 0}}), "#e9c46a");  // round(720 / 15) = 48, 48 mod 9 = 3
  EXPECT_EQ(ask("zoneColor", json::object()), "#8496ad");
  EXPECT_EQ(ask("zoneState", {{"atMs", 0}}), (json{{"error", "zoneState: lon must be a number"}}));
}

TEST_F(ZoneCalls, LoadLinesThroughTheSession) {
  EXPECT_NE(loadData("loadline", "{}").find("error"), std::string::npos);
  const std::string zones = R"({"zones": [{"id": "china", "label": "China Sea", "category": "seasonal-tropical",
    "polys": [[[[100,5],[110,5],[110,10],[100,10],[100,5]]]],
    "periods": [{"name": "Tropical", "from": "21 Jan", "to": "30 Apr"}, {"name": "Summer", "from": "1 May", "to": "20 Jan"}]}]})";
  EXPECT_EQ(json::parse(loadData("loadline", zones)), (json{{"zones", 1}}));
  EXPECT_EQ(ask("loadlineCard", {{"id", "china"}, {"atMs", 1'800'000'000'000}}),
            (json{{"label", "China Sea"}, {"color", "#f4863c"}, {"now", "Now: Summer (1 May \u2013 20 Jan)"}}));
  EXPECT_EQ(ask("loadlineCard", {{"id", "nope"}, {"atMs", 0}}), nullptr);
  EXPECT_EQ(ask("loadlineAt", {{"lat", 7}, {"lon", 105}, {"atMs", 1'800'000'000'000}})["season"], "Summer");
}

}  // namespace
}  // namespace korvanta::binding

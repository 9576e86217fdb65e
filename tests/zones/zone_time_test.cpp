// Named zones (the OS database), nautical zone time, offset labels and the time fields.
#include "zones/zone_time.hpp"

#include <date/date.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

#include "tzdb/os_tz_database.hpp"

#include "zones/utc_text.hpp"

namespace korvanta::zones {
namespace {

std::int64_t utc(const std::string& iso) { return utcMs(iso); }

class ZoneTime : public ::testing::Test {
 protected:
  void SetUp() override { tzdb::installOsTzDatabase(); }
};

// The same table the page's test reads: both builds must give these offsets.
TEST_F(ZoneTime, OffsetsAcrossChangesAndChangedRules) {
  std::ifstream in(std::string(KORVANTA_TEST_DATA_DIR) + "/zones/tz_offsets.json");
  ASSERT_TRUE(in);
  const nlohmann::json table = nlohmann::json::parse(in);
  ASSERT_GE(table["cases"].size(), 10u);
  for (const auto& c : table["cases"]) {
    const std::string tz = c["tz"];
    const std::int64_t at = utc(c["at"]);
    EXPECT_EQ(tzDatabase()->offsetMinutes(tz, at), c["offMin"].get<int>()) << tz << " " << c["at"];
    const std::optional<ZoneState> z = namedZoneState(tz, at);
    ASSERT_TRUE(z) << tz;
    EXPECT_EQ(z->offMin, c["offMin"].get<int>()) << tz << " " << c["at"];
  }
  EXPECT_EQ(tzDatabase()->offsetMinutes("Mars/Olympus_Mons", 0), std::nullopt);
}

TEST_F(ZoneTime, NauticalZoneTime) {
  const struct {
    double lon;
    int offMin;
  } cases[] = {{172.5, 720}, {-7.5, 0}, {7.5, 60}, {0, 0}, {-172.4, -660}, {-172.5, -660}, {-179.9, -720},
               {187.5, -660}, {-22.4, -60}, {-22.5, -60}, {-22.6, -120}, {180, 720}};
  for (const auto& c : cases) EXPECT_EQ(nauticalOffsetMin(c.lon), c.offMin) << c.lon;
  const ZoneState z = nauticalZone(103.8);
  EXPECT_EQ(z, (ZoneState{std::nullopt, 420, false, std::nullopt}));
}

TEST_F(ZoneTime, Labels) {
  const struct {
    int off;
    const char* text;
  } cases[] = {{0, "UTC"}, {60, "UTC+1"}, {330, "UTC+5:30"}, {345, "UTC+5:45"}, {-180, "UTC-3"}, {-570, "UTC-9:30"}, {840, "UTC+14"}};
  for (const auto& c : cases) EXPECT_EQ(offsetLabel(c.off), c.text);
}

TEST_F(ZoneTime, StateAndNextChange) {
  // 1 March: a northern zone's next change is summer time late in March.
  const std::optional<ZoneState> march = namedZoneState("Europe/Amsterdam", utc("2027-03-01T10:00:00Z"));
  ASSERT_TRUE(march);
  EXPECT_EQ(march->offMin, 60);
  EXPECT_FALSE(march->dst);
  ASSERT_TRUE(march->next);
  EXPECT_EQ(*march->next, (ZoneChange{utc("2027-03-28T01:00:00Z"), 120, true}));
  // The day of the change: before it from the day's cached state, after it worked out afresh.
  EXPECT_EQ(namedZoneState("Europe/Amsterdam", utc("2027-03-28T00:30:00Z"))->offMin, 60);
  const std::optional<ZoneState> after = namedZoneState("Europe/Amsterdam", utc("2027-03-28T12:00:00Z"));
  EXPECT_EQ(after->offMin, 120);
  EXPECT_TRUE(after->dst);
  EXPECT_EQ(after->next, (ZoneChange{utc("2027-10-31T01:00:00Z"), 60, false}));
  // Southern summer is daylight saving too; a zone without changes has no next one.
  EXPECT_TRUE(namedZoneState("Australia/Sydney", utc("2027-01-10T00:00:00Z"))->dst);
  const std::optional<ZoneState> sg = namedZoneState("Asia/Singapore", utc("2027-04-12T00:00:00Z"));
  EXPECT_EQ(*sg, (ZoneState{"Asia/Singapore", 480, false, std::nullopt}));
  // Unknown names and stops without a zone fall back to nautical time.
  EXPECT_EQ(namedZoneState("Mars/Olympus_Mons", 0), std::nullopt);
  EXPECT_EQ(stopZone("Mars/Olympus_Mons", -40, 0), nauticalZone(-40));
  EXPECT_EQ(stopZone("", 103.8, 0).offMin, 420);
}

TEST_F(ZoneTime, FieldTextsAndTyping) {
  const std::int64_t etd = utc("2027-03-27T12:00:00Z");
  EXPECT_EQ(timeFieldText(etd, 60, true), "Mar 27, 2027 \u00b7 13:00");
  EXPECT_EQ(timeFieldText(etd, 60, false), "Mar 27, 2027 \u00b7 1:00 PM");
  EXPECT_EQ(timeFieldText(utc("2027-03-27T00:05:00Z"), 0, false), "Mar 27, 2027 \u00b7 12:05 AM");
  EXPECT_EQ(timeFieldText(utc("2027-12-31T20:00:00Z"), 480, true), "Jan 1, 2028 \u00b7 04:00");
  // Typed values are the wall time of the field's zone.
  const struct {
    const char* text;
    int offMin;
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"Mar 27, 2027 \u00b7 13:00", 60, etd},
      {"Mar 27, 2027 \u00b7 1:00 PM", 60, etd},
      {"march 27 2027 13:00", 60, etd},
      {"2027-03-27 13:00", 60, etd},
      {"2027-03-27T12:00", 0, etd},
      {"2027-03-27 12:00 AM", 0, utc("2027-03-27T00:00:00Z")},
      {"Feb 29, 2027 \u00b7 10:00", 0, std::nullopt},
      {"2027-13-01 10:00", 0, std::nullopt},
      {"2027-03-27 24:00", 0, std::nullopt},
      {"tomorrow", 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTimeField(c.text, c.offMin), c.ms) << c.text;
}

TEST_F(ZoneTime, TypedTimesTakeTheOffsetOfTheirOwnDate) {
  // Shown in March (UTC+1), typed for July (UTC+2) and January (UTC+1); at sea the band's offset.
  EXPECT_EQ(parseTimeFieldIn("2027-07-01 10:00", "Europe/Brussels", 4.1), utc("2027-07-01T08:00:00Z"));
  EXPECT_EQ(parseTimeFieldIn("2027-01-10 10:00", "Europe/Brussels", 4.1), utc("2027-01-10T09:00:00Z"));
  EXPECT_EQ(parseTimeFieldIn("2027-07-01 10:00", "Europe/London", -1.4), utc("2027-07-01T09:00:00Z"));
  EXPECT_EQ(parseTimeFieldIn("2027-07-01 10:00", "", 100.0), utc("2027-07-01T03:00:00Z"));
  // Just after the autumn change the later offset holds.
  EXPECT_EQ(parseTimeFieldIn("2027-10-31 04:00", "Europe/Brussels", 4.1), utc("2027-10-31T03:00:00Z"));
  EXPECT_EQ(parseTimeFieldIn("not a time", "Europe/Brussels", 4.1), std::nullopt);
}

}  // namespace
}  // namespace korvanta::zones

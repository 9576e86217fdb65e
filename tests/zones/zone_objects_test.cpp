// Zones as chart objects: names, notes, attributions, skipped corridors and parts.
#include "zones/zone_objects.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanta::zones {
namespace {

std::vector<geo::LonLat> square(double x) { return {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}, {x, 0}}; }

TEST(ZoneObjectsTest, NamesNotesAttributionsAndParts) {
  RiskZoneSet set;
  RiskZone sa = makeRiskZone("sa-gulfs", "Gulfs área", "special-area", {square(0), square(5)});
  sa.source = "MARPOL Annex I reg. 1.11.5 / x (not yet in effect); Annex V reg. 1.14.5";
  sa.effective = "2008-08-01";
  sa.annexes = {"I", "V"};
  RiskZone hra = makeRiskZone("hra-somalia", "Somali Basin / Gulf of Aden (former HRA)", "hra", {square(10)});
  RiskZone irtc = makeRiskZone("irtc-gulf-of-aden", "IRTC", "corridor", {square(20)});
  set.zones = {sa, hra, irtc};
  const ZoneObjects o = zoneChartObjects(set, {});
  ASSERT_EQ(o.objects.size(), 3u);
  ASSERT_EQ(o.skipped.size(), 1u);
  EXPECT_EQ(o.skipped[0].first, "irtc-gulf-of-aden");
  EXPECT_EQ(o.skipped[0].second, kCorridorSkipped);
  EXPECT_EQ(o.stale, (std::vector<std::string>{"sa-gulfs", "hra-somalia"}));

  const ZoneChartObject& a = o.objects[0];
  EXPECT_TRUE(a.area);
  EXPECT_EQ(a.points.size(), 4u);
  EXPECT_EQ(a.name, "Gulfs area");
  EXPECT_EQ(a.title, "MARPOL Special Area");
  EXPECT_EQ(a.summary, "IMO MARPOL Annex I reg. 1.11.5/x. Korvanta drawing, planning only");
  EXPECT_EQ(a.part, (std::pair{0, 2}));
  EXPECT_EQ(o.objects[1].part, (std::pair{1, 2}));
  EXPECT_FALSE(a.danger);
  EXPECT_EQ(a.note,
            "Gulfs area\nMARPOL Special Area.\nSource: MARPOL Annex I reg. 1.11.5 / x (not yet in effect); Annex V reg. 1.14.5.\n"
            "In effect 1 Aug 2008.\nMARPOL Annex I / V.\n\nBoundary restated from IMO MARPOL Annex I reg. 1.11.5 / x (not yet in "
            "effect); Annex V reg. 1.14.5 (in effect 1 Aug 2008). Coordinates as adopted by the IMO; coastline sides drawn by Korvanta "
            "from Natural Earth (public domain). Not an IMO product; not endorsed by the IMO. Planning only - not for navigation. "
            "Check the current MARPOL text and MEPC.1/Circ.778.\n" +
                std::string(kZoneClosingLine));

  const ZoneChartObject& h = o.objects[2];
  EXPECT_EQ(h.name, "Somali Basin / Gulf of Aden - former HRA (withdrawn 2023)");
  EXPECT_TRUE(h.danger);
  EXPECT_EQ(h.summary, "FORMER HRA 2019, withdrawn 2023. Korvanta, ref only");
  EXPECT_FALSE(h.part);
  EXPECT_EQ(zoneDateText("2026-10-22"), "22 Oct 2026");
  EXPECT_EQ(zoneDateText("soon"), "soon");
}

}  // namespace
}  // namespace korvanta::zones

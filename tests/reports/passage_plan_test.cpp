// The passage plan's drawing layer and page layouts, measured with the real report fonts.
#include "reports/passage_plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "reports/draw_list.hpp"
#include "reports/plan_blocks.hpp"
#include "reports/report_fixtures.hpp"

namespace korvanta::reports {
namespace {

TEST(ReportFonts, EveryFaceHasTheCharactersTheReportUses) {
  for (std::size_t i = 0; i < kFaceCount; ++i) {
    const FontMetrics& m = fonts().at(static_cast<Face>(i));
    for (const char32_t cp : {U'A', U'0', U'\u00b7', U'\u2192', U'\u2026', U'\u2212', U'\u2264', U'\u00b0', U'\u2032', U'\u00b1',
                              U'\u2014', U'\u2013', U'\u00d6', U'\u00e9', U'\u00e3', U'\u015f', U'\u0131', U'\u00c5'}) {
      const Face drawn = fonts().drawingFace(static_cast<Face>(i), cp);
      EXPECT_NE(fonts().at(drawn).glyph(cp), 0) << faceKey(static_cast<Face>(i)) << " lacks U+" << std::hex << static_cast<unsigned>(cp);
    }
    EXPECT_GT(m.advanceEm(U'M'), 0.3);
  }
  // The mono faces are monospaced.
  EXPECT_DOUBLE_EQ(fonts().at(Face::M400).advanceEm(U'i'), fonts().at(Face::M400).advanceEm(U'W'));
  EXPECT_FALSE(FontMetrics::read("not a font"));
  // A text face without the arrow draws it from the mono face; accents stay in the text face.
  EXPECT_EQ(fonts().drawingFace(Face::A500, U'\u2192'), Face::M500);
  EXPECT_EQ(fonts().drawingFace(Face::Disp, U'\u2212'), Face::M700);
  EXPECT_EQ(fonts().drawingFace(Face::A500, U'\u00f6'), Face::A500);
}

TEST(DrawList, WidthFitAndWrap) {
  DrawPage page;
  PageCanvas c(fonts(), page);
  const double w = c.width("Rotterdam", Face::A500, 13);
  EXPECT_NEAR(c.width("Rotterdam", Face::A500, 13, 0.1), w + 9 * 1.3, 1e-9);  // spacing per character
  EXPECT_EQ(c.fit("Rotterdam", Face::A500, 13, w), "Rotterdam");              // fits as it is
  EXPECT_EQ(c.fit("Rotterdam", Face::A500, 13, 5), "");  // not even the ellipsis fits
  for (const double room : {20.0, 40.0, 60.0}) {
    const std::string f = c.fit("Gulf of Aden war-risk area", Face::A500, 13, room);
    EXPECT_TRUE(f.ends_with("\u2026")) << f;
    EXPECT_LE(c.width(f, Face::A500, 13), room + 1e-9) << f;
    EXPECT_FALSE(f.find(" \u2026") != std::string::npos) << "trailing space kept: " << f;
  }
  // The longest prefix that fits: one more character would not.
  const std::string f = c.fit("Strait of Malacca", Face::M400, 12, 80);
  EXPECT_EQ(f, "Strait of\u2026");  // 10 characters of 7.2 units; "Strait of M…" would need 86.4
  const std::vector<std::string> lines = c.wrap("Inside an ECA: compliant low-sulphur fuel Supercalifragilisticexpialidocious", Face::A500, 13, 120);
  ASSERT_GE(lines.size(), 3u);
  for (const std::string& l : lines) EXPECT_LE(c.width(l, Face::A500, 13), 120 + 1e-9) << l;
  EXPECT_EQ(lines.front(), "Inside an ECA:");
}

TEST(DrawList, TextPlacement) {
  DrawPage page;
  PageCanvas c(fonts(), page);
  c.text("A\tb\r\x01", 100, 200, Face::M400, 10, {.lh = 20});
  c.text("göteborg", 300, 200, Face::A500, 10, {.lh = 20, .align = Align::Right, .upper = true});
  c.text("x", 400, 200, Face::A500, 10, {.ls = 0.5, .align = Align::Center});
  ASSERT_EQ(page.ops.size(), 3u);
  const auto& mono = std::get<TextOp>(page.ops[0]);
  EXPECT_EQ(mono.text, "A    b");
  EXPECT_NEAR(mono.baseline, 200 + (20 - 1.32 * 10) / 2 + 10.2, 1e-9);
  const auto& sans = std::get<TextOp>(page.ops[1]);
  EXPECT_EQ(sans.text, "G\u00d6TEBORG");
  EXPECT_NEAR(sans.baseline, 200 + (20 - 1.088 * 10) / 2 + 8.78, 1e-9);
  EXPECT_NEAR(sans.x + c.width(sans.text, Face::A500, 10), 300, 1e-9);  // right edge at x
  const auto& centred = std::get<TextOp>(page.ops[2]);
  EXPECT_NEAR(centred.x + c.width("x", Face::A500, 10) / 2, 400, 1e-9);  // spacing after the last character ignored
  // A run the text face lacks is drawn from the mono face, right after the text before it.
  DrawPage mixed;
  PageCanvas m(fonts(), mixed);
  const double total = m.text("A \u2192 B", 10, 10, Face::A500, 12);
  ASSERT_EQ(mixed.ops.size(), 3u);
  EXPECT_EQ(std::get<TextOp>(mixed.ops[1]).face, Face::M500);
  EXPECT_NEAR(std::get<TextOp>(mixed.ops[2]).x, 10 + total - m.width(" B", Face::A500, 12), 1e-9);
  EXPECT_EQ(upperText("\u0131\u015f\u0131\u011f\u0131 \u00f1 \u00df"), "\u0131\u015e\u0131\u011e\u0131 \u00d1 \u00df");
}

TEST(PassagePlan, Steps) {
  const std::pair<double, double> cases[] = {{0.7, 1}, {1, 1}, {1.1, 2}, {2.2, 2.5}, {3, 5}, {6, 10}, {1064.9, 2000}, {2129.8, 2500}, {4000, 5000}};
  for (const auto& [min, step] : cases) EXPECT_DOUBLE_EQ(niceStep(min), step) << min;
}

TEST(PassagePlan, LabelsSpreadWithinTheirSpace) {
  // Close together: pushed apart downwards, then up from the bottom.
  const auto a = spreadLabels({0, 5, 6, 100}, 14, 0, 110, {});
  EXPECT_EQ(*a[0], 0);
  EXPECT_EQ(*a[1], 14);
  EXPECT_EQ(*a[2], 28);
  EXPECT_EQ(*a[3], 100);
  const auto b = spreadLabels({90, 95, 100, 108}, 14, 0, 100, {});
  EXPECT_EQ(*b[3], 100);
  EXPECT_EQ(*b[0], 58);
  // Too many: the kept ones stay, the others take what is left, none leaves the space.
  const auto c = spreadLabels({0, 1, 2, 3, 50, 51, 99}, 20, 0, 100, {true, false, false, false, false, false, true});
  EXPECT_EQ(*c[0], 0);
  EXPECT_EQ(*c[6], 99);
  EXPECT_FALSE(c[1]);
  EXPECT_EQ(*c[4], 50);
  EXPECT_FALSE(c[5]);
  for (const auto& y : c) {
    if (y) {
      EXPECT_TRUE(*y >= 0 && *y <= 100);
    }
  }
}

TEST(PassagePlan, ClockRowsShrinkThenGiveWay) {
  const ClockRows fit = clockRows(10, 300);
  EXPECT_EQ(fit.rowH, 20);
  EXPECT_EQ(fit.shown, 10u);
  const ClockRows shrunk = clockRows(17, 300);  // 17 × 20 > 300 ≥ 17 × 16
  EXPECT_NEAR(shrunk.rowH, 300.0 / 17, 1e-9);
  EXPECT_EQ(shrunk.shown, 17u);
  const ClockRows cut = clockRows(41, 300);  // 18 rows of 16: 17 listed, then the "… more" line
  EXPECT_EQ(cut.rowH, 16);
  EXPECT_EQ(cut.shown, 17u);
}

TEST(PassagePlan, AreaTablesContinueOnTheNextPage) {
  // Thirty environmental areas: 24 rows fit under the first page's blocks ((1046 − 398 − 54) / 24
  // = 24.75), the rest continue on page 2 with the security table.
  const AreasLayout l = layoutAreas(30, 2);
  ASSERT_EQ(l.parts.size(), 3u);
  EXPECT_EQ(l.parts[0].page, 0);
  EXPECT_EQ(l.parts[0].to, 24u);
  EXPECT_FALSE(l.parts[0].continued);
  EXPECT_EQ(l.parts[1].page, 1);
  EXPECT_TRUE(l.parts[1].continued);
  EXPECT_EQ(l.parts[1].from, 24u);
  EXPECT_EQ(l.parts[1].to, 30u);
  EXPECT_DOUBLE_EQ(l.parts[1].y, 202);
  EXPECT_TRUE(l.parts[2].security);
  EXPECT_EQ(l.pages, 2);
  EXPECT_EQ(l.closingPage, 1);
  // Few areas: everything and the closing blocks on one page.
  const AreasLayout few = layoutAreas(6, 3);
  EXPECT_EQ(few.pages, 1);
  EXPECT_DOUBLE_EQ(few.closingY, 902);
  // Tables ending below y 900 push the closing blocks onto a page of their own.
  const AreasLayout full = layoutAreas(12, 4);
  EXPECT_GT(full.parts.back().y + 54 + 4 * 24, 900);
  EXPECT_EQ(full.pages, 2);
  EXPECT_EQ(full.closingPage, 1);
  EXPECT_DOUBLE_EQ(full.closingY, 202);
}

TEST(PassagePlan, FivePagesWithTheSectionsInOrder) {
  const VoyageReport r = sampleReport(6, 4, true, 0);
  const DrawDoc doc = passagePlan(r, {&fonts(), nullptr, std::nullopt});
  ASSERT_EQ(doc.pages.size(), 5u);
  EXPECT_EQ(doc.title, "Voyage report, G\u00f6teborg to S\u00e3o Sebasti\u00e3o");
  EXPECT_EQ(doc.subject, "For planning only. Not for navigation. Planned 20 Dec 2026.");
  const char* sections[] = {"Passage at a glance", "The route", "Areas crossed", "Warnings on route", "Publications"};
  for (std::size_t p = 0; p < 5; ++p) {
    EXPECT_TRUE(pageHas(doc.pages[p], sections[p])) << p;
    EXPECT_TRUE(pageHas(doc.pages[p], "0" + std::to_string(p + 1) + " / 05")) << p;
  }
  EXPECT_TRUE(pageHas(doc.pages[0], "12,000"));
  EXPECT_TRUE(pageHas(doc.pages[0], "feed not read"));
  EXPECT_TRUE(pageHas(doc.pages[0], "20 Dec 2026"));
  EXPECT_TRUE(pageHas(doc.pages[0], "09:00 local \u00b7 UTC+1 (CET)"));
  EXPECT_TRUE(pageHas(doc.pages[1], "G\u00f6teborg"));
  EXPECT_TRUE(pageHas(doc.pages[3], "The NAVAREA warnings could not be read for this report."));
  EXPECT_TRUE(pageHas(doc.pages[4], "No e-NP volume covers this track."));
  // The long heading is fitted between the name and the page number.
  EXPECT_TRUE(pageHas(doc.pages[0], "\u2026"));
}

TEST(PassagePlan, NoTextLeavesThePageOrItsBox) {
  for (const bool etd : {true, false}) {
    const VoyageReport r = sampleReport(45, 30, etd, 120);
    const DrawDoc doc = passagePlan(r, {&fonts(), nullptr, std::nullopt});
    DrawPage scratch;
    PageCanvas c(fonts(), scratch);
    for (const DrawPage& page : doc.pages) {
      for (const DrawOp& op : page.ops) {
        const auto* t = std::get_if<TextOp>(&op);
        if (!t) continue;
        const double w = c.width(t->text, t->face, t->size, t->ls) - t->ls * t->size;
        EXPECT_GE(t->x, 39.5) << t->text;
        EXPECT_LE(t->x + w, 754.5) << t->text;
        EXPECT_LE(t->baseline, 1100) << t->text;
      }
    }
  }
}

TEST(PassagePlan, WithoutEtd) {
  const DrawDoc doc = passagePlan(sampleReport(3, 0, false, 0), {&fonts(), nullptr, std::nullopt});
  EXPECT_TRUE(pageHas(doc.pages[0], "No ETD set"));
  EXPECT_TRUE(pageHas(doc.pages[0], "No ETA set"));
  EXPECT_TRUE(pageHas(doc.pages[2], "The route crosses no environmental area."));
  EXPECT_TRUE(pageHas(doc.pages[2], "The route crosses no security area."));
  const std::vector<std::string> route = texts(doc.pages[1]);
  EXPECT_GE(std::count(route.begin(), route.end(), "\u2014"), 4);  // card columns and clock times
}

TEST(PassagePlan, ManyClockChangesGiveWayToTheMoreLine) {
  const DrawDoc doc = passagePlan(sampleReport(41, 2, true, 0), {&fonts(), nullptr, std::nullopt});
  EXPECT_TRUE(pageHas(doc.pages[1], "40 CHANGES"));
  EXPECT_TRUE(pageHas(doc.pages[1], " more, the last UTC\u22124 at 10,000 nm"));
}

TEST(PassagePlan, LongListsContinueOnFurtherPages) {
  const DrawDoc doc = passagePlan(sampleReport(5, 30, true, 120), {&fonts(), nullptr, std::nullopt});
  // Areas: two pages; warnings: 120 rows of 17 over three pages.
  ASSERT_EQ(doc.pages.size(), 2 + 2 + 3 + 1u);
  EXPECT_TRUE(pageHas(doc.pages[3], "ENVIRONMENTAL & SECURITY \u00b7 CONTINUED"));
  EXPECT_TRUE(pageHas(doc.pages[3], "C \u00b7 ENVIRONMENTAL AREAS \u00b7 CONTINUED"));
  EXPECT_TRUE(pageHas(doc.pages[5], "NAVAREA WARNINGS \u00b7 CONTINUED"));
  EXPECT_TRUE(pageHas(doc.pages[5], "C \u00b7 BY NAVAREA, IN ROUTE ORDER \u00b7 CONTINUED"));
  EXPECT_TRUE(pageHas(doc.pages[6], "SUBJECT"));  // the column heads again
  EXPECT_TRUE(pageHas(doc.pages[7], "Publications"));
}

}  // namespace
}  // namespace korvanta::reports

// The drawing list as the page's PDF writer receives it: every page and operation of the list
// the native writer replays, field for field, after a trip through JSON text.
#include "reports/draw_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <sstream>
#include <utility>

#include "reports/passage_plan.hpp"
#include "reports/report_fixtures.hpp"
#include "text/base64.hpp"

namespace korvanta::reports {
namespace {

using nlohmann::json;

std::optional<Rgb> colorOf(const json& op, const char* key) {
  if (!op.contains(key)) return std::nullopt;
  return rgb(static_cast<std::uint32_t>(std::stoul(op[key].get<std::string>(), nullptr, 16)));
}

std::vector<double> dashOf(const json& op) { return op.contains("dash") ? op["dash"].get<std::vector<double>>() : std::vector<double>{}; }

std::vector<PathStep> stepsOf(const std::string& d) {
  std::vector<PathStep> out;
  std::istringstream in(d);
  char c = 0;
  while (in >> c) {
    PathStep s{c, 0, 0};
    if (c != 'Z') in >> s.x >> s.y;
    out.push_back(s);
  }
  return out;
}

// Compares one JSON operation with the operation the native writer gets.
struct SameOp {
  const json& j;
  void operator()(const TextOp& t) const {
    EXPECT_EQ(j["op"], "text");
    EXPECT_EQ(j["text"], t.text);
    EXPECT_DOUBLE_EQ(j["x"].get<double>(), t.x);
    EXPECT_DOUBLE_EQ(j["y"].get<double>(), t.baseline);
    EXPECT_EQ(j["face"], std::string(faceKey(t.face)));
    EXPECT_DOUBLE_EQ(j["size"].get<double>(), t.size);
    EXPECT_DOUBLE_EQ(j["ls"].get<double>(), t.ls);
    EXPECT_EQ(colorOf(j, "color"), t.color);
  }
  void operator()(const LineOp& l) const {
    EXPECT_EQ(j["op"], "line");
    EXPECT_EQ((std::array{j["x1"].get<double>(), j["y1"].get<double>(), j["x2"].get<double>(), j["y2"].get<double>()}),
              (std::array{l.x1, l.y1, l.x2, l.y2}));
    EXPECT_DOUBLE_EQ(j["width"].get<double>(), l.width);
    EXPECT_EQ(colorOf(j, "color"), l.color);
    EXPECT_EQ(dashOf(j), l.dash);
  }
  void operator()(const RectOp& r) const {
    EXPECT_EQ(j["op"], "rect");
    EXPECT_EQ((std::array{j["x"].get<double>(), j["y"].get<double>(), j["w"].get<double>(), j["h"].get<double>()}),
              (std::array{r.x, r.y, r.w, r.h}));
    EXPECT_EQ(colorOf(j, "fill"), r.fill);
    EXPECT_EQ(colorOf(j, "stroke"), r.stroke);
    EXPECT_DOUBLE_EQ(j["width"].get<double>(), r.width);
    EXPECT_EQ(dashOf(j), r.dash);
  }
  void operator()(const CircleOp& c) const {
    EXPECT_EQ(j["op"], "circle");
    EXPECT_EQ((std::array{j["cx"].get<double>(), j["cy"].get<double>(), j["r"].get<double>()}), (std::array{c.cx, c.cy, c.r}));
    EXPECT_EQ(colorOf(j, "fill"), c.fill);
    EXPECT_EQ(colorOf(j, "stroke"), c.stroke);
    EXPECT_DOUBLE_EQ(j["width"].get<double>(), c.width);
  }
  void operator()(const PathOp& p) const {
    EXPECT_EQ(j["op"], "path");
    const std::vector<PathStep> steps = stepsOf(j["d"].get<std::string>());
    ASSERT_EQ(steps.size(), p.steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].op, p.steps[i].op) << i;
      EXPECT_NEAR(steps[i].x, p.steps[i].x, 0.005) << i;
      EXPECT_NEAR(steps[i].y, p.steps[i].y, 0.005) << i;
    }
    EXPECT_EQ(colorOf(j, "fill"), p.fill);
    EXPECT_EQ(colorOf(j, "stroke"), p.stroke);
    EXPECT_DOUBLE_EQ(j["width"].get<double>(), p.width);
    EXPECT_EQ(j["round"].get<bool>(), p.round);
  }
  void operator()(const ClipOp& c) const {
    EXPECT_EQ(j["op"], "clip");
    EXPECT_EQ((std::array{j["x"].get<double>(), j["y"].get<double>(), j["w"].get<double>(), j["h"].get<double>()}),
              (std::array{c.x, c.y, c.w, c.h}));
  }
  void operator()(const UnclipOp&) const { EXPECT_EQ(j["op"], "unclip"); }
  void operator()(const ImageOp& i) const {
    EXPECT_EQ(j["op"], "image");
    EXPECT_EQ(j["png"], text::base64(i.png));
    EXPECT_EQ((std::array{j["x"].get<double>(), j["y"].get<double>(), j["w"].get<double>(), j["h"].get<double>()}),
              (std::array{i.x, i.y, i.w, i.h}));
  }
};

void expectSameDoc(const DrawDoc& doc) {
  const json j = json::parse(drawDocJson(doc).dump());
  EXPECT_EQ(j["width"], doc.width);
  EXPECT_EQ(j["height"], doc.height);
  const std::pair<const char*, std::string> meta[] = {
      {"title", doc.title}, {"subject", doc.subject}, {"author", doc.author}, {"creator", doc.creator}, {"producer", doc.producer}};
  for (const auto& [key, value] : meta) EXPECT_EQ(j[key], value) << key;
  ASSERT_EQ(j["pages"].size(), doc.pages.size());
  for (std::size_t p = 0; p < doc.pages.size(); ++p) {
    const json& ops = j["pages"][p]["ops"];
    ASSERT_EQ(ops.size(), doc.pages[p].ops.size()) << "page " << p;
    for (std::size_t i = 0; i < ops.size(); ++i) std::visit(SameOp{ops[i]}, doc.pages[p].ops[i]);
  }
}

TEST(DrawJson, EveryKindOfOperation) {
  DrawDoc doc;
  doc.title = "Voyage report, G\u00f6teborg to Santos";
  doc.creator = "Korvanta \u00b7 example";
  DrawPage& page = doc.pages.emplace_back();
  page.ops = {
      TextOp{"G\u00d6TEBORG \u2192", 40.5, 88.25, Face::M700, 12, 0.08, colors::kAccent},
      LineOp{40, 70, 754, 70, 2, colors::kInk, {3, 2}},
      RectOp{40, 202, 714, 446, colors::kSea, std::nullopt, 0, {}},
      RectOp{50, 210, 100, 50, std::nullopt, colors::kInk, 1.5, {4, 4}},
      CircleOp{100, 300, 6, colors::kWhite, colors::kAccent, 1},
      ClipOp{40, 202, 714, 446},
      PathOp{{{'M', 1.25, 2.5}, {'L', 100.04, 3}, {'L', -12.5, 1050.75}, {'Z', 0, 0}}, colors::kLand, colors::kCoast, 0.6, true},
      UnclipOp{},
      ImageOp{std::string("\x89PNG\r\n\x1a\n\0\xff", 10), 40, 40, 22, 22},
  };
  expectSameDoc(doc);
  // Absent paint stays absent: the writer must not fill a stroked box.
  const json rect = drawDocJson(doc)["pages"][0]["ops"][3];
  EXPECT_FALSE(rect.contains("fill"));
  EXPECT_EQ(rect["stroke"], "0B0B0B");
}

TEST(DrawJson, APassagePlanWithItsMap) {
  const Coastline coast = {{{10, 40}, {20, 40}, {20, 50}, {10, 50}, {10, 40}}, {{-20, 10}, {-10, 10}, {-15, 20}, {-20, 10}}};
  const DrawDoc doc = passagePlan(sampleReport(6, 4, true, 5), {&fonts(), &coast, std::nullopt});
  ASSERT_EQ(doc.pages.size(), 5u);
  std::size_t paths = 0;
  for (const DrawOp& op : doc.pages[0].ops) paths += std::holds_alternative<PathOp>(op);
  EXPECT_GE(paths, 3u);  // two land rings and the track
  expectSameDoc(doc);
}

}  // namespace
}  // namespace korvanta::reports

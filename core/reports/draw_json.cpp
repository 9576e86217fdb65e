#include "reports/draw_json.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "text/base64.hpp"

namespace korvanta::reports {
namespace {

using nlohmann::json;

void paintFields(json& j, const std::optional<Rgb>& fill, const std::optional<Rgb>& stroke, double width) {
  if (fill) j["fill"] = hexColor(*fill);
  if (stroke) j["stroke"] = hexColor(*stroke);
  j["width"] = width;
}

// Path data with coordinates to 0.01 unit (the map rounds its own to 0.1).
std::string pathData(const std::vector<PathStep>& steps) {
  std::string d;
  d.reserve(steps.size() * 14);
  for (const PathStep& s : steps) {
    if (!d.empty()) d += ' ';
    if (s.op == 'Z') {
      d += 'Z';
    } else {
      fmt::format_to(std::back_inserter(d), "{} {:.2f} {:.2f}", s.op, s.x, s.y);
    }
  }
  return d;
}

struct OpJson {
  json operator()(const TextOp& t) const {
    return {{"op", "text"}, {"text", t.text}, {"x", t.x}, {"y", t.baseline}, {"face", std::string(faceKey(t.face))},
            {"size", t.size}, {"ls", t.ls}, {"color", hexColor(t.color)}};
  }
  json operator()(const LineOp& l) const {
    json j{{"op", "line"}, {"x1", l.x1}, {"y1", l.y1}, {"x2", l.x2}, {"y2", l.y2}, {"width", l.width}, {"color", hexColor(l.color)}};
    if (!l.dash.empty()) j["dash"] = l.dash;
    return j;
  }
  json operator()(const RectOp& r) const {
    json j{{"op", "rect"}, {"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}};
    paintFields(j, r.fill, r.stroke, r.width);
    if (!r.dash.empty()) j["dash"] = r.dash;
    return j;
  }
  json operator()(const CircleOp& c) const {
    json j{{"op", "circle"}, {"cx", c.cx}, {"cy", c.cy}, {"r", c.r}};
    paintFields(j, c.fill, c.stroke, c.width);
    return j;
  }
  json operator()(const PathOp& p) const {
    json j{{"op", "path"}, {"d", pathData(p.steps)}, {"round", p.round}};
    paintFields(j, p.fill, p.stroke, p.width);
    return j;
  }
  json operator()(const ClipOp& c) const { return {{"op", "clip"}, {"x", c.x}, {"y", c.y}, {"w", c.w}, {"h", c.h}}; }
  json operator()(const UnclipOp&) const { return {{"op", "unclip"}}; }
  json operator()(const ImageOp& i) const {
    return {{"op", "image"}, {"png", text::base64(i.png)}, {"x", i.x}, {"y", i.y}, {"w", i.w}, {"h", i.h}};
  }
};

}  // namespace

std::string hexColor(Rgb c) { return fmt::format("{:02X}{:02X}{:02X}", c.r, c.g, c.b); }

json drawDocJson(const DrawDoc& doc) {
  json pages = json::array();
  for (const DrawPage& page : doc.pages) {
    json ops = json::array();
    for (const DrawOp& op : page.ops) ops.push_back(std::visit(OpJson{}, op));
    pages.push_back({{"ops", std::move(ops)}});
  }
  return {{"width", doc.width},     {"height", doc.height},   {"title", doc.title},
          {"subject", doc.subject}, {"author", doc.author},   {"creator", doc.creator},
          {"producer", doc.producer}, {"pages", std::move(pages)}};
}

}  // namespace korvanta::reports

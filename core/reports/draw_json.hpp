// A drawn report (draw_list.hpp) as JSON, for the page's own PDF writer: the same pages and
// drawing operations the native writer replays, in layout units with y running down.
//
//   {width, height, title, subject, author, creator, producer, pages: [{ops: [Op]}]}
//   Op  {op: "text", text, x, y (baseline), face ("disp", "a500", …), size, ls, color}
//     | {op: "line", x1, y1, x2, y2, width, color, dash?: [on, off, …]}
//     | {op: "rect", x, y, w, h, fill?, stroke?, width, dash?}
//     | {op: "circle", cx, cy, r, fill?, stroke?, width}
//     | {op: "path", d: "M x y L x y … Z", fill?, stroke?, width, round}  (filled even-odd)
//     | {op: "clip", x, y, w, h} | {op: "unclip"}  (clips nest; "unclip" ends the latest)
//     | {op: "image", png (Base64), x, y, w, h}
//   Colours are six hex digits, "FB6415". Absent fill or stroke: not painted.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "reports/draw_list.hpp"

namespace korvanta::reports {

nlohmann::json drawDocJson(const DrawDoc& doc);

// "FB6415".
std::string hexColor(Rgb c);

}  // namespace korvanta::reports

#include "reports/passage_plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "reports/plan_blocks.hpp"

namespace korvanta::reports {
namespace {

using namespace colors;

constexpr double kRowArea = 24;         // areas table row
constexpr double kTableHead = 54;       // areas table label and column heads
constexpr double kAreasFirstY = 398;    // first table on the first areas page
constexpr double kClosingLimit = 900;   // a last table part ending below this pushes the closing blocks over
constexpr double kClosingY = 902;
constexpr double kClosingH = 144;
constexpr double kWarnRow = 17, kWarnRowMin = 15;
constexpr double kWarnFirstRows = 398;  // rows under the first page's table heading (352 + 46)
constexpr double kWarnNextRows = 248;

struct Section {
  int number;
  std::string label, title;
};

std::string twoDigits(int n) { return fmt::format("{:02}", n); }

std::string kn1(double v) { return fmt::format("{:.1f}", v); }

std::string nmText(double nm) { return groupedNumber(nm); }

}  // namespace

void pageFrame(PageCanvas& c, const std::string& headingText, const std::string& footer, const std::optional<std::string>& markPng,
               int page, int pages) {
  if (markPng) {
    c.image(*markPng, 40, 40, 22, 22);
  } else {
    // The mark: an orange tile with a white bow wave.
    c.fill(40, 40, 22, 22, kAccent);
    c.path({{'M', 45, 56}, {'L', 51, 45}, {'L', 57, 56}, {'Z', 0, 0}}, kWhite, std::nullopt, 0);
  }
  const double brandW = c.text("Korvanta", 70, 40, Face::Disp, 16, {.lh = 22});
  const double half = std::min(397 - (70 + brandW + 16), kRight - 90 - 397);
  const std::string heading = c.fit(upperText(cleanText(headingText)), Face::M400, 12, 2 * half, 0.06);
  c.text(heading, 397, 40, Face::M400, 12, {.lh = 22, .ls = 0.06, .align = Align::Center});
  c.text(twoDigits(page) + " / " + twoDigits(pages), kRight, 40, Face::M700, 12, {.lh = 22, .align = Align::Right});
  c.hline(kLeft, kRight, 70, 2, kInk);
  c.hline(kLeft, kRight, 1061, 2, kInk);
  c.text(c.fit(footer, Face::M500, 12, kContentW, 0.04), kRight, 1071, Face::M500, 12, {.ls = 0.04, .align = Align::Right, .upper = true});
}

void sectionTitle(PageCanvas& c, const std::string& num, const std::string& label, const std::string& titleText) {
  const double numW = c.width(num, Face::Disp, 118, -0.05);
  c.text(num, 40, 84, Face::Disp, 118, {.lh = 92, .ls = -0.05, .color = kAccent});
  const double x = 40 + std::max(181.0, numW + 18);
  c.text(c.fit(label, Face::M700, 12, kRight - x, 0.08), x, 113.7, Face::M700, 12, {.ls = 0.08, .upper = true});
  double size = 39;
  while (size > 24 && c.width(titleText, Face::Disp, size) > kRight - x) size -= 1;
  const std::string title = c.fit(titleText, Face::Disp, size, kRight - x);
  c.text(title, x, 138.1 + (39 - size) * 0.8, Face::Disp, size, {.lh = 35.9 * size / 39});
}

namespace {

void frame(PageCanvas& c, const VoyageReport& r, const ReportAssets& a, int page, int pages) {
  pageFrame(c, r.heading, r.plannedText, a.markPng, page, pages);
}

void sectionTitle(PageCanvas& c, const Section& s) { sectionTitle(c, twoDigits(s.number), s.label, s.title); }

}  // namespace

// A figure value with its unit after it: "8,312" disp + "nm".
void valueWithUnit(PageCanvas& c, const std::string& value, double size, Rgb color, const std::string& unit, double unitSize,
                   double x, double y) {
  const double w = c.text(value, x, y, Face::Disp, size, {.lh = size, .color = color});
  c.text(unit, x + w + 6, y + size * 0.45, Face::M700, unitSize, {.lh = size * 0.5});
}

namespace {

// ---- Page 1 ------------------------------------------------------------------------------------

void etaBlock(PageCanvas& c, double x, double y, double w, const std::string& label, const ReportPort& p, const char* none) {
  c.hline(x, x + w, y, 2, kInk);
  blockLabel(c, c.fit(label, Face::M700, 12, w, 0.08), x, y + 10);
  if (!p.ms) {
    c.text(none, x, y + 36, Face::A700, 15);
    return;
  }
  c.text(dateText(*p.ms), x, y + 30, Face::Disp, 28, {.lh = 32});
  c.text(clockText(*p.ms) + " UTC", x, y + 64, Face::M500, 14);
  c.text(c.fit(localLine(*p.local), Face::M700, 12, w), x, y + 84, Face::M700, 12, {.color = kAccent});
}

void summaryPage(PageCanvas& c, const VoyageReport& r, const ReportAssets& a) {
  drawSummaryMap(c, r, a.coastline);
  // Row 1.
  double y = 660;
  {
    const double x = colX(0), w = spanW(5);
    c.box(x, y, w, 150, 2, kAccent);
    blockLabel(c, "B \u00b7 Distance", x + 12, y + 12);
    blockLabelRight(c, "Pilot to pilot", x + w - 12, y + 12);
    valueWithUnit(c, nmText(r.totalNm), 74, kAccent, "nm", 21, x + 12, y + 50);
  }
  {
    const double x = colX(5), w = spanW(4);
    c.box(x, y, w, 150, 2, kInk);
    blockLabel(c, "C \u00b7 Passage", x + 12, y + 12);
    const auto [d, h] = daysHours(r.hours);
    double cx = x + 12;
    cx += c.text(std::to_string(d), cx, y + 64, Face::Disp, 40, {.lh = 44});
    cx += c.text("d", cx + 4, y + 82, Face::M700, 21) + 16;
    cx += c.text(fmt::format("{:.1f}", h), cx, y + 64, Face::Disp, 40, {.lh = 44});
    c.text("h", cx + 4, y + 82, Face::M700, 21);
  }
  {
    const double x = colX(9), w = spanW(3);
    c.fill(x, y, w, 150, kPanel);
    blockLabel(c, "D \u00b7 Speed", x + 12, y + 12);
    valueWithUnit(c, kn1(r.speedKn), 46, kInk, "kn", 21, x + 12, y + 60);
  }
  // Row 2.
  y += 160;
  etaBlock(c, colX(0), y, spanW(4) - 10, "E \u00b7 ETD \u00b7 " + r.from.stop.name, r.from, "No ETD set");
  etaBlock(c, colX(4), y, spanW(4) - 10, "F \u00b7 ETA \u00b7 " + r.to.stop.name, r.to, "No ETA set");
  {
    const double x = colX(8), w = spanW(4);
    c.box(x, y, w, 110, 2, kInk);
    blockLabel(c, "G \u00b7 Inside ECAs", x + 12, y + 12);
    valueWithUnit(c, nmText(r.ecaNm), 40, kInk, "nm", 21, x + 12, y + 46);
  }
  // Row 3.
  y += 120;
  const std::vector<SummaryTile> tiles = summaryTiles(r);
  for (int i = 0; i < 4; ++i) {
    const double x = colX(3 * i), w = spanW(3);
    c.fill(x, y, w, 110, kPanel);
    blockLabel(c, tiles[i].label, x + 12, y + 12);
    c.text(tiles[i].value, x + 12, y + 36, Face::Disp, 40, {.lh = 44});
    c.text(c.fit(tiles[i].caption, Face::M400, 12, w - 24), x + 12, y + 86, Face::M400, 12, {.color = kMid});
  }
}

// ---- Page 2 ------------------------------------------------------------------------------------

void portCard(PageCanvas& c, const VoyageReport& r, bool departure) {
  const ReportPort& p = departure ? r.from : r.to;
  const double x = departure ? colX(0) : colX(6), w = spanW(6), y = kBodyTop, inner = w - 24;
  c.box(x, y, w, 170, 2, departure ? kInk : kAccent);
  blockLabel(c, departure ? "A \u00b7 Departure" : "B \u00b7 Arrival", x + 12, y + 12, kAccent);
  blockLabelRight(c, departure ? "0 nm" : nmText(r.totalNm) + " nm \u00b7 " + kn1(r.speedKn) + " kn", x + w - 12, y + 12);
  double size = 38;
  while (size > 20 && c.width(p.stop.name, Face::Disp, size) > inner) size -= 2;
  c.text(c.fit(p.stop.name, Face::Disp, size, inner), x + 12, y + 32, Face::Disp, size, {.lh = 42});
  const std::string sub = p.stop.pilot.empty() ? positionDM(p.stop.lat, p.stop.lon) : "Pilot boarding \u00b7 " + p.stop.pilot;
  c.text(c.fit(sub, Face::A500, 14, inner), x + 12, y + 80, Face::A500, 14, {.color = kDark});
  c.hline(x + 12, x + w - 12, y + 106, 1, kGrey);
  // Columns sized to their widest values: a UN/LOCODE, then "20 Dec · 08:00".
  const double c1 = x + 12, c2 = c1 + c.width("XXXXX", Face::M700, 14) + 20,
               c3 = c2 + c.width("00 Mon \u00b7 00:00", Face::M700, 14) + 20;
  const char* heads[] = {"LOCODE", departure ? "ETD \u00b7 UTC" : "ETA \u00b7 UTC", "Local"};
  const double cols[] = {c1, c2, c3};
  for (int i = 0; i < 3; ++i) c.text(heads[i], cols[i], y + 116, Face::M500, 12, {.ls = 0.08, .upper = true, .color = kSoft});
  const double vy = y + 136;
  c.text(p.stop.locode.empty() ? "\u2014" : c.fit(p.stop.locode, Face::M700, 14, c2 - c1 - 8), c1, vy, Face::M700, 14);
  c.text(p.ms ? dayMonthText(*p.ms) + " \u00b7 " + clockText(*p.ms) : "\u2014", c2, vy, Face::M700, 14);
  if (p.local) {
    const double tw = c.text(p.local->time + " ", c3, vy, Face::M700, 14);
    c.text(c.fit(p.local->offset, Face::M700, 14, x + w - 12 - c3 - tw), c3 + tw, vy, Face::M700, 14, {.color = kAccent});
  } else {
    c.text("\u2014", c3, vy, Face::M700, 14);
  }
}

void routeFileBox(PageCanvas& c, const VoyageReport& r) {
  const double x = 462, y = 388, w = 292;
  c.box(x, y, w, 70, 2, kInk);
  blockLabel(c, "D \u00b7 Route file", x + 12, y + 10);
  if (!r.file) {
    c.text("No route file for this voyage", x + 12, y + 36, Face::A500, 13, {.color = kDark});
    return;
  }
  const ReportFile& f = *r.file;
  c.text(f.fmt + " \u00b7 " + std::to_string(f.total - f.zone - f.co) + " on track", x + 12, y + 30, Face::M400, 12);
  const double zw = c.text(std::to_string(f.zone) + " zone", x + 12, y + 46, Face::M400, 12, {.color = kAccent});
  c.text(" \u00b7 " + std::to_string(f.co) + " fuel C/O", x + 12 + zw, y + 46, Face::M400, 12);
  const double uw = c.width("wpts", Face::M700, 14);
  c.text("wpts", x + w - 12, y + 44, Face::M700, 14, {.align = Align::Right});
  c.text(std::to_string(f.total), x + w - 18 - uw, y + 20, Face::Disp, 40, {.lh = 44, .align = Align::Right});
}

}  // namespace

std::string clockChangeText(const zones::ClockEntry& e, bool first) {
  if (first) return "dep";
  if (e.dateLine != 0) return e.dateLine > 0 ? "date +1 d" : "date \u22121 d";
  return (e.change >= 0 ? "+" : "\u2212") + std::to_string(std::abs(e.change)) + " h";
}

namespace {

// Ends at the y where the load lines begin.
constexpr double kLoadLinesY = 812;

void clockTable(PageCanvas& c, const VoyageReport& r) {
  const double x = 462, w = 292;
  double y = 470;
  const std::size_t changes = r.clocks.empty() ? 0 : r.clocks.size() - 1;
  blockLabel(c, "E \u00b7 Ship's clock", x, y);
  blockLabelRight(c, std::to_string(changes) + (changes == 1 ? " change" : " changes"), x + w, y);
  y += 22;
  const double cols[] = {x, x + 66, x + 116, x + w};
  c.text("Zone", cols[0], y, Face::M500, 12, {.ls = 0.08, .upper = true, .color = kSoft});
  c.text("nm", cols[1], y, Face::M500, 12, {.ls = 0.08, .upper = true, .color = kSoft});
  c.text("Enters \u00b7 UTC", cols[2], y, Face::M500, 12, {.ls = 0.08, .upper = true, .color = kSoft});
  c.text("Clock", cols[3], y, Face::M500, 12, {.ls = 0.08, .align = Align::Right, .upper = true, .color = kSoft});
  y += 18;
  c.hline(x, x + w, y - 2, 1, kInk);
  const std::string note = clockNote(r);
  const std::vector<std::string> noteLines = c.wrap(note, Face::A500, 12, w);
  const double noteH = static_cast<double>(std::min<std::size_t>(noteLines.size(), 4)) * 15 + 6;
  const ClockRows rows = clockRows(r.clocks.size(), kLoadLinesY - 14 - noteH - y);
  for (std::size_t i = 0; i < rows.shown; ++i) {
    const zones::ClockEntry& e = r.clocks[i];
    const TextStyle st{.lh = rows.rowH};
    c.text(e.label, cols[0], y, Face::M800, 12, st);
    c.text(nmText(e.alongNm), cols[1], y, Face::M400, 12, st);
    c.text(e.atMs ? dayMonthText(*e.atMs) + " " + clockText(*e.atMs) : "\u2014", cols[2], y, Face::M400, 12, st);
    c.text(clockChangeText(e, i == 0), cols[3], y, Face::M700, 12,
           {.lh = rows.rowH, .align = Align::Right, .color = i == 0 ? kMid : kAccent});
    y += rows.rowH;
    c.hline(x, x + w, y - 0.5, 0.5, kGrey);
  }
  if (rows.shown < r.clocks.size()) {
    const zones::ClockEntry& last = r.clocks.back();
    const std::string more = fmt::format("\u2026 {} more, the last {} at {} nm", r.clocks.size() - rows.shown, last.label,
                                         nmText(last.alongNm));
    c.text(c.fit(more, Face::M400, 12, w), x, y, Face::M400, 12, {.lh = rows.rowH, .color = kMid});
    y += rows.rowH;
  }
  y += 6;
  for (std::size_t i = 0; i < noteLines.size() && i < 4; ++i) {
    c.text(i == 3 && noteLines.size() > 4 ? c.fit(noteLines[i] + " \u2026", Face::A500, 12, w) : noteLines[i], x, y, Face::A500,
           12, {.lh = 15, .color = kDark});
    y += 15;
  }
}

}  // namespace

// Up to `maxLines` lines of `s`, the last fitted with "…" when more would follow.
double linesOf(PageCanvas& c, const std::string& s, Face face, double size, double lh, double x, double y, double w,
               std::size_t maxLines, Rgb color) {
  std::vector<std::string> lines = c.wrap(s, face, size, w);
  if (lines.size() > maxLines) {
    std::string rest = lines[maxLines - 1];
    for (std::size_t i = maxLines; i < lines.size(); ++i) rest += " " + lines[i];
    lines.resize(maxLines);
    lines.back() = c.fit(rest, face, size, w);
  }
  for (const std::string& l : lines) {
    c.text(l, x, y, face, size, {.lh = lh, .color = color});
    y += lh;
  }
  return y;
}

namespace {

void loadLines(PageCanvas& c, const VoyageReport& r) {
  const double x = 462, w = 292;
  double y = kLoadLinesY;
  blockLabel(c, "F \u00b7 Load lines", x, y);
  blockLabelRight(c, "At the ports", x + w, y);
  y += 22;
  for (const bool dep : {true, false}) {
    const ReportPort& p = dep ? r.from : r.to;
    const double top = y;
    std::string head = std::string(dep ? "Departure" : "Arrival") + " \u00b7 " + p.stop.name;
    if (!p.stop.locode.empty()) head += " \u00b7 " + p.stop.locode;
    c.text(c.fit(head, Face::M500, 12, w - 52), x, y, Face::M500, 12, {.color = kMid});
    y += 16;
    const double textW = w - 52;
    if (p.loadLine.found) {
      y = linesOf(c, p.loadLine.label, Face::A700, 15, 18, x, y, textW, 2, kInk);
      y = linesOf(c, p.loadLine.note, Face::M400, 12, 15, x, y, textW, 2, kMid);
    } else {
      y = linesOf(c, "Outside the charted zones (ashore)", Face::A700, 15, 18, x, y, textW, 2, kInk);
    }
    c.box(x + w - 40, top, 40, 40, 1.5, p.loadLine.hot ? kAccent : kInk);
    c.text(p.loadLine.mark, x + w - 20, top, Face::Disp, 24, {.lh = 40, .align = Align::Center, .color = p.loadLine.hot ? kAccent : kInk});
    y = std::max(y, top + 44) + 8;
  }
  c.text("LL 1966 Annex II, on the planned dates.", x, 1050 - 15, Face::M400, 12, {.lh = 15, .color = kSoft});
}

void routePage(PageCanvas& c, const VoyageReport& r) {
  portCard(c, r, true);
  portCard(c, r, false);
  drawStripMap(c, r);
  routeFileBox(c, r);
  clockTable(c, r);
  loadLines(c, r);
}

// ---- Pages 3… ----------------------------------------------------------------------------------

}  // namespace

// "North Sea ECA" from "North Sea Emission Control Area (SOx)".
std::string shortAreaName(const ReportArea& a) {
  if (a.category != "eca") return "HRA";
  std::string s;
  int depth = 0;
  for (char ch : a.label) {
    if (ch == '(') ++depth;
    if (depth == 0) s += ch;
    if (ch == ')' && depth > 0) --depth;
  }
  const auto replaceAll = [&](std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
      if (std::string_view(s).substr(i, from.size()) == from) {
        out.append(to);
        i += from.size();
      } else {
        out += s[i++];
      }
    }
    s = std::move(out);
  };
  replaceAll("Emission Control Area", "ECA");
  for (std::string_view word : {"SOx", "NOx", "PM", " and ", "/", "+"}) replaceAll(word, word == " and " ? " " : "");
  std::string out;
  for (char ch : s) {
    if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += ch;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ',')) out.pop_back();
  return out;
}

namespace {

bool hatchedCategory(const std::string& category) { return category == "eca" || category == "hra"; }

void ecaBlocks(PageCanvas& c, const VoyageReport& r) {
  double x = colX(0), y = kBodyTop, w = spanW(4);
  c.box(x, y, w, 190, 2, kAccent);
  blockLabel(c, "A \u00b7 Inside ECAs", x + 12, y + 12);
  valueWithUnit(c, nmText(r.ecaNm), 56, kAccent, "nm", 21, x + 12, y + 40);
  if (!r.ecaNames.empty()) {
    c.text("inside Emission Control Areas", x + 12, y + 110, Face::A500, 13, {.color = kDark});
    linesOf(c, ecaNamesText(r), Face::A700, 13, 17, x + 12, y + 128, w - 24, 3, kInk);
  } else {
    c.text("The route does not enter", x + 12, y + 110, Face::A500, 13, {.color = kDark});
    c.text("an Emission Control Area", x + 12, y + 127, Face::A500, 13, {.color = kDark});
  }
  // B: the band along the whole route.
  x = colX(4);
  w = spanW(8);
  c.fill(x, y, w, 190, kPanel);
  blockLabel(c, "B \u00b7 Where, by distance", x + 12, y + 12);
  blockLabelRight(c, "0 \u2192 " + nmText(r.totalNm) + " nm", x + w - 12, y + 12);
  const double bx = x + 12, bw = w - 24, by = y + 84, total = std::max(r.totalNm, 1e-9);
  const auto at = [&](double nm) { return bx + std::clamp(nm / total, 0.0, 1.0) * bw; };
  c.fill(bx, by, bw, 16, kWhite);
  c.box(bx, by, bw, 16, 1, kInk);
  int row = 0;
  for (const ReportArea& a : r.areas) {
    if (!hatchedCategory(a.category)) continue;
    const Rgb color = a.category == "eca" ? kAccent : kInk;
    for (const auto& [s, e] : a.spans) c.hatch(at(s), by, std::max(at(e) - at(s), 1.5), 16, color);
    const double ly = by - 38 + (row % 2) * 17;
    c.line(at(a.first), ly + 14, at(a.first), by, 0.8, color);
    const double maxW = bx + bw - at(a.first);
    c.text(c.fit(shortAreaName(a), Face::M700, 12, std::max(maxW, 40.0)), at(a.first) + 3, ly, Face::M700, 12, {.lh = 14, .color = color});
    ++row;
  }
  std::string coNames;
  for (const ReportPoint& p : r.points) {
    if (p.kind != "co") continue;
    c.fill(at(p.alongNm) - 4, by + 4, 8, 8, kWhite);
    c.box(at(p.alongNm) - 4, by + 4, 8, 8, 1.2, kInk);
    coNames += (coNames.empty() ? "" : "  ") + p.name + " " + nmText(p.alongNm);
  }
  const double step = niceStep(r.totalNm / 4);
  const double endW = c.width(nmText(r.totalNm), Face::M700, 12);
  for (double d = step; d < r.totalNm; d += step) {
    const double tw = c.width(nmText(d), Face::M400, 12);
    if (at(d) + tw / 2 + 8 > bx + bw - endW || at(d) - tw / 2 - 8 < bx + 8) continue;
    c.line(at(d), by + 16, at(d), by + 22, 1, kInk);
    c.text(nmText(d), at(d), by + 24, Face::M400, 12, {.align = Align::Center, .color = kMid});
  }
  c.text("0", bx, by + 24, Face::M700, 12);
  c.text(nmText(r.totalNm), bx + bw, by + 24, Face::M700, 12, {.align = Align::Right});
  if (!coNames.empty()) {
    c.text(c.fit("C/O " + coNames, Face::M400, 12, bw), bx + bw, y + 190 - 26, Face::M400, 12, {.align = Align::Right, .color = kMid});
  }
}

void areaTable(PageCanvas& c, const VoyageReport& r, const std::vector<const ReportArea*>& rows, const TablePart& part,
               double largest) {
  const double y0 = part.y;
  std::string title = part.security ? "D \u00b7 Security areas" : "C \u00b7 Environmental areas";
  if (part.continued) title += " \u00b7 continued";
  blockLabel(c, title, kLeft, y0);
  if (!part.continued) c.text(std::to_string(rows.size()), kRight, y0 - 10, Face::Disp, 28, {.lh = 32, .align = Align::Right});
  const double cNo = kLeft, cArea = kLeft + 40, cType = kLeft + 350, cBar = kLeft + 490, barW = 160;
  const double hy = y0 + 28;
  const TextStyle head{.ls = 0.08, .upper = true, .color = kSoft};
  c.text("#", cNo, hy, Face::M500, 12, head);
  c.text("Area", cArea, hy, Face::M500, 12, head);
  c.text("Type", cType, hy, Face::M500, 12, head);
  c.text("0 \u2192 " + nmText(r.totalNm) + " nm", cBar, hy, Face::M500, 12, head);
  c.text("nm in", kRight, hy, Face::M500, 12, {.ls = 0.08, .align = Align::Right, .upper = true, .color = kSoft});
  c.hline(kLeft, kRight, y0 + kTableHead - 4, 1.5, kInk);
  double y = y0 + kTableHead;
  if (rows.empty()) {
    c.text(part.security ? "The route crosses no security area." : "The route crosses no environmental area.", kLeft, y,
           Face::A500, 13, {.lh = kRowArea, .color = kDark});
    return;
  }
  for (std::size_t i = part.from; i < part.to; ++i) {
    const ReportArea& a = *rows[i];
    const TextStyle st{.lh = kRowArea};
    c.text(fmt::format("{}{}", part.security ? "S" : "E", i + 1), cNo, y, Face::M700, 12, st);
    c.text(c.fit(a.label, Face::A500, 13, cType - cArea - 10), cArea, y, Face::A500, 13, st);
    const double chipW = std::min(c.width(a.typeLabel, Face::M700, 12) + 12, cBar - cType - 12);
    c.fill(cType, y + 4, chipW, 16, a.hot ? kAccent : kPanel);
    c.text(c.fit(a.typeLabel, Face::M700, 12, chipW - 12), cType + 6, y + 4, Face::M700, 12,
           {.lh = 16, .color = a.hot ? kWhite : kInk});
    c.fill(cBar, y + 9, barW, 6, kBar);
    const double bw = largest > 0 ? std::max(2.0, a.nm / largest * barW) : 2;
    if (a.hot) {
      c.box(cBar, y + 8, bw, 8, 1.5, kAccent);
    } else {
      c.fill(cBar, y + 9, bw, 6, kInk);
    }
    c.text(nmText(a.nm), kRight, y, Face::M700, 12, {.lh = kRowArea, .align = Align::Right});
    y += kRowArea;
    c.hline(kLeft, kRight, y - 0.5, 0.5, kGrey);
  }
}

void closingBlocks(PageCanvas& c, const VoyageReport& r, double y) {
  const bool eca = r.ecaNm > 0;
  const auto [keyTitle, lines] = keyBlock(r);
  double kx = colX(0), kw = spanW(12);
  if (eca) {
    const double x = colX(0), w = spanW(7);
    c.box(x, y, w, kClosingH, 2, kAccent);
    blockLabel(c, "E \u00b7 Fuel", x + 12, y + 12);
    blockLabelRight(c, "MARPOL Annex VI", x + w - 12, y + 12);
    linesOf(c,
            "Inside an ECA: compliant low-sulphur fuel or an approved equivalent. Complete the changeover before ECA-IN and "
            "record time, position and tank volumes.",
            Face::A500, 13, 18, x + 12, y + 36, w - 24, 5, kDark);
    kx = colX(7);
    kw = spanW(5);
  }
  c.fill(kx, y, kw, kClosingH, kPanel);
  blockLabel(c, std::string(eca ? "F" : "E") + keyTitle, kx + 12, y + 12);
  double ly = y + 36;
  for (const std::string& l : lines) ly = linesOf(c, l, Face::A500, 12, 15, kx + 12, ly, kw - 24, 3, kDark) + 3;
}

// ---- Pages … (warnings) ------------------------------------------------------------------------

struct WarnPart {
  std::size_t from = 0, to = 0;
  double rowH = kWarnRow;
};

std::vector<WarnPart> layoutWarnings(std::size_t n) {
  std::vector<WarnPart> parts;
  std::size_t at = 0;
  double top = kWarnFirstRows;
  do {
    const double room = kBodyBottom - top;
    WarnPart p{at, n, kWarnRow};
    const std::size_t left = n - at;
    if (left == 0 || room / static_cast<double>(left) >= kWarnRowMin) {
      p.rowH = left == 0 ? kWarnRow : std::min(kWarnRow, room / static_cast<double>(left));
    } else {
      p.to = at + static_cast<std::size_t>(room / kWarnRow);
    }
    parts.push_back(p);
    at = p.to;
    top = kWarnNextRows;
  } while (at < n);
  return parts;
}

}  // namespace

const char* atEtaText(const std::string& atEta) { return atEta == "ends" ? "Ends before ship passes" : "In force at ETA"; }

namespace {

void warningsPage(PageCanvas& c, const VoyageReport& r, const WarnPart& part, bool first) {
  const double total = std::max(r.totalNm, 1e-9);
  if (first) {
    double x = colX(0), y = kBodyTop, w = spanW(4);
    c.box(x, y, w, 138, 2, kAccent);
    blockLabel(c, "A \u00b7 On route", x + 12, y + 12);
    blockLabelRight(c, "\u2264 " + nmText(r.corridorNm) + " nm", x + w - 12, y + 12);
    c.text(r.warnings ? std::to_string(r.warnings->items.size()) : "\u2014", x + 12, y + 30, Face::Disp, 116,
           {.lh = 100, .color = kAccent});
    x = colX(4);
    w = spanW(8);
    c.fill(x, y, w, 138, kPanel);
    blockLabel(c, "B \u00b7 Where they sit, by distance", x + 12, y + 12);
    const double ax = x + 16, aw = w - 32, ay = y + 92;
    c.hline(ax, ax + aw, ay, 1.5, kInk);
    const double step = niceStep(r.totalNm / 4);
    for (double d = 0; d <= r.totalNm + 1e-6; d += step) {
      const double tx = ax + d / total * aw;
      c.line(tx, ay, tx, ay + 5, 1, kInk);
      c.text(nmText(d), tx, ay + 7, Face::M400, 12, {.align = Align::Center, .color = kMid});
    }
    if (r.warnings) {
      std::vector<int> stack(static_cast<std::size_t>(aw / 10) + 1, 0);
      for (const ReportWarning& wn : r.warnings->items) {
        const auto bucket = static_cast<std::size_t>(std::clamp(wn.alongNm / total, 0.0, 1.0) * aw / 10);
        if (stack[bucket] >= 5) continue;
        const double cx = ax + (static_cast<double>(bucket) + 0.5) * 10, cy = ay - 7 - stack[bucket]++ * 10;
        if (wn.atEta == "ends") {
          c.ring(cx, cy, 4, 1.2, kInk);
        } else if (wn.atEta == "late") {
          c.dot(cx, cy, 4, kAccent, kAccent);
        } else {
          c.dot(cx, cy, 4, kInk, kInk);
        }
      }
    }
    double lx = ax;
    c.dot(lx + 4, y + 40, 4, kAccent, kAccent);
    lx += c.text("In force at ETA", lx + 12, y + 33, Face::M400, 12) + 28;
    c.ring(lx + 4, y + 40, 4, 1.2, kInk);
    lx += c.text("Ends before ship passes", lx + 12, y + 33, Face::M400, 12) + 28;
    c.dot(lx + 4, y + 40, 4, kInk, kInk);
    c.text("In force now", lx + 12, y + 33, Face::M400, 12);
  }
  const double ty = first ? 352 : kBodyTop;
  std::string title = "C \u00b7 By NAVAREA, in route order";
  if (!first) title += " \u00b7 continued";
  blockLabel(c, title, kLeft, ty);
  if (!r.warnings) {
    linesOf(c, "The NAVAREA warnings could not be read for this report. Check the connection and make it again.", Face::A500,
            13, 18, kLeft, ty + 30, kContentW, 3, kDark);
    return;
  }
  const std::vector<ReportWarning>& items = r.warnings->items;
  if (items.empty()) {
    c.text("No NAVAREA warning in force within " + nmText(r.corridorNm) + " nm of the route.", kLeft, ty + 30, Face::A500, 13,
           {.color = kDark});
    return;
  }
  if (first) {
    std::string areas;
    for (const ReportWarning& wn : items) {
      if (areas.find(wn.area) == std::string::npos) areas += (areas.empty() ? "" : " \u00b7 ") + wn.area;
    }
    blockLabelRight(c, c.fit("NAVAREA " + areas + "  /  " + std::to_string(r.warnings->worldwide) + " worldwide", Face::M500, 12, 360),
                    kRight, ty);
  }
  const double cArea = kLeft, cNo = kLeft + 110, cSubj = kLeft + 190, cStatus = kLeft + 520;
  const TextStyle head{.ls = 0.08, .upper = true, .color = kSoft};
  c.text("NAVAREA", cArea, ty + 26, Face::M500, 12, head);
  c.text("No.", cNo, ty + 26, Face::M500, 12, head);
  c.text("Subject", cSubj, ty + 26, Face::M500, 12, head);
  c.text("Status", cStatus, ty + 26, Face::M500, 12, head);
  c.text("nm", kRight, ty + 26, Face::M500, 12, {.ls = 0.08, .align = Align::Right, .upper = true, .color = kSoft});
  c.hline(kLeft, kRight, ty + 44, 1.5, kInk);
  double y = ty + 46;
  for (std::size_t i = part.from; i < part.to; ++i) {
    const ReportWarning& wn = items[i];
    const TextStyle st{.lh = part.rowH};
    if (i == part.from || items[i - 1].area != wn.area) {
      const double aw = c.text(wn.area, cArea, y, Face::M800, 12, {.lh = part.rowH, .color = kAccent});
      c.text(c.fit(wn.country, Face::M400, 12, cNo - cArea - aw - 14), cArea + aw + 6, y, Face::M400, 12, st);
    }
    c.text(wn.no, cNo, y, Face::M400, 12, st);
    c.text(c.fit(wn.subject, Face::A500, 12, cStatus - cSubj - 10), cSubj, y, Face::A500, 12, st);
    if (wn.atEta == "ends") {
      c.ring(cStatus + 4, y + part.rowH / 2, 3.5, 1.2, kInk);
    } else {
      c.dot(cStatus + 4, y + part.rowH / 2, 3.5, kAccent, kAccent);
    }
    c.text(atEtaText(wn.atEta), cStatus + 12, y, Face::M400, 12, st);
    c.text(nmText(wn.alongNm), kRight, y, Face::M400, 12, {.lh = part.rowH, .align = Align::Right});
    y += part.rowH;
  }
}

// ---- Last page ---------------------------------------------------------------------------------

void publicationsPage(PageCanvas& c, const VoyageReport& r) {
  const double x = kLeft, w = 472.7;
  double y = kBodyTop;
  blockLabel(c, "D \u00b7 e-NP Sailing Directions needed", x, y);
  const std::size_t n = r.pubs ? r.pubs->size() : 0;
  c.text(r.pubs ? std::to_string(n) : "\u2014", x + w, y - 10, Face::Disp, 28, {.lh = 32, .align = Align::Right});
  const TextStyle head{.ls = 0.08, .upper = true, .color = kSoft};
  c.text("Vol.", x, y + 28, Face::M500, 12, head);
  c.text("Title", x + 70, y + 28, Face::M500, 12, head);
  c.text("nm of route in it", x + w, y + 28, Face::M500, 12, {.ls = 0.08, .align = Align::Right, .upper = true, .color = kSoft});
  c.hline(x, x + w, y + 46, 1.5, kInk);
  y += 50;
  if (n == 0) {
    c.text("No e-NP volume covers this track.", x, y + 4, Face::A500, 13, {.color = kDark});
  } else {
    const double room = kBodyBottom - y - 20;
    double rowH = std::min(19.0, room / static_cast<double>(n));
    std::size_t shown = n;
    if (rowH < 13) {
      rowH = 13;
      shown = static_cast<std::size_t>(room / 13) - 1;
    }
    double largest = 0;
    for (const ReportPub& p : *r.pubs) largest = std::max(largest, p.nm);
    for (std::size_t i = 0; i < shown; ++i) {
      const ReportPub& p = (*r.pubs)[i];
      const TextStyle st{.lh = rowH};
      c.text(p.code, x, y, Face::M800, 12, st);
      c.text(c.fit(p.title, Face::A500, 12, w - 70 - 112 - 70), x + 70, y, Face::A500, 12, st);
      c.fill(x + w - 60 - 112, y + rowH / 2 - 3, std::max(2.0, p.nm / largest * 112), 6, kInk);
      c.text(nmText(p.nm), x + w, y, Face::M400, 12, {.lh = rowH, .align = Align::Right});
      y += rowH;
    }
    if (shown < n) c.text(fmt::format("\u2026 and {} more", n - shown), x, y, Face::M400, 12, {.lh = rowH, .color = kMid});
  }
  // E: the other products.
  const double ex = x + w + 10, ew = kRight - ex;
  const std::size_t products = r.products ? r.products->size() : 0;
  const double eh = std::max(249.0, 60 + 43.0 * static_cast<double>(products));
  c.box(ex, kBodyTop, ew, eh, 2, kInk);
  blockLabel(c, "E \u00b7 Also needed", ex + 12, kBodyTop + 12);
  c.text("Other ADMIRALTY products", ex + 12, kBodyTop + 32, Face::A500, 13, {.color = kDark});
  double py = kBodyTop + 56;
  if (products == 0) c.text("\u2014", ex + 12, py, Face::M800, 12);
  for (std::size_t i = 0; i < products; ++i) {
    const ReportProduct& p = (*r.products)[i];
    c.text(c.fit(p.name, Face::M800, 12, ew - 24), ex + 12, py, Face::M800, 12);
    std::string list;
    for (const std::string& a : p.areas) list += (list.empty() ? "" : ", ") + a;
    const std::string areas = p.areas.empty() ? "\u2014" : (p.areas.size() == 1 ? "Area " : "Areas ") + list;
    c.text(c.fit(areas, Face::M400, 12, ew - 24), ex + 12, py + 17, Face::M400, 12, {.color = kMid});
    py += 43;
  }
}

}  // namespace

double niceStep(double minStep) {
  if (!(minStep > 0)) return 1;
  double p = std::pow(10.0, std::floor(std::log10(minStep)));
  for (;; p *= 10) {
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
      if (m * p >= minStep * (1 - 1e-12)) return m * p;
    }
  }
}

ClockRows clockRows(std::size_t count, double room) {
  constexpr double kRow = 20, kMin = 16;
  ClockRows r{kRow, count};
  const double n = static_cast<double>(count);
  if (count == 0 || n * kRow <= room) return r;
  if (n * kMin <= room) {
    r.rowH = room / n;
    return r;
  }
  r.rowH = kMin;
  const auto fit = static_cast<std::size_t>(std::max(0.0, room / kMin));
  r.shown = fit > 0 ? fit - 1 : 0;  // one row for the "… more" line
  return r;
}

AreasLayout layoutAreas(std::size_t envRows, std::size_t secRows) {
  AreasLayout l;
  int page = 0;
  double y = kAreasFirstY;
  for (const bool security : {false, true}) {
    const std::size_t n = security ? secRows : envRows;
    std::size_t at = 0;
    bool continued = false;
    do {
      double room = kBodyBottom - y - kTableHead;
      if (room < kRowArea) {
        ++page;
        y = kBodyTop;
        room = kBodyBottom - y - kTableHead;
      }
      const std::size_t fit = static_cast<std::size_t>(room / kRowArea);
      const std::size_t take = n == 0 ? 0 : std::min(n - at, fit);
      l.parts.push_back({security, at, at + take, continued, page, y});
      y += kTableHead + kRowArea * static_cast<double>(std::max<std::size_t>(take, 1)) + 16;
      at += take;
      continued = true;
    } while (at < n);
  }
  const double lastEnd = y - 16;
  l.closingPage = page;
  if (lastEnd > kClosingLimit) {
    l.closingPage = page + 1;
    l.closingY = kBodyTop;
  }
  l.pages = l.closingPage + 1;
  return l;
}

std::vector<SummaryTile> summaryTiles(const VoyageReport& r) {
  std::size_t env = 0, sec = 0;
  for (const ReportArea& area : r.areas) (area.security ? sec : env)++;
  return {
      {"H \u00b7 Environment", std::to_string(env), "areas crossed"},
      {"I \u00b7 Security", std::to_string(sec), "areas crossed"},
      r.warnings ? SummaryTile{"J \u00b7 NAVAREA", std::to_string(r.warnings->items.size()),
                               "warnings \u2264 " + nmText(r.corridorNm) + " nm"}
                 : SummaryTile{"J \u00b7 NAVAREA", "\u2014", "feed not read"},
      r.file ? SummaryTile{"K \u00b7 Route file", std::to_string(r.file->total), "waypoints \u00b7 RTZ"}
             : SummaryTile{"K \u00b7 Route file", "\u2014", "no route file"},
  };
}

std::pair<int, double> daysHours(double hours) {
  hours = std::max(0.0, hours);
  int d = static_cast<int>(hours / 24);
  double h = std::round((hours - d * 24) * 10) / 10;
  if (h >= 24) {
    ++d;
    h = 0;
  }
  return {d, h};
}

std::string localLine(const LocalTime& t) {
  std::string local = t.time + " local \u00b7 " + t.offset;
  if (!t.abbr.empty()) local += " (" + t.abbr + ")";
  return local;
}

std::string clockNote(const VoyageReport& r) {
  std::string ports;
  for (const ReportPort* p : {&r.from, &r.to}) {
    if (!p->local) continue;
    ports += (ports.empty() ? "" : ", ") + p->stop.name + " " + p->local->offset;
    if (!p->local->abbr.empty()) ports += " (" + p->local->abbr + ")";
  }
  std::string note = "Nautical zones (15\u00b0 bands); the Master sets the clock.";
  if (!ports.empty()) note += " Port local time: " + ports + ".";
  return note;
}

std::string ecaNamesText(const VoyageReport& r) {
  std::string names;
  for (const std::string& n : r.ecaNames) names += (names.empty() ? "" : " + ") + n;
  return names;
}

std::pair<std::string, std::vector<std::string>> keyBlock(const VoyageReport& r) {
  bool corridor = false, vra = false;
  for (const ReportArea& a : r.areas) {
    corridor = corridor || a.category == "corridor";
    vra = vra || a.category == "vra";
  }
  std::vector<std::string> lines;
  if (corridor) lines.push_back("Transit corridors: the nm shown is the length of track inside each corridor.");
  if (vra) lines.push_back("UKMTO VRA reporting is voluntary.");
  if (lines.empty()) lines.push_back("The nm shown is the length of track inside each area.");
  lines.push_back("SA = MARPOL Special Area");
  lines.push_back("PSSA = Particularly Sensitive Sea Area");
  return {corridor ? " \u00b7 Corridors & key" : " \u00b7 Key", lines};
}

std::vector<PlanRegion> planRegions(const VoyageReport& r) {
  std::size_t env = 0, sec = 0;
  for (const ReportArea& a : r.areas) (a.security ? sec : env)++;
  const auto areasPages = static_cast<std::size_t>(layoutAreas(env, sec).pages);
  return {{"map", 0, kLeft, kBodyTop, kContentW, 446},
          {"strip", 1, kLeft, 388, 412, 662},
          {"band", 2, colX(4), kBodyTop, spanW(8), 190},
          {"dots", 2 + areasPages, colX(4), kBodyTop, spanW(8), 138}};
}

DrawDoc passagePlan(const VoyageReport& r, const ReportAssets& assets) {
  DrawDoc doc;
  doc.title = "Voyage report, " + r.from.stop.name + " to " + r.to.stop.name;
  doc.subject = "For planning only. Not for navigation. " + r.plannedText + ".";
  doc.author = doc.producer = doc.creator = "Korvanta";

  std::vector<const ReportArea*> env, sec;
  double largest = 0;
  for (const ReportArea& a : r.areas) {
    (a.security ? sec : env).push_back(&a);
    largest = std::max(largest, a.nm);
  }
  const AreasLayout areas = layoutAreas(env.size(), sec.size());
  const std::vector<WarnPart> warn = layoutWarnings(r.warnings ? r.warnings->items.size() : 0);
  const int pages = 2 + areas.pages + static_cast<int>(warn.size()) + 1;
  doc.pages.resize(static_cast<std::size_t>(pages));
  const FontSet& fonts = *assets.fonts;
  int at = 0;
  const auto next = [&]() -> PageCanvas {
    PageCanvas c(fonts, doc.pages[static_cast<std::size_t>(at)]);
    ++at;
    frame(c, r, assets, at, pages);
    return c;
  };
  {
    PageCanvas c = next();
    sectionTitle(c, {1, "Passage summary", "Passage at a glance"});
    summaryPage(c, r, assets);
  }
  {
    PageCanvas c = next();
    sectionTitle(c, {2, "Ports, track, clocks and load lines", "The route"});
    routePage(c, r);
  }
  for (int p = 0; p < areas.pages; ++p) {
    PageCanvas c = next();
    sectionTitle(c, {3, p == 0 ? "Environmental & security" : "Environmental & security \u00b7 continued", "Areas crossed"});
    if (p == 0) ecaBlocks(c, r);
    for (const TablePart& part : areas.parts) {
      if (part.page == p) areaTable(c, r, part.security ? sec : env, part, largest);
    }
    if (p == areas.closingPage) closingBlocks(c, r, areas.closingY == kBodyTop ? kBodyTop : kClosingY);
  }
  for (std::size_t p = 0; p < warn.size(); ++p) {
    PageCanvas c = next();
    sectionTitle(c, {4, p == 0 ? "NAVAREA warnings" : "NAVAREA warnings \u00b7 continued", "Warnings on route"});
    warningsPage(c, r, warn[p], p == 0);
  }
  {
    PageCanvas c = next();
    sectionTitle(c, {5, "ADMIRALTY publications", "Publications"});
    publicationsPage(c, r);
  }
  return doc;
}

}  // namespace korvanta::reports

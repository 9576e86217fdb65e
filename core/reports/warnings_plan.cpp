#include "reports/warnings_plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "reports/plan_blocks.hpp"

namespace korvanta::reports {
namespace {

using namespace colors;

constexpr double kTableFirstRule = 344, kTableNextRule = 80;
constexpr double kTableBottom = 1052;
constexpr double kLabelBand = 26, kHeadRow = 20, kGroupRow = 24;
constexpr double kNoteRoom = 70;
constexpr double kTextTop = 80, kTextBottom = 1046, kBlockGap = 6, kTextLine = 15;
constexpr double kHeadBlock = 66;

std::string f1(double v) { return fmt::format("{:.1f}", v); }

std::string warningsCount(std::size_t n) { return n == 1 ? "warning" : "warnings"; }

// ---- The full texts -----------------------------------------------------------------------------

struct GroupPages {
  int first = 0, last = 0;  // 1-based page numbers
};

class TextPages {
 public:
  TextPages(const WarningsReport& r, const FontSet& fonts, DrawDoc& doc, int firstPage)
      : r_(r), fonts_(fonts), doc_(doc), firstPage_(firstPage), page_(firstPage) {}

  std::map<std::string, GroupPages> draw() {
    std::map<std::string, GroupPages> pages;
    for (const WarnGroup& g : r_.groups) {
      // A group starts on the first text page, or below the last group when its head and a
      // card's first lines fit there.
      if (page_ == firstPage_ || y_ + kHeadBlock + 120 > kTextBottom) newPage();
      pages[g.area].first = page_;
      head(g);
      for (const WarnItem& it : g.items) card(g, it);
      pages[g.area].last = page_;
    }
    return pages;
  }

 private:
  PageCanvas canvas() { return PageCanvas(fonts_, doc_.pages[static_cast<std::size_t>(page_ - 1)]); }

  void newPage() {
    ++page_;
    doc_.pages.resize(std::max(doc_.pages.size(), static_cast<std::size_t>(page_)));
    y_ = kTextTop;
  }

  void head(const WarnGroup& g) {
    PageCanvas c = canvas();
    c.hline(kLeft, kRight, y_, 3, kInk);
    const double nw = c.text(g.area, kLeft, y_ + 10, Face::Disp, 52, {.lh = 52, .color = kAccent});
    const double x = kLeft + nw + 14;
    const double w1 = c.text("NAVAREA " + g.area, x, y_ + 22, Face::Disp, 24, {.lh = 30});
    const double w2 = c.text(" \u00b7 ", x + w1, y_ + 22, Face::Disp, 24, {.lh = 30, .color = kAccent});
    c.text(c.fit(g.country, Face::Disp, 24, kRight - 200 - x - w1 - w2), x + w1 + w2, y_ + 22, Face::Disp, 24, {.lh = 30});
    const std::string right = fmt::format(" {} {}", warningsCount(g.items.size()), groupRange(r_, g));
    const double rw = c.text(right, kRight, y_ + 30, Face::M400, 12,
                             {.align = Align::Right, .color = kMid});
    c.text(std::to_string(g.items.size()), kRight - rw, y_ + 30, Face::M800, 12, {.align = Align::Right});
    y_ += kHeadBlock;
  }

  double metaLines(PageCanvas& c, const WarnItem& it, double x, double y, double w, bool draw) {
    const std::vector<std::string> meta = cardMeta(r_, it);
    for (const std::string& m : meta) {
      if (draw) c.text(c.fit(m, Face::M400, 12, w), x, y, Face::M400, 12, {.lh = 16, .color = kMid});
      y += 16;
    }
    return y;
  }

  void chip(PageCanvas& c, const WarnItem& it, double x, double y) {
    const Chip chip = cardChip(r_, it);
    const std::string& label = chip.text;
    const bool accent = chip.look == Chip::Look::Accent, dashed = chip.look == Chip::Look::Dashed;
    const double w = c.width(label, Face::M700, 12, 0.04) + 16;
    if (accent) {
      c.fill(x, y, w, 18, kAccent);
    } else {
      c.box(x, y, w, 18, 1, dashed ? kSoft : kInk, dashed ? std::vector<double>{3, 2} : std::vector<double>{});
    }
    c.text(label, x + 8, y, Face::M700, 12, {.lh = 18, .ls = 0.04, .upper = true, .color = accent ? kWhite : dashed ? kSoft : kInk});
  }

  void card(const WarnGroup& g, const WarnItem& it) {
    const double rightW = r_.kind == "route" ? 150 : 0;
    const double textW = kContentW - rightW;
    std::vector<std::string> subject;
    std::vector<std::string> body;
    {
      PageCanvas c = canvas();
      subject = c.wrap(it.subject, Face::A700, 14, textW);
      std::size_t from = 0;
      const std::string& t = it.text;
      while (from <= t.size()) {
        const std::size_t nl = t.find('\n', from);
        const std::string line = cleanText(t.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        const std::vector<std::string> wrapped = c.wrap(line, Face::M400, 12, kContentW);
        if (wrapped.empty()) body.emplace_back();
        body.insert(body.end(), wrapped.begin(), wrapped.end());
        if (nl == std::string::npos) break;
        from = nl + 1;
      }
      while (!body.empty() && body.back().empty()) body.pop_back();
    }
    const double metaH = (r_.kind == "route" || !it.hasPos) ? 32 : 16;
    const double headH = 10 + 18 + static_cast<double>(subject.size()) * 18 + metaH + 6 + 18 + 8;
    const double firstLines = std::min<double>(3, static_cast<double>(body.size()));
    if (y_ + headH + firstLines * kTextLine > kTextBottom) {
      newPage();
      head(g);
    }
    PageCanvas c = canvas();
    c.hline(kLeft, kRight, y_, 2, kInk);
    double y = y_ + 10;
    c.text("NAVAREA " + it.area + " " + it.no, kLeft, y, Face::M800, 13, {.lh = 18});
    if (r_.kind == "route") {
      const double uw = c.width("nm", Face::M700, 14);
      c.text("nm", kRight, y + 8, Face::M700, 14, {.align = Align::Right});
      const bool through = f1(it.offNm) == "0.0";
      c.text(f1(it.offNm), kRight - uw - 6, y, Face::Disp, 26, {.lh = 30, .align = Align::Right, .color = through ? kAccent : kInk});
      c.text(through ? "route passes through" : "from route", kRight, y + 34, Face::M500, 12,
             {.align = Align::Right, .color = through ? kAccent : kMid});
    }
    y += 18;
    for (const std::string& l : subject) {
      c.text(l, kLeft, y, Face::A700, 14, {.lh = 18});
      y += 18;
    }
    y = metaLines(c, it, kLeft, y, textW, true) + 6;
    chip(c, it, kLeft, y);
    y += 18 + 8;
    y_ = y;
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (y_ + kTextLine > kTextBottom) {
        newPage();
        head(g);
        PageCanvas k = canvas();
        k.text("NAVAREA " + it.area + " " + it.no + " \u00b7 continued", kLeft, y_, Face::M800, 13, {.lh = 18});
        y_ += 24;
      }
      PageCanvas k = canvas();
      k.text(body[i], kLeft, y_, Face::M400, 12, {.lh = kTextLine});
      y_ += kTextLine;
    }
    y_ += kBlockGap + 6;
  }

  const WarningsReport& r_;
  const FontSet& fonts_;
  DrawDoc& doc_;
  int firstPage_;
  int page_;
  double y_ = kTextTop;
};

// ---- The table ---------------------------------------------------------------------------------

struct TableRow {
  const WarnGroup* group = nullptr;
  const WarnItem* item = nullptr;  // none: the group's row
};

struct TablePage {
  std::vector<TableRow> rows;
};

double rowH(const WarningsReport& r, const TableRow& row) {
  if (!row.item) return kGroupRow;
  return r.kind == "route" ? 19 : 18;
}

std::vector<TablePage> paginateTable(const WarningsReport& r) {
  std::vector<TableRow> all;
  for (const WarnGroup& g : r.groups) {
    if (r.kind != "area") all.push_back({&g, nullptr});
    for (const WarnItem& it : g.items) all.push_back({&g, &it});
  }
  std::vector<TablePage> pages(1);
  double y = kTableFirstRule + kLabelBand + kHeadRow;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const TableRow& row = all[i];
    double need = rowH(r, row);
    if (!row.item && i + 1 < all.size()) need += rowH(r, all[i + 1]);  // a group row never ends a page
    const bool last = i + 1 == all.size() || (!row.item && i + 2 == all.size());
    if (last) need += kNoteRoom;
    if (y + need > kTableBottom && !pages.back().rows.empty()) {
      pages.emplace_back();
      y = kTableNextRule + kLabelBand + kHeadRow;
      if (row.item && r.kind != "area") {
        pages.back().rows.push_back({row.group, nullptr});  // a page starting with a warning repeats its group row
        y += kGroupRow;
      }
    }
    pages.back().rows.push_back(row);
    y += rowH(r, row);
  }
  return pages;
}

void summaryBoxes(PageCanvas& c, const WarningsReport& r) {
  const int n = r.kind == "area" ? 3 : 4;
  const double w = (kContentW - 10 * (n - 1)) / n, y = kBodyTop, h = 128;
  const WarnCounts counts = warnCounts(r);
  const std::size_t untilCancelled = counts.untilCancelled, withEnd = counts.withEnd, noPos = counts.noPosition, late = counts.late,
                    ended = counts.ended, noEnd = counts.noEnd;
  std::vector<std::string> areas;
  for (const WarnGroup& g : r.groups) areas.push_back(g.area);
  const auto box = [&](int i, const std::string& label) {
    const double x = kLeft + i * (w + 10);
    c.box(x, y, w, h, 2, i == 0 ? kAccent : kInk);
    blockLabel(c, c.fit(label, Face::M700, 12, w - 24, 0.08), x + 12, y + 12);
    return x + 12;
  };
  const auto lines = [&](double x, double top, const std::vector<std::pair<std::string, Rgb>>& ls) {
    for (const auto& [t, col] : ls) {
      c.text(c.fit(t, Face::M400, 12, w - 24), x, top, Face::M400, 12, {.lh = 16, .color = col});
      top += 16;
    }
  };
  const std::string feedDate = dateText(r.feedMs), feedTime = clockText(r.feedMs) + " UTC";
  double x = box(0, r.kind == "route" ? "A \u00b7 On route" : "A \u00b7 In force");
  c.text(std::to_string(r.total), x, y + 34, Face::Disp, 60, {.lh = 62, .color = kAccent});
  if (r.kind == "route") c.text("\u2264 " + groupedNumber(r.route->corridorNm) + " nm", x, y + 100, Face::M500, 12, {.color = kMid});
  if (r.kind == "route") {
    x = box(1, "B \u00b7 Areas");
    std::string joined;
    for (const std::string& a : areas) joined += (joined.empty() ? "" : " \u00b7 ") + a;
    linesOf(c, joined.empty() ? "\u2014" : joined, Face::Disp, 19, 22, x, y + 34, w - 24, 2, kInk);
    lines(x, y + 84, {{std::to_string(r.worldwide) + " in force", kInk}, {"worldwide", kMid}});
    x = box(2, "C \u00b7 At ETA");
    const double ly = y + 40;
    c.ring(x + 5, ly + 8, 4.5, 2.5, kAccent);
    c.text(std::to_string(late) + " in force", x + 16, ly, Face::M400, 12, {.lh = 16});
    warnMark(c, x + 5, ly + 30, "ends");
    c.text(std::to_string(ended) + " ended", x + 16, ly + 22, Face::M400, 12, {.lh = 16});
    c.dot(x + 5, ly + 52, 4, kInk, kInk);
    c.text(std::to_string(noEnd) + " no end date", x + 16, ly + 44, Face::M400, 12, {.lh = 16});
    x = box(3, "D \u00b7 Feed");
    std::vector<std::pair<std::string, Rgb>> l{{feedDate, kInk}, {feedTime, kInk}};
    if (r.route->etdMs) l.push_back({"ETD " + dayMonthText(*r.route->etdMs) + " " + clockText(*r.route->etdMs), kMid});
    l.push_back({f1(r.route->speedKn) + " kn", kMid});
    lines(x, y + 36, l);
  } else if (r.kind == "all") {
    x = box(1, "B \u00b7 Areas");
    c.text(std::to_string(areas.size()), x, y + 34, Face::Disp, 40, {.lh = 44});
    c.text(areas.size() == 1 ? "NAVAREA" : "NAVAREAs", x, y + 84, Face::M400, 12, {.color = kMid});
    x = box(2, "C \u00b7 Ends");
    lines(x, y + 36, {{std::to_string(untilCancelled) + " until cancelled", kInk}, {std::to_string(withEnd) + " end date", kInk},
                      {std::to_string(noPos) + " no position", kSoft}});
    x = box(3, "D \u00b7 Feed");
    lines(x, y + 36, {{feedDate, kInk}, {feedTime, kInk}, {"each area's", kMid}, {"own list", kMid}});
  } else {
    x = box(1, "B \u00b7 Ends");
    lines(x, y + 36, {{std::to_string(untilCancelled) + " until cancelled", kInk}, {std::to_string(withEnd) + " with an end date", kInk},
                      {std::to_string(noPos) + " no position", kSoft}});
    x = box(2, "C \u00b7 Feed");
    std::vector<std::pair<std::string, Rgb>> l{{feedDate, kInk}, {feedTime, kInk}, {navareaCountry(r.area) + "'s list", kMid}};
    if (r.areaAsOf) l.push_back({"as of " + shortDate(*r.areaAsOf), kMid});
    lines(x, y + 36, l);
  }
}

std::string noteText(const WarningsReport& r) {
  const std::string tail = " Warnings with no position are text only: they cannot be drawn on a user chart.";
  if (r.kind == "area") {
    return "Every NAVAREA " + r.area + " warning in force when the feed was read, oldest first, numbered as published." + tail;
  }
  std::string list;
  for (std::size_t i = 0; i < r.areas.size(); ++i) {
    if (i > 0) list += i + 1 == r.areas.size() ? " and " : ", ";
    list += r.areas[i];
  }
  return (r.areas.empty() ? std::string("Every NAVAREA warning in force") : "Every warning in force in NAVAREAs " + list) +
         " when the feed was read, by NAVAREA, oldest first within each, numbered as published." + tail;
}

void tablePage(PageCanvas& c, const WarningsReport& r, const TablePage& page, bool first, bool lastPage,
               const std::map<std::string, GroupPages>& textPages) {
  double y = first ? kTableFirstRule : kTableNextRule;
  c.hline(kLeft, kRight, y, 2, kInk);
  std::string label = r.kind == "route" ? "E \u00b7 By NAVAREA, in route order"
                      : r.kind == "all" ? "E \u00b7 By NAVAREA, in published order"
                                        : "D \u00b7 In published order";
  if (!first) label += " \u00b7 continued";
  blockLabel(c, label, kLeft, y + 8);
  int firstText = 0, lastText = 0;
  for (const auto& [area, p] : textPages) {
    firstText = firstText == 0 ? p.first : std::min(firstText, p.first);
    lastText = std::max(lastText, p.last);
  }
  if (firstText > 0) {
    blockLabelRight(c, firstText == lastText ? fmt::format("Full text: p. {}", firstText) : fmt::format("Full text: p. {}\u2013{}", firstText, lastText),
                    kRight, y + 8);
  }
  y += kLabelBand;
  const bool route = r.kind == "route";
  // Column x positions.
  const double subjW = route ? kContentW - (38 + 60 + 72 + 72 + 50 + 60 + 22) : kContentW - (72 + 84 + 84);
  std::vector<std::tuple<std::string, double, double, bool>> cols;  // heading, x, width, right-aligned
  double x = kLeft;
  const auto col = [&](const char* h, double w, bool right) {
    cols.emplace_back(h, x, w, right);
    x += w;
  };
  if (route) {
    col("Area", 38, false);
    col("No.", 60, false);
    col("Subject (as published)", subjW, false);
    col("Issued", 72, false);
    col("Ends", 72, false);
    col("Mile", 50, true);
    col("Off nm", 60, true);
    col("", 22, false);
  } else {
    col("No.", 72, false);
    col("Subject (as published)", subjW, false);
    col("Issued", 84, false);
    col("Ends", 84, false);
  }
  for (const auto& [h, cx, w, right] : cols) {
    c.text(h, right ? cx + w - 6 : cx, y, Face::M500, 12, {.lh = kHeadRow, .ls = 0.08, .align = right ? Align::Right : Align::Left, .upper = true, .color = kSoft});
  }
  y += kHeadRow;
  c.hline(kLeft, kRight, y - 1.5, 1.5, kInk);
  const auto colX = [&](std::size_t i) { return std::get<1>(cols[i]); };
  const auto colR = [&](std::size_t i) { return std::get<1>(cols[i]) + std::get<2>(cols[i]) - 6; };
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    const TableRow& row = page.rows[i];
    const double h = rowH(r, row);
    if (!row.item) {
      if (i > 0) c.hline(kLeft, kRight, y - 0.75, 1.5, kInk);
      const double aw = c.text("NAVAREA " + row.group->area, kLeft, y, Face::M800, 12, {.lh = h, .color = kAccent});
      c.text(row.group->country, kLeft + aw + 10, y, Face::A600, 13, {.lh = h});
      std::string right = std::to_string(row.group->items.size());
      if (const auto p = textPages.find(row.group->area); p != textPages.end()) {
        right += p->second.first == p->second.last ? fmt::format(" \u00b7 p. {}", p->second.first)
                                                   : fmt::format(" \u00b7 p. {}\u2013{}", p->second.first, p->second.last);
      }
      c.text(right, kRight, y, Face::M500, 12, {.lh = h, .align = Align::Right, .color = kMid});
      y += h;
      continue;
    }
    const WarnItem& it = *row.item;
    const TextStyle st{.lh = h};
    std::size_t k = 0;
    if (route) c.text(it.area, colX(k++), y, Face::M800, 12, st);
    c.text(it.no, colX(k++), y, Face::M700, 12, st);
    {
      const double sw = std::get<2>(cols[k]) - 8;
      const std::string suffix = it.hasPos ? "" : " \u00b7 no position";
      const double suffixW = suffix.empty() ? 0 : c.width(suffix, Face::A500, 12);
      const double w = c.text(c.fit(it.subject, Face::A500, 12, sw - suffixW), colX(k), y, Face::A500, 12, st);
      if (!suffix.empty()) c.text(suffix, colX(k) + w, y, Face::A500, 12, {.lh = h, .color = kSoft});
      ++k;
    }
    c.text(shortDateOr(it.issuedMs), colX(k++), y, Face::M400, 12, st);
    c.text(shortDateOr(it.cancelsMs), colX(k++), y, Face::M400, 12, st);
    if (route) {
      c.text(groupedNumber(it.alongNm), colR(k++), y, Face::M400, 12, {.lh = h, .align = Align::Right});
      const bool zero = f1(it.offNm) == "0.0";
      c.text(f1(it.offNm), colR(k++), y, zero ? Face::M800 : Face::M400, 12, {.lh = h, .align = Align::Right, .color = zero ? kAccent : kInk});
      warnMark(c, colX(k) + 11, y + h / 2, it.atEta);
    }
    y += h;
    c.hline(kLeft, kRight, y - 0.25, 0.5, kGrey);
  }
  if (!lastPage) return;
  y += 14;
  if (route) {
    double nx = kLeft;
    const double noteW = kContentW - 200;
    struct Part {
      std::string t;
      Face face;
      Rgb color;
    };
    std::vector<Part> parts{{"Mile", Face::A700, kInk}, {": where on the route. ", Face::A500, kDark}, {"Off nm", Face::A700, kInk},
                            {": from the warning's nearest point to the route (", Face::A500, kDark}, {"0.0", Face::A700, kAccent},
                            {" = the route passes through it).", Face::A500, kDark}};
    if (!r.route->chartName.empty()) {
      parts.push_back({" The same warning numbers as the ECDIS user chart ", Face::A500, kDark});
      parts.push_back({r.route->chartName, Face::A700, kInk});
      parts.push_back({".", Face::A500, kDark});
    }
    double ny = y;
    // The parts flow as one paragraph, word by word.
    bool spaceBefore = false;
    for (const Part& p : parts) {
      for (std::size_t i = 0; i < p.t.size();) {
        if (p.t[i] == ' ') {
          spaceBefore = true;
          ++i;
          continue;
        }
        const std::size_t j = std::min(p.t.find(' ', i), p.t.size());
        const std::string word = p.t.substr(i, j - i);
        i = j;
        std::string piece = word;
        if (spaceBefore && nx > kLeft) piece.insert(piece.begin(), ' ');
        double pw = c.width(piece, p.face, 12);
        if (nx + pw > kLeft + noteW) {
          nx = kLeft;
          ny += 16;
          piece = word;
          pw = c.width(piece, p.face, 12);
        }
        c.text(piece, nx, ny, p.face, 12, {.lh = 16, .color = p.color});
        nx += pw;
        spaceBefore = false;
      }
    }
    // The legend.
    const double lx = kRight - 180;
    warnMark(c, lx + 6, y + 8, "ends");
    c.text("ended", lx + 16, y, Face::M400, 12, {.lh = 16});
    warnMark(c, lx + 76, y + 8, "late");
    c.text("in force at ETA", lx + 86, y, Face::M400, 12, {.lh = 16});
  } else {
    linesOf(c, noteText(r), Face::A500, 12, 16, kLeft, y, kContentW, 4, kDark);
  }
}

}  // namespace

void warnMark(PageCanvas& c, double x, double y, const std::string& atEta) {
  if (atEta == "late") {
    c.ring(x, y, 4.5, 2.5, kAccent);
  } else if (atEta == "ends") {
    // A dashed ring: eight short arcs.
    for (int k = 0; k < 8; ++k) {
      std::vector<PathStep> steps;
      for (int s = 0; s <= 3; ++s) {
        const double a = (k + s / 3.0 * 0.55) * std::numbers::pi / 4;
        steps.push_back({s == 0 ? 'M' : 'L', x + 4.5 * std::cos(a), y + 4.5 * std::sin(a)});
      }
      c.path(std::move(steps), std::nullopt, kSoft, 1.2);
    }
  } else {
    c.dot(x, y, 3.5, kInk, kInk);
  }
}

DrawDoc warningsPlan(const WarningsReport& r, const ReportAssets& assets) {
  DrawDoc doc;
  doc.title = warningsTitle(r);
  doc.subject = "For planning only. Not for navigation. Feed " + r.feed + ".";
  doc.author = doc.producer = doc.creator = "Korvanta";
  const FontSet& fonts = *assets.fonts;
  const std::vector<TablePage> table = r.total > 0 ? paginateTable(r) : std::vector<TablePage>{};
  const int tablePages = std::max<int>(1, static_cast<int>(table.size()));
  doc.pages.resize(static_cast<std::size_t>(tablePages));
  const std::map<std::string, GroupPages> textPages = TextPages(r, fonts, doc, tablePages).draw();
  {
    PageCanvas c(fonts, doc.pages[0]);
    const std::string label = warningsLabel(r);
    sectionTitle(c, r.kind == "area" ? r.area : "01", label, "Warnings list");
    summaryBoxes(c, r);
    if (r.total == 0) {
      c.hline(kLeft, kRight, kTableFirstRule, 2, kInk);
      c.text(emptyReportText(r), kLeft, kTableFirstRule + 16, Face::A500, 14, {.color = kDark});
    }
  }
  for (std::size_t p = 0; p < table.size(); ++p) {
    PageCanvas c(fonts, doc.pages[p]);
    tablePage(c, r, table[p], p == 0, p + 1 == table.size(), textPages);
  }
  const int pages = static_cast<int>(doc.pages.size());
  for (int p = 0; p < pages; ++p) {
    PageCanvas c(fonts, doc.pages[static_cast<std::size_t>(p)]);
    pageFrame(c, r.heading, "Feed " + r.feed, assets.markPng, p + 1, pages);
  }
  return doc;
}

}  // namespace korvanta::reports

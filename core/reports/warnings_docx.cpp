#include <fmt/format.h>

#include "reports/plan_blocks.hpp"
#include "reports/voyage_docx.hpp"
#include "reports/warnings_plan.hpp"
#include "reports/warnings_report.hpp"

namespace korvanta::reports {
namespace {

using namespace colors;
using docx::Cell;
using docx::ListCell;
using docx::Row;

std::string para(std::string_view s, Face face, double size, Rgb color = kInk, docx::ParaStyle p = {}) {
  return docx::textPara(s, {.face = face, .size = size, .color = color}, p);
}

std::string f1(double v) { return fmt::format("{:.1f}", v); }

std::string summary(const WarningsReport& r) {
  const WarnCounts counts = warnCounts(r);
  const std::size_t untilCancelled = counts.untilCancelled, withEnd = counts.withEnd, noPos = counts.noPosition, late = counts.late,
                    ended = counts.ended, noEnd = counts.noEnd;
  std::string areas;
  for (const WarnGroup& g : r.groups) areas += (areas.empty() ? "" : " \u00b7 ") + g.area;
  const std::string feedDate = dateText(r.feedMs), feedTime = clockText(r.feedMs) + " UTC";
  std::vector<std::string> boxes;
  const auto lines = [](const std::vector<std::pair<std::string, Rgb>>& ls) {
    std::string out;
    for (const auto& [t, c] : ls) out += para(t, Face::M400, 12, c);
    return out;
  };
  if (r.kind == "route") {
    boxes.push_back(docx::blockLabel("A \u00b7 On route") + para(std::to_string(r.total), Face::Disp, 60, kAccent) +
                    para("\u2264 " + groupedNumber(r.route->corridorNm) + " nm", Face::M500, 12, kMid));
    boxes.push_back(docx::blockLabel("B \u00b7 Areas") + para(areas.empty() ? "\u2014" : areas, Face::Disp, 19) +
                    lines({{std::to_string(r.worldwide) + " in force", kInk}, {"worldwide", kMid}}));
    boxes.push_back(docx::blockLabel("C \u00b7 At ETA") +
                    docx::paragraph(docx::run("\u25cf ", {.face = Face::A500, .size = 12, .color = kAccent}) +
                                    docx::run(std::to_string(late) + " in force", {.face = Face::M400, .size = 12})) +
                    docx::paragraph(docx::run("\u25cb ", {.face = Face::A500, .size = 12, .color = kSoft}) +
                                    docx::run(std::to_string(ended) + " ended", {.face = Face::M400, .size = 12})) +
                    docx::paragraph(docx::run("\u25cf ", {.face = Face::A500, .size = 12}) +
                                    docx::run(std::to_string(noEnd) + " no end date", {.face = Face::M400, .size = 12})));
    std::vector<std::pair<std::string, Rgb>> l{{feedDate, kInk}, {feedTime, kInk}};
    if (r.route->etdMs) l.push_back({"ETD " + dayMonthText(*r.route->etdMs) + " " + clockText(*r.route->etdMs), kMid});
    l.push_back({f1(r.route->speedKn) + " kn", kMid});
    boxes.push_back(docx::blockLabel("D \u00b7 Feed") + lines(l));
  } else if (r.kind == "all") {
    boxes.push_back(docx::blockLabel("A \u00b7 In force") + para(std::to_string(r.total), Face::Disp, 60, kAccent));
    boxes.push_back(docx::blockLabel("B \u00b7 Areas") + para(std::to_string(r.groups.size()), Face::Disp, 40) +
                    para(r.groups.size() == 1 ? "NAVAREA" : "NAVAREAs", Face::M400, 12, kMid));
    boxes.push_back(docx::blockLabel("C \u00b7 Ends") + lines({{std::to_string(untilCancelled) + " until cancelled", kInk},
                                                               {std::to_string(withEnd) + " end date", kInk},
                                                               {std::to_string(noPos) + " no position", kSoft}}));
    boxes.push_back(docx::blockLabel("D \u00b7 Feed") + lines({{feedDate, kInk}, {feedTime, kInk}, {"each area's", kMid}, {"own list", kMid}}));
  } else {
    boxes.push_back(docx::blockLabel("A \u00b7 In force") + para(std::to_string(r.total), Face::Disp, 60, kAccent));
    boxes.push_back(docx::blockLabel("B \u00b7 Ends") + lines({{std::to_string(untilCancelled) + " until cancelled", kInk},
                                                               {std::to_string(withEnd) + " with an end date", kInk},
                                                               {std::to_string(noPos) + " no position", kSoft}}));
    std::vector<std::pair<std::string, Rgb>> l{{feedDate, kInk}, {feedTime, kInk}, {navareaCountry(r.area) + "'s list", kMid}};
    if (r.areaAsOf) l.push_back({"as of " + shortDate(*r.areaAsOf), kMid});
    boxes.push_back(docx::blockLabel("C \u00b7 Feed") + lines(l));
  }
  std::vector<double> units;
  const double n = static_cast<double>(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (i > 0) units.push_back(10);
    units.push_back((714 - 10 * (n - 1)) / n);
  }
  const std::vector<int> w = docx::columns(units);
  Row row{.height = 128};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (i > 0) row.cells.push_back(docx::gapCell(w[2 * i - 1]));
    row.cells.push_back(docx::blockCell(w[2 * i], boxes[i], i == 0 ? kAccent : kInk));
  }
  return docx::gridTable(w, {row});
}

std::string table(const WarningsReport& r) {
  const bool route = r.kind == "route";
  std::string out = docx::gap(16);
  const std::string label = route ? "E \u00b7 By NAVAREA, in route order"
                            : r.kind == "all" ? "E \u00b7 By NAVAREA, in published order"
                                              : "D \u00b7 In published order";
  out += docx::blockLabel(label, "Full text below", docx::kBodyW + docx::twips(24));
  std::vector<std::pair<std::string, Align>> heads;
  std::vector<double> units;
  if (route) {
    heads = {{"Area", Align::Left}, {"No.", Align::Left}, {"Subject (as published)", Align::Left}, {"Issued", Align::Left},
             {"Ends", Align::Left}, {"Mile", Align::Right}, {"Off nm", Align::Right}, {"", Align::Left}};
    units = {38, 60, 0, 72, 72, 50, 60, 22};
    units[2] = 714 - (38 + 60 + 72 + 72 + 50 + 60 + 22);
  } else {
    heads = {{"No.", Align::Left}, {"Subject (as published)", Align::Left}, {"Issued", Align::Left}, {"Ends", Align::Left}};
    units = {72, 714 - 72 - 84 - 84, 84, 84};
  }
  const std::vector<int> w = docx::columns(units);
  std::vector<std::vector<ListCell>> rows;
  for (const WarnGroup& g : r.groups) {
    if (r.kind != "area") {
      ListCell head;
      head.runs = docx::run("NAVAREA " + g.area, {.face = Face::M800, .size = 12, .color = kAccent}) +
                  docx::run("  " + g.country, {.face = Face::A600, .size = 13}) +
                  docx::run("  " + std::to_string(g.items.size()), {.face = Face::M500, .size = 12, .color = kMid});
      head.span = static_cast<int>(heads.size());
      rows.push_back({head});
    }
    for (const WarnItem& it : g.items) {
      ListCell subject;
      subject.runs = docx::run(it.subject, {.face = Face::A500, .size = 12}) +
                     (it.hasPos ? "" : docx::run(" \u00b7 no position", {.face = Face::A500, .size = 12, .color = kSoft}));
      std::vector<ListCell> row;
      if (route) row.push_back({it.area, {.face = Face::M800, .size = 12}});
      row.push_back({it.no, {.face = Face::M700, .size = 12}});
      row.push_back(subject);
      row.push_back({shortDateOr(it.issuedMs), {.face = Face::M400, .size = 12}});
      row.push_back({shortDateOr(it.cancelsMs), {.face = Face::M400, .size = 12}});
      if (route) {
        const bool zero = f1(it.offNm) == "0.0";
        row.push_back({groupedNumber(it.alongNm), {.face = Face::M400, .size = 12}, Align::Right});
        row.push_back({f1(it.offNm), {.face = zero ? Face::M800 : Face::M400, .size = 12, .color = zero ? kAccent : kInk}, Align::Right});
        row.push_back({it.atEta == "ends" ? "\u25cb" : "\u25cf",
                       {.face = Face::A500, .size = 12, .color = it.atEta == "late" ? kAccent : it.atEta == "ends" ? kSoft : kInk}});
      }
      rows.push_back(std::move(row));
    }
  }
  out += docx::listTable(w, heads, rows, route ? 19 : 18, false);
  return out;
}

std::string fullTexts(const WarningsReport& r) {
  std::string out;
  for (const WarnGroup& g : r.groups) {
    const std::string right = groupRange(r, g);
    const std::vector<int> w = docx::columns({90, 714 - 90 - 200, 200});
    Row head;
    Cell num{.width = w[0], .content = para(g.area, Face::Disp, 52, kAccent)};
    Cell name{.width = w[1], .content = docx::paragraph(docx::run("NAVAREA " + g.area, {.face = Face::Disp, .size = 24}) +
                                                        docx::run(" \u00b7 ", {.face = Face::Disp, .size = 24, .color = kAccent}) +
                                                        docx::run(g.country, {.face = Face::Disp, .size = 24}))};
    name.valign = Cell::VAlign::Center;
    Cell count{.width = w[2], .content = docx::paragraph(docx::run(std::to_string(g.items.size()), {.face = Face::M800, .size = 12}) +
                                                         docx::run(std::string(g.items.size() == 1 ? " warning " : " warnings ") + right,
                                                                   {.face = Face::M400, .size = 12, .color = kMid}),
                                                         {.align = Align::Right})};
    count.valign = Cell::VAlign::Center;
    for (Cell* c : {&num, &name, &count}) c->top = docx::CellBorder{kInk, 18};
    head.cells = {num, name, count};
    // The full texts start on a page of their own; the groups follow one another.
    out += &g == &r.groups.front() ? docx::paragraph("", {.pageBreakBefore = true, .line = 1}) : docx::gap(12);
    out += docx::gridTable(w, {head});
    for (const WarnItem& it : g.items) {
      std::string card;
      card += para("NAVAREA " + it.area + " " + it.no, Face::M800, 13, kInk, {.keepNext = true, .borderTop = kInk, .borderSize = 12, .before = 10});
      card += para(it.subject, Face::A700, 14, kInk, {.keepNext = true});
      for (const std::string& m : cardMeta(r, it)) card += para(m, Face::M400, 12, kMid, {.keepNext = true});
      if (r.kind == "route") {
        const bool through = f1(it.offNm) == "0.0";
        card += docx::paragraph(docx::run(f1(it.offNm), {.face = Face::Disp, .size = 26, .color = through ? kAccent : kInk}) +
                                    docx::run(" nm ", {.face = Face::M700, .size = 14}) +
                                    docx::run(through ? "route passes through" : "from route",
                                              {.face = Face::M500, .size = 12, .color = through ? kAccent : kMid}),
                                {.keepNext = true});
      }
      const Chip chip = cardChip(r, it);
      docx::RunStyle cs{.face = Face::M700, .size = 12, .caps = true, .ls = 0.04};
      cs.color = chip.look == Chip::Look::Accent ? kAccent : chip.look == Chip::Look::Dashed ? kSoft : kInk;
      cs.border = cs.color;
      card += docx::paragraph(docx::run(" " + chip.text + " ", cs), {.keepNext = true, .before = 4, .after = 6});
      std::size_t from = 0;
      const std::string& t = it.text;
      while (from <= t.size()) {
        const std::size_t nl = t.find('\n', from);
        card += para(t.substr(from, nl == std::string::npos ? std::string::npos : nl - from), Face::M400, 12, kInk, {.line = 11.25});
        if (nl == std::string::npos) break;
        from = nl + 1;
      }
      out += card + docx::gap(6);
    }
  }
  return out;
}

}  // namespace

std::string warningsDocx(const WarningsReport& r, const DocxAssets& a) {
  const std::string label = warningsLabel(r);
  std::string body = docx::sectionTitle(r.kind == "area" ? r.area : "01", label, "Warnings list", true);
  body += summary(r);
  if (r.total == 0) {
    body += docx::gap(16) + para(emptyReportText(r), Face::A500, 14, kDark);
  } else {
    body += table(r) + fullTexts(r);
  }
  docx::Package p;
  p.body = std::move(body);
  p.heading = r.heading;
  p.footer = "Feed " + r.feed;
  p.markPng = a.markPng;
  p.fonts = a.fonts;
  return docx::packageBytes(p);
}

}  // namespace korvanta::reports

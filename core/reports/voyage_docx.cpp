#include "reports/voyage_docx.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "reports/plan_blocks.hpp"

namespace korvanta::reports {
namespace {

using namespace colors;
using docx::Cell;
using docx::Row;
using docx::RunStyle;

std::string kn1(double v) { return fmt::format("{:.1f}", v); }

std::string text(std::string_view s, Face face, double size, Rgb color = kInk, docx::ParaStyle para = {}) {
  return docx::textPara(s, {.face = face, .size = size, .color = color}, para);
}

// "rIdMap" for "map".
std::string pictureRid(const std::string& name) {
  return "rId" + std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])))) + name.substr(1);
}

// A picture region drawn `widthUnits` × `heightUnits`.
std::string pictureOf(const std::string& name, double widthUnits, double heightUnits, int id) {
  const std::string rid = pictureRid(name);
  return docx::paragraph(docx::picture(rid, docx::unitsToCm(widthUnits), docx::unitsToCm(heightUnits), id, name));
}

std::string table(const std::vector<int>& widths, std::vector<Cell> cells, double height) {
  Row r{.height = height};
  r.cells = std::move(cells);
  return docx::gridTable(widths, {r});
}

// ---- 01 ----

Cell etaCell(int width, const std::string& label, const ReportPort& p, const char* none) {
  std::string c = docx::blockLabel(label);
  if (!p.ms) {
    c += text(none, Face::A700, 15);
  } else {
    c += text(dateText(*p.ms), Face::Disp, 28);
    c += text(clockText(*p.ms) + " UTC", Face::M500, 14);
    c += text(localLine(*p.local), Face::M700, 12, kAccent);
  }
  Cell cell{.width = width, .content = c};
  cell.top = docx::CellBorder{kInk, 12};
  cell.margins = std::array<int, 4>{docx::twips(10), docx::twips(10), 0, 0};
  return cell;
}

std::string summarySection(const VoyageReport& r, const DocxAssets& a) {
  std::string out = docx::sectionTitle("01", "Passage summary", "Passage at a glance", true);
  if (a.pictures.contains("map")) {
    // 400 units high (the width in proportion) so that the three rows of figures stay on the page.
    out += docx::paragraph(docx::picture(pictureRid("map"), docx::unitsToCm(kContentW * 400 / 446), docx::unitsToCm(400), 2, "map"),
                           {.align = Align::Center});
  } else {
    std::string c = docx::blockLabel("A \u00b7 Planned track");
    c += text("The route map is in the PDF version of this report.", Face::A500, 13, kDark);
    if (!r.via.empty()) {
      std::string via;
      for (const std::string& v : r.via) via += (via.empty() ? "" : " \u00b7 ") + v;
      c += text("Via " + via, Face::A500, 13, kDark);
    }
    out += table({docx::kBodyW}, {docx::blockCell(docx::kBodyW, c, std::nullopt, kPanel)}, 0);
  }
  out += docx::gap(10);
  // Row 1.
  {
    const std::vector<int> w = docx::gridColumns({5, 4, 3});
    const auto [d, h] = daysHours(r.hours);
    const std::string passage =
        docx::paragraph(docx::run(std::to_string(d), {.face = Face::Disp, .size = 40}) + docx::run(" d  ", {.face = Face::M700, .size = 21}) +
                        docx::run(fmt::format("{:.1f}", h), {.face = Face::Disp, .size = 40}) + docx::run(" h", {.face = Face::M700, .size = 21}));
    out += table(w,
                 {docx::blockCell(w[0], docx::blockLabel("B \u00b7 Distance", "Pilot to pilot", w[0]) +
                                            docx::valueUnit(groupedNumber(r.totalNm), 74, kAccent, "nm"),
                                  kAccent),
                  docx::gapCell(w[1]), docx::blockCell(w[2], docx::blockLabel("C \u00b7 Passage") + passage, kInk), docx::gapCell(w[3]),
                  docx::blockCell(w[4], docx::blockLabel("D \u00b7 Speed") + docx::valueUnit(kn1(r.speedKn), 46, kInk, "kn"),
                                  std::nullopt, kPanel)},
                 150);
  }
  out += docx::gap(10);
  // Row 2.
  {
    const std::vector<int> w = docx::gridColumns({4, 4, 4});
    Cell g = docx::blockCell(w[4], docx::blockLabel("G \u00b7 Inside ECAs") + docx::valueUnit(groupedNumber(r.ecaNm), 40, kInk, "nm"), kInk);
    const Cell e = etaCell(w[0], "E \u00b7 ETD \u00b7 " + r.from.stop.name, r.from, "No ETD set");
    const Cell f = etaCell(w[2], "F \u00b7 ETA \u00b7 " + r.to.stop.name, r.to, "No ETA set");
    out += table(w, {e, docx::gapCell(w[1]), f, docx::gapCell(w[3]), g}, 110);
  }
  out += docx::gap(10);
  // Row 3.
  {
    const std::vector<SummaryTile> tiles = summaryTiles(r);
    const std::vector<int> w = docx::gridColumns({3, 3, 3, 3});
    std::vector<Cell> cells;
    for (int i = 0; i < 4; ++i) {
      if (i > 0) cells.push_back(docx::gapCell(w[static_cast<std::size_t>(2 * i - 1)]));
      cells.push_back(docx::blockCell(w[static_cast<std::size_t>(2 * i)],
                                      docx::blockLabel(tiles[i].label) + text(tiles[i].value, Face::Disp, 40) +
                                          text(tiles[i].caption, Face::M400, 12, kMid),
                                      std::nullopt, kPanel));
    }
    out += table(w, cells, 110);
  }
  return out;
}

// ---- 02 ----

std::string portCard(const VoyageReport& r, bool departure, int width) {
  const ReportPort& p = departure ? r.from : r.to;
  std::string c = docx::blockLabel(departure ? "A \u00b7 Departure" : "B \u00b7 Arrival",
                                   departure ? "0 nm" : groupedNumber(r.totalNm) + " nm \u00b7 " + kn1(r.speedKn) + " kn", width,
                                   kAccent);
  const auto length = static_cast<double>(std::max<std::size_t>(1, p.stop.name.size()));
  const double size = std::min(38.0, std::max(20.0, std::floor(38 * 15 / length)));
  c += text(p.stop.name, Face::Disp, size);
  c += text(p.stop.pilot.empty() ? positionDM(p.stop.lat, p.stop.lon) : "Pilot boarding \u00b7 " + p.stop.pilot, Face::A500, 14, kDark,
            {.borderBottom = kGrey, .after = 4});
  const int inner = width - 2 * docx::twips(12);
  const std::vector<int> w = docx::columns({76, 136, 0}, inner);
  const RunStyle head{.face = Face::M500, .size = 12, .caps = true, .color = kSoft, .ls = 0.08};
  Row h, v;
  const char* heads[] = {"LOCODE", departure ? "ETD \u00b7 UTC" : "ETA \u00b7 UTC", "Local"};
  for (int i = 0; i < 3; ++i) h.cells.push_back({.width = w[static_cast<std::size_t>(i)], .content = docx::textPara(heads[i], head)});
  const RunStyle val{.face = Face::M700, .size = 14};
  v.cells.push_back({.width = w[0], .content = docx::textPara(p.stop.locode.empty() ? "\u2014" : p.stop.locode, val)});
  v.cells.push_back({.width = w[1], .content = docx::textPara(p.ms ? dayMonthText(*p.ms) + " \u00b7 " + clockText(*p.ms) : "\u2014", val)});
  v.cells.push_back({.width = w[2],
                     .content = p.local ? docx::paragraph(docx::run(p.local->time + " ", val) +
                                                          docx::run(p.local->offset, {.face = Face::M700, .size = 14, .color = kAccent}))
                                        : docx::textPara("\u2014", val)});
  c += docx::gridTable(w, {h, v});
  return c;
}

std::string stripFallback(const VoyageReport& r, int width) {
  struct Event {
    double nm;
    std::string point, details;
  };
  std::vector<Event> ev;
  std::string depDetails = r.from.stop.pilot.empty() ? "" : "Pilot " + r.from.stop.pilot;
  if (!r.from.stop.locode.empty()) depDetails += (depDetails.empty() ? "" : " \u00b7 ") + r.from.stop.locode;
  ev.push_back({0, upperText(r.from.stop.name), depDetails});
  for (const ReportPoint& p : r.points) {
    ev.push_back(p.kind == "co" ? Event{p.alongNm, p.name, fmt::format("Fuel changeover, if the Master sets {} h", r.coH)}
                                : Event{p.alongNm, p.name, positionDM(p.lat, p.lon)});
  }
  for (std::size_t i = 1; i < r.clocks.size(); ++i) {
    const zones::ClockEntry& e = r.clocks[i];
    std::string d = e.dateLine != 0 ? (e.dateLine > 0 ? "Date +1 day" : "Date \u22121 day")
                                    : (e.change >= 0 ? "+" : "\u2212") + std::to_string(std::abs(e.change)) + " h";
    ev.push_back({e.alongNm, "Clock " + e.label, d});
  }
  std::string arrDetails = r.to.stop.pilot.empty() ? "" : "Pilot " + r.to.stop.pilot;
  if (!r.to.stop.locode.empty()) arrDetails += (arrDetails.empty() ? "" : " \u00b7 ") + r.to.stop.locode;
  ev.push_back({r.totalNm, upperText(r.to.stop.name), arrDetails});
  std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.nm < b.nm; });
  std::vector<std::vector<docx::ListCell>> rows;
  for (const Event& e : ev) {
    rows.push_back({{groupedNumber(e.nm), {.face = Face::M700, .size = 12}, Align::Right},
                    {"  " + e.point, {.face = Face::M800, .size = 12}},
                    {e.details, {.face = Face::M400, .size = 12, .color = kMid}}});
  }
  return docx::blockLabel("C \u00b7 Strip map, by distance", "nm along track", width) +
         docx::listTable(docx::columns({60, 150, 0}, width), {{"nm", Align::Right}, {"  Point", Align::Left}, {"Details", Align::Left}},
                         rows, 18);
}

std::string routeSide(const VoyageReport& r, int width) {
  std::string out;
  // D · Route file.
  {
    std::string c = docx::blockLabel("D \u00b7 Route file");
    if (!r.file) {
      c += text("No route file for this voyage", Face::A500, 13, kDark);
    } else {
      const ReportFile& f = *r.file;
      c += docx::valueUnit(std::to_string(f.total), 40, kInk, "wpts", 14);
      c += text(f.fmt + " \u00b7 " + std::to_string(f.total - f.zone - f.co) + " on track", Face::M400, 12);
      c += docx::paragraph(docx::run(std::to_string(f.zone) + " zone", {.face = Face::M400, .size = 12, .color = kAccent}) +
                           docx::run(" \u00b7 " + std::to_string(f.co) + " fuel C/O", {.face = Face::M400, .size = 12}));
    }
    out += table({width}, {docx::blockCell(width, c, kInk)}, 70);
  }
  out += docx::gap(12);
  // E · Ship's clock.
  const std::size_t changes = r.clocks.empty() ? 0 : r.clocks.size() - 1;
  out += docx::blockLabel("E \u00b7 Ship's clock", std::to_string(changes) + (changes == 1 ? " change" : " changes"), width + docx::twips(24));
  std::vector<std::vector<docx::ListCell>> rows;
  for (std::size_t i = 0; i < r.clocks.size(); ++i) {
    const zones::ClockEntry& e = r.clocks[i];
    rows.push_back({{e.label, {.face = Face::M800, .size = 12}},
                    {groupedNumber(e.alongNm), {.face = Face::M400, .size = 12}},
                    {e.atMs ? dayMonthText(*e.atMs) + " " + clockText(*e.atMs) : "\u2014", {.face = Face::M400, .size = 12}},
                    {clockChangeText(e, i == 0), {.face = Face::M700, .size = 12, .color = i == 0 ? kMid : kAccent}, Align::Right}});
  }
  out += docx::listTable(docx::columns({66, 50, 110, 0}, width),
                         {{"Zone", Align::Left}, {"nm", Align::Left}, {"Enters \u00b7 UTC", Align::Left}, {"Clock", Align::Right}}, rows, 18);
  const std::string note = clockNote(r);
  out += text(note, Face::A500, 12, kDark, {.before = 4});
  out += docx::gap(12);
  // F · Load lines.
  out += docx::blockLabel("F \u00b7 Load lines", "At the ports", width + docx::twips(24));
  const std::vector<int> w = docx::columns({0, 40}, width);
  std::vector<Row> llRows;
  for (const bool dep : {true, false}) {
    const ReportPort& p = dep ? r.from : r.to;
    std::string head = std::string(dep ? "Departure" : "Arrival") + " \u00b7 " + p.stop.name;
    if (!p.stop.locode.empty()) head += " \u00b7 " + p.stop.locode;
    std::string c = text(head, Face::M500, 12, kMid);
    if (p.loadLine.found) {
      c += text(p.loadLine.label, Face::A700, 15);
      c += text(p.loadLine.note, Face::M400, 12, kMid);
    } else {
      c += text("Outside the charted zones (ashore)", Face::A700, 15);
    }
    Cell mark{.width = w[1], .content = text(p.loadLine.mark, Face::Disp, 24, p.loadLine.hot ? kAccent : kInk, {.align = Align::Center})};
    mark.box({p.loadLine.hot ? kAccent : kInk, 9});
    mark.valign = Cell::VAlign::Center;
    llRows.push_back({.cells = {Cell{.width = w[0], .content = c, .margins = std::array<int, 4>{0, 0, docx::twips(8), 0}}, mark}});
  }
  out += docx::gridTable(w, llRows);
  out += text("LL 1966 Annex II, on the planned dates.", Face::M400, 12, kSoft);
  return out;
}

std::string routeSection(const VoyageReport& r, const DocxAssets& a) {
  std::string out = docx::sectionTitle("02", "Ports, track, clocks and load lines", "The route", false);
  const std::vector<int> w = docx::gridColumns({6, 6});
  out += table(w, {docx::blockCell(w[0], portCard(r, true, w[0]), kInk), docx::gapCell(w[1]),
                   docx::blockCell(w[2], portCard(r, false, w[2]), kAccent)},
               170);
  out += docx::gap(10);
  const std::vector<int> lw = docx::columns({412, 10, 0});
  std::string left;
  if (a.pictures.contains("strip")) {
    // Drawn 560 units high, its width in proportion, so that the page holds it.
    left = pictureOf("strip", 412.0 * 560 / 662, 560, 3);
  } else {
    left = stripFallback(r, lw[0]);
  }
  Row strip{.canSplit = true};  // the text in place of the picture may run over a page
  strip.cells = {Cell{.width = lw[0], .content = left}, docx::gapCell(lw[1]), Cell{.width = lw[2], .content = routeSide(r, lw[2])}};
  out += docx::gridTable(lw, {strip});
  return out;
}

// ---- 03 ----

std::string areaTable(const VoyageReport& r, bool security, double largest) {
  std::vector<const ReportArea*> rows;
  for (const ReportArea& a : r.areas) {
    if (a.security == security) rows.push_back(&a);
  }
  std::string out = docx::gap(10);
  out += docx::paragraph(docx::run(security ? "D \u00b7 Security areas" : "C \u00b7 Environmental areas",
                                   {.face = Face::M700, .size = 12, .caps = true, .ls = 0.08}) +
                         docx::run("\t", {.face = Face::Disp, .size = 28}) + docx::run(std::to_string(rows.size()), {.face = Face::Disp, .size = 28}),
                         {.keepNext = true, .tabs = {{"right", docx::kBodyW}}});
  if (rows.empty()) {
    return out + text(security ? "The route crosses no security area." : "The route crosses no environmental area.", Face::A500, 13, kDark);
  }
  const std::vector<int> w = docx::columns({40, 310, 140, 170, 0});
  std::vector<std::vector<docx::ListCell>> cells;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ReportArea& a = *rows[i];
    docx::ListCell barCell;
    barCell.runs = " ";
    cells.push_back({{fmt::format("{}{}", security ? "S" : "E", i + 1), {.face = Face::M700, .size = 12}},
                     {a.label, {.face = Face::A500, .size = 13}},
                     {" " + a.typeLabel + " ", {.face = Face::M700, .size = 12, .color = a.hot ? kWhite : kInk, .shade = a.hot ? kAccent : kPanel}},
                     {},
                     {groupedNumber(a.nm), {.face = Face::M700, .size = 12}, Align::Right}});
    cells.back()[3].runs = "\x01";  // replaced by the bar below
  }
  std::string t = docx::listTable(w, {{"#", Align::Left}, {"Area", Align::Left}, {"Type", Align::Left},
                                      {"0 \u2192 " + groupedNumber(r.totalNm) + " nm", Align::Left}, {"nm in", Align::Right}},
                                  cells, 24);
  // Each bar cell's placeholder paragraph becomes the bar (a table followed by its paragraph).
  for (const ReportArea* a : rows) {
    const std::string ph = docx::paragraph("\x01", {});
    const std::size_t at = t.find(ph);
    if (at == std::string::npos) break;
    const double fraction = largest > 0 ? a->nm / largest : 0;
    t.replace(at, ph.size(), docx::bar(fraction, w[3] - docx::twips(14), a->hot) + docx::paragraph("", {.line = 1}));
  }
  return out + t;
}

std::string areasSection(const VoyageReport& r, const DocxAssets& a) {
  std::string out = docx::sectionTitle("03", "Environmental & security", "Areas crossed", false);
  const std::vector<int> w = docx::gridColumns({4, 8});
  std::string eca = docx::blockLabel("A \u00b7 Inside ECAs") + docx::valueUnit(groupedNumber(r.ecaNm), 56, kAccent, "nm");
  if (!r.ecaNames.empty()) {
    eca += text("inside Emission Control Areas", Face::A500, 13, kDark) + text(ecaNamesText(r), Face::A700, 13);
  } else {
    eca += text("The route does not enter", Face::A500, 13, kDark) + text("an Emission Control Area", Face::A500, 13, kDark);
  }
  Cell band;
  if (a.pictures.contains("band")) {
    band = Cell{.width = w[2], .content = pictureOf("band", spanW(8), 190, 4)};
  } else {
    std::string c = docx::blockLabel("B \u00b7 Where, by distance", "0 \u2192 " + groupedNumber(r.totalNm) + " nm", w[2]);
    bool any = false;
    for (const ReportArea& ar : r.areas) {
      if (ar.category != "eca" && ar.category != "hra") continue;
      std::string spans;
      for (const auto& [s, e] : ar.spans) spans += (spans.empty() ? "" : ", ") + groupedNumber(s) + "\u2013" + groupedNumber(e);
      c += text(shortAreaName(ar) + ": " + spans + " nm", Face::M400, 12, ar.category == "eca" ? kAccent : kInk);
      any = true;
    }
    if (!any) c += text("\u2014", Face::M400, 12);
    band = docx::blockCell(w[2], c, std::nullopt, kPanel);
  }
  out += table(w, {docx::blockCell(w[0], eca, kAccent), docx::gapCell(w[1]), band}, 190);
  double largest = 0;
  for (const ReportArea& ar : r.areas) largest = std::max(largest, ar.nm);
  out += areaTable(r, false, largest);
  out += areaTable(r, true, largest);
  out += docx::gap(16);
  // Fuel and key.
  const auto [keyTitle, lines] = keyBlock(r);
  const bool hasEca = r.ecaNm > 0;
  std::string key = docx::blockLabel(std::string(hasEca ? "F" : "E") + keyTitle);
  for (const std::string& l : lines) key += text(l, Face::A500, 12, kDark);
  if (hasEca) {
    const std::vector<int> fw = docx::gridColumns({7, 5});
    const std::string fuel =
        docx::blockLabel("E \u00b7 Fuel", "MARPOL Annex VI", fw[0]) +
        text("Inside an ECA: compliant low-sulphur fuel or an approved equivalent. Complete the changeover before ECA-IN and record "
             "time, position and tank volumes.",
             Face::A500, 13, kDark);
    out += table(fw, {docx::blockCell(fw[0], fuel, kAccent), docx::gapCell(fw[1]), docx::blockCell(fw[2], key, std::nullopt, kPanel)}, 144);
  } else {
    out += table({docx::kBodyW}, {docx::blockCell(docx::kBodyW, key, std::nullopt, kPanel)}, 144);
  }
  return out;
}

// ---- 04 ----

std::string warningsSection(const VoyageReport& r, const DocxAssets& a) {
  std::string out = docx::sectionTitle("04", "NAVAREA warnings", "Warnings on route", false);
  const std::vector<int> w = docx::gridColumns({4, 8});
  const std::string onRoute = docx::blockLabel("A \u00b7 On route", "\u2264 " + groupedNumber(r.corridorNm) + " nm", w[0]) +
                              text(r.warnings ? std::to_string(r.warnings->items.size()) : "\u2014", Face::Disp, 116, kAccent);
  Cell dots;
  if (a.pictures.contains("dots")) {
    dots = Cell{.width = w[2], .content = pictureOf("dots", spanW(8), 138, 5)};
  } else {
    std::string c = docx::blockLabel("B \u00b7 Where they sit, by distance");
    if (r.warnings) {
      for (const ReportWarning& wn : r.warnings->items) {
        c += text(wn.area + " " + wn.no + " \u00b7 " + groupedNumber(wn.alongNm) + " nm", Face::M400, 12);
      }
    }
    dots = docx::blockCell(w[2], c, std::nullopt, kPanel);
  }
  out += table(w, {docx::blockCell(w[0], onRoute, kAccent), docx::gapCell(w[1]), dots}, 138);
  out += docx::gap(14);
  std::string right;
  if (r.warnings && !r.warnings->items.empty()) {
    std::string areas;
    for (const ReportWarning& wn : r.warnings->items) {
      if (areas.find(wn.area) == std::string::npos) areas += (areas.empty() ? "" : " \u00b7 ") + wn.area;
    }
    right = "NAVAREA " + areas + "  /  " + std::to_string(r.warnings->worldwide) + " worldwide";
  }
  out += docx::blockLabel("C \u00b7 By NAVAREA, in route order", right, docx::kBodyW + docx::twips(24));
  if (!r.warnings) {
    return out + text("The NAVAREA warnings could not be read for this report. Check the connection and make it again.", Face::A500, 13, kDark);
  }
  if (r.warnings->items.empty()) {
    return out + text("No NAVAREA warning in force within " + groupedNumber(r.corridorNm) + " nm of the route.", Face::A500, 13, kDark);
  }
  std::vector<std::vector<docx::ListCell>> rows;
  const std::vector<ReportWarning>& items = r.warnings->items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ReportWarning& wn = items[i];
    docx::ListCell area;
    if (i == 0 || items[i - 1].area != wn.area) {
      area.runs = docx::run(wn.area, {.face = Face::M800, .size = 12, .color = kAccent}) + docx::run(" " + wn.country, {.face = Face::M400, .size = 12});
    }
    const bool ends = wn.atEta == "ends";
    docx::ListCell status;
    status.runs = docx::run(ends ? "\u25cb " : "\u25cf ", {.face = Face::A500, .size = 12, .color = ends ? kInk : kAccent}) +
                  docx::run(atEtaText(wn.atEta), {.face = Face::M400, .size = 12});
    rows.push_back({area, {wn.no, {.face = Face::M400, .size = 12}}, {wn.subject, {.face = Face::A500, .size = 12}}, status,
                    {groupedNumber(wn.alongNm), {.face = Face::M400, .size = 12}, Align::Right}});
  }
  return out + docx::listTable(docx::columns({150, 80, 0, 200, 60}),
                               {{"NAVAREA", Align::Left}, {"No.", Align::Left}, {"Subject", Align::Left}, {"Status", Align::Left}, {"nm", Align::Right}},
                               rows, 17);
}

// ---- 05 ----

std::string publicationsSection(const VoyageReport& r) {
  std::string out = docx::sectionTitle("05", "ADMIRALTY publications", "Publications", false);
  const std::vector<int> w = docx::columns({472.7, 10, 0});
  std::string left = docx::paragraph(docx::run("D \u00b7 e-NP Sailing Directions needed", {.face = Face::M700, .size = 12, .caps = true, .ls = 0.08}) +
                                         docx::run("\t", {.face = Face::Disp, .size = 28}) +
                                         docx::run(r.pubs ? std::to_string(r.pubs->size()) : "\u2014", {.face = Face::Disp, .size = 28}),
                                     {.tabs = {{"right", w[0]}}});
  if (!r.pubs || r.pubs->empty()) {
    left += text("No e-NP volume covers this track.", Face::A500, 13, kDark);
  } else {
    double largest = 0;
    for (const ReportPub& p : *r.pubs) largest = std::max(largest, p.nm);
    const std::vector<int> cw = docx::columns({70, 0, 112, 60}, w[0]);
    std::vector<std::vector<docx::ListCell>> rows;
    for (const ReportPub& p : *r.pubs) {
      rows.push_back({{p.code, {.face = Face::M800, .size = 12}}, {p.title, {.face = Face::A500, .size = 12}}, {}, {groupedNumber(p.nm), {.face = Face::M400, .size = 12}, Align::Right}});
      rows.back()[2].runs = "\x01";
    }
    std::string t = docx::listTable(cw, {{"Vol.", Align::Left}, {"Title", Align::Left}, {"", Align::Left}, {"nm of route in it", Align::Right}}, rows, 19);
    for (const ReportPub& p : *r.pubs) {
      const std::string ph = docx::paragraph("\x01", {});
      const std::size_t at = t.find(ph);
      if (at == std::string::npos) break;
      t.replace(at, ph.size(), docx::bar(largest > 0 ? p.nm / largest : 0, cw[2] - docx::twips(8), false) + docx::paragraph("", {.line = 1}));
    }
    left += t;
  }
  std::string also = docx::blockLabel("E \u00b7 Also needed") + text("Other ADMIRALTY products", Face::A500, 13, kDark);
  if (!r.products || r.products->empty()) also += text("\u2014", Face::M800, 12);
  if (r.products) {
    for (const ReportProduct& p : *r.products) {
      std::string list;
      for (const std::string& ar : p.areas) list += (list.empty() ? "" : ", ") + ar;
      also += text(p.name, Face::M800, 12, kInk, {.before = 6});
      also += text(p.areas.empty() ? "\u2014" : (p.areas.size() == 1 ? "Area " : "Areas ") + list, Face::M400, 12, kMid);
    }
  }
  const double alsoH = std::max(249.0, 60 + 43.0 * static_cast<double>(r.products ? r.products->size() : 0));
  Row row;
  row.cells = {Cell{.width = w[0], .content = left}, docx::gapCell(w[1]), docx::blockCell(w[2], also, kInk)};
  row.height = alsoH;
  return out + docx::gridTable(w, {row});
}

}  // namespace

docx::WordFonts wordFonts(const FontSet& fonts) {
  return {fonts.at(Face::Disp).bytes(), fonts.at(Face::A500).bytes(), fonts.at(Face::A700).bytes(), fonts.at(Face::M400).bytes(),
          fonts.at(Face::M700).bytes()};
}

std::string voyageDocx(const VoyageReport& r, const DocxAssets& a) {
  docx::Package p;
  p.body = summarySection(r, a) + routeSection(r, a) + areasSection(r, a) + warningsSection(r, a) + publicationsSection(r);
  p.heading = r.heading;
  p.footer = r.plannedText;
  p.markPng = a.markPng;
  p.fonts = a.fonts;
  for (const char* name : {"map", "strip", "band", "dots"}) {
    const auto it = a.pictures.find(name);
    if (it == a.pictures.end()) continue;
    p.images.push_back({pictureRid(name), std::string(name) + ".png", it->second});
  }
  return docx::packageBytes(p);
}

}  // namespace korvanta::reports

#include "reports/ooxml.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "exchange/zip.hpp"
#include "text/utf8.hpp"

namespace korvanta::reports::docx {
namespace {

constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kWp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kPic = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr const char* kPkgRels = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kWml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// The families of the shipped report font files (what an office program finds them by once
// embedded), with the font it falls back to when they are missing.
struct FamilyInfo {
  const char* name;
  const char* alt;
  const char* kind;   // "swiss" or "modern"
  const char* pitch;  // "variable" or "fixed"
};
constexpr FamilyInfo kFamilies[] = {
    {"Noto Sans", "Arial", "swiss", "variable"},
    {"Noto Sans Display", "Arial Black", "swiss", "variable"},
    {"JetBrains Mono", "Consolas", "modern", "fixed"},
};

// Six fixed keys of our own for the embedded fonts.
constexpr const char* kFontKeys[] = {
    "{3F1C6A52-8B0E-4D27-9A61-5C2E7B4F0D18}", "{A7D2409E-61C3-4B85-8E1F-2D9B6C07A354}",
    "{5B8E13F7-2C4A-49D0-B6E2-91F7A3C5D806}", "{C94A7E21-0D5B-4F38-A7C6-3E81B2D9F047}",
    "{1E6F8B3D-A2C7-4590-8D4E-B7F2C16A0935}", "{D03B5C69-7E18-4A2F-9C5D-6A4E81F3B72C}",
};

const FamilyInfo& info(Family f) { return kFamilies[static_cast<int>(f)]; }

std::string hex(Rgb c) { return fmt::format("{:02X}{:02X}{:02X}", c.r, c.g, c.b); }

int halfPoints(double units) { return static_cast<int>(std::lround(units * 1.5)); }

std::string borderEl(std::string_view side, const CellBorder& b) {
  return fmt::format("<w:{} w:val=\"{}\" w:sz=\"{}\" w:space=\"0\" w:color=\"{}\"/>", side, b.dashed ? "dashed" : "single", b.size,
                     hex(b.color));
}

std::string runProps(const RunStyle& s) {
  const FamilyInfo& f = info(familyOf(s.face));
  std::string p = fmt::format("<w:rPr><w:rFonts w:ascii=\"{0}\" w:hAnsi=\"{0}\" w:cs=\"{0}\" w:eastAsia=\"{0}\"/>", f.name);
  if (boldFace(s.face)) p += "<w:b/><w:bCs/>";
  if (s.caps) p += "<w:caps/>";
  p += fmt::format("<w:color w:val=\"{}\"/>", hex(s.color));
  const double pt = s.size * 0.75;
  if (const long sp = std::lround(s.ls * pt * 20); sp != 0) p += fmt::format("<w:spacing w:val=\"{}\"/>", sp);
  p += fmt::format("<w:sz w:val=\"{0}\"/><w:szCs w:val=\"{0}\"/>", halfPoints(s.size));
  if (s.border) p += fmt::format("<w:bdr w:val=\"single\" w:sz=\"{}\" w:space=\"1\" w:color=\"{}\"/>", s.borderSize, hex(*s.border));
  if (s.shade) p += fmt::format("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"{}\"/>", hex(*s.shade));
  return p + "</w:rPr>";
}

}  // namespace

int twips(double units) { return static_cast<int>(std::lround(units * 15)); }

double unitsToCm(double units) { return units * 0.75 * 2.54 / 72; }

std::string xmlText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t cp = text::nextCodePoint(s, i);
    if (cp == 0xFFFD && !(i - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD")) continue;  // not UTF-8
    if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      continue;
    }
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.append(s.substr(start, i - start));
    }
  }
  return out;
}

Family familyOf(Face face) {
  if (face == Face::Disp) return Family::Display;
  return monoFace(face) ? Family::Mono : Family::Sans;
}

// The display face is drawn from a bold file: its runs are bold, so that an office program
// picks that file (embedded as the family's bold).
bool boldFace(Face face) { return face == Face::Disp || face == Face::A700 || face == Face::M700 || face == Face::M800; }

std::string run(std::string_view text, const RunStyle& style) {
  const std::string props = runProps(style);
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t tab = text.find('\t', from);
    const std::string_view part = text.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
    if (!part.empty()) out += "<w:r>" + props + "<w:t xml:space=\"preserve\">" + xmlText(part) + "</w:t></w:r>";
    if (tab == std::string_view::npos) break;
    out += "<w:r>" + props + "<w:tab/></w:r>";
    from = tab + 1;
  }
  return out;
}

std::string paragraph(std::string_view runs, const ParaStyle& s) {
  std::string p = "<w:p><w:pPr>";
  if (s.keepNext) p += "<w:keepNext/>";
  if (s.keepLines) p += "<w:keepLines/>";
  if (s.pageBreakBefore) p += "<w:pageBreakBefore/>";
  if (s.borderTop || s.borderBottom) {
    p += "<w:pBdr>";
    if (s.borderTop) {
      p += fmt::format("<w:top w:val=\"single\" w:sz=\"{}\" w:space=\"{}\" w:color=\"{}\"/>", s.borderSize, s.borderTopSpace,
                       hex(*s.borderTop));
    }
    if (s.borderBottom) {
      p += fmt::format("<w:bottom w:val=\"single\" w:sz=\"{}\" w:space=\"{}\" w:color=\"{}\"/>", s.borderSize,
                       s.borderBottomSpace, hex(*s.borderBottom));
    }
    p += "</w:pBdr>";
  }
  if (!s.tabs.empty()) {
    p += "<w:tabs>";
    for (const auto& [kind, pos] : s.tabs) p += fmt::format("<w:tab w:val=\"{}\" w:pos=\"{}\"/>", kind, pos);
    p += "</w:tabs>";
  }
  p += fmt::format("<w:spacing w:before=\"{}\" w:after=\"{}\"", std::lround(s.before * 20), std::lround(s.after * 20));
  if (s.line > 0) {
    p += fmt::format(" w:line=\"{}\" w:lineRule=\"{}\"", std::lround(s.line * 20), s.exact ? "exact" : "atLeast");
  }
  p += "/>";
  if (s.indent != 0) p += fmt::format("<w:ind w:left=\"{}\"/>", s.indent);
  if (s.align == Align::Right) p += "<w:jc w:val=\"right\"/>";
  if (s.align == Align::Center) p += "<w:jc w:val=\"center\"/>";
  p += "</w:pPr>";
  p += runs;
  return p + "</w:p>";
}

std::string textPara(std::string_view text, const RunStyle& r, const ParaStyle& para) { return paragraph(run(text, r), para); }

std::string gap(double h) {
  return paragraph(run(" ", {.face = Face::M400, .size = std::min(10.0, h)}), {.line = std::max(1.0, h * 0.75)});
}

std::vector<int> columns(const std::vector<double>& units, int total) {
  std::vector<int> w;
  int sum = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    w.push_back(i + 1 == units.size() ? total - sum : twips(units[i]));
    sum += w.back();
  }
  return w;
}

std::string gridTable(const std::vector<int>& widths, const std::vector<Row>& rows, int indent) {
  int total = 0;
  for (int w : widths) total += w;
  std::string t = fmt::format(
      "<w:tbl><w:tblPr><w:tblW w:w=\"{}\" w:type=\"dxa\"/><w:tblInd w:w=\"{}\" w:type=\"dxa\"/>"
      "<w:tblBorders><w:top w:val=\"nil\"/><w:left w:val=\"nil\"/><w:bottom w:val=\"nil\"/><w:right w:val=\"nil\"/>"
      "<w:insideH w:val=\"nil\"/><w:insideV w:val=\"nil\"/></w:tblBorders><w:tblLayout w:type=\"fixed\"/>"
      "<w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"0\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
      "<w:right w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar>"
      "<w:tblLook w:val=\"0000\" w:firstRow=\"0\" w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" w:noHBand=\"1\" "
      "w:noVBand=\"1\"/></w:tblPr><w:tblGrid>",
      total, indent);
  for (int w : widths) t += fmt::format("<w:gridCol w:w=\"{}\"/>", w);
  t += "</w:tblGrid>";
  for (const Row& row : rows) {
    t += "<w:tr><w:trPr>";
    if (!row.canSplit) t += "<w:cantSplit/>";
    if (row.header) t += "<w:tblHeader/>";
    if (row.height > 0) {
      int h = twips(row.height);
      if (!row.exact) {
        int pad = 0;
        for (const Cell& c : row.cells) {
          const int m = c.margins ? (*c.margins)[0] + (*c.margins)[2] : 0;
          const int b = (c.top ? c.top->size : 0) + (c.bottom ? c.bottom->size : 0);
          pad = std::max(pad, m + b * 20 / 8);
        }
        h = std::max(60, h - pad);
      }
      t += fmt::format("<w:trHeight w:val=\"{}\" w:hRule=\"{}\"/>", h, row.exact ? "exact" : "atLeast");
    }
    t += "</w:trPr>";
    for (const Cell& c : row.cells) {
      t += fmt::format("<w:tc><w:tcPr><w:tcW w:w=\"{}\" w:type=\"dxa\"/>", c.width);
      if (c.span > 1) t += fmt::format("<w:gridSpan w:val=\"{}\"/>", c.span);
      if (c.vmerge == Cell::VMerge::Start) t += "<w:vMerge w:val=\"restart\"/>";
      if (c.vmerge == Cell::VMerge::Continue) t += "<w:vMerge/>";
      t += "<w:tcBorders>";
      const auto side = [&](std::string_view name, const std::optional<CellBorder>& b) {
        t += b ? borderEl(name, *b) : fmt::format("<w:{} w:val=\"nil\"/>", name);
      };
      side("top", c.top);
      side("left", c.left);
      side("bottom", c.bottom);
      side("right", c.right);
      t += "</w:tcBorders>";
      if (c.fill) t += fmt::format("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"{}\"/>", hex(*c.fill));
      if (c.margins) {
        const auto& m = *c.margins;
        t += fmt::format(
            "<w:tcMar><w:top w:w=\"{}\" w:type=\"dxa\"/><w:left w:w=\"{}\" w:type=\"dxa\"/><w:bottom w:w=\"{}\" w:type=\"dxa\"/>"
            "<w:right w:w=\"{}\" w:type=\"dxa\"/></w:tcMar>",
            m[0], m[3], m[2], m[1]);
      }
      if (c.valign == Cell::VAlign::Center) t += "<w:vAlign w:val=\"center\"/>";
      if (c.valign == Cell::VAlign::Bottom) t += "<w:vAlign w:val=\"bottom\"/>";
      t += "</w:tcPr>";
      t += c.content;
      const std::string_view content = c.content;
      if (content.size() < 6 || content.substr(content.size() - 6) != "</w:p>") {
        t += paragraph("", {.line = 1});
      }
      t += "</w:tc>";
    }
    t += "</w:tr>";
  }
  return t + "</w:tbl>";
}

std::string listTable(const std::vector<int>& widths, const std::vector<std::pair<std::string, Align>>& headers,
                      const std::vector<std::vector<ListCell>>& rows, double rowH, bool exact) {
  const std::array<int, 4> pad{twips(2), twips(4), twips(2), 0};
  std::vector<Row> out;
  Row head{.height = 22, .header = true};
  for (std::size_t i = 0; i < headers.size(); ++i) {
    Cell c{.width = widths[i]};
    c.content = textPara(headers[i].first, {.face = Face::M700, .size = 12, .caps = true, .ls = 0.04}, {.align = headers[i].second});
    c.bottom = CellBorder{colors::kInk, 9};
    c.margins = pad;
    c.valign = Cell::VAlign::Bottom;
    head.cells.push_back(std::move(c));
  }
  out.push_back(std::move(head));
  for (const std::vector<ListCell>& cells : rows) {
    Row r{.height = rowH, .exact = exact};
    std::size_t col = 0;
    for (std::size_t i = 0; i < cells.size() && col < widths.size(); ++i) {
      const ListCell& lc = cells[i];
      const std::size_t span = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, lc.span)), widths.size() - col);
      int width = 0;
      for (std::size_t k = 0; k < span; ++k) width += widths[col + k];
      col += span;
      Cell c{.width = width, .span = static_cast<int>(span)};
      c.content = paragraph(lc.runs.empty() ? run(lc.text, lc.style) : lc.runs, {.align = lc.align});
      c.bottom = CellBorder{colors::kGrey, 4};
      c.margins = pad;
      c.valign = Cell::VAlign::Center;
      r.cells.push_back(std::move(c));
    }
    out.push_back(std::move(r));
  }
  return gridTable(widths, out);
}

std::string bar(double fraction, int width, bool hot, double height) {
  const int first = std::max(30, std::min(width, static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * width))));
  Row r{.height = height, .exact = true};
  Cell a{.width = first};
  if (hot) {
    a.box({colors::kAccent, 12});
    a.fill = colors::kWhite;
  } else {
    a.fill = colors::kInk;
  }
  r.cells.push_back(a);
  std::vector<int> widths{first};
  if (width - first > 0) {
    Cell b{.width = width - first};
    b.fill = colors::kBar;
    r.cells.push_back(b);
    widths.push_back(width - first);
  }
  return gridTable(widths, {r});
}

std::string picture(std::string_view rid, double widthCm, double heightCm, int id, std::string_view name) {
  const long cx = std::lround(widthCm * 360000), cy = std::lround(heightCm * 360000);
  const std::string n = xmlText(name);
  return fmt::format(
      "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"{0}\" cy=\"{1}\"/>"
      "<wp:docPr id=\"{2}\" name=\"{3}\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
      "<pic:nvPicPr><pic:cNvPr id=\"{2}\" name=\"{3}\"/><pic:cNvPicPr/></pic:nvPicPr>"
      "<pic:blipFill><a:blip r:embed=\"{4}\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
      "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"{0}\" cy=\"{1}\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
      "</a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>",
      cx, cy, id, n, xmlText(rid));
}

std::string sectionTitle(std::string_view number, std::string_view label, std::string_view title, bool first) {
  std::string out;
  if (!first) out += paragraph("", {.pageBreakBefore = true, .line = 1});
  // The number's width estimated from glyph widths (Display 118).
  constexpr double kSize = 118;
  double est = 0;
  for (char ch : number) est += (ch == 'I' ? 0.381 : ch == 'V' ? 0.855 : ch == 'X' ? 0.866 : 0.7) * kSize - 0.05 * kSize;
  const std::vector<int> widths = columns({std::max(181.0, est + 18), 0});
  Row r;
  Cell a{.width = widths[0]};
  a.content = textPara(number, {.face = Face::Disp, .size = kSize, .color = colors::kAccent, .ls = -0.05}, {.line = 81});
  Cell b{.width = widths[1]};
  b.content = textPara(label, {.face = Face::M700, .size = 12, .caps = true, .ls = 0.08}, {.before = 21, .after = 6}) +
              textPara(title, {.face = Face::Disp, .size = 39, .ls = -0.03}, {.line = 30});
  r.cells = {a, b};
  out += gridTable(widths, {r});
  return out + gap(10);
}

std::string blockLabel(std::string_view left, std::string_view right, int width, Rgb color) {
  std::string runs = run(left, {.face = Face::M700, .size = 12, .caps = true, .color = color, .ls = 0.08});
  ParaStyle st{.after = 3};
  if (!right.empty()) {
    runs += run("\t", {.face = Face::M500, .size = 12});
    runs += run(right, {.face = Face::M500, .size = 12, .caps = true, .color = colors::kMid, .ls = 0.08});
    st.tabs = {{"right", std::max(0, width - 2 * twips(12))}};
  }
  return paragraph(runs, st);
}

std::string valueUnit(std::string_view value, double size, Rgb color, std::string_view unit, double unitSize) {
  return paragraph(run(value, {.face = Face::Disp, .size = size, .color = color}) + run(" ", {.face = Face::M700, .size = unitSize}) +
                   run(unit, {.face = Face::M700, .size = unitSize}));
}

Cell blockCell(int width, std::string content, std::optional<Rgb> border, std::optional<Rgb> fill) {
  Cell c{.width = width, .content = std::move(content)};
  if (border) c.box({*border, 12});
  c.fill = fill;
  const int pad = twips(12);
  c.margins = std::array<int, 4>{pad, pad, pad, pad};
  return c;
}

Cell gapCell(int width) { return Cell{.width = width}; }

std::vector<int> gridColumns(const std::vector<int>& spans) {
  constexpr double kColumn = (714.0 - 110) / 12;
  std::vector<double> units;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i > 0) units.push_back(10);
    units.push_back(spans[i] * kColumn + (spans[i] - 1) * 10);
  }
  return columns(units);
}

std::string fontKey(std::size_t index) { return kFontKeys[index % std::size(kFontKeys)]; }

std::string obfuscateFont(std::string font, std::string_view key) {
  std::string digits;
  for (char ch : key) {
    if (std::isxdigit(static_cast<unsigned char>(ch))) digits += ch;
  }
  if (digits.size() != 32) return font;
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < 16; ++i) {
    bytes[i] = static_cast<unsigned char>(std::stoi(digits.substr(30 - 2 * i, 2), nullptr, 16));
  }
  for (std::size_t i = 0; i < 32 && i < font.size(); ++i) {
    font[i] = static_cast<char>(static_cast<unsigned char>(font[i]) ^ bytes[i % 16]);
  }
  return font;
}

std::string packageBytes(const Package& p) {
  const bool fonts = p.fonts.has_value();
  std::vector<exchange::ZipEntry> zip;
  const auto add = [&](std::string name, std::string data) { zip.push_back({std::move(name), std::move(data), std::nullopt}); };

  std::string types = std::string(kDecl) +
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  if (fonts) types += "<Default Extension=\"odttf\" ContentType=\"application/vnd.openxmlformats-officedocument.obfuscatedFont\"/>";
  const auto over = [&](std::string_view part, std::string_view type) {
    types += fmt::format("<Override PartName=\"{}\" ContentType=\"{}{}+xml\"/>", part, kWml, type);
  };
  over("/word/document.xml", "document.main");
  over("/word/styles.xml", "styles");
  over("/word/settings.xml", "settings");
  if (fonts) over("/word/fontTable.xml", "fontTable");
  over("/word/header1.xml", "header");
  over("/word/footer1.xml", "footer");
  add("[Content_Types].xml", types + "</Types>");

  add("_rels/.rels", fmt::format("{}<Relationships xmlns=\"{}\"><Relationship Id=\"rId1\" Type=\"{}officeDocument\" "
                                 "Target=\"word/document.xml\"/></Relationships>",
                                 kDecl, kPkgRels, kRelBase));

  std::string rels = fmt::format("{}<Relationships xmlns=\"{}\">", kDecl, kPkgRels);
  const auto rel = [&](std::string& to, std::string_view id, std::string_view type, std::string_view target) {
    to += fmt::format("<Relationship Id=\"{}\" Type=\"{}{}\" Target=\"{}\"/>", id, kRelBase, type, xmlText(target));
  };
  rel(rels, "rIdStyles", "styles", "styles.xml");
  rel(rels, "rIdSettings", "settings", "settings.xml");
  if (fonts) rel(rels, "rIdFonts", "fontTable", "fontTable.xml");
  rel(rels, "rIdHeader", "header", "header1.xml");
  rel(rels, "rIdFooter", "footer", "footer1.xml");
  for (const Image& im : p.images) rel(rels, im.rid, "image", "media/" + im.name);
  add("word/_rels/document.xml.rels", rels + "</Relationships>");

  const std::string ns = fmt::format("xmlns:w=\"{}\" xmlns:r=\"{}\" xmlns:wp=\"{}\" xmlns:a=\"{}\" xmlns:pic=\"{}\"", kW, kR, kWp, kA, kPic);
  add("word/document.xml",
      fmt::format("{}<w:document {}><w:body>{}<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/>"
                  "<w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/><w:pgSz w:w=\"{}\" w:h=\"{}\"/>"
                  "<w:pgMar w:top=\"{}\" w:right=\"{}\" w:bottom=\"{}\" w:left=\"{}\" w:header=\"{}\" w:footer=\"{}\" w:gutter=\"0\"/>"
                  "</w:sectPr></w:body></w:document>",
                  kDecl, ns, p.body, kPageW, kPageH, kMarginTop, kMarginX, kMarginBottom, kMarginX, kHeaderDist, kHeaderDist));

  const char* sans = kFamilies[0].name;
  add("word/styles.xml",
      fmt::format("{0}<w:styles xmlns:w=\"{1}\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"{2}\" w:hAnsi=\"{2}\" "
                  "w:cs=\"{2}\" w:eastAsia=\"{2}\"/><w:color w:val=\"0B0B0B\"/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>"
                  "<w:lang w:val=\"en-GB\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" "
                  "w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
                  "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
                  "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/><w:uiPriority "
                  "w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar>"
                  "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
                  "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style></w:styles>",
                  kDecl, kW, sans));

  add("word/settings.xml", fmt::format("{}<w:settings xmlns:w=\"{}\">{}<w:defaultTabStop w:val=\"720\"/><w:characterSpacingControl "
                                       "w:val=\"doNotCompress\"/><w:compat><w:compatSetting w:name=\"compatibilityMode\" "
                                       "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat></w:settings>",
                                       kDecl, kW, fonts ? "<w:embedTrueTypeFonts/>" : ""));

  // Header: mark, brand, heading at the middle, page numbers at the right edge.
  std::string head;
  if (p.markPng) head += picture("rIdMark", unitsToCm(22), unitsToCm(22), 1, "Korvanta") + run(" ", {.face = Face::Disp, .size = 16});
  head += run("Korvanta", {.face = Face::Disp, .size = 16, .ls = -0.01});
  head += run("\t", {.face = Face::M400, .size = 12});
  head += run(p.heading, {.face = Face::M400, .size = 12, .caps = true, .ls = 0.06});
  head += run("\t", {.face = Face::M400, .size = 12});
  const std::string fieldProps = fmt::format(
      "<w:rPr><w:rFonts w:ascii=\"{0}\" w:hAnsi=\"{0}\" w:cs=\"{0}\" w:eastAsia=\"{0}\"/><w:b/><w:bCs/><w:spacing w:val=\"11\"/>"
      "<w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr>",
      kFamilies[2].name);
  const auto field = [&](std::string_view code) {
    return fmt::format("<w:r>{0}<w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>{0}<w:instrText xml:space=\"preserve\"> {1} \\# \"00\" "
                       "</w:instrText></w:r><w:r>{0}<w:fldChar w:fldCharType=\"separate\"/></w:r><w:r>{0}<w:t>01</w:t></w:r>"
                       "<w:r>{0}<w:fldChar w:fldCharType=\"end\"/></w:r>",
                       fieldProps, code);
  };
  head += field("PAGE") + "<w:r>" + fieldProps + "<w:t xml:space=\"preserve\"> / </w:t></w:r>" + field("NUMPAGES");
  const std::string headPara =
      paragraph(head, {.borderBottom = colors::kInk, .borderSize = 12, .borderBottomSpace = 6,
                       .tabs = {{"center", kBodyW / 2}, {"right", kBodyW}}});
  add("word/header1.xml", fmt::format("{}<w:hdr {}>{}</w:hdr>", kDecl, ns, headPara));
  add("word/footer1.xml",
      fmt::format("{}<w:ftr {}>{}</w:ftr>", kDecl, ns,
                  textPara(p.footer, {.face = Face::M500, .size = 12, .caps = true, .ls = 0.04},
                           {.borderTop = colors::kInk, .borderSize = 12, .borderTopSpace = 6, .align = Align::Right})));

  for (const Image& im : p.images) add("word/media/" + im.name, im.png);

  if (fonts) {
    const WordFonts& f = *p.fonts;
    struct Embedded {
      Family family;
      const std::string* regular;
      const std::string* bold;
    };
    const Embedded embedded[] = {{Family::Sans, &f.sans, &f.sansBold}, {Family::Display, nullptr, &f.display},
                                 {Family::Mono, &f.mono, &f.monoBold}};
    std::string table = fmt::format("{}<w:fonts xmlns:w=\"{}\" xmlns:r=\"{}\">", kDecl, kW, kR);
    std::string fontRels = fmt::format("{}<Relationships xmlns=\"{}\">", kDecl, kPkgRels);
    std::vector<std::pair<std::string, std::string>> files;
    std::size_t n = 0;
    for (const Embedded& e : embedded) {
      const FamilyInfo& fi = info(e.family);
      table += fmt::format("<w:font w:name=\"{}\"><w:altName w:val=\"{}\"/><w:charset w:val=\"00\"/><w:family w:val=\"{}\"/>"
                           "<w:pitch w:val=\"{}\"/>",
                           fi.name, fi.alt, fi.kind, fi.pitch);
      for (const auto& [el, bytes] : {std::pair{"embedRegular", e.regular}, std::pair{"embedBold", e.bold}}) {
        if (!bytes) continue;
        ++n;
        const std::string key = fontKey(n - 1);
        table += fmt::format("<w:{} r:id=\"rIdF{}\" w:fontKey=\"{}\"/>", el, n, key);
        rel(fontRels, fmt::format("rIdF{}", n), "font", fmt::format("fonts/font{}.odttf", n));
        files.emplace_back(fmt::format("word/fonts/font{}.odttf", n), obfuscateFont(*bytes, key));
      }
      table += "</w:font>";
    }
    add("word/fontTable.xml", table + "</w:fonts>");
    add("word/_rels/fontTable.xml.rels", fontRels + "</Relationships>");
    for (auto& [name, data] : files) add(name, std::move(data));
  }
  if (p.markPng) {
    std::string hrels = fmt::format("{}<Relationships xmlns=\"{}\">", kDecl, kPkgRels);
    rel(hrels, "rIdMark", "image", "media/mark.png");
    add("word/_rels/header1.xml.rels", hrels + "</Relationships>");
    add("word/media/mark.png", *p.markPng);
  }
  return exchange::writeZip(zip);
}

}  // namespace korvanta::reports::docx

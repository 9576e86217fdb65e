// A small WordprocessingML (.docx) writer for the printed reports: runs, paragraphs, fixed-width
// borderless grid tables, list tables, bars, inline pictures and section titles, packed with the
// ZIP writer into a document with styles, settings, a header and a footer, optionally with the
// report fonts embedded (obfuscated as ECMA-376 prescribes).
//
// Sizes are given in the report's layout units (1 unit = 0.75 pt) and converted here: × 15 to
// twips, × 1.5 to half-points, × 0.75 × 2.54 / 72 to centimetres (× 360,000 to EMU). Every text
// passes through `xmlText`, so names from outside input cannot change the document's structure.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/draw_list.hpp"

namespace korvanta::reports::docx {

// The A4 page in twips and its margins (left and right 40 units, top 84, bottom 67).
inline constexpr int kPageW = 11906, kPageH = 16838;
inline constexpr int kMarginX = 600, kMarginTop = 1260, kMarginBottom = 1005, kHeaderDist = 600;
inline constexpr int kBodyW = kPageW - 2 * kMarginX;  // 10706

int twips(double units);

// Text for XML character data and attribute values: control characters other than TAB, LF and
// CR, U+FFFE and U+FFFF and bytes that are not UTF-8 removed; & < > " escaped.
std::string xmlText(std::string_view s);

enum class Family { Sans, Display, Mono };

// The family a layout face is set in, and whether it is bold.
Family familyOf(Face face);
bool boldFace(Face face);

struct RunStyle {
  Face face = Face::A500;
  double size = 13.333;  // layout units
  bool caps = false;
  Rgb color = colors::kInk;
  double ls = 0;  // letter spacing, fraction of the size
  std::optional<Rgb> border{};
  int borderSize = 4;
  std::optional<Rgb> shade{};  // background of the run
};

// One run (or several: a TAB becomes a run of its own holding w:tab).
std::string run(std::string_view text, const RunStyle& style = {});

struct ParaStyle {
  bool keepNext = false, keepLines = false, pageBreakBefore = false;
  std::optional<Rgb> borderTop{}, borderBottom{};
  int borderSize = 4;
  int borderTopSpace = 4, borderBottomSpace = 2;
  std::vector<std::pair<std::string, int>> tabs{};  // ("center" | "right", position in twips)
  double before = 0, after = 0;                   // points
  double line = 0;                                // points; 0: automatic
  bool exact = true;                              // exact or at least
  int indent = 0;                                 // twips
  Align align = Align::Left;
};

std::string paragraph(std::string_view runs, const ParaStyle& style = {});
// A paragraph of one run.
std::string textPara(std::string_view text, const RunStyle& run, const ParaStyle& para = {});
// An empty paragraph h units high.
std::string gap(double h);

struct CellBorder {
  Rgb color = colors::kInk;
  int size = 4;  // eighths of a point
  bool dashed = false;
};

struct Cell {
  int width = 0;  // twips
  int span = 1;
  std::string content{};  // paragraphs and tables; a closing paragraph is added when needed
  std::optional<CellBorder> top{}, right{}, bottom{}, left{};
  std::optional<Rgb> fill{};
  std::optional<std::array<int, 4>> margins{};  // twips: top, right, bottom, left
  enum class VMerge { None, Start, Continue } vmerge = VMerge::None;
  enum class VAlign { Top, Center, Bottom } valign = VAlign::Top;
  void box(const CellBorder& b) { top = right = bottom = left = b; }
};

struct Row {
  std::vector<Cell> cells{};
  double height = 0;  // units; 0: free
  bool exact = false;
  bool header = false;
  bool canSplit = false;
};

// A fixed-layout borderless table of the given column widths (twips).
std::string gridTable(const std::vector<int>& widths, const std::vector<Row>& rows, int indent = 0);

// Column widths from units, the last absorbing rounding so that the sum is `total` twips.
std::vector<int> columns(const std::vector<double>& units, int total = kBodyW);

struct ListCell {
  std::string text{};
  RunStyle style{};
  Align align = Align::Left;
  std::string runs{};  // when set, used instead of text (several styled runs)
  int span = 1;      // columns the cell covers
};
// A list table: a header row repeated on every page (m700 12 upper case, bottom border 9 ink),
// rows with a thin bottom rule, vertically centred, padding 2, 4, 2, 0 units.
std::string listTable(const std::vector<int>& widths, const std::vector<std::pair<std::string, Align>>& headers,
                      const std::vector<std::vector<ListCell>>& rows, double rowH = 20, bool exact = true);
// A one-row bar of `width` twips: ink (or white with an orange border when hot) over `fraction`.
std::string bar(double fraction, int width, bool hot, double height = 8);

// An inline picture stretched to width × height centimetres.
std::string picture(std::string_view rid, double widthCm, double heightCm, int id, std::string_view name);
double unitsToCm(double units);

// A section's opening: page break (unless first), the big number, label and title.
std::string sectionTitle(std::string_view number, std::string_view label, std::string_view title, bool first);

// Report blocks: a block label (m700 12 upper case, spacing 0.08) with an optional right label
// (m500, mid colour) at the right edge of a block `width` twips wide less its padding.
std::string blockLabel(std::string_view left, std::string_view right = {}, int width = 0, Rgb color = colors::kInk);
// A figure in Display with its unit after it in m700.
std::string valueUnit(std::string_view value, double size, Rgb color, std::string_view unit, double unitSize = 21);
// A block cell: bordered (2 units, `border` colour), or filled with the panel colour, padded 12.
Cell blockCell(int width, std::string content, std::optional<Rgb> border, std::optional<Rgb> fill = std::nullopt);
// Gap cell between blocks.
Cell gapCell(int width);
// Widths of blocks of the 12-column grid with 10-unit gap columns between them: spans in columns.
std::vector<int> gridColumns(const std::vector<int>& spans);

// The five font files a document embeds: Display, Sans, Sans bold, Mono, Mono bold.
struct WordFonts {
  std::string display{}, sans{}, sansBold{}, mono{}, monoBold{};
};

struct Image {
  std::string rid{};   // "rIdMap"
  std::string name{};  // "map.png"
  std::string png{};
};

struct Package {
  std::string body{};  // the document's body content
  std::string heading{};
  std::string footer{};
  std::optional<std::string> markPng{};
  std::optional<WordFonts> fonts{};
  std::vector<Image> images{};
};

// The font key GUIDs, in turn, and the obfuscation of a font file with a key.
std::string fontKey(std::size_t index);
std::string obfuscateFont(std::string font, std::string_view key);

std::string packageBytes(const Package& p);

}  // namespace korvanta::reports::docx

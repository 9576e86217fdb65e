// For the report tests: the report fonts as the build copies them beside the programs (read
// once), and the texts a drawn page holds.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "reports/draw_list.hpp"
#include "reports/font_metrics.hpp"

namespace korvanta::reports {

inline const FontSet& testFonts() {
  static const FontSet set = [] {
    std::array<std::string, kFaceCount> files;
    for (std::size_t i = 0; i < kFaceCount; ++i) {
      std::ifstream in(std::string(KORVANTA_BUILD_DIR) + "/bin/report/fonts/" + std::string(faceFile(static_cast<Face>(i))),
                       std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      files[i] = ss.str();
    }
    std::string error;
    std::optional<FontSet> read = FontSet::read(files, error);
    if (!read) throw std::runtime_error(error);
    return std::move(*read);
  }();
  return set;
}

// All the text a page draws, one string per text operation.
inline std::vector<std::string> texts(const DrawPage& page) {
  std::vector<std::string> out;
  for (const DrawOp& op : page.ops) {
    if (const auto* t = std::get_if<TextOp>(&op)) out.push_back(t->text);
  }
  return out;
}

inline bool pageHas(const DrawPage& page, std::string_view needle) {
  for (const std::string& t : texts(page)) {
    if (t.find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace korvanta::reports

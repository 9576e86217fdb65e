// The report fonts as the build copies them beside the programs (bin/report/fonts/), read once.
#pragma once

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "reports/font_metrics.hpp"

namespace korvanta::reports {

// The bytes of one report font file.
inline std::string reportFontFile(std::string_view name) {
  std::ifstream in(std::string(KORVANTA_BUILD_DIR) + "/bin/report/fonts/" + std::string(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline const FontSet& fonts() {
  static const FontSet set = [] {
    std::array<std::string, kFaceCount> files;
    for (std::size_t i = 0; i < kFaceCount; ++i) files[i] = reportFontFile(faceFile(static_cast<Face>(i)));
    std::string error;
    std::optional<FontSet> read = FontSet::read(files, error);
    if (!read) throw std::runtime_error(error);
    return std::move(*read);
  }();
  return set;
}

}  // namespace korvanta::reports

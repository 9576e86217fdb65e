// The report fonts as the build copies them beside the programs, read once for the tests.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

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

}  // namespace korvanta::reports

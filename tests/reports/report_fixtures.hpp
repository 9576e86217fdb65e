// The report tests' fixtures: the report fonts as the build copies them beside the programs
// (bin/report/fonts/), read once, the texts a drawn page holds, and a synthetic voyage report.
#pragma once

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "reports/draw_list.hpp"
#include "reports/font_metrics.hpp"
#include "reports/report_model.hpp"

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
inline const FontSet& testFonts() { return fonts(); }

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

// A synthetic voyage report: `clocks` clock entries, `areas` environmental areas, warnings.
inline VoyageReport sampleReport(std::size_t clocks, std::size_t areas, bool etd, std::size_t warnings) {
  VoyageReport r;
  r.heading = "Voyage report \u00b7 G\u00f6teborg \u2192 S\u00e3o Sebasti\u00e3o do Para\u00edso e Mais Um Nome Muito Longo";
  r.plannedText = "Planned 20 Dec 2026";
  r.totalNm = 12000;
  r.speedKn = 14;
  r.hours = r.totalNm / r.speedKn;
  r.from.stop = {"G\u00f6teborg", "", "SEGOT", 11.9, 57.7, "Europe/Stockholm", false};
  r.to.stop = {"S\u00e3o Sebasti\u00e3o", "", "BRSSO", -45.4, -23.8, "America/Sao_Paulo", false};
  if (etd) {
    r.etdMs = 1'797'753'600'000;
    r.etaMs = *r.etdMs + static_cast<std::int64_t>(r.hours * 3'600'000);
    r.from.ms = r.etdMs;
    r.to.ms = r.etaMs;
    r.from.local = LocalTime{"09:00", "UTC+1", "CET", false};
    r.to.local = LocalTime{"12:00", "UTC\u22123", "", false};
  }
  for (int i = 0; i <= 40; ++i) r.coords.push_back({11.9 - i * 1.4, 57.7 - i * 2});
  for (std::size_t i = 0; i < clocks; ++i) {
    zones::ClockEntry e;
    e.offMin = -60 * static_cast<int>(i % 12);
    e.label = reportOffset(e.offMin);
    e.alongNm = static_cast<double>(i) * 250;
    e.change = i == 0 ? 0 : -1;
    r.clocks.push_back(e);
  }
  for (std::size_t i = 0; i < areas; ++i) {
    ReportArea a;
    a.id = fmt::format("a{}", i);  // not "a" + to_string(i): a false -Wrestrict of GCC 12 at -O3
    a.label = "Particularly Sensitive Sea Area with a very long name number " + std::to_string(i);
    a.category = i % 3 == 0 ? "eca" : "pssa";
    a.typeLabel = a.category == "eca" ? "ECA" : "PSSA";
    a.hot = a.category == "eca";
    a.nm = 100 + static_cast<double>(i);
    a.first = static_cast<double>(i) * 300;
    a.spans = {{a.first, a.first + a.nm}};
    r.areas.push_back(a);
  }
  if (warnings > 0) {
    r.warnings.emplace();
    for (std::size_t i = 0; i < warnings; ++i) {
      r.warnings->items.push_back({i < warnings / 2 ? "I" : "V", "United Kingdom", std::to_string(i) + "/26", "Drifting buoy", static_cast<double>(i) * 20, 3,
                                   i % 2 ? "ends" : "late"});
    }
  }
  return r;
}

}  // namespace korvanta::reports

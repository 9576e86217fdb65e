// korvanta position TEXT: reads a typed position and prints it as decimal degrees and in every
// display form, one per line. The words after "position" form the text, joined by spaces.
#include <cstdio>
#include <string>

#include "commands.hpp"
#include "geo/coord_text.hpp"

namespace korvanta::cli {

int positionCommand(Args args) {
  if (args.empty()) {
    std::fputs("usage: korvanta position TEXT\n", stderr);
    return 2;
  }
  std::string text;
  for (std::string_view word : args) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  const geo::ParsedPosition p = geo::parsePosition(text);
  if (!p.ok) {
    std::fprintf(stderr, "%s\n", p.msg.c_str());
    return 2;
  }
  std::printf("%s %s\n", geo::fixedText(p.lat, 6).c_str(), geo::fixedText(p.lon, 6).c_str());
  for (geo::CoordFormat f : {geo::CoordFormat::Dm, geo::CoordFormat::Dms, geo::CoordFormat::Dec}) {
    std::printf("%s\n", geo::positionText(p.lat, p.lon, f).c_str());
  }
  return 0;
}

}  // namespace korvanta::cli

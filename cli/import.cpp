// korvanta import: read a route file as the planner's Import does and print the recognised
// format, the waypoints and the checks.
//
//   korvanta import FILE [--json] [--speed KN]
//
// The reader defaults are the default settings' turn radius and cross-track limit and the given
// (or default) planned speed. Exit status: 0 read, 2 bad usage, an unreadable file, or a file no
// reader takes (the reader's sentence on stderr).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "binding/import_json.hpp"
#include "commands.hpp"
#include "exchange/route_formats.hpp"
#include "exchange/import_readers.hpp"
#include "exchange/route_import.hpp"
#include "geo/coord_text.hpp"
#include "settings/settings.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage = "usage: korvanta import FILE [--json] [--speed KN]\n";

std::string number(double v) { return geo::decimalText(v, 3); }

}  // namespace

int importCommand(Args args) {
  std::string path;
  bool json = false;
  double speedKn = 12;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--speed" && i + 1 < args.size()) {
      const std::optional<double> v = exchange::import::number(args[++i]);
      if (!v || !(*v > 0)) {
        std::fputs("import: --speed needs a positive number of knots\n", stderr);
        return 2;
      }
      speedKn = *v;
    } else if (path.empty() && !args[i].starts_with("--")) {
      path = std::string(args[i]);
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (path.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "import: cannot open %s\n", path.c_str());
    return 2;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const settings::Settings st = settings::defaultSettings();
  const std::string name = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  const exchange::ImportResult r =
      exchange::importRouteFile(name, bytes.str(), {st.rtz.radiusNm, st.rtz.xtdNm, speedKn});
  if (r.error) {
    std::fprintf(stderr, "%s\n", r.error->c_str());
    return 2;
  }
  if (json) {
    std::printf("%s\n", binding::importJson(r).dump(2).c_str());
    return 0;
  }
  const exchange::RouteFormat* f = exchange::findRouteFormat(r.formatId);
  std::printf("Format    %s (%s)\n", r.formatId.c_str(), f ? std::string(f->label).c_str() : "generic reader");
  std::printf("Route     %s\n", r.route.name.c_str());
  std::printf("%4s  %-20s %-27s %7s %15s %7s\n", "#", "Name", "Position", "Radius", "XTD P/S", "Speed");
  for (std::size_t i = 0; i < r.route.wpts.size(); ++i) {
    const exchange::ExportWaypoint& w = r.route.wpts[i];
    std::printf("%4zu  %-20s %-27s %7s %15s %7s\n", i + 1, w.name.c_str(), geo::positionText(w.lat, w.lon).c_str(),
                number(w.radiusNm).c_str(), (number(w.xtdPortNm) + " / " + number(w.xtdStbdNm)).c_str(),
                number(w.speedKn).c_str());
  }
  std::printf("Checks    %zu dropped", r.checks.dropped);
  if (r.checks.thinnedFrom) std::printf(", thinned from %zu", *r.checks.thinnedFrom);
  std::printf("\n%s\n", r.message.c_str());
  return 0;
}

}  // namespace korvanta::cli

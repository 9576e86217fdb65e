// korvanta export: plans a voyage and writes it as a route file, through the same export
// pipeline as the planner's export menu.
//
//   korvanta export FROM TO [VIA…] --format ID [--out FILE|-] [--speed KN] [--etd ISO8601]
//                   [--avoid NAME]… [--allow-arctic] [--graph FILE] [--ports FILE] [--mask FILE]
//                   [--land FILE] [--routeing FILE] [--zones FILE] [--changeover HOURS]
//   korvanta formats
//
// Without --out the file is written to the current folder under its default name (the pattern
// "{from} - {to}"); "-" writes it to standard output. ECA and HRA entry/exit waypoints are inserted
// from the zone table; --changeover H (1…24) adds a fuel change-over waypoint H hours before each
// ECA entry. The notes of the export go to stderr.
// Exit status: 0 written, 1 data unreadable, no route, a refused file or a write failure,
// 2 bad usage, an unknown stop, passage or format.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <date/date.h>
#include <fmt/format.h>

#include "commands.hpp"
#include "engine/land_check.hpp"
#include "exchange/route_export.hpp"
#include "exchange/route_formats.hpp"
#include "route_data.hpp"
#include "plan_export.hpp"
#include "voyage_plan.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta export FROM TO [VIA...] --format ID [--out FILE|-] [--speed KN] [--etd ISO8601]\n"
    "                       [--avoid NAME]... [--allow-arctic] [--graph FILE] [--ports FILE] [--mask FILE]\n"
    "                       [--land FILE] [--routeing FILE] [--zones FILE] [--changeover HOURS]\n";

std::string todayUtc() {
  return date::format("%F", std::chrono::floor<date::days>(std::chrono::system_clock::now()));
}

}  // namespace

int formatsCommand(Args args) {
  if (!args.empty()) {
    std::fputs("usage: korvanta formats\n", stderr);
    return 2;
  }
  for (const exchange::RouteFormat& f : exchange::routeFormats()) {
    const std::string ext = f.ext.empty() ? std::string("no ext") : fmt::format(".{}", f.ext);
    std::printf("%-12.*s %-6s %.*s — %.*s\n", static_cast<int>(f.id.size()), f.id.data(), ext.c_str(),
                static_cast<int>(f.label.size()), f.label.data(), static_cast<int>(f.sub.size()), f.sub.data());
  }
  return 0;
}

int exportCommand(Args args) {
  PlanOptions o;
  const bool parsed = parsePlanOptions("export", args, o, {"--format", "--out", "--zones", "--changeover"});
  if (!parsed || !o.extra.contains("--format")) {
    if (parsed) std::fputs("korvanta export: --format is needed (see korvanta formats)\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (const auto co = o.extra.find("--changeover"); co != o.extra.end()) {
    const std::string& h = co->second;
    if (h.empty() || h.size() > 2 || !std::all_of(h.begin(), h.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(h) < 1 || std::stoi(h) > 24) {
      std::fprintf(stderr, "korvanta export: --changeover takes whole hours from 1 to 24, not '%s'\n", h.c_str());
      return 2;
    }
  }
  int status = 0;
  std::optional<PlannedVoyage> planned = planVoyage("export", o, status, true);
  if (!planned) return status;
  PlannedVoyage& plan = *planned;
  const std::string format = o.extra["--format"];
  if (!exchange::findRouteFormat(format)) {
    std::fprintf(stderr, "korvanta export: unknown format '%s' (see korvanta formats)\n", format.c_str());
    return 2;
  }

  exchange::ExportInput in = planExportInput("export", plan, o);
  in.todayUtc = todayUtc();

  const exchange::RouteFile file = exchange::buildRouteFile(format, in);
  for (const std::string& note : file.notes) std::fprintf(stderr, "korvanta export: %s\n", note.c_str());
  if (file.refused) {
    std::fprintf(stderr, "korvanta export: %s\n", file.refused->c_str());
    return 1;
  }
  const auto out = o.extra.find("--out");
  if (out != o.extra.end() && out->second == "-") {
    std::fwrite(file.data.data(), 1, file.data.size(), stdout);
    return 0;
  }
  const std::filesystem::path path = std::filesystem::path(out != o.extra.end() ? out->second : file.name);
  std::string error;
  if (!writeFileWhole(path, file.data, error)) {
    std::fprintf(stderr, "korvanta export: Couldn't save the export: %s\n", error.c_str());
    return 1;
  }
  std::printf("Saved to %s\n", path.string().c_str());
  return 0;
}

}  // namespace korvanta::cli

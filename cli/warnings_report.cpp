// korvanta warnings-report: the NAVAREA warnings report, as a PDF and/or a Word document, from a
// warnings feed file (the account service's feed format, version 1).
//
//   korvanta warnings-report FROM TO [VIA…] --feed FILE [--corridor NM] [--ended] [--etd ISO8601] [--speed KN]
//   korvanta warnings-report --feed FILE --area NUMERAL
//   korvanta warnings-report --feed FILE [--areas NUMERAL,NUMERAL…]
//   each with [--now ISO8601] [--pdf FILE] [--docx FILE]   (and route's other options for a route)
//
// With stops the report lists the warnings in force within the corridor (default 50 nm) of the
// planned route, in route order; --ended keeps those cancelled before the ship gets there. With
// --area it lists one NAVAREA's warnings, else every NAVAREA's (or those of --areas). --now sets
// the instant "in force" is judged at (default: the current time). Without --pdf or --docx the
// PDF goes to the current folder under the report's own name.
// Exit status: 0 written, 1 feed, fonts or data unreadable, no route or a write failure, 2 bad usage.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.hpp"
#include "pdf/pdf_writer.hpp"
#include "plan_export.hpp"
#include "report_common.hpp"
#include "reports/warnings_plan.hpp"
#include "reports/warnings_report.hpp"
#include "route_data.hpp"
#include "services/navwarn_feed.hpp"
#include "voyage_plan.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta warnings-report FROM TO [VIA...] --feed FILE [--corridor NM] [--ended] [--etd ISO8601] [--speed KN]\n"
    "       korvanta warnings-report --feed FILE --area NUMERAL\n"
    "       korvanta warnings-report --feed FILE [--areas NUMERAL,NUMERAL...]\n"
    "         each with [--now ISO8601] [--pdf FILE] [--docx FILE]\n";

std::optional<std::vector<std::string>> areaList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = text.find(',', from);
    const std::string a = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (services::navareaIndex(a) < 0) return std::nullopt;
    out.push_back(a);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out;
}

}  // namespace

int warningsReportCommand(Args args) {
  std::vector<std::string_view> rest;
  bool ended = false;
  for (const std::string_view a : args) {
    if (a == "--ended") {
      ended = true;
    } else {
      rest.push_back(a);
    }
  }
  PlanOptions o;
  const bool parsed = parsePlanOptions("warnings-report", rest, o, {"--feed", "--corridor", "--area", "--areas", "--now", "--pdf", "--docx"});
  const bool route = o.stops.size() >= 2;
  if ((!parsed && route) || o.stops.size() == 1 || !o.extra.contains("--feed") || (o.extra.contains("--area") && o.extra.contains("--areas")) ||
      (route && (o.extra.contains("--area") || o.extra.contains("--areas")))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!parsed && !route) {
    // Without stops the planning options are not read: only the report's own may be given.
    for (const std::string_view a : rest) {
      if (a.starts_with("--") && a != "--feed" && a != "--area" && a != "--areas" && a != "--now" && a != "--pdf" && a != "--docx") {
        std::fprintf(stderr, "korvanta warnings-report: %.*s needs a route (FROM TO)\n", static_cast<int>(a.size()), a.data());
        return 2;
      }
    }
  }
  std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (const auto now = o.extra.find("--now"); now != o.extra.end()) {
    const auto ms = parseEtd(now->second);
    if (!ms) {
      std::fprintf(stderr, "korvanta warnings-report: --now '%s' is not an ISO 8601 time such as 2026-03-01T08:00Z\n", now->second.c_str());
      return 2;
    }
    nowMs = *ms;
  }
  double corridor = 50;
  if (const auto c = o.extra.find("--corridor"); c != o.extra.end()) {
    char* end = nullptr;
    const long n = std::strtol(c->second.c_str(), &end, 10);
    if (end == c->second.c_str() || *end != '\0' || n < 1 || n > 500) {
      std::fprintf(stderr, "korvanta warnings-report: --corridor takes whole nautical miles from 1 to 500, not '%s'\n", c->second.c_str());
      return 2;
    }
    corridor = static_cast<double>(n);
  }
  std::vector<std::string> areas;
  if (const auto a = o.extra.find(o.extra.contains("--area") ? "--area" : "--areas"); a != o.extra.end()) {
    const auto list = areaList(a->second);
    if (!list || (a->first == "--area" && list->size() != 1)) {
      std::fprintf(stderr, "korvanta warnings-report: '%s' is not a NAVAREA numeral (I to XXI)%s\n", a->second.c_str(),
                   a->first == "--areas" ? " list" : "");
      return 2;
    }
    areas = *list;
  }

  const std::optional<services::NavwarnFeed> feed = readWarningsFeed("warnings-report", o.extra["--feed"]);
  if (!feed) return 1;
  std::string error;
  const std::optional<reports::FontSet> fonts = readReportFonts(error);
  if (!fonts) {
    std::fprintf(stderr, "korvanta warnings-report: The report could not be made: %s\n", error.c_str());
    return 1;
  }

  reports::WarningsReport report;
  if (route) {
    int status = 0;
    const std::optional<PlannedVoyage> plan = planVoyage("warnings-report", o, status);
    if (!plan) return status;
    reports::WarnRouteInput in;
    in.coords = plan->route.coords;
    in.totalNm = plan->route.totalNm;
    in.speedKn = timingSpeedKn(plan->route, o.speedKn);
    in.etdMs = o.etdMs;
    const auto stop = [](const ResolvedStop& s) { return reports::ReportStop{s.name, "", s.locode, s.stop.lon, s.stop.lat, s.tz, s.typed}; };
    in.from = stop(plan->stops.front());
    in.to = stop(plan->stops.back());
    in.corridorNm = corridor;
    in.includeEnded = ended;
    report = reports::buildRouteReport(*feed, in, nowMs);
  } else if (o.extra.contains("--area")) {
    report = reports::buildAreaReport(*feed, areas.front(), nowMs);
  } else {
    report = reports::buildAllAreasReport(*feed, nowMs, areas);
  }

  const reports::DrawDoc doc = reports::warningsPlan(report, {&*fonts, nullptr, std::nullopt});
  const bool wantDocx = o.extra.contains("--docx");
  const bool wantPdf = o.extra.contains("--pdf") || !wantDocx;
  if (wantPdf) {
    const std::optional<std::string> bytes = pdf::pdfBytes(doc, *fonts, error);
    if (!bytes) {
      std::fprintf(stderr, "korvanta warnings-report: The report could not be made: %s\n", error.c_str());
      return 1;
    }
    const std::filesystem::path path = o.extra.contains("--pdf") ? std::filesystem::path(o.extra["--pdf"])
                                                                 : std::filesystem::path(reports::reportFileBase(report, nowMs) + ".pdf");
    if (!saveReport("warnings-report", path, *bytes, doc.pages.size())) return 1;
  }
  if (wantDocx) {
    const std::string bytes = reports::warningsDocx(report, reportDocxAssets(doc, {}, *fonts));
    if (!saveReport("warnings-report", o.extra["--docx"], bytes, 0)) return 1;
  }
  return 0;
}

}  // namespace korvanta::cli

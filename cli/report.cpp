// korvanta report: plans a voyage and writes its passage plan as a PDF and/or a Word document,
// the same report the planner's passage pack offers.
//
//   korvanta report FROM TO [VIA…] [--etd ISO8601] [--speed KN] [--pdf FILE] [--docx FILE]
//                   [--zones FILE] [--loadline FILE] [--feed FILE] [--now ISO8601] [--changeover HOURS]
//                   (and route's other options)
//
// Without --pdf or --docx the PDF goes to the current folder as "VOYAGE REPORT {FROM}-{TO} {date}.pdf".
// The Word document embeds the report fonts and shows the map, strip map, ECA band and warning
// dots as pictures drawn from the PDF's own pages.
// The report fonts are read from report/fonts/ beside the program, the map's coastline from the
// data build's land_overview.geojson; the zone table and the load-line zones must be readable
// (their sections would otherwise claim there is nothing). The ADMIRALTY coverage is not read
// by this tool, and section 04 lists the NAVAREA warnings only when a warnings feed file is given
// (--feed; --now sets the instant they are judged in force at and the report's planned date);
// the sections say so otherwise.
// Exit status: 0 written, 1 data or fonts unreadable, no route or a write failure, 2 bad usage,
// an unknown stop or passage.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.hpp"
#include "dataset/container.hpp"
#include "pdf/pdf_writer.hpp"
#include "plan_export.hpp"
#include "report_common.hpp"
#include "reports/passage_plan.hpp"
#include "reports/plan_blocks.hpp"
#include "reports/voyage_docx.hpp"
#include "reports/warnings_report.hpp"
#include "reports/report_input.hpp"
#include "reports/report_model.hpp"
#include "route_data.hpp"
#include "tzdb/os_tz_database.hpp"
#include "voyage_plan.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta report FROM TO [VIA...] [--etd ISO8601] [--speed KN] [--pdf FILE] [--docx FILE]\n"
    "                       [--zones FILE] [--loadline FILE] [--feed FILE] [--now ISO8601] [--changeover HOURS]\n"
    "                       [--avoid NAME]... [--allow-arctic]\n"
    "                       [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE] [--routeing FILE]\n";

std::optional<reports::FontSet> readFonts(std::string& error) {
  const std::filesystem::path exe = dataset::executableDir();
  std::array<std::string, reports::kFaceCount> files;
  for (std::size_t i = 0; i < reports::kFaceCount; ++i) {
    const std::string name(reports::faceFile(static_cast<reports::Face>(i)));
    std::optional<std::string> bytes;
    for (const std::filesystem::path& dir : {exe / "report" / "fonts", exe / ".." / "report" / "fonts"}) {
      if ((bytes = readFileBytes(dir / name))) break;
    }
    if (!bytes) {
      error = "report/fonts/" + name + ": not found beside the program";
      return std::nullopt;
    }
    files[i] = std::move(*bytes);
  }
  return reports::FontSet::read(files, error);
}

reports::ReportStop reportStop(const ResolvedStop& s) {
  return {s.name, "", s.locode, s.stop.lon, s.stop.lat, s.tz, s.typed};
}

bool validChangeover(const std::string& h) {
  return !h.empty() && h.size() <= 2 && std::all_of(h.begin(), h.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         std::stoi(h) >= 1 && std::stoi(h) <= 24;
}

}  // namespace

reports::DocxAssets reportDocxAssets(const reports::DrawDoc& doc, const std::vector<reports::PlanRegion>& regions,
                                     const reports::FontSet& fonts) {
  reports::DocxAssets a;
  a.fonts = reports::wordFonts(fonts);
  for (const reports::PlanRegion& r : regions) {
    if (r.page >= doc.pages.size()) continue;
    std::string error;
    if (auto png = pdf::regionPng(doc.pages[r.page], fonts, r.x, r.y, r.w, r.h, 3, error)) {
      a.pictures[r.name] = std::move(*png);
    } else {
      std::fprintf(stderr, "korvanta: the %s picture could not be drawn (%s); the Word report gives its text instead\n", r.name.c_str(),
                   error.c_str());
    }
  }
  return a;
}

bool saveReport(const char* command, const std::filesystem::path& path, const std::string& bytes, std::size_t pages) {
  std::string error;
  if (!writeFileWhole(path, bytes, error)) {
    std::fprintf(stderr, "korvanta %s: Couldn't save the report: %s\n", command, error.c_str());
    return false;
  }
  if (pages > 0) {
    std::printf("Saved to %s (%zu pages, %zu bytes)\n", path.string().c_str(), pages, bytes.size());
  } else {
    std::printf("Saved to %s (%zu bytes)\n", path.string().c_str(), bytes.size());
  }
  return true;
}

std::optional<reports::FontSet> readReportFonts(std::string& error) { return readFonts(error); }

std::optional<services::NavwarnFeed> readWarningsFeed(const char* command, const std::string& path) {
  std::string error;
  const std::optional<std::string> text = readFileBytes(path);
  std::optional<services::NavwarnFeed> feed = text ? services::readNavwarnFeed(*text, error) : std::nullopt;
  if (!feed) {
    std::fprintf(stderr, "korvanta %s: The warnings could not be read: %s\n", command, text ? error.c_str() : (path + ": not readable").c_str());
    return std::nullopt;
  }
  if (feed->skipped > 0 || feed->skippedFeatures > 0) {
    std::fprintf(stderr, "korvanta %s: the feed has %zu unreadable warning(s) and %zu unreadable position(s), left out\n", command,
                 feed->skipped, feed->skippedFeatures);
  }
  return feed;
}

int reportCommand(Args args) {
  PlanOptions o;
  if (!parsePlanOptions("report", args, o, {"--pdf", "--docx", "--zones", "--loadline", "--changeover", "--feed", "--now"})) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (const auto co = o.extra.find("--changeover"); co != o.extra.end() && !validChangeover(co->second)) {
    std::fprintf(stderr, "korvanta report: --changeover takes whole hours from 1 to 24, not '%s'\n", co->second.c_str());
    return 2;
  }
  std::optional<std::int64_t> now;
  if (const auto n = o.extra.find("--now"); n != o.extra.end() && !(now = parseEtd(n->second))) {
    std::fprintf(stderr, "korvanta report: --now '%s' is not an ISO 8601 time such as 2026-03-01T08:00Z\n", n->second.c_str());
    return 2;
  }
  std::optional<services::NavwarnFeed> feed;
  if (o.extra.contains("--feed") && !(feed = readWarningsFeed("report", o.extra["--feed"]))) return 1;
  std::string error;
  const std::optional<reports::FontSet> fonts = readFonts(error);
  if (!fonts) {
    std::fprintf(stderr, "korvanta report: The report could not be made: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  const std::optional<PlannedVoyage> plan = planVoyage("report", o, status, true);
  if (!plan) return status;
  tzdb::installOsTzDatabase();

  // The areas and load-line sections would say "none" without their tables: no report then.
  const RiskZoneLoad zoneTable = readRiskZoneTable(o.extra.contains("--zones") ? std::optional(o.extra["--zones"]) : std::nullopt);
  if (!zoneTable.set) {
    std::fprintf(stderr, "korvanta report: the zone table could not be read (%s)\n", zoneTable.note.c_str());
    return 1;
  }
  const std::optional<std::vector<zones::LoadLineZone>> loadLines =
      readLoadLineZones("report", o.extra.contains("--loadline") ? std::optional(o.extra["--loadline"]) : std::nullopt);
  if (!loadLines) return 1;
  const exchange::ExportInput exportIn = planExportInput("report", *plan, o);
  const reports::ExportFigures figures = reports::exportFigures(exportIn);

  reports::VoyageReportInput in;
  in.coords = plan->route.coords;
  in.totalNm = plan->route.totalNm;
  in.speedKn = timingSpeedKn(plan->route, o.speedKn);
  in.etdMs = o.etdMs;
  in.from = reportStop(plan->stops.front());
  in.to = reportStop(plan->stops.back());
  in.via = plan->route.passages;
  in.file = figures.file;
  in.points = figures.points;
  in.coH = exportIn.settings.exp.coH;
  in.zones = zoneTable.set.get();
  in.loadline = &*loadLines;
  in.corridorNm = exportIn.settings.navwarnNm;
  in.plannedMs = now.value_or(exportIn.nowMs);
  if (feed) {
    // Section 04: the warnings along the route, as the warnings report finds them.
    reports::WarnRouteInput w{in.coords, in.totalNm, in.speedKn, in.etdMs, in.from, in.to, in.corridorNm, false};
    const reports::WarningsReport near = reports::buildRouteReport(*feed, w, in.plannedMs);
    reports::ReportWarnings list;
    list.worldwide = static_cast<int>(near.worldwide);
    for (const reports::WarnGroup& g : near.groups) {
      for (const reports::WarnItem& it : g.items) list.items.push_back({it.area, g.country, it.no, it.subject, it.alongNm, it.offNm, it.atEta});
    }
    std::stable_sort(list.items.begin(), list.items.end(),
                     [](const reports::ReportWarning& a, const reports::ReportWarning& b) { return a.alongNm < b.alongNm; });
    in.warnings = std::move(list);
  }
  const reports::VoyageReport report = reports::buildVoyageReport(in);

  std::optional<reports::Coastline> coastline;
  if (const auto path = dataFileBesideProgram("land_overview.geojson")) {
    if (const auto text = readFileBytes(*path)) coastline = reports::readCoastline(*text, error);
  }
  if (!coastline) std::fprintf(stderr, "korvanta report: the map's coastline could not be read; the map shows the track only\n");

  const reports::DrawDoc doc = reports::passagePlan(report, {&*fonts, coastline ? &*coastline : nullptr, std::nullopt});
  const bool wantDocx = o.extra.contains("--docx");
  const bool wantPdf = o.extra.contains("--pdf") || !wantDocx;
  const std::string base = reports::voyageFileBase(in.from, in.to, in.plannedMs);
  if (wantPdf) {
    const std::optional<std::string> bytes = pdf::pdfBytes(doc, *fonts, error);
    if (!bytes) {
      std::fprintf(stderr, "korvanta report: The report could not be made: %s\n", error.c_str());
      return 1;
    }
    const std::filesystem::path path = o.extra.contains("--pdf") ? std::filesystem::path(o.extra["--pdf"]) : std::filesystem::path(base + ".pdf");
    if (!saveReport("report", path, *bytes, doc.pages.size())) return 1;
  }
  if (wantDocx) {
    const std::string bytes = reports::voyageDocx(report, reportDocxAssets(doc, reports::planRegions(report), *fonts));
    if (!saveReport("report", o.extra["--docx"], bytes, 0)) return 1;
  }
  return 0;
}

}  // namespace korvanta::cli

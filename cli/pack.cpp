// korvanta pack: plans a voyage and writes its passage pack, the ZIP the planner's export tool
// makes: the route file for the target, the zone user charts along the route, and (with a
// warnings feed) the NAVAREA warnings user chart and list.
//
//   korvanta pack FROM TO [VIA…] --target ID --out FILE.zip [--chart ID] [--feed FILE]
//                 [--corridor NM] [--without-ended] [--split] [--env SCOPE] [--sec SCOPE]
//                 [--now ISO8601] [--reports FILE[,FILE…]] and the route options of korvanta export
//
// --chart picks the user-chart format (default furuno-xml; see korvanta chart-formats); --env and
// --sec take "cross", "near:NM", "all" or "off" (default cross); --split writes one
// environmental chart per zone type; --reports adds report files already made (korvanta report,
// korvanta warnings-report) at the top of the pack. The checks of the pack go to stderr.
// Exit status: 0 written, 1 data or feed unreadable, no route, an empty pack or a write failure,
// 2 bad usage, an unknown stop, passage, target or chart format.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <date/date.h>
#include <fmt/format.h>

#include "commands.hpp"
#include "exchange/gis_exports.hpp"
#include "exchange/passage_pack.hpp"
#include "exchange/route_formats.hpp"
#include "plan_export.hpp"
#include "report_common.hpp"
#include "route_data.hpp"
#include "services/navwarn_feed.hpp"
#include "voyage_plan.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta pack FROM TO [VIA...] --target ID --out FILE.zip [--chart ID] [--feed FILE] [--corridor NM]\n"
    "                     [--without-ended] [--split] [--env cross|near:NM|all|off] [--sec cross|near:NM|all|off]\n"
    "                     [--now ISO8601] [--reports FILE[,FILE...]] [--speed KN] [--etd ISO8601] [--avoid NAME]... [--zones FILE]\n";

bool readScope(const std::string& text, settings::ExportScope& s) {
  if (text == "off") {
    s.on = false;
    return true;
  }
  if (text == "cross" || text == "all") {
    s.scope = text;
    return true;
  }
  if (text.starts_with("near:")) {
    const std::string nm = text.substr(5);
    if (nm.empty() || nm.size() > 3 || nm.find_first_not_of("0123456789") != std::string::npos || std::stoi(nm) < 1) return false;
    s.scope = "near";
    s.nm = std::stoi(nm);
    return true;
  }
  return false;
}

}  // namespace

int chartFormatsCommand(Args args) {
  if (!args.empty()) {
    std::fputs("usage: korvanta chart-formats\n", stderr);
    return 2;
  }
  for (const exchange::ChartFormat& f : exchange::chartFormats())
    std::printf("%-14.*s .%-8.*s %.*s (%.*s)\n", static_cast<int>(f.id.size()), f.id.data(), static_cast<int>(f.ext.size()), f.ext.data(),
                static_cast<int>(f.label.size()), f.label.data(), static_cast<int>(f.group.size()), f.group.data());
  return 0;
}

int packCommand(Args args) {
  std::vector<std::string_view> rest;
  bool split = false, withoutEnded = false;
  for (const std::string_view a : args) {
    if (a == "--split") split = true;
    else if (a == "--without-ended") withoutEnded = true;
    else rest.push_back(a);
  }
  PlanOptions o;
  const bool parsed =
      parsePlanOptions("pack", rest, o, {"--target", "--out", "--chart", "--feed", "--corridor", "--env", "--sec", "--now", "--zones", "--reports"});
  if (!parsed || !o.extra.contains("--target") || !o.extra.contains("--out")) {
    if (parsed) std::fputs("korvanta pack: --target and --out are needed (see korvanta formats)\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string target = o.extra["--target"];
  if (!exchange::findRouteFormat(target)) {
    std::fprintf(stderr, "korvanta pack: unknown format '%s' (see korvanta formats)\n", target.c_str());
    return 2;
  }
  const std::string chart = o.extra.contains("--chart") ? o.extra["--chart"] : std::string("furuno-xml");
  if (!exchange::findChartFormat(chart)) {
    std::fprintf(stderr, "korvanta pack: unknown user-chart format '%s' (see korvanta chart-formats)\n", chart.c_str());
    return 2;
  }
  settings::Exp exp;
  exp.routeFmt = target;
  exp.chartFmt = chart;
  exp.env.split = split;
  exp.incEnded = !withoutEnded;
  for (const char* key : {"--env", "--sec"}) {
    if (!o.extra.contains(key)) continue;
    if (!readScope(o.extra[key], key == std::string_view("--env") ? exp.env : exp.sec)) {
      std::fprintf(stderr, "korvanta pack: %s takes cross, near:NM (1 to 999), all or off, not '%s'\n", key, o.extra[key].c_str());
      return 2;
    }
  }
  double corridor = 50;
  if (const auto c = o.extra.find("--corridor"); c != o.extra.end()) {
    const std::string& t = c->second;
    if (t.empty() || t.size() > 3 || t.find_first_not_of("0123456789") != std::string::npos || std::stoi(t) < 1 || std::stoi(t) > 500) {
      std::fprintf(stderr, "korvanta pack: --corridor takes whole nautical miles from 1 to 500, not '%s'\n", t.c_str());
      return 2;
    }
    corridor = std::stoi(t);
  }
  std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (const auto now = o.extra.find("--now"); now != o.extra.end()) {
    const auto ms = services::parseIsoMs(now->second);
    if (!ms) {
      std::fprintf(stderr, "korvanta pack: --now '%s' is not an ISO 8601 time such as 2026-03-01T08:00Z\n", now->second.c_str());
      return 2;
    }
    nowMs = *ms;
  }
  std::optional<services::NavwarnFeed> feed;
  if (o.extra.contains("--feed")) {
    feed = readWarningsFeed("pack", o.extra["--feed"]);
    if (!feed) return 1;
  }
  if (exp.env.on || exp.sec.on) {
    // The zone table is read once more below for the charts; say now when it is missing.
  }

  int status = 0;
  std::optional<PlannedVoyage> planned = planVoyage("pack", o, status, true);
  if (!planned) return status;
  const PlannedVoyage& plan = *planned;

  exchange::PackInput in;
  in.route = planExportInput("pack", plan, o);
  in.route.nowMs = nowMs;
  in.route.todayUtc = date::format("%F", date::floor<date::days>(std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(nowMs))));
  in.route.settings.exp = exp;
  const auto zoneFile = o.extra.find("--zones");
  const RiskZoneLoad zoneTable = readRiskZoneTable(zoneFile == o.extra.end() ? std::nullopt : std::optional(zoneFile->second));
  in.zones = zoneTable.set.get();
  const auto stop = [](const ResolvedStop& s) { return reports::ReportStop{s.name, "", s.locode, s.stop.lon, s.stop.lat, s.tz, s.typed}; };
  in.from = stop(plan.stops.front());
  in.to = stop(plan.stops.back());
  in.feed = feed ? &*feed : nullptr;
  in.corridorNm = corridor;
  in.warnRoute.coords = plan.route.coords;
  in.warnRoute.totalNm = plan.route.totalNm;
  in.warnRoute.speedKn = timingSpeedKn(plan.route, o.speedKn);
  in.warnRoute.etdMs = o.etdMs;
  in.warnRoute.from = in.from;
  in.warnRoute.to = in.to;

  std::vector<exchange::PackReport> reports;
  if (const auto r = o.extra.find("--reports"); r != o.extra.end()) {
    std::size_t from = 0;
    while (from <= r->second.size()) {
      const std::size_t comma = r->second.find(',', from);
      const std::filesystem::path file = r->second.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      const std::optional<std::string> bytes = readFileBytes(file);
      if (!bytes) {
        std::fprintf(stderr, "korvanta pack: cannot read the report %s\n", file.string().c_str());
        return 1;
      }
      reports.push_back({file.filename().string(), *bytes});
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  const exchange::PassagePack pack = exchange::buildPassagePack(in, reports);
  if (pack.route.refused) std::fprintf(stderr, "korvanta pack: No route file: %s\n", pack.route.refused->c_str());
  for (const std::string& note : pack.route.notes) std::fprintf(stderr, "korvanta pack: %s\n", note.c_str());
  for (const auto& f : pack.files)
    if (f.warning) std::fprintf(stderr, "korvanta pack: %s: %s.\n", f.path.c_str(), f.warning->c_str());
  for (const auto& [id, why] : pack.skipped) std::fprintf(stderr, "korvanta pack: Not in the pack: %s (%s).\n", id.c_str(), why.c_str());
  if (feed && pack.textOnly)
    std::fprintf(stderr, "korvanta pack: %zu warning(s) give no position: they are in the list for you to check by hand.\n", pack.textOnly);
  if (!pack.error.empty()) {
    std::fprintf(stderr, "korvanta pack: The pack could not be made: %s\n", pack.error.c_str());
    return 1;
  }
  if (pack.files.empty()) {
    std::fputs("korvanta pack: The pack is empty: there is nothing to write\n", stderr);
    return 1;
  }
  std::string error;
  const std::filesystem::path path(o.extra["--out"]);
  if (!writeFileWhole(path, exchange::passagePackZip(pack, nowMs), error)) {
    std::fprintf(stderr, "korvanta pack: Couldn't save the pack: %s\n", error.c_str());
    return 1;
  }
  std::printf("Saved %s (%zu file%s) to %s\n", pack.zipName.c_str(), pack.files.size(), pack.files.size() == 1 ? "" : "s", path.string().c_str());
  for (const auto& f : pack.files) std::printf("  %s/%s\n", pack.name.c_str(), f.path.c_str());
  return 0;
}

}  // namespace korvanta::cli

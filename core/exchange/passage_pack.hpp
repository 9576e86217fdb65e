// The passage pack: the route file for the chosen target, user charts of the environmental and
// security zones along the route and of the NAVAREA warnings within the corridor, and the
// warnings list, stored under one folder in a ZIP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exchange/route_export.hpp"
#include "exchange/user_chart.hpp"
#include "reports/warnings_report.hpp"
#include "services/navwarn_feed.hpp"
#include "zones/risk_zones.hpp"

namespace korvanta::exchange {

struct PackInput {
  ExportInput route;                         // the voyage; settings.exp holds the pack's choices
  reports::ReportStop from, to;              // first and last stop (FROM and TO codes)
  const zones::RiskZoneSet* zones = nullptr;  // none: no zone charts
  const services::NavwarnFeed* feed = nullptr;  // none: warnings not loaded
  reports::WarnRouteInput warnRoute;         // the route as the warnings selection sees it
  double corridorNm = 50;                    // the warnings distance (navwarn setting)
};

struct PackFile {
  std::string path;  // relative, "/"-separated, under the pack folder
  std::string data;
  std::optional<std::string> warning;
  std::string tag;   // "route", "env", "sec", "warn"
};

// The reports already made (voyage report, warnings report: PDF or Word), put at the top of the
// pack under their own names.
struct PackReport {
  std::string name;
  std::string data;
};

struct PassagePack {
  std::string name;     // "{YYYY-MM-DD} {FROM}-{TO}"
  std::string zipName;  // "{name} PASSAGE PACK.zip"
  std::vector<PackFile> files;
  std::size_t textOnly = 0, cancelledLeftOut = 0, warnings = 0;
  std::vector<std::pair<std::string, std::string>> skipped;  // zone id, reason (once each)
  std::size_t zoneCharts = 0, zonesIn = 0;
  RouteFile route;
  std::string error;  // a writer's failure: "Something went wrong building the files: …" is the caller's
};

// The zones of one family ("env" or "sec") chosen by scope for the route (indices into the set).
std::vector<std::size_t> packZones(const zones::RiskZoneSet& set, std::string_view group, const settings::ExportScope& scope,
                                   const std::vector<geo::LonLat>& track, double tolNm);

// "ECA" for "eca" and so on; the category id in upper case when unknown.
std::string zoneCategoryCode(std::string_view category);

PassagePack buildPassagePack(const PackInput& in, const std::vector<PackReport>& reports = {});

// The ZIP of a pack: every file under "{name}/", all dated `nowMs`.
std::string passagePackZip(const PassagePack& pack, std::int64_t nowMs);

}  // namespace korvanta::exchange

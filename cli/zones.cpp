// korvanta zones: the risk and environmental zones a planned route crosses, in route order, with
// the distance inside each, and the sentences of the two groups.
//
//   korvanta zones FROM TO [VIA…] [--zones FILE] [--json]   (and route's other options)
//
// The zones come from zones.json (--zones FILE, else the data build's copy beside the program).
// A zone is on the route when a vertex of the route lies inside it; the distance inside sums the
// route segments whose midpoint lies inside.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands.hpp"
#include "geo/coord_text.hpp"
#include "route_data.hpp"
#include "voyage_plan.hpp"
#include "zones/zone_lists.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta zones FROM TO [VIA...] [--zones FILE] [--json] [--speed KN] [--avoid NAME]...\n"
    "                      [--allow-arctic] [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE]\n";

}  // namespace

int zonesCommand(Args args) {
  PlanOptions o;
  if (!parsePlanOptions("zones", args, o, {"--zones"})) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const auto file = o.extra.find("--zones");
  const RiskZoneLoad table = readRiskZoneTable(file == o.extra.end() ? std::nullopt : std::optional(file->second));
  if (!table.set) {
    std::fprintf(stderr, "korvanta zones: the zone table could not be read (%s)\n", table.note.c_str());
    return 1;
  }
  int status = 0;
  const std::optional<PlannedVoyage> plan = planVoyage("zones", o, status);
  if (!plan) return status;
  const zones::RiskZoneSet& set = *table.set;
  const zones::RouteZones route = zones::zonesOnRoute(set, plan->route.coords);
  const auto rows = [&](std::string_view group) {
    return zones::groupRows(set, group, zones::ZoneScope::Route, &route, nullptr, std::nullopt);
  };
  const std::string sec = zones::securitySentence(set, zones::ZoneScope::Route, rows("sec"));
  const std::string env = zones::environmentSentence(set, zones::ZoneScope::Route, rows("env"), &route, geo::DistanceUnit::Nm);

  if (o.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const zones::ZoneOnRoute& z : route.zones) {
      const zones::RiskZone& zone = set.zones[z.zone];
      list.push_back({{"id", zone.id}, {"label", zone.label}, {"category", zone.category},
                      {"group", std::string(zones::zoneCategory(zone.category)->group)}, {"firstVertex", z.first}, {"nm", z.nm}});
    }
    const nlohmann::json out{{"from", stopLabel(plan->stops.front())}, {"to", stopLabel(plan->stops.back())},
                             {"totalNm", route.totalNm}, {"ecaNm", route.ecaNm}, {"zones", list},
                             {"security", sec}, {"environment", env},
                             {"table", {{"zones", set.zones.size()}, {"listed", zones::kListedZones}}}};
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }
  std::printf("%s to %s, %s; %zu of %d zones sourced\n", stopLabel(plan->stops.front()).c_str(),
              stopLabel(plan->stops.back()).c_str(), geo::distanceText(route.totalNm, geo::DistanceUnit::Nm).c_str(),
              set.zones.size(), zones::kListedZones);
  for (const zones::ZoneOnRoute& z : route.zones) {
    const zones::RiskZone& zone = set.zones[z.zone];
    std::printf("  %8s nm  %-13s %s\n", zones::rowDistance(z.nm, geo::DistanceUnit::Nm).c_str(), zone.category.c_str(),
                zone.label.c_str());
  }
  if (route.zones.empty()) std::printf("  no zone on this route\n");
  std::printf("Security: %s\nEnvironment: %s\n", sec.c_str(), env.c_str());
  return 0;
}

}  // namespace korvanta::cli

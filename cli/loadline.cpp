// korvanta loadline: the load-line zone and season at departure and arrival, and the zones the
// track passes through with the season when the ship enters each.
//
//   korvanta loadline FROM TO [VIA…] --etd ISO8601 [--speed KN] [--loadline FILE] [--json]
//                                                   (and route's other options)
//
// The zones come from loadline.json (--loadline FILE, else the data build's copy beside the
// program). A port takes the smallest zone that contains it, or one found a little way off when
// it lies on a boundary.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "dataset/container.hpp"
#include "geo/coord_text.hpp"
#include "route_data.hpp"
#include "voyage_plan.hpp"
#include "zones/load_lines.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta loadline FROM TO [VIA...] --etd ISO8601 [--speed KN] [--loadline FILE] [--json]\n"
    "                         [--avoid NAME]... [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE]\n";

nlohmann::json atJson(const zones::PortLoadLine& p) {
  if (p.zone == nullptr) return nullptr;
  return {{"id", p.zone->id}, {"label", p.zone->label}, {"category", p.zone->category}, {"season", p.season},
          {"note", p.note}, {"mark", p.mark}};
}

void printAt(const char* role, const ResolvedStop& s, const zones::PortLoadLine& p) {
  if (p.zone == nullptr) {
    std::printf("%-9s %s: no load-line zone found\n", role, stopLabel(s).c_str());
    return;
  }
  std::printf("%-9s %s: %s \u2014 %s\n", role, stopLabel(s).c_str(), p.zone->label.c_str(), p.note.c_str());
}

std::optional<std::string> loadlineFile(const PlanOptions& o) {
  const auto file = o.extra.find("--loadline");
  if (file == o.extra.end()) return std::nullopt;
  return file->second;
}

}  // namespace

int loadlineCommand(Args args) {
  PlanOptions o;
  int status = 0;
  std::optional<PlannedVoyage> plan = planTimedVoyage("loadline", args, kUsage, o, status, {"--loadline"});
  if (!plan) return status;
  const std::optional<std::vector<zones::LoadLineZone>> zoneList = readLoadLineZones("loadline", loadlineFile(o));
  if (!zoneList) return 1;
  const engine::ComputedRoute& route = plan->route;
  const std::int64_t etd = *o.etdMs;
  const std::int64_t eta = etaOf(etd, route);
  const double speedKn = timingSpeedKn(route, o.speedKn);
  const ResolvedStop& from = plan->stops.front();
  const ResolvedStop& to = plan->stops.back();
  const zones::PortLoadLine dep = zones::loadLineAt(*zoneList, from.stop.lat, from.stop.lon, etd);
  const zones::PortLoadLine arr = zones::loadLineAt(*zoneList, to.stop.lat, to.stop.lon, eta);
  const std::vector<zones::ZonePassage> along = zones::zonesAlong(*zoneList, route.coords, etd, speedKn);

  if (o.json) {
    nlohmann::json out;
    out["departure"] = {{"stop", stopLabel(from)}, {"ms", etd}, {"zone", atJson(dep)}};
    out["arrival"] = {{"stop", stopLabel(to)}, {"ms", eta}, {"zone", atJson(arr)}};
    nlohmann::json a = nlohmann::json::array();
    for (const zones::ZonePassage& z : along) {
      const zones::LoadLinePeriod* p = zones::periodInForce(*z.zone, zones::dayIndex(*z.enterMs));
      a.push_back({{"id", z.zone->id}, {"label", z.zone->label}, {"fromNm", z.fromNm}, {"toNm", z.toNm}, {"enterMs", *z.enterMs},
                   {"period", p != nullptr ? nlohmann::json(p->name) : nlohmann::json(nullptr)}});
    }
    out["along"] = a;
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }
  std::printf("ETD %s, ETA %s\n", utcText(etd).c_str(), utcText(eta).c_str());
  printAt("Departure", from, dep);
  printAt("Arrival", to, arr);
  std::printf("Along the track\n");
  for (const zones::ZonePassage& z : along) {
    const zones::LoadLinePeriod* p = zones::periodInForce(*z.zone, zones::dayIndex(*z.enterMs));
    const std::string season = p != nullptr ? p->name : z.zone->periods.empty()
                                                            ? (z.zone->category == "tropical" ? "Tropical" : "Summer") + std::string(" all year")
                                                            : "no period";
    std::printf("  %8s \u2013 %-8s %s  %s: %s\n", geo::distanceText(z.fromNm, geo::DistanceUnit::Nm).c_str(),
                geo::distanceText(z.toNm, geo::DistanceUnit::Nm).c_str(), utcText(*z.enterMs).c_str(), z.zone->label.c_str(),
                season.c_str());
  }
  return 0;
}

}  // namespace korvanta::cli

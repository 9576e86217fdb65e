#include "plan_export.hpp"

#include <chrono>
#include <cstdio>
#include <memory>

#include "engine/land_check.hpp"
#include "route_data.hpp"
#include "settings/settings.hpp"

namespace korvanta::cli {

exchange::ExportInput planExportInput(const char* command, const PlannedVoyage& plan, const PlanOptions& o) {
  exchange::ExportInput in;
  for (const geo::LonLat& p : plan.route.coords) in.line.push_back({p.lat, p.lon});
  for (const ResolvedStop& s : plan.stops) in.stops.push_back({{s.stop.lat, s.stop.lon}, s.name, s.typed});
  in.fromLocode = plan.stops.front().locode;
  in.toLocode = plan.stops.back().locode;
  in.etdMs = o.etdMs;
  in.nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  in.speedKn = o.speedKn;
  in.settings = settings::defaultSettings();
  const engine::SeaMask* mask = plan.maskPtr();
  if (plan.land) {
    std::shared_ptr<engine::LandTest> land = plan.land;
    in.land = [mask, land](double lat, double lon) { return engine::land(mask, *land, lat, lon); };
  } else {
    in.landNote = std::string(engine::kCoastlineFailedNote);
  }
  if (mask) {
    in.unsafe = [mask](double lat, double lon) { return engine::unsafe(*mask, lat, lon); };
    in.clearNm = [mask](double lat, double lon) { return mask->safeRadiusNm(lat, lon); };
  }
  in.lanes = exchange::laneHintsOf(std::make_shared<const engine::LaneIndex>(plan.graph->laneEdges(25)));
  const RouteingLoad routeing = readRouteing(o.routeingFile);
  if (routeing.data) {
    in.room = exchange::roomOf(std::make_shared<const engine::RouteingIndex>(*routeing.data, plan.graph->laneEdges(2.5)));
  } else {
    std::fprintf(stderr, "korvanta %s: %s (%s)\n", command, engine::kRouteingUnavailable.data(), routeing.note.c_str());
  }
  const auto zoneFile = o.extra.find("--zones");
  const RiskZoneLoad zoneTable = readRiskZoneTable(zoneFile == o.extra.end() ? std::nullopt : std::optional(zoneFile->second));
  if (zoneTable.set) {
    in.zones = std::make_shared<const zones::ZoneCrossingIndex>(zoneTable.set);
  } else {
    std::fprintf(stderr, "korvanta %s: zone table unavailable, no zone waypoints (%s)\n", command, zoneTable.note.c_str());
  }
  if (const auto co = o.extra.find("--changeover"); co != o.extra.end()) {
    in.settings.exp.co = true;
    in.settings.exp.coH = std::stoi(co->second);
  }
  return in;
}

}  // namespace korvanta::cli

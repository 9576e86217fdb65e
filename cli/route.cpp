// korvanta route: plans a voyage over the lane graph, as the planner does.
//
//   korvanta route FROM TO [VIA…] [--speed KN] [--etd ISO8601] [--avoid NAME]… [--json]
//                  [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE]
//
// Stops are UN/LOCODEs, port ids, port names or typed positions; the voyage sails FROM, the
// VIA stops in order, then TO. Prints the stops as resolved, the distance, the sea time at the
// speed, the ETA when an ETD is given, the passages and chokepoint families, and each leg.
// Exit status: 0 planned, 1 data could not be read, 2 bad usage, an unknown stop or a typed
// position that is on land far from the sea lanes or cut off from them.
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "engine/voyage_router.hpp"
#include "geo/coord_text.hpp"
#include "voyage_plan.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta route FROM TO [VIA...] [--speed KN] [--etd ISO8601] [--avoid NAME]... [--json]\n"
    "                      [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE]\n";

std::string hoursText(double hours) {
  const auto minutes = static_cast<long long>(std::llround(hours * 60));
  char buf[64];
  if (minutes >= 24 * 60) {
    std::snprintf(buf, sizeof buf, "%lld d %lld h", minutes / 1440, (minutes % 1440 + 30) / 60 % 24);
  } else {
    std::snprintf(buf, sizeof buf, "%lld h %02lld min", minutes / 60, minutes % 60);
  }
  return buf;
}

nlohmann::json routeJson(const engine::ComputedRoute& r) {
  nlohmann::json j;
  j["totalNm"] = r.totalNm;
  j["legNm"] = r.legNm;
  auto lonLats = [](const std::vector<geo::LonLat>& pts) {
    nlohmann::json a = nlohmann::json::array();
    for (const geo::LonLat& p : pts) a.push_back({p.lon, p.lat});
    return a;
  };
  j["coords"] = lonLats(r.coords);
  j["legPts"] = lonLats(r.legPts);
  j["passages"] = r.passages;
  j["legPassages"] = r.legPassages;
  nlohmann::json w = nlohmann::json::array();
  for (const geo::LatLon& p : r.wpts) w.push_back({p.lat, p.lon});
  j["wpts"] = w;
  if (r.legHours) j["legHours"] = *r.legHours;
  if (r.totalHours) j["totalHours"] = *r.totalHours;
  return j;
}

}  // namespace

int routeCommand(Args args) {
  PlanOptions o;
  if (!parsePlanOptions("route", args, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int status = 0;
  std::optional<PlannedVoyage> plan = planVoyage("route", o, status);
  if (!plan) return status;
  const std::vector<ResolvedStop>& stops = plan->stops;
  const engine::ComputedRoute& route = plan->route;
  const std::vector<std::string>& families = plan->families;

  if (o.json) {
    nlohmann::json out;
    nlohmann::json js = nlohmann::json::array();
    for (const ResolvedStop& s : stops) {
      js.push_back({{"query", s.query}, {"id", s.stop.id}, {"name", s.name}, {"locode", s.locode},
                    {"lat", s.stop.lat}, {"lon", s.stop.lon}, {"node", s.stop.node}});
    }
    out["stops"] = js;
    out["speedKn"] = o.speedKn;
    out["blocked"] = plan->blocked;
    out["families"] = families;
    out["route"] = routeJson(route);
    if (o.etdMs && route.totalHours) {
      out["etd"] = *o.etdMs;
      out["eta"] = etaOf(*o.etdMs, route);
    }
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }

  for (std::size_t i = 0; i < stops.size(); ++i) {
    const char* role = i == 0 ? "From" : i + 1 == stops.size() ? "To" : "Via";
    std::printf("%-5s %s  %s\n", role, stopLabel(stops[i]).c_str(),
                geo::positionText(stops[i].stop.lat, stops[i].stop.lon).c_str());
  }
  const double hours = route.totalHours.value_or(0);
  std::printf("Distance  %s\n", geo::distanceText(route.totalNm, geo::DistanceUnit::Nm).c_str());
  std::printf("Sea time  %s at %s\n", hoursText(hours).c_str(), geo::speedText(o.speedKn, geo::DistanceUnit::Nm).c_str());
  if (o.etdMs) {
    std::printf("ETD  %s\n", utcText(*o.etdMs).c_str());
    std::printf("ETA  %s\n", utcText(etaOf(*o.etdMs, route)).c_str());
  }
  if (!plan->blocked.empty()) {
    std::string list;
    for (const std::string& n : plan->blocked) list += (list.empty() ? "" : ", ") + n;
    std::printf("Avoiding  %s\n", list.c_str());
  }
  std::string passages;
  for (const std::string& n : route.passages) passages += (passages.empty() ? "" : ", ") + n;
  std::printf("Passages  %s\n", passages.empty() ? "none" : passages.c_str());
  for (const std::string& f : families) std::printf("%s\n", f.c_str());
  for (std::size_t l = 0; l < route.legNm.size(); ++l) {
    std::string names;
    for (const std::string& n : route.legPassages[l]) names += (names.empty() ? "" : ", ") + n;
    std::printf("Leg %zu  %s → %s  %s  %s%s%s\n", l + 1, stopLabel(stops[l]).c_str(), stopLabel(stops[l + 1]).c_str(),
                geo::distanceText(route.legNm[l], geo::DistanceUnit::Nm).c_str(),
                hoursText(route.legHours ? (*route.legHours)[l] : 0).c_str(), names.empty() ? "" : "  ", names.c_str());
  }
  return 0;
}

}  // namespace korvanta::cli

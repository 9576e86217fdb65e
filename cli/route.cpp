// korvanta route: plans a voyage over the lane graph, as the planner does.
//
//   korvanta route FROM TO [VIA…] [--speed KN] [--etd ISO8601] [--avoid NAME]… [--allow-arctic]
//                  [--optimise [--currents DIR]] [--json] [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE] [--routeing FILE]
//
// Stops are read as the planner reads them: a UN/LOCODE or port id, a typed position, else the
// port search's best match (several equally good matches are refused and listed). The voyage
// sails FROM, the VIA stops in order, then TO. The Arctic passages are avoided unless
// --allow-arctic is given. Prints the stops as resolved, the distance, the sea time at the
// speed, the ETA when an ETD is given, the passages, the season caution of an Arctic route, and
// each leg. With --optimise the route is planned for time under the departure month's currents
// (the installed climatology, see korvanta currents import), and the shortest route under the
// same currents and the time saved are printed beside it.
// Exit status: 0 planned, 1 data could not be read, 2 bad usage, an unknown or ambiguous stop, a
// typed position that is on land far from the sea lanes or cut off from them, or a stop inside
// the Arctic route limits without --allow-arctic.
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.hpp"
#include "engine/routeing.hpp"
#include "geo/coord_text.hpp"
#include "route_data.hpp"
#include "routeing_room.hpp"
#include "voyage_plan.hpp"
#include "voyage/voyage_text.hpp"
#include "engine/currents.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta route FROM TO [VIA...] [--speed KN] [--etd ISO8601] [--avoid NAME]... [--allow-arctic]\n"
    "                      [--optimise [--currents DIR]] [--json]\n"
    "                      [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE] [--routeing FILE]\n";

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

// The optimised route and the shortest one are shown as a pair only when their tracks differ
// by more than a mile.
bool offeredAsPair(const engine::ComputedRoute& optimised, const engine::ComputedRoute& shortest) {
  return std::abs(optimised.totalNm - shortest.totalNm) > 1;
}

// The month, the shortest route under the same currents and the card "Time saved vs current
// route", for a voyage planned with currents.
void printCurrents(const PlannedVoyage& plan, const PlanOptions& o) {
  const std::string month = voyage::monthName(*plan.month);
  std::printf("Currents  %s average, optimised for time at %s\n", month.empty() ? plan.month->c_str() : month.c_str(),
              geo::speedText(o.speedKn, geo::DistanceUnit::Nm).c_str());
  if (!plan.shortest || !plan.shortest->totalHours || !plan.route.totalHours) return;
  const engine::ComputedRoute& dist = *plan.shortest;
  if (!offeredAsPair(plan.route, dist)) {
    std::printf("Current route  the same track\n");
  } else {
    std::printf("Current route  %s  %s\n", geo::distanceText(dist.totalNm, geo::DistanceUnit::Nm).c_str(),
                hoursText(*dist.totalHours).c_str());
  }
  const voyage::OptCard card = voyage::optCard(*dist.totalHours, *plan.route.totalHours, *plan.month);
  if (card.faster) std::printf("Time saved vs current route  %s (%s)\n", card.saved.c_str(), card.percent.c_str());
  else std::printf("Time saved vs current route  none\n");
  std::printf("          %s\n", card.note.c_str());
}

}  // namespace

int routeCommand(Args args) {
  PlanOptions o;
  if (!parsePlanOptions("route", args, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int status = 0;
  const std::optional<PlannedVoyage> planned = planVoyage("route", o, status);
  if (!planned) return status;
  const PlannedVoyage& plan = *planned;
  const std::vector<ResolvedStop>& stops = plan.stops;
  const engine::ComputedRoute& route = plan.route;
  const std::vector<std::string>& families = plan.families;
  const std::string& caution = plan.caution;

  if (o.json) {
    nlohmann::json out;
    nlohmann::json js = nlohmann::json::array();
    for (const ResolvedStop& s : stops) {
      js.push_back({{"query", s.query}, {"id", s.stop.id}, {"name", s.name}, {"locode", s.locode},
                    {"lat", s.stop.lat}, {"lon", s.stop.lon}, {"node", s.stop.node}});
    }
    out["stops"] = js;
    out["speedKn"] = o.speedKn;
    out["blocked"] = plan.blocked;
    out["families"] = families;
    out["allowArctic"] = o.allowArctic;
    if (!caution.empty()) out["caution"] = caution;
    out["route"] = routeJson(route);
    const RouteingLoad routeing = readRouteing(o.routeingFile);
    if (routeing.data) out["laneRoom"] = laneRoomJson(*plan.graph, *routeing.data, route);
    else std::fprintf(stderr, "korvanta route: %s (%s)\n", engine::kRouteingUnavailable.data(), routeing.note.c_str());
    if (o.optimise) out["optimised"] = plan.month.has_value();
    if (plan.month) {
      out["month"] = *plan.month;
      if (plan.shortest) {
        out["shortest"] = routeJson(*plan.shortest);
        const std::optional<double> saved = engine::savedHours(route, *plan.shortest);
        out["savedHours"] = saved ? nlohmann::json(*saved) : nlohmann::json(nullptr);
        out["pair"] = offeredAsPair(route, *plan.shortest);
      }
    }
    if (o.etdMs && route.totalHours) {
      out["etd"] = *o.etdMs;
      out["eta"] = etaOf(*o.etdMs, route);
    }
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }

  for (std::size_t i = 0; i < stops.size(); ++i) {
    const char* role = i == 0 ? "From" : i + 1 == stops.size() ? "To" : "Via";
    // A typed position is its own label: printed once.
    if (stops[i].typed) std::printf("%-5s %s\n", role, stopLabel(stops[i]).c_str());
    else std::printf("%-5s %s  %s\n", role, stopLabel(stops[i]).c_str(),
                     geo::positionText(stops[i].stop.lat, stops[i].stop.lon).c_str());
  }
  const double hours = route.totalHours.value_or(0);
  std::printf("Distance  %s\n", geo::distanceText(route.totalNm, geo::DistanceUnit::Nm).c_str());
  std::printf("Sea time  %s at %s\n", hoursText(hours).c_str(), geo::speedText(o.speedKn, geo::DistanceUnit::Nm).c_str());
  if (plan.month) printCurrents(plan, o);
  if (o.etdMs) {
    std::printf("ETD  %s\n", utcText(*o.etdMs).c_str());
    std::printf("ETA  %s\n", utcText(etaOf(*o.etdMs, route)).c_str());
  }
  if (!plan.blocked.empty()) {
    std::string list;
    for (const std::string& n : plan.blocked) list += (list.empty() ? "" : ", ") + n;
    std::printf("Avoiding  %s\n", list.c_str());
  }
  std::string passages;
  for (const std::string& n : route.passages) passages += (passages.empty() ? "" : ", ") + n;
  std::printf("Passages  %s\n", passages.empty() ? "none" : passages.c_str());
  if (!o.allowArctic) std::printf("Arctic    passages avoided by default (add --allow-arctic to allow them)\n");
  if (!caution.empty()) std::printf("Caution   %s\n", caution.c_str());
  for (std::size_t l = 0; l < route.legNm.size(); ++l) {
    std::string names;
    // A voyage of one leg has its passages on the Passages line already.
    if (route.legNm.size() > 1)
      for (const std::string& n : route.legPassages[l]) names += (names.empty() ? "" : ", ") + n;
    std::printf("Leg %zu  %s → %s  %s  %s%s%s\n", l + 1, stopLabel(stops[l]).c_str(), stopLabel(stops[l + 1]).c_str(),
                geo::distanceText(route.legNm[l], geo::DistanceUnit::Nm).c_str(),
                hoursText(route.legHours ? (*route.legHours)[l] : 0).c_str(), names.empty() ? "" : "  ", names.c_str());
  }
  return 0;
}

}  // namespace korvanta::cli

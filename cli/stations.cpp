// korvanta stations: the radio side and the reference areas of a planned passage — the NAVAREAs
// it runs through in route order, the pilot boarding places of the departure port, and the NAVTEX
// and MF/HF DSC coast stations in reach along the route, with the NAVTEX broadcast times.
//
//   korvanta stations FROM TO [VIA…] [--band intl|local|both] [--dsc-range NM] [--json]
//                     [--navareas FILE] [--navtex FILE] [--dsc FILE] [--facilities FILE]
//                     (and route's other options)
//
// The files default to the data build's copies beside the program. A NAVTEX station is in reach
// when the route comes within its declared range (the largest of its live services), else within
// 150 nm; the shipped list publishes no ranges, so the 150 nm reach is said to be assumed. The DSC
// list publishes no ranges either: a DSC station is listed within --dsc-range (150 nm unless
// given) of the route.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands.hpp"
#include "geo/coord_text.hpp"
#include "route_data.hpp"
#include "services/navareas.hpp"
#include "services/radio_stations.hpp"
#include "voyage/facilities.hpp"
#include "voyage_plan.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta stations FROM TO [VIA...] [--band intl|local|both] [--dsc-range NM] [--json]\n"
    "                         [--navareas FILE] [--navtex FILE] [--dsc FILE] [--facilities FILE]\n"
    "                         [--speed KN] [--avoid NAME]... [--allow-arctic] [--graph FILE] [--ports FILE]\n";

// The named file, else the data build's copy beside the program; none with the reason printed.
std::optional<std::string> readData(const PlanOptions& o, const char* option, const char* name) {
  const auto it = o.extra.find(option);
  std::optional<std::filesystem::path> path =
      it != o.extra.end() ? std::optional(std::filesystem::path(it->second)) : dataFileBesideProgram(name);
  if (!path) {
    std::fprintf(stderr, "korvanta stations: no %s found beside the program (give %s FILE)\n", name, option);
    return std::nullopt;
  }
  auto bytes = readFileBytes(*path);
  if (!bytes) std::fprintf(stderr, "korvanta stations: %s could not be read\n", path->string().c_str());
  return bytes;
}

std::string nmText(double nm) { return geo::distanceText(nm, geo::DistanceUnit::Nm); }

}  // namespace

int stationsCommand(Args args) {
  PlanOptions o;
  if (!parsePlanOptions("stations", args, o, {"--band", "--dsc-range", "--navareas", "--navtex", "--dsc", "--facilities"})) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  services::NavtexBand band = services::NavtexBand::Both;
  if (auto it = o.extra.find("--band"); it != o.extra.end()) {
    auto b = services::navtexBandOf(it->second);
    if (!b) {
      std::fprintf(stderr, "korvanta stations: --band takes intl, local or both, not \"%s\"\n", it->second.c_str());
      return 2;
    }
    band = *b;
  }
  double dscRange = services::kDefaultReachNm;
  if (auto it = o.extra.find("--dsc-range"); it != o.extra.end()) {
    char* end = nullptr;
    dscRange = std::strtod(it->second.c_str(), &end);
    if (end == it->second.c_str() || *end != '\0' || !(dscRange > 0) || dscRange > 3000) {
      std::fprintf(stderr, "korvanta stations: --dsc-range takes a distance in nm from 0 to 3000, not \"%s\"\n",
                   it->second.c_str());
      return 2;
    }
  }
  const bool dscRangeGiven = o.extra.count("--dsc-range") != 0;

  std::string error;
  const auto navareaBytes = readData(o, "--navareas", "navareas.json");
  const auto navtexBytes = readData(o, "--navtex", "navtex.json");
  const auto dscBytes = readData(o, "--dsc", "dsc.json");
  const auto facilityBytes = readData(o, "--facilities", "facilities.json");
  if (!navareaBytes || !navtexBytes || !dscBytes || !facilityBytes) return 1;
  const auto areas = services::parseNavareas(*navareaBytes, &error);
  if (!areas) {
    std::fprintf(stderr, "korvanta stations: %s\n", error.c_str());
    return 1;
  }
  const auto navtex = services::parseNavtexList(*navtexBytes, &error);
  if (!navtex) {
    std::fprintf(stderr, "korvanta stations: %s\n", error.c_str());
    return 1;
  }
  const auto dsc = services::parseDscList(*dscBytes, &error);
  if (!dsc) {
    std::fprintf(stderr, "korvanta stations: %s\n", error.c_str());
    return 1;
  }
  const voyage::LoadedFacilities facilities = voyage::parseFacilityTable(*facilityBytes);
  if (!facilities.ok) {
    std::fprintf(stderr, "korvanta stations: %s\n", facilities.error.c_str());
    return 1;
  }

  int status = 0;
  const std::optional<PlannedVoyage> plan = planVoyage("stations", o, status);
  if (!plan) return status;
  const std::vector<geo::LonLat>& coords = plan->route.coords;
  const auto onRoute = services::navareasOnRoute(*areas, coords);
  const auto navtexOn = services::navtexOnRoute(*navtex, coords, band);
  const auto dscOn = services::dscOnRoute(*dsc, coords, dscRange);
  const ResolvedStop& from = plan->stops.front();
  std::vector<const voyage::Facility*> pilots;
  if (!from.typed)
    for (const voyage::Facility& f : facilities.table.forPort(from.stop.id))
      if (f.isPilot()) pilots.push_back(&f);

  if (o.json) {
    nlohmann::json out{{"from", stopLabel(from)}, {"to", stopLabel(plan->stops.back())}, {"totalNm", plan->route.totalNm}};
    nlohmann::json list = nlohmann::json::array();
    for (const auto& a : onRoute)
      list.push_back({{"id", (*areas)[a.area].id}, {"coordinator", (*areas)[a.area].coordinator}, {"firstPos", a.firstPos}});
    out["navareas"] = list;
    list = nlohmann::json::array();
    for (const voyage::Facility* f : pilots) list.push_back({{"id", f->id}, {"name", f->name}, {"lat", f->lat}, {"lon", f->lon}});
    out["pilots"] = list;
    list = nlohmann::json::array();
    for (const auto& s : navtexOn) {
      const services::NavtexStation st = *services::filterBand(navtex->stations[s.station], band);
      nlohmann::json services = nlohmann::json::array();
      for (const auto& v : st.sv) services.push_back({{"khz", v.f}, {"b1", v.b}, {"times", v.t}});
      list.push_back({{"name", st.n}, {"country", st.c}, {"navarea", st.na}, {"lat", st.la}, {"lon", st.lo},
                      {"nearestNm", s.nearestNm}, {"reachNm", s.reachNm}, {"reachDeclared", s.declared},
                      {"firstPos", s.firstPos}, {"services", services}});
    }
    out["navtex"] = list;
    list = nlohmann::json::array();
    for (const auto& s : dscOn) {
      const services::DscStation& st = dsc->stations[s.station];
      list.push_back({{"name", st.n}, {"country", st.c}, {"mmsi", st.m}, {"lat", st.la}, {"lon", st.lo},
                      {"nearestNm", s.nearestNm}, {"firstPos", s.firstPos}, {"answers", services::rateWords(st)}});
    }
    out["dsc"] = list;
    out["dscRangeNm"] = dscRange;
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }

  std::printf("%s to %s, %s\n", stopLabel(from).c_str(), stopLabel(plan->stops.back()).c_str(), nmText(plan->route.totalNm).c_str());
  std::printf("NAVAREAs in route order:");
  for (std::size_t i = 0; i < onRoute.size(); ++i)
    std::printf("%s %s", i ? "," : "", (*areas)[onRoute[i].area].id.c_str());
  std::printf("%s\n", onRoute.empty() ? " none" : "");
  for (const auto& a : onRoute)
    std::printf("  %-6s %s\n", services::navareaTitle((*areas)[a.area]).substr(8).c_str(),
                services::navareaCoordinatorLine((*areas)[a.area]).c_str());
  if (from.typed) {
    std::printf("Pilot boarding places: the departure is a typed position\n");
  } else if (pilots.empty()) {
    std::printf("Pilot boarding places at %s: none in the shipped list\n", from.name.c_str());
  } else {
    std::printf("Pilot boarding places at %s:\n", from.name.c_str());
    for (const voyage::Facility* f : pilots)
      std::printf("  %s  %s\n", f->name.c_str(), geo::positionText(f->lat, f->lon).c_str());
  }
  std::printf("NAVTEX stations in reach along the route (%zu; ranges %s, a reach of 150 nm is assumed where none is declared):\n",
              navtexOn.size(), std::string(services::kNotPublished).c_str());
  for (const auto& s : navtexOn) {
    const services::NavtexStation st = *services::filterBand(navtex->stations[s.station], band);
    std::printf("  %s (%s, NAVAREA %s)  %s from the route%s\n", st.n.c_str(), st.c.c_str(), st.na.c_str(),
                nmText(s.nearestNm).c_str(), s.declared ? "" : ", reach assumed");
    for (const auto& v : st.sv)
      std::printf("    %s  B1 %s  %s UTC%s\n", services::frequencyLabel(v.f).c_str(), v.b.c_str(),
                  v.t.empty() ? "times not published" : v.t.c_str(), v.tx ? " — as printed; not the usual slot for this letter" : "");
  }
  std::printf("DSC coast stations within %s of the route (%zu; %s):\n", nmText(dscRange).c_str(), dscOn.size(),
              dscRangeGiven ? "range as given" : "ranges not published in the shipped list");
  for (const auto& s : dscOn) {
    const services::DscStation& st = dsc->stations[s.station];
    std::printf("  %s (%s)  MMSI %s  %s from the route  %s\n", st.n.c_str(), st.c.c_str(), st.m.c_str(),
                nmText(s.nearestNm).c_str(), services::rateWords(st).c_str());
  }
  return 0;
}

}  // namespace korvanta::cli

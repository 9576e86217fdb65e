// korvanta clock: the voyage's times in UTC and local time, the clock changes on the way and the
// night stretches.
//
//   korvanta clock FROM TO [VIA…] --etd ISO8601 [--speed KN] [--json] (and route's other options)
//
// ETD and ETA are shown in UTC and in the local time of the departure and arrival ports (their
// time zones from the port list; a typed position keeps nautical zone time). A port zone's own
// change between ETD and ETA (summer time beginning or ending) is listed, then the ship's clock:
// the nautical zone at departure and each change of zone along the track. Night stretches are the
// parts of the track sailed with the sun below the horizon.
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "geo/coord_text.hpp"
#include "tzdb/os_tz_database.hpp"
#include "voyage_plan.hpp"
#include "zones/ship_clock.hpp"
#include "zones/sun.hpp"
#include "zones/tz_database.hpp"
#include "zones/zone_time.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta clock FROM TO [VIA...] --etd ISO8601 [--speed KN] [--avoid NAME]... [--json]\n"
    "                      [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE]\n";

// "Mar 27, 2027 · 13:00 UTC+1 CET".
std::string localText(std::int64_t ms, const zones::ZoneState& z) {
  std::string text = zones::timeFieldText(ms, z.offMin, true) + " " + zones::offsetLabel(z.offMin);
  if (z.tz) {
    if (auto abbr = zones::tzDatabase()->abbreviation(*z.tz, ms)) text += " " + *abbr;
  }
  return text;
}

std::string zoneName(const zones::ZoneState& z) { return z.tz ? *z.tz : "nautical time"; }

std::string changeText(const zones::ClockEntry& e, bool first) {
  if (first) return "departure";
  std::string t;
  if (e.change != 0) t = (e.change > 0 ? "+" : "\u2212") + std::to_string(std::abs(e.change)) + " h";
  if (e.dateLine != 0) t += std::string(t.empty() ? "" : ", ") + (e.dateLine > 0 ? "date +1 d" : "date \u22121 d");
  return t;
}

nlohmann::json zoneJson(std::int64_t ms, const zones::ZoneState& z) {
  nlohmann::json j = {{"ms", ms}, {"utc", utcText(ms)}, {"local", zones::timeFieldText(ms, z.offMin, true)},
                      {"tz", z.tz ? nlohmann::json(*z.tz) : nlohmann::json(nullptr)}, {"offMin", z.offMin},
                      {"label", zones::offsetLabel(z.offMin)}, {"dst", z.dst}};
  if (z.tz) {
    if (auto abbr = zones::tzDatabase()->abbreviation(*z.tz, ms)) j["abbr"] = *abbr;
  }
  return j;
}

}  // namespace

int clockCommand(Args args) {
  PlanOptions o;
  int status = 0;
  std::optional<PlannedVoyage> plan = planTimedVoyage("clock", args, kUsage, o, status);
  if (!plan) return status;
  tzdb::installOsTzDatabase();

  const engine::ComputedRoute& route = plan->route;
  const std::int64_t etd = *o.etdMs;
  const std::int64_t eta = etaOf(etd, route);
  const double speedKn = timingSpeedKn(route, o.speedKn);
  const ResolvedStop& from = plan->stops.front();
  const ResolvedStop& to = plan->stops.back();
  const zones::ZoneState dep = zones::stopZone(from.tz, from.stop.lon, etd);
  const zones::ZoneState arr = zones::stopZone(to.tz, to.stop.lon, eta);
  const std::vector<zones::ClockEntry> clock = zones::shipClock(route.coords, route.totalNm, etd, speedKn);
  const zones::NightStretches night = zones::nightStretches(route.coords, etd, speedKn);
  // A port zone's own change while the ship is on the way.
  struct PortChange {
    const char* role;
    std::string tz;
    zones::ZoneChange change;
  };
  std::vector<PortChange> portChanges;
  for (const auto& [role, z] : {std::pair<const char*, const zones::ZoneState&>{"departure", dep}, {"arrival", arr}}) {
    if (!z.tz) continue;
    const zones::ZoneState atEtd = zones::stopZone(*z.tz, 0, etd);
    if (atEtd.next && atEtd.next->atMs <= eta) portChanges.push_back({role, *z.tz, *atEtd.next});
  }
  const auto msAt = [&](double nm) { return etd + static_cast<std::int64_t>(std::llround(nm / speedKn * 3'600'000.0)); };

  if (o.json) {
    nlohmann::json out;
    out["from"] = {{"name", from.name}, {"locode", from.locode}, {"tz", from.tz}};
    out["to"] = {{"name", to.name}, {"locode", to.locode}, {"tz", to.tz}};
    out["totalNm"] = route.totalNm;
    out["speedKn"] = speedKn;
    out["etd"] = zoneJson(etd, dep);
    out["eta"] = zoneJson(eta, arr);
    nlohmann::json pc = nlohmann::json::array();
    for (const PortChange& c : portChanges) {
      pc.push_back({{"port", c.role}, {"tz", c.tz}, {"atMs", c.change.atMs}, {"utc", utcText(c.change.atMs)},
                    {"offMin", c.change.offMin}, {"label", zones::offsetLabel(c.change.offMin)}, {"dst", c.change.dst}});
    }
    out["portChanges"] = pc;
    nlohmann::json sc = nlohmann::json::array();
    for (const zones::ClockEntry& e : clock) {
      sc.push_back({{"offMin", e.offMin}, {"label", e.label}, {"alongNm", e.alongNm}, {"atMs", *e.atMs},
                    {"change", e.change}, {"dateLine", e.dateLine}});
    }
    out["shipClock"] = sc;
    out["clockChanges"] = clock.empty() ? 0 : clock.size() - 1;
    nlohmann::json ns = nlohmann::json::array();
    for (const auto& [a, b] : night.spansNm) ns.push_back({{"fromNm", a}, {"toNm", b}, {"fromMs", msAt(a)}, {"toMs", msAt(b)}});
    out["night"] = {{"stretches", ns}, {"nightNm", night.nightNm}, {"share", night.share}};
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }

  std::printf("From  %s  %s\n", stopLabel(from).c_str(), zoneName(dep).c_str());
  std::printf("To    %s  %s\n", stopLabel(to).c_str(), zoneName(arr).c_str());
  std::printf("ETD   %s  \u00b7  %s\n", utcText(etd).c_str(), localText(etd, dep).c_str());
  std::printf("ETA   %s  \u00b7  %s\n", utcText(eta).c_str(), localText(eta, arr).c_str());
  for (const PortChange& c : portChanges) {
    std::string abbr;
    if (auto a = zones::tzDatabase()->abbreviation(c.tz, c.change.atMs)) abbr = " " + *a;
    std::printf("Port clock  %s (%s) changes to %s%s%s at %s, during the voyage\n", c.tz.c_str(), c.role,
                zones::offsetLabel(c.change.offMin).c_str(), abbr.c_str(), c.change.dst ? " (summer time)" : "",
                utcText(c.change.atMs).c_str());
  }
  std::printf("Ship's clock  %zu change(s), nautical zones\n", clock.empty() ? 0 : clock.size() - 1);
  for (std::size_t i = 0; i < clock.size(); ++i) {
    const zones::ClockEntry& e = clock[i];
    std::printf("  %8s  %s  %-8s %s\n", geo::distanceText(e.alongNm, geo::DistanceUnit::Nm).c_str(), utcText(*e.atMs).c_str(),
                e.label.c_str(), changeText(e, i == 0).c_str());
  }
  const double nightHours = night.nightNm / speedKn;
  const double days = route.totalNm / speedKn / 24;
  std::printf("Night  %zu stretch(es), %s (%.0f%% of the distance), %.1f h of night per day at sea\n", night.spansNm.size(),
              geo::distanceText(night.nightNm, geo::DistanceUnit::Nm).c_str(), night.share * 100, days > 0 ? nightHours / days : 0);
  for (const auto& [a, b] : night.spansNm) {
    std::printf("  %s \u2192 %s  %s\n", utcText(msAt(a)).c_str(), utcText(msAt(b)).c_str(),
                geo::distanceText(b - a, geo::DistanceUnit::Nm).c_str());
  }
  return 0;
}

}  // namespace korvanta::cli

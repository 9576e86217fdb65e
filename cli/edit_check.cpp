// korvanta edit-check: the route editor's waypoint table and checks, for a route file or a
// planned voyage.
//
//   korvanta edit-check FILE [--mask FILE] [--land FILE] [--routeing FILE] [--graph FILE]
//   korvanta edit-check FROM TO [VIA…] [--speed KN] [--etd ISO8601] [--avoid NAME]… [plan options]
//
// FILE is a route in JSON:
//   {"etd": "2026-03-01T08:00Z" (optional), "wpts": [{"lat", "lon", "name"?, "radiusNm"?, "xtdP"?,
//    "xtdS"?, "speedKn"?, "gc"?, "lock"? (1 position, 2 speed, 4 ETA), "eta"? (ISO 8601 text)}]}
// Every leg of a file counts as changed (all checks run); a planned voyage is converted into
// editor waypoints as the editor opens it (nothing changed yet), so only its standing checks run.
// Locked ETAs are solved first; a failure is printed and the speeds stay as given.
// Exit status: 0 no "bad" check, 1 a "bad" check or unreadable data, 2 bad usage or input.
#include <cstdio>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "binding/editor_json.hpp"
#include "commands.hpp"
#include "editor/convert.hpp"
#include "editor/eta_locks.hpp"
#include "editor/route_checks.hpp"
#include "engine/land_check.hpp"
#include "exchange/route_export.hpp"
#include "geo/coord_text.hpp"
#include "route_data.hpp"
#include "plan_export.hpp"
#include "voyage_plan.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta edit-check FILE [--mask FILE] [--land FILE] [--routeing FILE] [--graph FILE]\n"
    "       korvanta edit-check FROM TO [VIA...] [--speed KN] [--etd ISO8601] [--avoid NAME]... [--allow-arctic]\n";

int report(const editor::Waypoints& given, const editor::EditOrigin* origin, std::optional<std::int64_t> etd,
           const exchange::PositionTest& land, const exchange::ClearRadius& clearNm, const exchange::RoomFn& room) {
  const editor::EtaSolve solved = editor::solveEtaLocks(given, etd);
  if (!solved.error.empty()) std::printf("ETA locks: %s\n", solved.error.c_str());
  const editor::Waypoints& wps = solved.wps;
  std::printf("%4s  %-20s %-27s %7s %13s %7s %-6s %s\n", "#", "Name", "Position", "Radius", "XTD P/S", "Speed", "Leg",
              "Locks");
  for (std::size_t i = 0; i < wps.size(); ++i) {
    const editor::EditWaypoint& w = wps[i];
    std::string locks;
    if (w.lock & editor::kLockPosition) locks += "pos ";
    if (w.lock & editor::kLockSpeed) locks += "speed ";
    if (w.lock & editor::kLockEta) locks += "eta " + utcText(*w.eta);
    const std::string xtd = i == 0 ? "" : editor::nmNumber(w.xtdP) + " / " + editor::nmNumber(w.xtdS);
    std::printf("%4zu  %-20s %-27s %7s %13s %7s %-6s %s\n", i + 1, editor::displayName(wps, i).c_str(),
                geo::positionText(w.lat, w.lon).c_str(), editor::nmNumber(w.radiusNm).c_str(), xtd.c_str(),
                i == 0 ? "" : editor::nmNumber(w.speedKn).c_str(), i == 0 ? "" : w.gc ? "GC" : "RL", locks.c_str());
  }
  const engine::ComputedRoute track = editor::editTrack(wps);
  std::printf("Distance  %.1f nm, %.1f h\n", track.totalNm, track.totalHours.value_or(0));
  editor::CheckInput in;
  in.wps = wps;
  in.origin = origin;
  in.etdMs = etd;
  in.land = land;
  in.clearNm = clearNm;
  in.room = room;
  const std::vector<editor::Check> checks = editor::runChecks(in);
  if (!land) std::printf("No coastline: land is not checked\n");
  if (!room) std::printf("No routeing data: the lane room is not checked\n");
  bool bad = false;
  for (const editor::Check& c : checks) {
    bad = bad || c.severity == editor::Severity::Bad;
    std::printf("%-4s  %s%s%s\n", c.severity == editor::Severity::Bad ? "bad" : "warn", c.text.c_str(),
                c.fix.empty() ? "" : " — ", c.fix.c_str());
  }
  if (checks.empty()) std::printf("No findings\n");
  return bad ? 1 : 0;
}

// The ISO times of a route file as the ms the editor takes.
bool isoToMs(nlohmann::json& v, const char* what) {
  if (!v.is_string()) return true;
  const std::optional<std::int64_t> ms = parseEtd(v.get<std::string>());
  if (!ms) {
    std::fprintf(stderr, "korvanta edit-check: %s '%s' is not an ISO 8601 time such as 2026-03-01T08:00Z\n", what,
                 v.get<std::string>().c_str());
    return false;
  }
  v = *ms;
  return true;
}

int fileCheck(const std::string& file, const PlanOptions& o) {
  const std::optional<std::string> text = readFileBytes(file);
  if (!text) {
    std::fprintf(stderr, "korvanta edit-check: cannot read %s\n", file.c_str());
    return 1;
  }
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("wpts")) {
    std::fprintf(stderr, "korvanta edit-check: %s is not a route in JSON ({\"wpts\": [...]})\n", file.c_str());
    return 2;
  }
  std::optional<std::int64_t> etd;
  if (doc.contains("etd") && !doc["etd"].is_null()) {
    if (!isoToMs(doc["etd"], "the ETD") || !doc["etd"].is_number()) return 2;
    etd = doc["etd"].get<std::int64_t>();
  }
  editor::Waypoints wps;
  try {
    for (nlohmann::json& w : doc["wpts"])
      if (w.is_object() && w.contains("eta") && !isoToMs(w["eta"], "the ETA")) return 2;
    wps = binding::waypointsOf(doc["wpts"]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvanta edit-check: %s: %s\n", file.c_str(), e.what());
    return 2;
  }
  if (wps.size() < 2) {
    std::fprintf(stderr, "korvanta edit-check: %s\n", std::string(editor::kCannotEdit).c_str());
    return 2;
  }
  MaskRead mask = readMask(o.maskFile);
  const engine::SeaMask* m = mask.mask ? &*mask.mask : nullptr;
  std::shared_ptr<engine::LandTest> landTest = readLand("edit-check", o.landFile);
  exchange::PositionTest land;
  if (landTest) land = [m, landTest](double lat, double lon) { return engine::land(m, *landTest, lat, lon); };
  exchange::ClearRadius clearNm;
  if (m != nullptr) clearNm = [m](double lat, double lon) { return m->safeRadiusNm(lat, lon); };
  exchange::RoomFn room;
  const RouteingLoad routeing = readRouteing(o.routeingFile);
  if (routeing.data) {
    std::optional<engine::LaneGraph> graph = readGraph("edit-check", o.graphFile);
    room = exchange::roomOf(std::make_shared<const engine::RouteingIndex>(
        *routeing.data, graph ? graph->laneEdges(2.5) : std::vector<double>{}));
  }
  return report(wps, nullptr, etd, land, clearNm, room);
}

}  // namespace

int editCheckCommand(Args args) {
  PlanOptions o;
  const bool parsed = parsePlanOptions("edit-check", args, o);
  if (!parsed && o.stops.size() == 1) return fileCheck(o.stops[0], o);
  if (!parsed) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int status = 0;
  std::optional<PlannedVoyage> planned = planVoyage("edit-check", o, status, true);
  if (!planned) return status;
  const exchange::ExportInput in = planExportInput("edit-check", *planned, o);
  const editor::Conversion c = editor::convertPlannedRoute(in);
  if (!c.error.empty()) {
    std::fprintf(stderr, "korvanta edit-check: %s\n", c.error.c_str());
    return 1;
  }
  return report(c.wps, &c.origin, in.etdMs, in.land, in.clearNm, in.room);
}

}  // namespace korvanta::cli

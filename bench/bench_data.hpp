// What the benchmarks read from the data build: the files under <data root>/data, and the
// Rotterdam → Singapore voyage planned on them as the export and the editor take it.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "editor/convert.hpp"
#include "editor/route_checks.hpp"
#include "engine/graph_loader.hpp"
#include "engine/land_check.hpp"
#include "engine/land_test.hpp"
#include "engine/routeing.hpp"
#include "engine/sea_mask.hpp"
#include "engine/voyage_router.hpp"
#include "exchange/route_export.hpp"
#include "voyage/ports.hpp"

namespace korvanta::bench {

#ifndef KORVANTA_DATA_ROOT
#define KORVANTA_DATA_ROOT "build"
#endif

// The data build's root (its files are under <root>/data); a portable timing sets it from its
// command line.
inline std::string& dataRoot() {
  static std::string root = KORVANTA_DATA_ROOT;
  return root;
}

// A port as the planner routes it: at the end of its sea lanes when they stop short of it.
inline engine::RouteStop portStop(const voyage::Port& port) {
  const geo::LatLon at = port.laneEnd ? *port.laneEnd : geo::LatLon{port.lat, port.lon};
  return {port.id, at.lat, at.lon, port.node};
}

// A data-build file's bytes; empty when it cannot be read.
inline std::string readDataText(const char* name) {
  std::ifstream in(dataRoot() + "/data/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lane graph, the sea mask and the coastline (prepared), and Rotterdam → Singapore planned
// on them as an export input at 14 kn with the land and unsafe-water tests.
// The mask and the coastline are shared: the input's tests hold them, wherever this is moved.
struct PlannedVoyage {
  std::optional<engine::LaneGraph> graph;
  std::shared_ptr<const engine::SeaMask> mask;
  std::shared_ptr<engine::LandTest> land;
  exchange::ExportInput input;
  bool ok = false;
};

inline PlannedVoyage planRotterdamSingapore() {
  PlannedVoyage x;
  x.graph = std::move(engine::loadLaneGraph(readDataText("graph.json")).graph);
  voyage::LoadedPorts p = voyage::loadPortList(readDataText("ports.json"));
  if (std::optional<engine::SeaMask> mask = std::move(engine::decodeSeaMask(readDataText("seamask.bin")).mask))
    x.mask = std::make_shared<const engine::SeaMask>(std::move(*mask));
  x.land = engine::buildLandTest(readDataText("land.geojson")).test;
  if (!x.graph || !p.ok || !x.mask || !x.land) return x;
  while (!x.land->prepare(1000)) {
  }
  const std::shared_ptr<const engine::SeaMask> mask = x.mask;
  engine::VoyageRouter router(*x.graph, [m = mask.get()] { return m; });
  engine::VoyageQuery q;
  for (const char* locode : {"NLRTM", "SGSIN"}) {
    const voyage::Port& port = *p.list.find(locode);
    q.stops.push_back(portStop(port));
    x.input.stops.push_back({{q.stops.back().lat, q.stops.back().lon}, port.name, false});
  }
  const engine::VoyageAnswer a = router.voyage(q);
  if (!a.route) return x;
  for (const geo::LonLat& c : a.route->coords) x.input.line.push_back({c.lat, c.lon});
  x.input.speedKn = 14;
  std::shared_ptr<engine::LandTest> land = x.land;
  x.input.land = [mask, land](double lat, double lon) { return engine::land(mask.get(), *land, lat, lon); };
  x.input.unsafe = [mask](double lat, double lon) { return engine::unsafe(*mask, lat, lon); };
  x.input.clearNm = [mask](double lat, double lon) { return mask->safeRadiusNm(lat, lon); };
  x.ok = true;
  return x;
}

// The route editor's benchmark route: Rotterdam → Singapore with lane hints and lane room,
// converted into editor waypoints, its longest legs split at their middles until it has
// `count` waypoints (each its own origin index).
struct EditorRoute {
  PlannedVoyage planned;
  editor::Waypoints wps;
  editor::EditOrigin unchanged;
  bool ok = false;
};

// Adds what the command-line tool and the page give an export besides the land tests: the
// traffic-lane hints and the lane room (routeing measures). False when the routeing data is missing.
inline bool addLanes(PlannedVoyage& x) {
  std::optional<engine::RouteingData> routeing =
      std::move(engine::parseRouteingData(readDataText("routeing_merged.json")).data);
  if (!x.ok || !routeing) return false;
  exchange::ExportInput& input = x.input;
  input.etdMs = 1'772'352'000'000;
  input.lanes = exchange::laneHintsOf(std::make_shared<const engine::LaneIndex>(x.graph->laneEdges(25)));
  input.room = exchange::roomOf(std::make_shared<const engine::RouteingIndex>(*routeing, x.graph->laneEdges(2.5)));
  return true;
}

inline EditorRoute editorRoute(std::size_t count) {
  EditorRoute x;
  x.planned = planRotterdamSingapore();
  if (!addLanes(x.planned)) return x;
  const exchange::ExportInput& input = x.planned.input;
  x.wps = editor::convertPlannedRoute(input).wps;
  while (x.wps.size() < count && x.wps.size() >= 2) {
    std::size_t longest = 1;
    for (std::size_t i = 1; i < x.wps.size(); ++i)
      if (editor::legNm(x.wps, i) > editor::legNm(x.wps, longest)) longest = i;
    const geo::LatLon mid =
        geo::legInterpolate(x.wps[longest - 1].pos(), x.wps[longest].pos(), x.wps[longest].legKind(), 0.5);
    x.wps = editor::insertWaypoint(x.wps, longest, mid, {});
  }
  for (std::size_t i = 0; i < x.wps.size(); ++i) x.wps[i].k = static_cast<int>(i);
  x.unchanged = editor::originOf(x.wps);
  x.ok = x.wps.size() == count;
  return x;
}

}  // namespace korvanta::bench

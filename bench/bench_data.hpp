// What the benchmarks read from the data build: the files under <data root>/data, and the
// Rotterdam → Singapore voyage planned on them as the export and the editor take it.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "engine/graph_loader.hpp"
#include "engine/land_check.hpp"
#include "engine/land_test.hpp"
#include "engine/sea_mask.hpp"
#include "engine/voyage_router.hpp"
#include "exchange/route_export.hpp"
#include "voyage/ports.hpp"

namespace korvanta::bench {

// A data-build file's bytes; empty when it cannot be read.
inline std::string readDataText(const char* name) {
  std::ifstream in(std::string(KORVANTA_DATA_ROOT) + "/data/" + name, std::ios::binary);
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
    const geo::LatLon at = port.laneEnd ? *port.laneEnd : geo::LatLon{port.lat, port.lon};
    q.stops.push_back({port.id, at.lat, at.lon, port.node});
    x.input.stops.push_back({at, port.name, false});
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

}  // namespace korvanta::bench

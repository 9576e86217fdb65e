// build_land: the coastline asset land.geojson from Natural Earth 10 m land and minor islands.
//   build_land --land ne_10m_land.json --islands ne_10m_minor_islands.json --out land.geojson
#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>

#include "file_io.hpp"
#include "land_asset.hpp"
#include "tool_args.hpp"

using namespace korvanta::databuild;

int main(int argc, char** argv) {
  try {
    const ToolArgs args(argc, argv);
    const Stopwatch clock;
    const auto land = readPolygons(nlohmann::json::parse(readFile(args.get("land"))));
    const auto islands = readPolygons(nlohmann::json::parse(readFile(args.get("islands"))));
    LandAssetStats stats;
    const std::string doc = writeLandGeoJson(land, islands, 5, &stats);
    writeFileAtomic(args.get("out"), doc);
    std::printf("land.geojson: %zu polygons, %zu rings, %zu vertices (%zu rings rounded away), %.1f MB, %.1f s\n",
                stats.polygons, stats.rings, stats.vertices, stats.droppedRings, static_cast<double>(doc.size()) / 1e6,
                clock.seconds());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_land: %s\n", e.what());
    return 1;
  }
}

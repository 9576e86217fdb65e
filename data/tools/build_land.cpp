// build_land: the coastline asset land.geojson from Natural Earth 10 m land and minor islands.
//   build_land --land ne_10m_land.json --islands ne_10m_minor_islands.json --out land.geojson [--bin land.bin]
//   build_land --land ne_50m_land.json --decimals 3 --out land_overview.geojson
// The second form writes the chart's small-scale land (what the world view draws while the
// detailed coastline is still being indexed): 50 m polygons, no minor islands, 3 decimals.
// --bin also writes the same polygons as the compact coastline file the land test reads (read
// back from the text just written, so that both give the same positions).
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/land_file.hpp"
#include "engine/land_test.hpp"
#include "file_io.hpp"
#include "land_asset.hpp"
#include "tool_args.hpp"

using namespace korvanta::databuild;

int main(int argc, char** argv) {
  try {
    const ToolArgs args(argc, argv);
    const Stopwatch clock;
    const auto land = readPolygons(nlohmann::json::parse(readFile(args.get("land"))));
    const std::string islandsFile = args.get("islands", "");
    const auto islands = islandsFile.empty() ? decltype(land){} : readPolygons(nlohmann::json::parse(readFile(islandsFile)));
    const int decimals = std::stoi(args.get("decimals", "5"));
    LandAssetStats stats;
    const std::string doc = writeLandGeoJson(land, islands, decimals, &stats);
    writeFileAtomic(args.get("out"), doc);
    const std::string binFile = args.get("bin", "");
    if (!binFile.empty()) {
      const korvanta::engine::LandFileEncode bin =
          korvanta::engine::encodeLandFile(korvanta::engine::readLandShapes(nlohmann::json::parse(doc)));
      if (!bin.error.empty()) throw std::runtime_error(binFile + ": " + bin.error);
      writeFileAtomic(binFile, bin.bytes);
      std::printf("%s: %.2f MB\n", binFile.c_str(), static_cast<double>(bin.bytes.size()) / 1e6);
    }
    std::printf("%s: %zu polygons, %zu rings, %zu vertices (%zu rings rounded away), %.1f MB, %.1f s\n",
                args.get("out").c_str(), stats.polygons, stats.rings, stats.vertices, stats.droppedRings, static_cast<double>(doc.size()) / 1e6,
                clock.seconds());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_land: %s\n", e.what());
    return 1;
  }
}

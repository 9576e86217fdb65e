// build_seamask: the sea mask seamask.bin (KVSM) and the water grid the port joining uses.
//   build_seamask --land ne_10m_land.json --islands ne_10m_minor_islands.json
//                 --lakes ne_10m_lakes.json --pass pass.geojson --passages passages.geojson
//                 --lanes marnet_plus_20km.geojson --out seamask.bin --water-out water.kvsm
// The water grid of the port approaches is written in the same KVSM form: safe there means
// approach water, passage waters included.
#include <cstdio>
#include <exception>
#include <thread>

#include <nlohmann/json.hpp>

#include "file_io.hpp"
#include "kvsm_writer.hpp"
#include "lane_network.hpp"
#include "passages.hpp"
#include "sea_mask_build.hpp"
#include "tool_args.hpp"

using namespace korvanta::databuild;
using nlohmann::json;

int main(int argc, char** argv) {
  try {
    const ToolArgs args(argc, argv);
    const Stopwatch clock;
    MaskSources sources;
    sources.land = readPolygons(json::parse(readFile(args.get("land"))));
    sources.islands = readPolygons(json::parse(readFile(args.get("islands"))));
    sources.lakes = readPolygons(json::parse(readFile(args.get("lakes"))));

    // Closed waters: pass.geojson polygons of the passages marked so, the areas of
    // passages.geojson marked "mask", and the cells of the canals' lanes.
    const json pass = json::parse(readFile(args.get("pass")));
    for (const auto& feature : pass.at("features")) {
      const std::string id = feature.at("properties").value("id", "");
      for (const auto& p : marnetPassages()) {
        if (p.tag == id && p.maskArea) {
          for (auto& polygon : readPolygons(feature)) sources.closedAreas.push_back(std::move(polygon));
        }
      }
    }
    for (auto& area : readPassageAreas(json::parse(readFile(args.get("passages"))))) {
      if (area.mask) sources.closedAreas.push_back(std::move(area.polygon));
    }
    const auto lanes = readLineStrings(json::parse(readFile(args.get("lanes"))), "pass");
    for (const auto& line : lanes) {
      for (const auto& p : marnetPassages()) {
        if (p.tag == line.tag && p.canal) sources.canalLines.push_back(line.points);
      }
    }
    const double readSeconds = clock.seconds();

    MaskOptions options;
    options.centreRule = args.get("centre-rule", "off") == "on";
    options.threads = static_cast<int>(std::max(1u, std::min(2u, std::thread::hardware_concurrency())));
    const MaskLayers layers = buildMaskLayers(sources, options);
    const std::string mask = encodeKvsm(layers.safe);
    const std::string water = encodeKvsm(layers.approach);
    writeFileAtomic(args.get("out"), mask);
    writeFileAtomic(args.get("water-out"), water);

    const KvsmStats stats = kvsmStats(layers.safe);
    std::printf("seamask.bin: %.1f %% of cells safe, %zu toggles, at most %zu in a row, %zu bytes; read %.1f s, total %.1f s\n",
                100.0 * static_cast<double>(stats.safeCells) / static_cast<double>(stats.cells), stats.toggles,
                stats.maxTogglesPerRow, mask.size(), readSeconds, clock.seconds());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_seamask: %s\n", e.what());
    return 1;
  }
}

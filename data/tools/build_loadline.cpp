// build_loadline: the load-line layer's loadline.json from the digitised zones.
//   build_loadline --zones loadline_zones.geojson --out loadline.json [--decimals 4]
#include <cstdio>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "file_io.hpp"
#include "tool_args.hpp"
#include "zone_documents.hpp"

using namespace korvanta::databuild;

int main(int argc, char** argv) {
  try {
    const ToolArgs args(argc, argv);
    const nlohmann::json source = nlohmann::json::parse(readFile(args.get("zones")));
    const std::string doc = writeLoadLineJson(source, std::stoi(args.get("decimals", "4")));
    writeFileAtomic(args.get("out"), doc);
    std::printf("%s: %zu zones, %.1f MB\n", args.get("out").c_str(), source.at("features").size(), static_cast<double>(doc.size()) / 1e6);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_loadline: %s\n", e.what());
    return 1;
  }
}

// korvanta passages: the passage gates of the lane graph (the locks the chart shows), one per
// line: name, then position.
//
//   korvanta passages [--graph FILE] [--json]
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands.hpp"
#include "engine/passage_avoidance.hpp"
#include "geo/coord_text.hpp"
#include "route_data.hpp"

namespace korvanta::cli {

int passagesCommand(Args args) {
  std::optional<std::string> graphFile;
  bool json = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--graph" && i + 1 < args.size()) {
      graphFile = std::string(args[++i]);
    } else if (args[i] == "--json") {
      json = true;
    } else {
      std::fputs("usage: korvanta passages [--graph FILE] [--json]\n", stderr);
      return 2;
    }
  }
  std::optional<engine::LaneGraph> graph = readGraph("passages", graphFile);
  if (!graph) return 1;
  const std::vector<engine::PassageGate> gates = engine::passageGates(*graph);
  if (json) {
    nlohmann::json out = nlohmann::json::array();
    for (const engine::PassageGate& g : gates) out.push_back({{"name", g.name}, {"lat", g.lat}, {"lon", g.lon}});
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }
  std::printf("%zu passages (graph of %d nodes, %d edges)\n", gates.size(), graph->nodeCount(), graph->edgeCount());
  for (const engine::PassageGate& g : gates) {
    std::printf("%s  %s\n", g.name.c_str(), geo::positionText(g.lat, g.lon).c_str());
  }
  return 0;
}

}  // namespace korvanta::cli

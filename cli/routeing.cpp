// korvanta routeing-info: the routeing measures (traffic separation schemes and the like) that
// the program holds XTD to, counted by source and kind; and the per-leg lane room that
// korvanta route --json reports.
//
//   korvanta routeing-info [--routeing FILE] [--graph FILE]
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "commands.hpp"
#include "route_data.hpp"
#include "routeing_room.hpp"

namespace korvanta::cli {

nlohmann::json laneRoomJson(const engine::LaneGraph& graph, const engine::RouteingData& data,
                            const engine::ComputedRoute& route) {
  const engine::RouteingIndex index(data, graph.laneEdges(2.5));
  nlohmann::json out = nlohmann::json::array();
  auto side = [](double nm) { return std::isinf(nm) ? nlohmann::json(nullptr) : nlohmann::json(nm); };
  for (std::size_t i = 0; i + 1 < route.wpts.size(); ++i) {
    const std::optional<engine::LegRoom> r = index.room(route.wpts[i], route.wpts[i + 1], true);
    if (!r || !r->inLane) continue;
    out.push_back({{"leg", i + 1},
                   {"from", {route.wpts[i].lat, route.wpts[i].lon}},
                   {"to", {route.wpts[i + 1].lat, route.wpts[i + 1].lon}},
                   {"port", side(r->port)},
                   {"stbd", side(r->stbd)},
                   {"mirrored", r->mirrored}});
  }
  return out;
}

int routeingInfoCommand(Args args) {
  std::optional<std::string> routeingFile, graphFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--routeing" || args[i] == "--graph") && i + 1 < args.size()) {
      (args[i] == "--routeing" ? routeingFile : graphFile) = std::string(args[i + 1]);
      ++i;
    } else {
      std::fputs("usage: korvanta routeing-info [--routeing FILE] [--graph FILE]\n", stderr);
      return 2;
    }
  }
  const RouteingLoad load = readRouteing(routeingFile);
  if (!load.data) {
    std::fprintf(stderr, "korvanta routeing-info: %s\n", load.note.c_str());
    return 1;
  }
  const engine::RouteingCounts counts = engine::countRouteing(*load.data);
  std::printf("measures: %zu\n", counts.features);
  std::printf("by source:\n");
  for (const auto& [source, n] : counts.bySource) {
    std::string name;
    for (const auto& s : load.data->sources)
      if (s.id == source) name = s.name;
    std::printf("  %-8s %6zu%s%s\n", source.c_str(), n, name.empty() ? "" : "  ", name.c_str());
  }
  std::printf("by kind:\n");
  for (const auto& [kind, n] : counts.byKind) std::printf("  %-16s %6zu\n", kind.c_str(), n);
  std::optional<engine::LaneGraph> graph = readGraph("routeing-info", graphFile);
  const engine::RouteingIndex index(*load.data, graph ? graph->laneEdges(2.5) : std::vector<double>{});
  std::printf("boundary segments: %zu\n", index.segments().size());
  if (graph) std::printf("short lane edges: %zu\n", index.laneEdgeCount());
  std::printf("attribution: %s\n", load.data->attribution.c_str());
  return 0;
}

}  // namespace korvanta::cli

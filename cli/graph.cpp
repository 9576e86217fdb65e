// korvanta graph-info and nodes-route: the installed lane graph and node-to-node routes on it.
//
//   korvanta graph-info [--graph FILE]              node, edge and passage counts, passage names
//   korvanta nodes-route FROM_ID TO_ID [--graph FILE]  the shortest route's nm and node count
//
// --graph FILE reads a data-set container or the plain JSON instead of the installed
// bin/data/graph.enc beside the program.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "route_data.hpp"

namespace korvanta::cli {
namespace {

struct GraphOptions {
  std::optional<std::string> graphFile;
  std::vector<std::string> words;
};

// Parses the arguments; false (after a message) on bad usage.
bool parseGraphOptions(const char* command, Args args, GraphOptions& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--graph") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "korvanta %s: --graph needs a value\n", command);
        return false;
      }
      o.graphFile = std::string(args[++i]);
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "korvanta %s: unknown option '%.*s'\n", command, static_cast<int>(a.size()), a.data());
      return false;
    } else {
      o.words.emplace_back(a);
    }
  }
  return true;
}

std::optional<engine::LaneGraph> openGraph(const char* command, const GraphOptions& o) {
  return readGraph(command, o.graphFile);
}

}  // namespace

int graphInfoCommand(Args args) {
  GraphOptions o;
  if (!parseGraphOptions("graph-info", args, o) || !o.words.empty()) {
    std::fputs("usage: korvanta graph-info [--graph FILE]\n", stderr);
    return 2;
  }
  const std::optional<engine::LaneGraph> graph = openGraph("graph-info", o);
  if (!graph) return 1;
  const std::vector<std::string>& names = graph->passNames();
  std::printf("nodes: %d\nedges: %d\npassages: %zu\n", graph->nodeCount(), graph->edgeCount(), names.size() - 1);
  for (std::size_t p = 1; p < names.size(); ++p) std::printf("  %s\n", names[p].c_str());
  return 0;
}

int nodesRouteCommand(Args args) {
  GraphOptions o;
  if (!parseGraphOptions("nodes-route", args, o) || o.words.size() != 2) {
    std::fputs("usage: korvanta nodes-route FROM_ID TO_ID [--graph FILE]\n", stderr);
    return 2;
  }
  std::optional<engine::LaneGraph> graph = openGraph("nodes-route", o);
  if (!graph) return 1;
  for (const std::string& id : o.words) {
    if (!graph->hasNode(id)) {
      std::fprintf(stderr, "korvanta nodes-route: unknown node '%s'\n", id.c_str());
      return 2;
    }
  }
  const std::optional<engine::GraphRoute> route = graph->route(o.words[0], o.words[1]);
  if (!route) {
    std::fprintf(stderr, "korvanta nodes-route: no route from '%s' to '%s'\n", o.words[0].c_str(), o.words[1].c_str());
    return 1;
  }
  std::printf("nm: %.3f\npath: %zu nodes\n", route->nm, route->path.size());
  return 0;
}

}  // namespace korvanta::cli

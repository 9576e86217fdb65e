// The same route timing in both builds: 1,000 seeded random node-to-node routes on the real
// lane graph, median and p95 in µs. Natively: build/bin/route_timing build/data/graph.json.
// WebAssembly: node build/wasm/bin/route_timing.js build/data/graph.json.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graph_loader.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: route_timing GRAPH_JSON\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const auto t0 = std::chrono::steady_clock::now();
  korvanta::engine::GraphLoad load = korvanta::engine::loadLaneGraph(text.str());
  const auto t1 = std::chrono::steady_clock::now();
  if (!load.graph) {
    std::fprintf(stderr, "%s\n", load.error.c_str());
    return 1;
  }
  korvanta::engine::LaneGraph& graph = *load.graph;
  std::vector<int> usable;
  for (int n = 0; n < graph.nodeCount(); ++n) {
    if (graph.outDegree(n) > 0) usable.push_back(n);
  }
  // The same 3 × 1,000 seeded pairs with the great-circle bound alone, then with landmarks.
  const auto timeRoutes = [&](std::vector<double>& micros) {
    std::mt19937_64 rng(20261213);
    std::uniform_int_distribution<std::size_t> pick(0, usable.size() - 1);
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 1000; ++i) {
        const std::string from = graph.nodeId(usable[pick(rng)]);
        const std::string to = graph.nodeId(usable[pick(rng)]);
        const auto a = std::chrono::steady_clock::now();
        const auto route = graph.route(from, to);
        const auto b = std::chrono::steady_clock::now();
        if (route && route->nm < 0) return false;  // keeps the call alive
        micros.push_back(std::chrono::duration<double, std::micro>(b - a).count());
      }
    }
    std::sort(micros.begin(), micros.end());
    return true;
  };
  std::vector<double> plain, alt;
  if (!timeRoutes(plain)) return 1;
  const auto p0 = std::chrono::steady_clock::now();
  graph.prepareLandmarks();
  const auto p1 = std::chrono::steady_clock::now();
  if (!timeRoutes(alt)) return 1;
  std::printf("load_ms %.1f route_median_us %.1f route_p95_us %.1f landmarks %d prepare_ms %.1f alt_median_us %.1f "
              "alt_p95_us %.1f\n",
              std::chrono::duration<double, std::milli>(t1 - t0).count(), plain[plain.size() / 2],
              plain[plain.size() * 95 / 100], graph.landmarkCount(),
              std::chrono::duration<double, std::milli>(p1 - p0).count(), alt[alt.size() / 2],
              alt[alt.size() * 95 / 100]);
  return 0;
}

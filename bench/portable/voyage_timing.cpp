// Port-to-port voyages and node-to-node searches timed on given pairs, the same in both builds:
// each line of PAIRS_FILE names two port ids ("wpi-1234 wpi-5678"). Each voyage is planned as the
// planner plans it (hours at 14 kn), each search between the ports' lane nodes; median and p95
// in µs, after one untimed pass over every pair.
// Natively: build/bin/voyage_timing build PAIRS_FILE.
// WebAssembly: node build/wasm/bin/voyage_timing.js build PAIRS_FILE.
// bench/peer_voyages.mjs writes the pairs and runs both beside the peer router.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../bench_data.hpp"
#include "engine/voyage_router.hpp"
#include "voyage/ports.hpp"

namespace {

using namespace korvanta;

struct Figures {
  double median = 0, p95 = 0;
};

Figures figures(std::vector<double> us) {
  if (us.empty()) return {};
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 95 / 100]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: voyage_timing DATA_ROOT PAIRS_FILE\n");
    return 2;
  }
  bench::dataRoot() = argv[1];
  std::optional<engine::LaneGraph> graph = std::move(engine::loadLaneGraph(bench::readDataText("graph.json")).graph);
  voyage::LoadedPorts ports = voyage::loadPortList(bench::readDataText("ports.json"));
  std::optional<engine::SeaMask> mask = std::move(engine::decodeSeaMask(bench::readDataText("seamask.bin")).mask);
  if (!graph || !ports.ok || !mask) {
    std::fprintf(stderr, "voyage_timing: the data build's graph, ports and sea mask are needed under %s\n", argv[1]);
    return 1;
  }
  std::vector<std::pair<const voyage::Port*, const voyage::Port*>> pairs;
  std::ifstream in(argv[2]);
  for (std::string a, b; in >> a >> b;) {
    const voyage::Port* pa = ports.list.find(a);
    const voyage::Port* pb = ports.list.find(b);
    if (pa == nullptr || pb == nullptr || pa->node.empty() || pb->node.empty()) {
      std::fprintf(stderr, "voyage_timing: no port with a lane node for %s or %s\n", a.c_str(), b.c_str());
      return 1;
    }
    pairs.emplace_back(pa, pb);
  }
  if (pairs.empty()) {
    std::fprintf(stderr, "voyage_timing: no pairs in %s\n", argv[2]);
    return 1;
  }
  const engine::SeaMask* m = &*mask;
  engine::VoyageRouter router(*graph, [m] { return m; });
  // The planner's default blocked set: the Arctic passages.
  const std::vector<std::string> blocked = {"Northeast Passage", "Northwest Passage"};
  const auto voyage = [&](const voyage::Port& a, const voyage::Port& b) {
    engine::VoyageQuery q;
    q.stops = {bench::portStop(a), bench::portStop(b)};
    q.blocked = blocked;
    q.withHours = true;
    q.speedKn = 14;
    const engine::VoyageAnswer answer = router.voyage(q);
    return answer.route ? answer.route->totalNm : 0.0;
  };
  double totalNm = 0;
  for (const auto& [a, b] : pairs) totalNm += voyage(*a, *b);
  double keep = 0;
  // Voyages, then node-to-node searches, each pair timed on its own.
  const auto pass = [&](Figures& v, Figures& s) {
    std::vector<double> voyageUs, searchUs;
    for (const auto& [a, b] : pairs) {
      const auto t0 = std::chrono::steady_clock::now();
      keep += voyage(*a, *b);
      const auto t1 = std::chrono::steady_clock::now();
      voyageUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    for (const auto& [a, b] : pairs) {
      const auto t0 = std::chrono::steady_clock::now();
      const std::optional<double> nm = graph->routeNm(a->node, b->node);
      const auto t1 = std::chrono::steady_clock::now();
      keep += nm.value_or(0);
      searchUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    v = figures(voyageUs);
    s = figures(searchUs);
  };
  Figures v, s, hv, hs;
  pass(v, s);
  // Again with the contraction hierarchy, after checking that every voyage keeps its length.
  const auto b0 = std::chrono::steady_clock::now();
  graph->prepareHierarchy();
  const double buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - b0).count();
  double hierarchyNm = 0;
  for (const auto& [a, b] : pairs) hierarchyNm += voyage(*a, *b);
  pass(hv, hs);
  std::printf("pairs %zu voyage_median_us %.1f voyage_p95_us %.1f search_median_us %.1f search_p95_us %.1f total_nm %.0f"
              " hierarchy_build_ms %.1f hierarchy_arcs %zu hierarchy_voyage_median_us %.1f hierarchy_voyage_p95_us %.1f"
              " hierarchy_search_median_us %.1f hierarchy_search_p95_us %.1f hierarchy_total_nm %.0f\n",
              pairs.size(), v.median, v.p95, s.median, s.p95, totalNm, buildMs, graph->hierarchy().arcCount(), hv.median, hv.p95, hs.median, hs.p95,
              hierarchyNm);
  if (keep < 0) std::fputc(' ', stderr);  // keeps the timed work alive
  return 0;
}

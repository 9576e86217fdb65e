// Port list and port search on the shipped "ports" data set: building the list at start (ms) and
// one search per keystroke over every port (µs; the page runs one on each key press).
//
// The keystroke benchmarks type a fixed set of names letter by letter (queries of fewer than two
// characters close the list and cost nothing, so they are left out) and report the mean cost of
// one search. "x4" repeats the list four times (about fifteen thousand ports, each copy with its
// own ids and positions shifted so that nothing merges) to show the cost at the size the search
// was designed for.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/container.hpp"
#include "voyage/port_search.hpp"
#include "voyage/ports.hpp"

namespace {
using namespace korvanta;

const std::string& storedPorts() {
  static const std::string bytes = [] {
    std::ifstream in(std::string(KORVANTA_DATA_ROOT) + "/bin/data/ports.enc", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return bytes;
}

const std::string& portsJson() {
  static const std::string json = [] {
    const dataset::Opened o = dataset::openContainer(storedPorts());
    return o.ok ? o.bytes : std::string();
  }();
  return json;
}

// Every prefix of at least two characters of names a user types.
std::vector<std::string> keystrokes() {
  std::vector<std::string> out;
  for (const char* name : {"rotterdam", "singapore", "santos", "los angeles", "sgsin", "hamburg", "new york",
                           "shanghai", "piraeus", "durban", "valparaiso", "port said"}) {
    const std::string s = name;
    for (std::size_t n = 2; n <= s.size(); ++n) out.push_back(s.substr(0, n));
  }
  return out;
}

voyage::PortList replicatedList(int copies) {
  voyage::ParsedPorts parsed = voyage::parsePorts(portsJson());
  std::vector<voyage::Port> all;
  for (int c = 0; c < copies; ++c) {
    for (voyage::Port p : parsed.ports) {
      p.id += "#" + std::to_string(c);
      p.lat = std::max(-89.0, std::min(89.0, p.lat + c * 0.9));  // ≥ 54 nm apart: no merge
      all.push_back(std::move(p));
    }
  }
  return voyage::buildPortList(std::move(all));
}

void BM_OpenAndBuildPortList(benchmark::State& state) {
  if (storedPorts().empty()) {
    state.SkipWithError("ports.enc not built");
    return;
  }
  std::size_t ports = 0;
  for (auto _ : state) {
    const dataset::Opened o = dataset::openContainer(storedPorts());
    voyage::LoadedPorts loaded = voyage::loadPortList(o.bytes);
    ports = loaded.list.ports.size();
    benchmark::DoNotOptimize(loaded);
  }
  state.counters["ports"] = static_cast<double>(ports);
}
BENCHMARK(BM_OpenAndBuildPortList)->Unit(benchmark::kMillisecond);

// The clean-up alone (merge, country fill, sort, maps and keys), from records already read.
void BM_BuildPortListFromRecords(benchmark::State& state) {
  if (portsJson().empty()) {
    state.SkipWithError("ports.enc not built");
    return;
  }
  const voyage::ParsedPorts parsed = voyage::parsePorts(portsJson());
  for (auto _ : state) {
    voyage::PortList list = voyage::buildPortList(parsed.ports);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_BuildPortListFromRecords)->Unit(benchmark::kMillisecond);

void searchKeystrokes(benchmark::State& state, const voyage::PortList& list) {
  const std::vector<std::string> typed = keystrokes();
  std::vector<voyage::SearchHit> hits;
  std::size_t i = 0;
  for (auto _ : state) {
    voyage::searchPorts(list, typed[i], hits);
    benchmark::DoNotOptimize(hits.data());
    if (++i == typed.size()) i = 0;
  }
  state.counters["ports"] = static_cast<double>(list.ports.size());
}

void BM_SearchPerKeystroke(benchmark::State& state) {
  if (portsJson().empty()) {
    state.SkipWithError("ports.enc not built");
    return;
  }
  static const voyage::PortList list = voyage::loadPortList(portsJson()).list;
  searchKeystrokes(state, list);
}
BENCHMARK(BM_SearchPerKeystroke)->Unit(benchmark::kMicrosecond);

void BM_SearchPerKeystrokeX4(benchmark::State& state) {
  if (portsJson().empty()) {
    state.SkipWithError("ports.enc not built");
    return;
  }
  static const voyage::PortList list = replicatedList(4);
  searchKeystrokes(state, list);
}
BENCHMARK(BM_SearchPerKeystrokeX4)->Unit(benchmark::kMicrosecond);

// The search and the rows the list shows for it (sub-lines, country names).
void BM_SearchAndRows(benchmark::State& state) {
  if (portsJson().empty()) {
    state.SkipWithError("ports.enc not built");
    return;
  }
  static const voyage::PortList list = voyage::loadPortList(portsJson()).list;
  std::vector<voyage::SearchHit> hits;
  for (auto _ : state) {
    voyage::searchPorts(list, "sa", hits);
    auto rows = voyage::searchRows(list, hits, nullptr, {}, geo::CoordFormat::Dm);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_SearchAndRows)->Unit(benchmark::kMicrosecond);

}  // namespace

// The page's engine session on the shipped data: loading the lane graph from its bytes (parse,
// checks, graph, router, passage gates), and JSON calls as the page makes them, request text in
// and answer text out: "voyage" Rotterdam → Singapore (warm), the same with hours, "nm" with
// Suez blocked, and a port search keystroke. Median and p95 over 10 repetitions.
// Needs <data root>/data/graph.json, ports.json and seamask.bin from the data build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "binding/call_surface.hpp"
#include "binding/engine_session.hpp"

namespace {

using namespace korvanta;
using nlohmann::json;

std::optional<std::string> readData(const char* name) {
  std::ifstream in(std::string(KORVANTA_DATA_ROOT) + "/data/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

const std::optional<std::string>& graphBytes() {
  static const std::optional<std::string> bytes = readData("graph.json");
  return bytes;
}

// Loads the process's session once; false when the data is missing.
bool sessionLoaded() {
  static const bool loaded = [] {
    const std::optional<std::string> ports = readData("ports.json");
    const std::optional<std::string> mask = readData("seamask.bin");
    if (!graphBytes() || !ports || !mask) return false;
    for (const auto& [kind, bytes] : {std::pair{"graph", &*graphBytes()}, {"ports", &*ports}, {"seamask", &*mask}}) {
      if (json::parse(binding::loadData(kind, *bytes)).contains("error")) return false;
    }
    return true;
  }();
  return loaded;
}

std::string portStopsRequest(const char* fn, json extra) {
  json stops = json::array();
  for (const char* locode : {"NLRTM", "SGSIN"}) {
    const json port = json::parse(binding::call(json{{"fn", "portByLocode"}, {"locode", locode}}.dump()));
    stops.push_back(port["stop"]);
  }
  extra["fn"] = fn;
  extra["stops"] = std::move(stops);
  return extra.dump();
}

double percentile95(const std::vector<double>& v) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(s.size()))) - 1];
}

void BM_LoadGraphFromBytes(benchmark::State& state) {
  if (!graphBytes()) {
    state.SkipWithError("no shipped data: run the data build first");
    return;
  }
  binding::EngineSession session;
  for (auto _ : state) benchmark::DoNotOptimize(session.loadGraph(*graphBytes()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(graphBytes()->size()));
}
BENCHMARK(BM_LoadGraphFromBytes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("p95", percentile95)
    ->ReportAggregatesOnly(true);

void callBenchmark(benchmark::State& state, const std::string& request) {
  if (!sessionLoaded()) {
    state.SkipWithError("no shipped data: run the data build first");
    return;
  }
  benchmark::DoNotOptimize(binding::call(request));  // warm: the first answer fills the caches
  std::size_t answerBytes = 0;
  for (auto _ : state) {
    const std::string answer = binding::call(request);
    answerBytes = answer.size();
    benchmark::DoNotOptimize(answer.data());
  }
  state.counters["answerBytes"] = static_cast<double>(answerBytes);
}

void BM_VoyageCallNlrtmSgsin(benchmark::State& state) {
  callBenchmark(state, sessionLoaded() ? portStopsRequest("voyage", json::object()) : std::string());
}
BENCHMARK(BM_VoyageCallNlrtmSgsin)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("p95", percentile95)
    ->ReportAggregatesOnly(true);

void BM_VoyageCallWithHours(benchmark::State& state) {
  callBenchmark(state,
                sessionLoaded() ? portStopsRequest("voyage", {{"withHours", true}, {"speedKn", 14}}) : std::string());
}
BENCHMARK(BM_VoyageCallWithHours)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("p95", percentile95)
    ->ReportAggregatesOnly(true);

void BM_NmCallSuezBlocked(benchmark::State& state) {
  callBenchmark(state, sessionLoaded() ? portStopsRequest("nm", {{"blocked", {"Suez Canal"}}}) : std::string());
}
BENCHMARK(BM_NmCallSuezBlocked)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("p95", percentile95)
    ->ReportAggregatesOnly(true);

void BM_PortSearchCall(benchmark::State& state) {
  callBenchmark(state, R"({"fn":"portSearch","text":"rotter"})");
}
BENCHMARK(BM_PortSearchCall)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ComputeStatistics("p95", percentile95)
    ->ReportAggregatesOnly(true);

}  // namespace

// The page's engine session: the one lane graph, router, sea mask, coastline, port list and
// facility table of the run, filled from the data the page hands over at start-up and then
// queried through the JSON call surface.
//
// Loading (`load`, kind → answer; the bytes are the data set or asset as delivered):
//   "graph"       the lane-graph JSON    → {nodes, edges, passages: [gate names], families: [texts]}
//   "ports"       the port-list JSON     → {count, placeholder, countsText}
//   "seamask"     seamask.bin (KVSM)     → {n, cols, rows}
//   "land"        land.bin or GeoJSON    → {built}      (the index is built later, in slices)
//   "facilities"  the facility table     → {facilities, ports, skipped}
//   "loadline"    loadline.json          → {zones}      (zone_calls.hpp: the load-line zones)
// A failure answers {"error": TEXT} with the reader's own sentence and leaves what was loaded
// before in place, so a later load may retry. A sea mask that cannot be read is also logged as
// the "sea mask unavailable" warning; the router then joins positions at one node.
//
// Functions (`answer`, fn + arguments → answer), all synchronous:
//   "voyage" "nm" "extra" "snap" "engineInfo" "passageGates" "chokepointFamilies"
//   "positionCheck" "landPrepare" "routeFormats"
//   "exportRoute"                                  need the graph: {"error": kEngineNotReady}
//   "portSearch" "port" "portByLocode" "portCard"
//   "portPoints"                                   need the ports: {"error": kPortsNotReady}
// Malformed arguments answer {"error": "<fn>: <what is wrong>"}. The argument and answer shapes
// are listed at the top of engine_session.cpp.
//
// One thread, one request at a time, like the router it holds.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::voyage {
struct PortList;
}

namespace korvanta::binding {

inline constexpr std::string_view kEngineNotReady = "the sea-route engine is not ready";
inline constexpr std::string_view kPortsNotReady = "the port list is not ready";

class EngineSession {
 public:
  EngineSession();
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // Loads one kind of data (see above); an unknown kind is an error answer.
  nlohmann::json load(std::string_view kind, std::string_view bytes);
  nlohmann::json loadGraph(std::string_view jsonText);
  nlohmann::json loadPorts(std::string_view jsonText);
  nlohmann::json loadSeaMask(std::string_view bytes);
  nlohmann::json loadLand(std::string_view bytes);
  nlohmann::json loadFacilities(std::string_view jsonText);
  nlohmann::json loadRouteing(std::string_view jsonText);

  // The answer of one session function, or none when `fn` is not one of them. Never throws:
  // malformed arguments become an error answer.
  std::optional<nlohmann::json> answer(std::string_view fn, const nlohmann::json& args);
  // The same answer as JSON text (what answer(…)->dump() gives, bytes that are not UTF-8
  // replaced), with the busiest answers written without building a document.
  std::optional<std::string> answerText(std::string_view fn, const nlohmann::json& args);

  bool ready() const;
  bool hasPorts() const;
  // The port list once loaded, else null.
  const voyage::PortList* portList() const;

  struct State;  // what has been loaded, and what was built from it

 private:
  std::unique_ptr<State> s_;
};

// The session of the process, which the call surface and the WebAssembly exports use.
EngineSession& engineSession();

// load() on the process's session, as JSON text.
std::string loadData(std::string_view kind, std::string_view bytes);

}  // namespace korvanta::binding

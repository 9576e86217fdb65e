// Reading the "graph" data set from its JSON text into a LaneGraph.
//
// The document form lists `nodes` (id → [lat, lon], numbered in the order listed), `edges`
// ([idA, idB, nm]), and optionally `oneway`, `passages` ("idA|idB" → name) and `passageLoc`
// (name → [lat, lon]). A document carrying `ids` is in table form and holds the tables as they
// stand: `ids`, `lat`, `lon`, `endA`, `endB`, `nm`, and optionally `oneway`, `passA`, `passB`,
// `passN`, `names`, `passageLoc`. Other top-level fields are ignored.
//
// The text is read as a stream of parse events (no document tree is built): node order is the
// order of the text, and the real graph loads in a few tens of milliseconds.
//
// Errors are results, not exceptions: a text that is not JSON or not a graph data set gives a
// sentence beginning "graph data set" that names the first fault found.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/lane_graph.hpp"

namespace korvanta::engine {

// The tables of either form, or the reason there are none.
TablesOrError parseGraphTables(std::string_view jsonText);

struct GraphLoad {
  std::optional<LaneGraph> graph;
  std::string error;
};

// Parses, checks and builds the graph (the passage-name merge included).
GraphLoad loadLaneGraph(std::string_view jsonText);

}  // namespace korvanta::engine

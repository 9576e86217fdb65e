// Reading the graph data set: both forms, the order of the text, ignored extras, and a clear
// sentence for every kind of damage.
#include "engine/graph_loader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace korvanta::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(GraphLoader, DocumentFormKeepsTheOrderOfTheText) {
  const GraphLoad load = loadLaneGraph(R"({
    "version": 3, "version": 4, "extra": {"deep": [1, {"x": [2, 3]}], "flag": true},
    "nodes": {"b": [10.5, -20.25], "a": [11, -21], "7": [12, -22]},
    "edges": [["b", "a", 60.5], ["a", 7, 30]],
    "oneway": [1, 5, 0.5, -1],
    "passages": {"a|b": "Panama Canal Miraflores locks", "7|a": "Seven"},
    "passageLoc": {"Seven": [1, 2], "Panama Canal Miraflores locks": [9, -79]}
  })");
  ASSERT_TRUE(load.graph) << load.error;
  const LaneGraph& g = *load.graph;
  EXPECT_EQ(g.nodeCount(), 3);
  EXPECT_EQ(g.edgeCount(), 2);
  EXPECT_EQ(g.nodeId(0), "b");
  EXPECT_EQ(g.nodeId(2), "7");  // a numeric edge end names the node "7"
  EXPECT_EQ(g.pos("b"), (geo::LatLon{10.5, -20.25}));
  EXPECT_THAT(std::vector<std::int32_t>(g.e2half().begin(), g.e2half().end()), ElementsAre(0, 1, 2, -1));
  EXPECT_THAT(g.passNames(), ElementsAre("", "Panama Canal", "Seven"));
  ASSERT_EQ(g.passageLoc().size(), 1u);
  EXPECT_EQ(g.passageLoc()[0].name, "Seven");
}

TEST(GraphLoader, TableFormIsTakenAsItStands) {
  const GraphLoad load = loadLaneGraph(R"({
    "ids": ["x", "y", "z"], "lat": [0, 0, 1], "lon": [0, 1, 1],
    "endA": [0, 1], "endB": [1, 2], "nm": [60, 60.0], "oneway": [1],
    "passA": [0, -1], "passB": [1, 2], "passN": [0, 1], "names": ["Panama Canal Cocoli locks", "Lost"]
  })");
  ASSERT_TRUE(load.graph) << load.error;
  const LaneGraph& g = *load.graph;
  EXPECT_EQ(g.nodeId(2), "z");
  EXPECT_EQ(g.e2half()[3], kNoHalfEdge);
  EXPECT_THAT(g.passNames(), ElementsAre("", "Panama Canal"));
  EXPECT_THAT(g.names(), ElementsAre("Panama Canal", "Lost"));
}

TEST(GraphLoader, DamageIsReportedWithAClearSentence) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[]", "graph data set is not a JSON object"},
      {R"({"edges": []})", "graph data set: \"nodes\" is missing"},
      {R"({"nodes": {}})", "graph data set: \"edges\" is missing"},
      {R"({"nodes": [], "edges": []})", "graph data set: \"nodes\" is not an object"},
      {R"({"nodes": {}, "edges": 5})", "graph data set: \"edges\" is not a list"},
      {R"({"nodes": {}, "nodes": {}, "edges": []})", "graph data set: \"nodes\" appears twice"},
      {R"({"nodes": {"a": [1]}, "edges": []})", "graph data set: node \"a\" is not [latitude, longitude]"},
      {R"({"nodes": {"a": [1, 2, 3]}, "edges": []})", "graph data set: node \"a\" is not [latitude, longitude]"},
      {R"({"nodes": {"a": "1,2"}, "edges": []})", "graph data set: node \"a\" is not [latitude, longitude]"},
      {R"({"nodes": {"a": [95, 2]}, "edges": []})", "graph data set: node \"a\" has no valid position"},
      {R"({"nodes": {"a": [0, 0], "a": [1, 1]}, "edges": []})", "graph data set: duplicate node id \"a\""},
      {R"({"nodes": {"a": [0, 0]}, "edges": [["a", "b", 1]]})", "graph data set: edge 0 names unknown node \"b\""},
      {R"({"nodes": {"a": [0, 0]}, "edges": [["a", "a"]]})", "graph data set: edge 0 is not [id, id, nm]"},
      {R"({"nodes": {"a": [0, 0]}, "edges": [["a", "a", 1, 2]]})", "graph data set: edge 0 is not [id, id, nm]"},
      {R"({"nodes": {"a": [0, 0]}, "edges": [["a", null, 1]]})", "graph data set: edge 0 is not [id, id, nm]"},
      {R"({"nodes": {"a": [0, 0]}, "edges": [["a", "a", -1]]})", "graph data set: edge 0 has no valid length"},
      {R"({"nodes": {}, "edges": [], "oneway": ["x"]})", "graph data set: \"oneway\" entry 0 is not an edge index"},
      {R"({"nodes": {}, "edges": [], "passages": {"a|b": 5}})", "graph data set: passage \"a|b\" has no name"},
      {R"({"nodes": {}, "edges": [], "passageLoc": {"S": [1]}})",
       "graph data set: passageLoc \"S\" is not [latitude, longitude]"},
      {R"({"ids": ["a"], "lat": [0], "lon": [0], "endA": [], "endB": []})", "graph data set: \"nm\" is missing"},
      {R"({"ids": ["a"], "lat": [0], "lon": [0], "endA": [0.5], "endB": [0], "nm": [1]})",
       "graph data set: \"endA\" entry 0 is not a whole number"},
      {R"({"ids": ["a"], "lat": [0, 1], "lon": [0], "endA": [], "endB": [], "nm": []})",
       "graph data set: ids, lat and lon differ in length"},
      {R"({"ids": ["a"], "lat": [0], "lon": [0], "endA": [0], "endB": [1], "nm": [1]})",
       "graph data set: edge 0 names an unknown node"},
  };
  for (const auto& c : cases) {
    const GraphLoad load = loadLaneGraph(c.text);
    EXPECT_FALSE(load.graph) << c.text;
    EXPECT_EQ(load.error, c.error) << c.text;
  }
  // Text that is not UTF-8, and nesting far deeper than any data set (refused without running out
  // of stack).
  const std::string deep = "{\"notes\": " + std::string(200000, '[');
  for (const std::string& text : {std::string(""), std::string("{\"nodes\": {\"a\": [0, 0]"), std::string("{nodes: {}}"),
                                 std::string("{\"nodes\": {}, \"edges\": []} x"),
                                 std::string("{\"nodes\": {\"\xff\": [0, 0]}, \"edges\": []}"), deep}) {
    const GraphLoad load = loadLaneGraph(text);
    EXPECT_FALSE(load.graph) << text;
    EXPECT_THAT(load.error, StartsWith("graph data set is not valid JSON: ")) << text;
  }
}

}  // namespace
}  // namespace korvanta::engine

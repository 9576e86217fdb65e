// Checks of the shipped lane graph (data/graph.json and bin/data/graph.enc).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data_outputs.hpp"
#include "dataset/container.hpp"
#include "engine/graph_loader.hpp"
#include "geo/geodesy.hpp"

namespace korvanta {
namespace {

using nlohmann::ordered_json;

const std::string& graphText() {
  static const std::string text = testdata::readOutput("data/graph.json");
  return text;
}

const ordered_json& graphDoc() {
  static const ordered_json doc = ordered_json::parse(graphText(), nullptr, false);
  return doc;
}

// UN/LOCODE → the node of the first port carrying it, from the shipped port list.
std::map<std::string, std::string> portNodesByLocode() {
  std::map<std::string, std::string> out;
  const auto ports = nlohmann::json::parse(testdata::readOutput("data/ports.json"), nullptr, false);
  if (!ports.is_array()) return out;
  for (const auto& p : ports) {
    if (p.contains("locode") && !out.count(p["locode"])) out[p["locode"]] = p.value("node", "");
  }
  return out;
}

TEST(GraphData, NodesAreListedInIdOrderWithPositions) {
  const auto& doc = graphDoc();
  ASSERT_TRUE(doc.is_object()) << "graph.json is not a JSON object";
  const auto& nodes = doc.at("nodes");
  EXPECT_GT(nodes.size(), 16000u);
  std::string prev;
  for (const auto& [id, pos] : nodes.items()) {
    EXPECT_LT(prev, id) << "ids out of text order at " << id;  // text order is list order
    prev = id;
    ASSERT_EQ(pos.size(), 2u) << id;
    const double lat = pos[0], lon = pos[1];
    EXPECT_LE(std::fabs(lat), 90.0) << id;
    EXPECT_TRUE(lon >= -180.0 && lon < 180.0) << id << " " << lon;
  }
}

TEST(GraphData, EdgesJoinListedNodesWithTheirGreatCircleLengthAndFormOneNetwork) {
  const auto& doc = graphDoc();
  const auto& nodes = doc.at("nodes");
  std::map<std::string, int> number;
  for (const auto& [id, pos] : nodes.items()) number.emplace(id, static_cast<int>(number.size()));
  std::vector<int> parent(number.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&parent](int x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& e : doc.at("edges")) {
    const std::string a = e[0], b = e[1];
    const double nm = e[2];
    ASSERT_TRUE(number.count(a) && number.count(b)) << a << "–" << b;
    EXPECT_NE(a, b);
    EXPECT_TRUE(seen.insert(std::minmax(a, b)).second) << "repeated edge " << a << "–" << b;
    const auto& pa = nodes.at(a);
    const auto& pb = nodes.at(b);
    const double gc = geo::gcDistanceNm(pa[0], pa[1], pb[0], pb[1]);
    EXPECT_NEAR(nm, gc, 0.002) << a << "–" << b;  // stored to 3 decimals from 6-decimal positions
    EXPECT_GT(nm, 0.0);
    parent[find(number[a])] = find(number[b]);
  }
  std::set<int> roots;
  for (int i = 0; i < static_cast<int>(parent.size()); ++i) roots.insert(find(i));
  EXPECT_EQ(roots.size(), 1u) << "the network falls apart into " << roots.size() << " pieces";
}

TEST(GraphData, PassageKeysPutTheSmallerIdFirstAndNameAnEdge) {
  const auto& doc = graphDoc();
  std::set<std::string> edgeKeys;
  for (const auto& e : doc.at("edges")) {
    const std::string a = e[0], b = e[1];
    edgeKeys.insert(a < b ? a + "|" + b : b + "|" + a);
  }
  for (const auto& [key, name] : doc.at("passages").items()) {
    const auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    EXPECT_LE(key.substr(0, bar), key.substr(bar + 1)) << key;
    EXPECT_TRUE(edgeKeys.count(key)) << key << " names no edge";
    EXPECT_FALSE(name.get<std::string>().empty()) << key;
  }
}

TEST(GraphData, EveryPassageOfTheListIsThereWithALock) {
  const auto& doc = graphDoc();
  std::map<std::string, int> edges;
  for (const auto& [key, name] : doc.at("passages").items()) ++edges[name.get<std::string>()];
  const auto& loc = doc.at("passageLoc");
  for (const char* name : {"Suez Canal", "Panama Canal", "Kiel Canal", "Strait of Malacca", "Strait of Gibraltar",
                           "Dover Strait", "Bab-el-Mandeb", "Bering Strait", "Strait of Magellan", "Corinth Canal",
                           "Northwest Passage", "Northeast Passage", "Singapore Strait", "Taiwan Strait", "Bosporus",
                           "Dardanelles", "Strait of Hormuz", "Sunda Strait"}) {
    EXPECT_GT(edges[name], 0) << name;
    ASSERT_TRUE(loc.contains(name)) << name << " has no lock position";
    EXPECT_EQ(loc[name].size(), 2u);
  }
  for (const auto& [name, pos] : loc.items()) EXPECT_GT(edges[name], 0) << "lock without passage: " << name;
  // Every chokepoint family of the route summary finds its passage.
  for (const char* keyword : {"suez", "panama", "malacca", "singapore", "gibraltar", "mandeb", "dover", "kiel",
                              "taiwan", "bering", "magellan", "corinth"}) {
    bool found = false;
    for (const auto& [name, count] : edges) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      found = found || lower.find(keyword) != std::string::npos;
    }
    EXPECT_TRUE(found) << keyword;
  }
}

// The program's own loader reads the document, and its searches route round a blocked
// passage: blocking a strait or canal sends the route another (longer) way, or finds none
// when the passage is the only way out.
TEST(GraphData, TheProgramRoutesThroughAndRoundEachPassage) {
  engine::GraphLoad load = engine::loadLaneGraph(graphText());
  ASSERT_TRUE(load.graph) << load.error;
  engine::LaneGraph& graph = *load.graph;
  EXPECT_EQ(static_cast<std::size_t>(graph.nodeCount()), graphDoc().at("nodes").size());
  EXPECT_EQ(static_cast<std::size_t>(graph.edgeCount()), graphDoc().at("edges").size());

  const auto nodes = portNodesByLocode();
  struct Case {
    const char* from;
    const char* to;
    const char* passage;
    bool onlyWay;  // blocking it leaves no route
  };
  const Case cases[] = {
      {"NLRTM", "SGSIN", "Suez Canal", false},       {"USNYC", "USLAX", "Panama Canal", false},
      {"HKHKG", "CNSHA", "Taiwan Strait", false},    {"INBOM", "HKHKG", "Singapore Strait", false},
      {"ROCND", "GRPIR", "Bosporus", true},          {"ROCND", "GRPIR", "Dardanelles", true},
      {"AEJEA", "INBOM", "Strait of Hormuz", true},  {"DEHAM", "PLGDN", "Kiel Canal", false},
      {"NLRTM", "FRLEH", "Dover Strait", false},     {"NLRTM", "ITGOA", "Strait of Gibraltar", false},
      {"AEJEA", "NLRTM", "Bab-el-Mandeb", false},    {"GRGPA", "GRPIR", "Corinth Canal", false},
      {"IDJKT", "ZADUR", "Sunda Strait", false},     {"INBOM", "SGSIN", "Strait of Malacca", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " → " + c.to + " via " + c.passage);
    ASSERT_TRUE(nodes.count(c.from) && nodes.count(c.to));
    graph.setBlocked({});
    const auto open = graph.route(nodes.at(c.from), nodes.at(c.to));
    ASSERT_TRUE(open);
    const auto via = graph.passagesOf(open->path);
    EXPECT_NE(std::find(via.begin(), via.end(), c.passage), via.end());

    const std::vector<std::string> blocked{c.passage};
    graph.setBlocked(blocked);
    const auto round = graph.route(nodes.at(c.from), nodes.at(c.to));
    if (c.onlyWay) {
      EXPECT_FALSE(round);
      continue;
    }
    ASSERT_TRUE(round);
    const auto viaRound = graph.passagesOf(round->path);
    EXPECT_EQ(std::find(viaRound.begin(), viaRound.end(), c.passage), viaRound.end());
    EXPECT_GT(round->nm, open->nm + 50);
  }
  graph.setBlocked({});
}

TEST(GraphData, TheInstalledDataSetHoldsTheSameDocumentCompressed) {
  const std::string stored = testdata::readOutput("bin/data/graph.enc");
  ASSERT_GE(stored.size(), 16u);
  EXPECT_EQ(stored[5] & 1, 1) << "not compressed";
  EXPECT_LT(stored.size(), 3u * 1000 * 1000);
  const dataset::Opened opened = dataset::openContainer(stored);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_TRUE(opened.bytes == graphText());
}

}  // namespace
}  // namespace korvanta

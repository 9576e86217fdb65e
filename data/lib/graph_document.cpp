#include "graph_document.hpp"

#include "json_text.hpp"

namespace korvanta::databuild {
namespace {

void appendPosition(std::string& out, const geo::LatLon& p) {
  out += '[';
  appendFixed(out, p.lat, kPositionDecimals);
  out += ',';
  appendFixed(out, p.lon, kPositionDecimals);
  out += ']';
}

}  // namespace

std::string writeGraphDocument(const LaneNetwork& net, const std::vector<PassagePlace>& places) {
  std::string out;
  out.reserve(net.nodes.size() * 32 + net.edges.size() * 32);
  const std::vector<std::string> ids = nodeIds(net);

  out += "{\"nodes\":{";
  for (std::size_t i = 0; i < net.nodes.size(); ++i) {
    if (i) out += ',';
    appendJsonString(out, ids[i]);
    out += ':';
    appendPosition(out, net.nodes[i]);
  }
  out += "},\n\"edges\":[";
  for (std::size_t k = 0; k < net.edges.size(); ++k) {
    const auto& e = net.edges[k];
    if (k) out += ',';
    out += '[';
    appendJsonString(out, ids[static_cast<std::size_t>(e.a)]);
    out += ',';
    appendJsonString(out, ids[static_cast<std::size_t>(e.b)]);
    out += ',';
    appendFixed(out, e.nm, kLengthDecimals);
    out += ']';
  }
  out += ']';
  bool anyOneway = false;
  for (std::size_t k = 0; k < net.edges.size(); ++k) {
    if (!net.edges[k].oneway) continue;
    out += anyOneway ? "," : ",\n\"oneway\":[";
    anyOneway = true;
    out += std::to_string(k);
  }
  if (anyOneway) out += ']';
  out += ",\n\"passages\":{";
  bool first = true;
  for (const auto& e : net.edges) {
    if (e.passage.empty()) continue;
    if (!first) out += ',';
    first = false;
    appendJsonString(out, passageKey(ids[static_cast<std::size_t>(e.a)], ids[static_cast<std::size_t>(e.b)]));
    out += ':';
    appendJsonString(out, e.passage);
  }
  out += "},\n\"passageLoc\":{";
  for (std::size_t k = 0; k < places.size(); ++k) {
    if (k) out += ',';
    appendJsonString(out, places[k].name);
    out += ':';
    appendPosition(out, places[k].pos);
  }
  out += "}}\n";
  return out;
}

}  // namespace korvanta::databuild

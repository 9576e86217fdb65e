#include "port_attach.hpp"

#include <cstdio>

namespace korvanta::databuild {

std::vector<PortEntry> attachPorts(LaneNetwork& net, const std::vector<PortRecord>& ports,
                                   const std::vector<PortJoin>& joins,
                                   const std::function<std::string(const PortRecord&, const PortJoin&)>& closedWater,
                                   PortAttachStats* stats) {
  PortAttachStats local;
  net.approachFrom = net.nodes.size();
  const std::vector<std::string> laneIds = nodeIds(net);
  std::vector<PortEntry> entries;
  entries.reserve(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const PortJoin& j = joins.at(i);
    PortEntry entry{ports[i], {}, std::nullopt, {}, {}};
    std::size_t node = static_cast<std::size_t>(j.node);
    if (!j.approach.empty()) {
      int prev = -1;
      for (const auto& p : j.approach) {
        const int n = addNode(net, p);
        if (prev >= 0) addEdge(net, prev, n);
        prev = n;
      }
      addEdge(net, prev, j.node);
      node = net.nodes.size() - j.approach.size();  // the approach's first node, on the port's side
      local.approachNodes += j.approach.size();
    }
    entry.node = node < net.approachFrom ? laneIds[node] : approachNodeId(node - net.approachFrom);
    const geo::LatLon at = net.nodes[node];
    const double nm = geo::gcDistanceNm(ports[i].lat, ports[i].lon, at.lat, at.lon);
    ++local.kinds[j.kind];
    if (j.kind == JoinKind::LaneEnd || j.kind == JoinKind::Cutoff) {
      if (j.kind == JoinKind::LaneEnd) entry.laneEnd = at;
      if (j.kind == JoinKind::Cutoff) entry.cutoff = closedWater(ports[i], j);
      char line[256];
      std::snprintf(line, sizeof line, "%s: %s %s (%s), %.1f nm from the lanes",
                    j.kind == JoinKind::Cutoff ? "cutoff" : "laneEnd", ports[i].id.c_str(), ports[i].name.c_str(),
                    j.kind == JoinKind::Cutoff ? entry.cutoff.c_str() : ports[i].countryName.c_str(), nm);
      local.shortOfLanes.push_back(line);
    } else {
      ++local.joined;
      local.within5 += nm <= 5 ? 1 : 0;
      local.within20 += nm <= 20 ? 1 : 0;
      local.within50 += nm <= 50 ? 1 : 0;
      if (nm > local.longestJoinNm) {
        local.longestJoinNm = nm;
        local.longestJoinPort = ports[i].id + " " + ports[i].name;
      }
    }
    entries.push_back(std::move(entry));
  }
  if (stats) *stats = std::move(local);
  return entries;
}

std::string closedWaterName(const PortRecord& port, const PortJoin& join, const std::vector<Polygon>& lakes,
                            const std::vector<Polygon>& seas) {
  for (const auto& lake : lakes) {
    if (pointInPolygon(lake, {port.lon, port.lat}) || pointInPolygon(lake, {join.water.lon, join.water.lat}))
      return lake.name.empty() ? std::string("lake") : lake.name;
  }
  for (const auto& sea : seas) {
    if (!sea.name.empty() && pointInPolygon(sea, {join.water.lon, join.water.lat})) return sea.name;
  }
  return "inland waters";
}

}  // namespace korvanta::databuild

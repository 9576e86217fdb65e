// Attaching the joined ports to the network: the approach nodes and edges go into the network
// (numbered from `approachFrom`, in port order) and each port becomes a record of the "ports"
// data set with its node id, and its lane end or closed water where it has one.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lane_network.hpp"
#include "port_join.hpp"
#include "ports_document.hpp"
#include "wpi_ports.hpp"

namespace korvanta::databuild {

struct PortAttachStats {
  std::map<JoinKind, std::size_t> kinds;
  std::size_t approachNodes = 0;
  std::size_t joined = 0;                 // neither laneEnd nor cutoff
  std::size_t within5 = 0, within20 = 0, within50 = 0;
  double longestJoinNm = 0;
  std::string longestJoinPort;
  std::vector<std::string> shortOfLanes;  // one line per laneEnd or cutoff port
};

// Precondition: the network holds no approach nodes yet (approachFrom is set here). `joins[i]`
// is the join of `ports[i]`; `closedWater` names the water of a cut-off port.
std::vector<PortEntry> attachPorts(LaneNetwork& net, const std::vector<PortRecord>& ports,
                                   const std::vector<PortJoin>& joins,
                                   const std::function<std::string(const PortRecord&, const PortJoin&)>& closedWater,
                                   PortAttachStats* stats = nullptr);

// The name of the closed water a cut-off port lies on: the lake holding the port or its first
// water cell ("lake" for a lake without a name), else the named sea holding that water cell,
// else "inland waters".
std::string closedWaterName(const PortRecord& port, const PortJoin& join, const std::vector<Polygon>& lakes,
                            const std::vector<Polygon>& seas);

}  // namespace korvanta::databuild

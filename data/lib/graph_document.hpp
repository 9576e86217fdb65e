// The "graph" data set document (LaneGraphData), written as compact JSON:
//   {"nodes":{"n00000":[lat,lon],…},"edges":[["n00000","n00001",nm],…],
//    "oneway":[17,18,…],"passages":{"n00012|n00013":"Suez Canal",…},"passageLoc":{"Suez Canal":[lat,lon],…}}
// Nodes are listed in number order (ids sort the same way: lane nodes "n…", then port approach
// nodes "p…"), edges in network order; positions
// have six decimals, lengths three. A passage key puts the id that sorts first in text order
// first. "oneway" lists the indices of the traffic-lane edges, which may be sailed only from
// their first end to their second; it is left out when there are none.
#pragma once

#include <string>
#include <vector>

#include "lane_network.hpp"

namespace korvanta::databuild {

inline constexpr int kPositionDecimals = 6;
inline constexpr int kLengthDecimals = 3;

std::string writeGraphDocument(const LaneNetwork& net, const std::vector<PassagePlace>& places);

}  // namespace korvanta::databuild

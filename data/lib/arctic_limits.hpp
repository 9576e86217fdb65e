// The Arctic route limits: the waters of the Northern Sea Route and of the Northwest Passage,
// whose lane edges carry the passage names "Northeast Passage" and "Northwest Passage" so that
// the planner can avoid every Arctic shortcut by blocking the two passages.
//
// Northern Sea Route: the water area of the Russian Merchant Shipping Code, Article 5.1 —
// bounded in the west by the meridian of Cape Zhelaniya (68°35′E) north of Novaya Zemlya, the
// island's east coast and the western limits of the Matochkin Shar, Kara Gates and Yugorsky Shar
// straits; in the east by the parallel of Cape Dezhnev (66°05′N) in the Bering Strait and the
// maritime boundary line with the United States (168°58′37″W, the 1990 agreement line).
//
// Northwest Passage: no statute fixes it; taken as the waters north of the Bering Strait
// (66°05′N) east of that same boundary line, along the north coast of Alaska and Canada and
// through the Canadian Arctic Archipelago, up to 80°W, which crosses Lancaster Sound and Jones
// Sound at their entrances from Baffin Bay (Baffin Bay, Davis Strait and Hudson Bay stay out).
//
// The limits are drawn as coarse polygons whose sides on land lie well inside the land, so that
// only their sea sides matter; vertices are degrees (longitude, latitude). Polygons crossing the
// antimeridian are split in two and overlap it by a degree.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "geojson_shapes.hpp"
#include "lane_network.hpp"

namespace korvanta::databuild {

struct ArcticArea {
  std::string passage;  // "Northeast Passage" or "Northwest Passage"
  Polygon polygon;
};

// The areas, Northern Sea Route parts first.
const std::vector<ArcticArea>& arcticAreas();

// Names every edge without a passage that touches an Arctic area after that area's passage,
// port approaches included. Returns the number of edges named per passage, in arcticAreas order
// of the names' first appearance.
struct ArcticTagCount {
  std::string passage;
  std::size_t edges = 0;
};
std::vector<ArcticTagCount> tagArcticLanes(LaneNetwork& net);

}  // namespace korvanta::databuild

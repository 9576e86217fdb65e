#include "arctic_limits.hpp"

#include <algorithm>

namespace korvanta::databuild {

namespace {

constexpr double kPoleLat = 89.9;
// Cape Zhelaniya's meridian and the north cape itself.
constexpr double kZhelaniyaLon = 68.58, kZhelaniyaLat = 76.95;
// Cape Dezhnev's parallel and the US–Russia maritime boundary meridian.
constexpr double kDezhnevLat = 66.08;
constexpr double kBoundaryLon = -168.976;
// The eastern limit of the Northwest Passage.
constexpr double kNorthwestEastLon = -80.0;

Polygon ring(std::vector<geo::LonLat> points, const char* name) {
  points.push_back(points.front());
  Polygon p;
  p.rings.push_back(std::move(points));
  p.name = name;
  return p;
}

}  // namespace

const std::vector<ArcticArea>& arcticAreas() {
  static const std::vector<ArcticArea> areas{
      // Northern Sea Route, west of the antimeridian: from the pole down Cape Zhelaniya's
      // meridian, across Novaya Zemlya to the west end of the Matochkin Shar, to the Kara Gates
      // and the Yugorsky Shar, then south and east over Siberia and Chukotka (land) to 181°E.
      {"Northeast Passage",
       ring({{kZhelaniyaLon, kPoleLat},
             {kZhelaniyaLon, kZhelaniyaLat},
             {54.6, 73.3},   // Matochkin Shar, western entrance
             {57.7, 70.5},   // Kara Gates, western limit
             {60.3, 69.7},   // Yugorsky Shar, western limit
             {60.3, 64.0},
             {165.0, 64.0},
             {178.0, 66.8},
             {181.0, 67.0},
             {181.0, kPoleLat}},
            "Northern Sea Route (west of 180°)")},
      // Northern Sea Route, east of the antimeridian: Chukotka's north side (land) to Cape
      // Dezhnev, then the boundary meridian to the pole.
      {"Northeast Passage",
       ring({{-181.0, kPoleLat},
             {-181.0, 67.0},
             {-176.0, 66.6},
             {-172.0, 66.4},
             {-169.65, kDezhnevLat},  // Cape Dezhnev
             {kBoundaryLon, kDezhnevLat},
             {kBoundaryLon, kPoleLat}},
            "Northern Sea Route (east of 180°)")},
      // Northwest Passage: the boundary meridian north of the Bering Strait, the Seward
      // Peninsula, inland Alaska and Canada along 66°N (land, apart from rivers and lakes
      // without sea lanes), then 80°W to the pole.
      {"Northwest Passage",
       ring({{kBoundaryLon, kPoleLat},
             {kBoundaryLon, kDezhnevLat},
             {-164.5, kDezhnevLat},
             {-150.0, 66.0},
             {-95.0, 66.0},
             {kNorthwestEastLon, 66.0},
             {kNorthwestEastLon, kPoleLat}},
            "Northwest Passage")},
  };
  return areas;
}

std::vector<ArcticTagCount> tagArcticLanes(LaneNetwork& net) {
  std::vector<ArcticTagCount> counts;
  for (const ArcticArea& area : arcticAreas()) {
    const std::size_t n = labelEdgesTouching(net, area.polygon, area.passage);
    auto it = std::find_if(counts.begin(), counts.end(), [&](const ArcticTagCount& c) { return c.passage == area.passage; });
    if (it == counts.end()) counts.push_back({area.passage, n});
    else it->edges += n;
  }
  return counts;
}

}  // namespace korvanta::databuild

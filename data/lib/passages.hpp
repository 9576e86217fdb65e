// The named passages of the lane network: the twelve that MARNET tags on its lines, and the
// areas of data/passages.geojson that name further straits and mark waters the sea mask closes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "geojson_shapes.hpp"
#include "lane_network.hpp"

namespace korvanta::databuild {

// How a MARNET passage tag enters the build.
struct MarnetPassage {
  std::string_view tag;   // the line property `pass`
  std::string_view name;  // the passage name the program shows
  bool canal;             // the cells its lines run through are closed in the sea mask
  bool maskArea;          // its polygon of pass.geojson is closed in the sea mask
};

// The twelve tags. The Northwest and Northeast Passages are sea routes across open (if icy)
// water; their pass.geojson polygons cover whole seas and are not closed in the mask.
const std::vector<MarnetPassage>& marnetPassages();

// The passage name for a tag; the empty text for an empty tag. Throws std::runtime_error for
// a tag that is not in the table.
std::string marnetPassageName(const std::string& tag);

// An area of data/passages.geojson: properties `name` (text), `label` (bool: lane edges that
// touch it are named after it, unless MARNET already names them) and `mask` (bool: its cells
// are closed in the sea mask).
struct PassageArea {
  std::string name;
  Polygon polygon;
  bool label = false;
  bool mask = false;
};

// Throws std::runtime_error naming the fault for a feature without a name or a polygon.
std::vector<PassageArea> readPassageAreas(const nlohmann::json& document);

// Names the edges that touch the `label` areas (edges MARNET names keep their name) and
// returns where each passage's lock goes: the middle of its area, from the label areas and,
// for MARNET's passages, from their pass.geojson polygons. `labelled` receives the number of
// edges each label area named.
std::map<std::string, geo::LatLon> labelPassages(LaneNetwork& net, const std::vector<PassageArea>& areas,
                                                 const nlohmann::json& marnetAreas,
                                                 std::map<std::string, std::size_t>* labelled = nullptr);

}  // namespace korvanta::databuild

// The named passages of the lane network: the twelve that MARNET tags on its lines, and the
// areas of data/passages.geojson that name further straits and mark waters the sea mask closes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "geojson_shapes.hpp"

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

}  // namespace korvanta::databuild

#include "passages.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace korvanta::databuild {

const std::vector<MarnetPassage>& marnetPassages() {
  static const std::vector<MarnetPassage> table{
      {"suez", "Suez Canal", true, true},
      {"panama", "Panama Canal", true, true},
      {"kiel", "Kiel Canal", true, true},
      {"corinth", "Corinth Canal", true, true},
      {"malacca", "Strait of Malacca", false, true},
      {"gibraltar", "Strait of Gibraltar", false, true},
      {"dover", "Dover Strait", false, true},
      {"babelmandeb", "Bab-el-Mandeb", false, true},
      {"bering", "Bering Strait", false, true},
      {"magellan", "Strait of Magellan", false, true},
      {"northwest", "Northwest Passage", false, false},
      {"northeast", "Northeast Passage", false, false},
  };
  return table;
}

std::string marnetPassageName(const std::string& tag) {
  if (tag.empty()) return {};
  for (const auto& p : marnetPassages()) {
    if (p.tag == tag) return std::string(p.name);
  }
  throw std::runtime_error("unknown MARNET passage tag \"" + tag + "\"");
}

std::vector<PassageArea> readPassageAreas(const nlohmann::json& document) {
  std::vector<PassageArea> areas;
  for (const auto& feature : document.value("features", nlohmann::json::array())) {
    const auto& props = feature.at("properties");
    PassageArea area;
    area.name = props.value("name", "");
    area.label = props.value("label", false);
    area.mask = props.value("mask", false);
    if (area.name.empty()) throw std::runtime_error("passages.geojson: a feature has no name");
    std::vector<Polygon> polygons = readPolygons(feature);
    if (polygons.size() != 1) throw std::runtime_error("passages.geojson: \"" + area.name + "\" is not one polygon");
    area.polygon = std::move(polygons.front());
    area.polygon.name = area.name;
    areas.push_back(std::move(area));
  }
  return areas;
}

std::map<std::string, geo::LatLon> labelPassages(LaneNetwork& net, const std::vector<PassageArea>& areas,
                                                 const nlohmann::json& marnetAreas,
                                                 std::map<std::string, std::size_t>* labelled) {
  std::map<std::string, geo::LatLon> centres;
  for (const auto& area : areas) {
    if (!area.label) continue;
    const std::size_t n = labelEdgesTouching(net, area.polygon, area.name);
    if (labelled) (*labelled)[area.name] += n;
    centres[area.name] = ringMiddle(area.polygon);
  }
  for (const auto& feature : marnetAreas.value("features", nlohmann::json::array())) {
    const std::string name = marnetPassageName(feature.at("properties").value("id", ""));
    const auto polygons = readPolygons(feature);
    if (!name.empty() && !polygons.empty()) centres.try_emplace(name, ringMiddle(polygons.front()));
  }
  return centres;
}

}  // namespace korvanta::databuild

// The routeing step of the graph build: reads the routeing measures, writes
// "routeing_merged.json" and adds the traffic lanes to the network as one-way edges.
#pragma once

#include <string>

#include "cell_raster.hpp"
#include "lane_network.hpp"

namespace korvanta::databuild {

struct RouteingStepFiles {
  std::string osm;       // OpenStreetMap seamark extract (parsed tags)
  std::string noaa;      // NOAA shipping fairways, lanes and zones
  std::string passages;  // data/passages.geojson
  std::string pass;      // MARNET pass.geojson
  std::string out;       // routeing_merged.json
};

// Returns the summary line for the build report. Throws std::runtime_error on unreadable input.
std::string routeingStep(LaneNetwork& net, const CellFlags& water, const RouteingStepFiles& files);

// Today's date (UTC) as year-month-day.
std::string buildDate();

}  // namespace korvanta::databuild

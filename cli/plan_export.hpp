// A planned voyage as the export pipeline and the route editor take it: the polyline, the stops,
// ETD and speed, default settings, the coastline and sea mask, the lane edges and, when the
// routeing data can be read, the lane room (else the reason is printed as "korvanta <command>:
// routeing data unavailable: … (<why>)"), and the zone table (--zones FILE, else zones.json
// beside the program) for zone waypoints; --changeover H adds fuel change-over waypoints H hours
// before each ECA entry (H checked by the caller).
#pragma once

#include "exchange/route_export.hpp"
#include "voyage_plan.hpp"

namespace korvanta::cli {

exchange::ExportInput planExportInput(const char* command, const PlannedVoyage& plan, const PlanOptions& o);

}  // namespace korvanta::cli

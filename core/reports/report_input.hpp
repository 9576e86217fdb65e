// The parts of the voyage report input that come from the export pipeline: the RTZ route file's
// figures and the zone and change-over waypoints along its track.
#pragma once

#include <optional>
#include <vector>

#include "exchange/route_export.hpp"
#include "reports/report_model.hpp"

namespace korvanta::reports {

struct ExportFigures {
  std::optional<ReportFile> file;  // none without two stops
  std::vector<ReportPoint> points;
};

// The RTZ export track of the input, with the zone waypoints that are kept (not merged into
// another, not switched off) and the change-over waypoints.
ExportFigures exportFigures(const exchange::ExportInput& input);

}  // namespace korvanta::reports

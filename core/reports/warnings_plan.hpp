// The NAVAREA warnings report drawn for print: a summary page with a table of every warning
// (grouped by NAVAREA), then the full text of every warning, grouped by NAVAREA, in the
// passage plan's page frame. The full texts are laid out first so that the table can give the
// pages they sit on; the page count is known before the frames are drawn.
#pragma once

#include "reports/draw_list.hpp"
#include "reports/passage_plan.hpp"
#include "reports/warnings_report.hpp"

namespace korvanta::reports {

DrawDoc warningsPlan(const WarningsReport& r, const ReportAssets& assets);

// The status mark of a route item: "late" in force at ETA (accent ring), "ends" (dashed ring).
void warnMark(PageCanvas& c, double x, double y, const std::string& atEta);

}  // namespace korvanta::reports

#include "reports/report_input.hpp"

namespace korvanta::reports {

ExportFigures exportFigures(const exchange::ExportInput& in) {
  ExportFigures out;
  if (in.stops.size() < 2) return out;
  exchange::ExportTrack track = exchange::buildExportTrack(exchange::trackInputOf(in, exchange::TrackKind::Rtz));
  const exchange::TrackZoneWaypoints found = exchange::trackZoneWaypoints(track, in);
  ReportFile file;
  for (const zones::ZoneWaypoint& w : found.zone) {
    if (w.mergedInto || in.zoneWptsOff.contains(w.key)) continue;
    out.points.push_back({w.name, "zone", w.lon, w.lat, w.alongNm, ""});
    ++file.zone;
  }
  for (const zones::ChangeoverWaypoint& c : found.changeover) {
    out.points.push_back({c.name, "co", c.lon, c.lat, std::max(0.0, c.alongNm), c.forName});
    ++file.co;
  }
  exchange::insertZoneWaypoints(track, in, 0);
  file.total = static_cast<int>(track.pts.size());
  out.file = file;
  return out;
}

}  // namespace korvanta::reports

#include "editor/convert.hpp"

#include <algorithm>

#include "exchange/export_track.hpp"
#include "exchange/fit_route.hpp"

namespace korvanta::editor {
namespace {

// Drops the points (not the first, a stop or the last) whose leg from the previous kept point is
// shorter than kShortLaneLegNm. The merged leg takes the kind of the leg that ends at the kept point.
exchange::ExportTrack dropShortLegs(const exchange::ExportTrack& t) {
  exchange::ExportTrack out;
  const std::size_t n = t.pts.size();
  std::vector<char> keep(n, 1);
  std::vector<char> stop(n, 0);
  for (int s : t.stopPts) stop[static_cast<std::size_t>(s)] = 1;
  std::size_t last = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const geo::LegKind kind = t.geo[i - 1];
    if (i + 1 < n && !stop[i] && geo::legDistanceNm(t.pts[last], t.pts[i], kind) < kShortLaneLegNm) keep[i] = 0;
    else last = i;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!keep[i]) continue;
    const int at = static_cast<int>(out.pts.size());
    if (i > 0) out.geo.push_back(t.geo[i - 1]);
    out.pts.push_back(t.pts[i]);
    if (auto it = t.names.find(static_cast<int>(i)); it != t.names.end()) out.names[at] = it->second;
    if (stop[i]) out.stopPts.push_back(at);
  }
  out.basePts = static_cast<int>(out.pts.size());
  return out;
}

}  // namespace

Conversion convertPlannedRoute(const exchange::ExportInput& in) {
  Conversion c;
  exchange::ExportTrack track = exchange::buildExportTrack(exchange::trackInputOf(in, exchange::TrackKind::Rtz));
  if (in.lanes.steps && track.pts.size() > 2) track = dropShortLegs(track);
  if (track.pts.size() < 2) {
    c.error = std::string(kCannotEdit);
    return c;
  }
  // The export record holds the XTD capped at the lane room.
  const exchange::ExportRoute route = exchange::buildExportRoute(track, in);
  const std::size_t n = track.pts.size();
  const double radius = in.settings.rtz.radiusNm, xtd = in.settings.rtz.xtdNm;
  for (std::size_t i = 0; i < n; ++i) {
    EditWaypoint w;
    if (auto it = track.names.find(static_cast<int>(i)); it != track.names.end()) w.name = it->second;
    w.lat = track.pts[i].lat;
    w.lon = track.pts[i].lon;
    w.radiusNm = i == 0 || i + 1 == n ? 0 : radius;
    w.xtdP = i == 0 ? xtd : route.wpts[i].xtdPortNm;
    w.xtdS = i == 0 ? xtd : route.wpts[i].xtdStbdNm;
    w.speedKn = in.speedKn;
    w.gc = i > 0 && track.geo[i - 1] == geo::LegKind::Gc;
    w.k = static_cast<int>(i);
    c.wps.push_back(std::move(w));
  }
  for (std::size_t i = 1; i + 1 < n; ++i) {
    EditWaypoint& w = c.wps[i];
    w.radiusNm = exchange::fitTurn(c.wps[i - 1].pos(), w.pos(), c.wps[i + 1].pos(), w.gc, c.wps[i + 1].gc,
                                   w.radiusNm, kRadiusStepNm)
                     .radiusNm;
  }
  c.origin = originOf(c.wps);
  return c;
}

}  // namespace korvanta::editor

#include "exchange/route_export.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "exchange/ascii_fold.hpp"
#include "exchange/binary_formats.hpp"
#include "exchange/file_naming.hpp"
#include "exchange/fit_route.hpp"
#include "exchange/route_formats.hpp"
#include "exchange/rtz.hpp"
#include "exchange/text_formats.hpp"
#include "exchange/xml_formats.hpp"

namespace korvanta::exchange {
namespace {

constexpr double kSpeedMinKn = 0.1;  // lower end of every planned leg's speed window

std::string fromName(const ExportInput& in) { return in.stops.empty() ? std::string() : in.stops.front().name; }
std::string toName(const ExportInput& in) { return in.stops.empty() ? std::string() : in.stops.back().name; }

// Only the names the track gives (stops and inserted waypoints); the numbered ones go.
void keepTrackNames(ExportRoute& route, const ExportTrack& track) {
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const int key = static_cast<int>(i);
    if (!track.names.contains(key) && !track.added.contains(key)) route.wpts[i].name.clear();
  }
}

}  // namespace

ExportRoute buildExportRoute(const ExportTrack& track, const ExportInput& in) {
  ExportRoute r;
  r.name = asciiFold(in.callerName ? *in.callerName : fromName(in) + " - " + toName(in));
  r.etdMs = in.etdMs;
  r.speedKn = in.speedKn;
  const double xtd = in.settings.rtz.xtdNm;
  double runNm = 0;
  for (std::size_t i = 0; i < track.pts.size(); ++i) {
    const geo::LatLon p = track.pts[i];
    ExportWaypoint w;
    w.lat = p.lat;
    w.lon = p.lon;
    const int key = static_cast<int>(i);
    if (auto a = track.added.find(key); a != track.added.end()) {
      w.name = a->second;
      w.inserted = true;
    } else if (auto n = track.names.find(key); n != track.names.end()) {
      w.name = n->second;
    } else {
      w.name = fmt::format("WP{:03}", i);
    }
    w.radiusNm = i == 0 ? 0 : in.settings.rtz.radiusNm;
    w.xtdPortNm = w.xtdStbdNm = xtd;
    w.speedKn = w.speedMaxKn = in.speedKn;
    w.speedMinKn = kSpeedMinKn;
    if (i > 0) {
      const geo::LatLon q = track.pts[i - 1];
      const bool gc = i - 1 < track.geo.size() && track.geo[i - 1] == geo::LegKind::Gc;
      w.legGc = gc;
      runNm += geo::gcDistanceNm(q.lat, q.lon, p.lat, p.lon);
      if (in.room) {
        if (const std::optional<engine::LegRoom> room = in.room(q, p, gc)) {
          if (std::isfinite(room->port)) w.xtdPortNm = std::min(w.xtdPortNm, room->port);
          if (std::isfinite(room->stbd)) w.xtdStbdNm = std::min(w.xtdStbdNm, room->stbd);
        }
      }
    }
    w.hoursFromEtd = in.speedKn > 0 ? runNm / in.speedKn : 0;
    r.wpts.push_back(std::move(w));
  }
  return r;
}

TrackInput trackInputOf(const ExportInput& in, TrackKind kind) {
  TrackInput t;
  t.line = in.line;
  t.stops = in.stops;
  t.kind = kind;
  t.tolNm = in.settings.rtz.tolNm;
  t.xtdNm = in.settings.rtz.xtdNm;
  t.land = in.land;
  t.unsafe = in.unsafe;
  t.clearNm = in.clearNm;
  t.lanes = in.lanes;
  return t;
}

TrackZoneWaypoints trackZoneWaypoints(const ExportTrack& track, const ExportInput& in) {
  TrackZoneWaypoints out;
  if (!in.zones) return out;
  const settings::Exp& exp = in.settings.exp;
  std::set<std::string> cats;
  if (exp.zoneWpts) {
    for (const std::string& c : exp.zoneCats) {
      if (zones::waypointPriority(c) < static_cast<int>(std::size(zones::kWaypointPriority))) cats.insert(c);
    }
    out.zone = zones::zoneWaypoints(*in.zones, track.pts, track.geo, cats);
  }
  if (exp.co) {
    const std::vector<zones::ZoneWaypoint> entries =
        cats.contains("eca") ? out.zone : zones::zoneWaypoints(*in.zones, track.pts, track.geo, {"eca"});
    out.changeover = zones::changeoverWaypoints(entries, track.pts, track.geo, in.speedKn, exp.coH);
  }
  return out;
}

namespace {

// The inserted points of a track: zone waypoints not merged or switched off, then change-overs.
std::vector<zones::TrackInsert> zoneInserts(const TrackZoneWaypoints& found, const ExportInput& in) {
  std::vector<zones::TrackInsert> inserts;
  for (const zones::ZoneWaypoint& w : found.zone) {
    if (!w.mergedInto && !in.zoneWptsOff.contains(w.key)) inserts.push_back({w.leg, w.lat, w.lon, w.name});
  }
  for (const zones::ChangeoverWaypoint& c : found.changeover) inserts.push_back({c.leg, c.lat, c.lon, c.name});
  return inserts;
}

}  // namespace

std::string zoneWaypointSummary(const ExportInput& in) {
  const settings::Exp& exp = in.settings.exp;
  if (!exp.zoneWpts && !exp.co) return "Off: the route goes out as planned.";
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"eca", "ECA"}, {"special-area", "Special areas"}, {"pssa", "PSSA"}, {"hra", "HRA"}, {"war-risk", "War risk"},
      {"warlike", "Warlike"}, {"piracy", "Piracy"}, {"vra", "VRA"}, {"corridor", "Transit corridors"}};
  std::string labels;
  for (const auto& [cat, label] : kLabels) {
    if (exp.zoneWpts && std::find(exp.zoneCats.begin(), exp.zoneCats.end(), cat) != exp.zoneCats.end())
      labels += fmt::format("{}{}", labels.empty() ? "" : ", ", label);
  }
  if (exp.co) labels += fmt::format("{}fuel change-over {} h", labels.empty() ? "" : ", ", exp.coH);
  if (labels.empty()) return "No zone types chosen.";
  std::size_t n = 0;
  if (in.stops.size() >= 2) {
    const ExportTrack track = buildExportTrack(trackInputOf(in, TrackKind::Rtz));
    n = zoneInserts(trackZoneWaypoints(track, in), in).size();
  }
  if (n == 0) return labels + " · none on this route.";
  return fmt::format("{} · adds {} waypoint{}.", labels, n, n == 1 ? "" : "s");
}

void insertZoneWaypoints(ExportTrack& track, const ExportInput& in, std::size_t nameChars) {
  const std::vector<zones::TrackInsert> inserts = zoneInserts(trackZoneWaypoints(track, in), in);
  if (inserts.empty()) return;
  zones::InsertedTrack t = zones::insertTrackPoints(track.pts, track.geo, inserts);
  std::map<int, std::string> names;
  for (const auto& [at, name] : track.names) names[t.oldToNew[static_cast<std::size_t>(at)]] = name;
  std::map<int, std::string> added;
  for (const auto& [at, name] : track.added) added[t.oldToNew[static_cast<std::size_t>(at)]] = name;
  for (auto& [at, name] : t.named) {
    if (!names.contains(at) && !added.contains(at)) added[at] = nameChars > 0 ? shortenedName(name, nameChars) : name;
  }
  for (int& s : track.stopPts) s = t.oldToNew[static_cast<std::size_t>(s)];
  track.pts = std::move(t.pts);
  track.geo = std::move(t.kinds);
  track.names = std::move(names);
  track.added = std::move(added);
}

RoomFn roomOf(std::shared_ptr<const engine::RouteingIndex> index) {
  if (!index) return {};
  return [index = std::move(index)](geo::LatLon from, geo::LatLon to, bool gc) { return index->room(from, to, gc); };
}

LaneHints laneHintsOf(std::shared_ptr<const engine::LaneIndex> index) {
  if (!index) return {};
  LaneHints hints;
  hints.steps = [index](std::span<const geo::LatLon> points) { return index->steps(points); };
  hints.nearChain = [index](double lat, double lon) { return index->nearChain(lat, lon); };
  return hints;
}

RouteFile buildRouteFile(std::string_view formatId, const ExportInput& in) {
  RouteFile file;
  const RouteFormat* format = findRouteFormat(formatId);
  if (!format) {
    file.refused = fmt::format("unknown route format \"{}\"", formatId);
    return file;
  }
  if (in.stops.size() < 2) {
    file.refused = std::string(kPlanFirst);
    return file;
  }

  // The file's name.
  const NameParts parts{fromName(in), toName(in), in.settings.vessel.name, in.todayUtc};
  std::string base;
  if (in.callerName) {
    PlainName plain = plainFileName(*in.callerName);
    file.nameWhy = plain.why;
    base = plain.name.empty() ? defaultBaseName(in.settings.rtz.fileName, parts) : plain.name;
  } else {
    base = defaultBaseName(in.settings.rtz.fileName, parts);
  }
  if (jrcNamed(formatId)) {
    const std::string key = jrcStopCode(in.stops.front().free, in.fromLocode, fromName(in)) + "-" +
                            jrcStopCode(in.stops.back().free, in.toLocode, toName(in));
    if (in.callerName) {
      PlainName jrc = jrcFileName(*in.callerName, key);
      base = jrc.name;
      file.nameWhy = jrc.why;
    } else {
      const auto saves = in.jrcSaves.find(key);
      base = jrcDefaultName(key, saves == in.jrcSaves.end() ? 0 : saves->second);
      file.jrcKey = key;
    }
  }
  file.name = withExtension(base, format->ext);

  // Track, record, fitting.
  ExportRoute route;
  if (in.fixed) {
    route = *in.fixed;
    if (formatId == "gpx") {
      file.waypoints = route.wpts.size();
      file.data = writeXmlRouteFormat(formatId, route, in.nowMs).value_or("");
      return file;
    }
  } else {
    TrackInput t = trackInputOf(in, formatId == "rtz" ? TrackKind::Rtz : TrackKind::List);
    t.nameChars = format->trackNameChars;
    ExportTrack track = buildExportTrack(t);
    const std::size_t before = track.pts.size();
    insertZoneWaypoints(track, in, t.nameChars);
    file.zoneWaypoints = track.pts.size() - before;
    if (!in.land && in.landNote) file.notes.push_back(*in.landNote);
    route = buildExportRoute(track, in);
    if (formatId == "gpx") {  // not fitted: a plain GPX route carries no limits
      keepTrackNames(route, track);
      file.waypoints = route.wpts.size();
      file.data = writeXmlRouteFormat(formatId, route, in.nowMs).value_or("");
      return file;
    }
  }
  FitResult fit = fitRoute(route, formatId, {.imported = in.fixed.has_value(), .fitTurns = true});
  file.notes.insert(file.notes.end(), fit.notes.begin(), fit.notes.end());
  if (fit.refused) {
    file.refused = fit.refused;
    return file;
  }
  file.waypoints = fit.route.wpts.size();

  if (formatId == "rtz") {
    std::string routeName;
    if (in.callerName) routeName = plainFileName(*in.callerName).name;
    if (routeName.empty()) routeName = defaultBaseName("{from} - {to}", parts);
    fit.route.name = routeName;
  }
  try {
    std::optional<std::string> data =
        writeRouteData(formatId, fit.route, in.nowMs, {in.settings.vessel.name, in.settings.vessel.mmsi});
    if (data) file.data = std::move(*data);
    else file.refused = fmt::format("no writer for route format \"{}\"", formatId);
  } catch (const LayoutError& e) {
    file.refused = e.what();
  }
  return file;
}

std::optional<std::string> writeRouteData(std::string_view formatId, const ExportRoute& fitted, std::int64_t nowMs,
                                          const RtzVessel& vessel) {
  if (formatId == "rtz") return writeRtz(fitted, vessel);
  if (formatId == "mecysRtz") return writeMecysRtz(fitted);
  if (formatId == "furuno3000") return writeFuruno3000Rtz(fitted);
  if (std::optional<std::string> text = writeTextRoute(formatId, fitted, nowMs)) return text;
  if (std::optional<std::string> xml = writeXmlRouteFormat(formatId, fitted, nowMs)) return xml;
  return writeBinaryRouteFormat(formatId, fitted, nowMs);
}

}  // namespace korvanta::exchange

/*
 * Builds and describes the stops of a planned voyage: ports, facilities (terminals or pilot
 * boarding places) and waypoints, told apart by their id prefix. The constructors copy port or
 * facility data into a Stop and choose a routing node. That node is the port's own, a
 * caller-checked one, or one found through the supplied nearest-node lookup. The remaining
 * functions turn a stop list into what the panel and the engine use: display faces, row labels,
 * lane and draft notes, and the engine query. A signature and an equality test key each stop on
 * its node and on its position in ten-thousandths of a degree.
 */
#include "voyage/stops.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "voyage/countries.hpp"
#include "voyage/name_text.hpp"

namespace korvanta::voyage {

namespace {

// stopKindOf tests these prefixes; an id with neither is a port.
constexpr std::string_view kFacilityPrefix = "term:";
constexpr std::string_view kWaypointPrefix = "wp:";
constexpr std::string_view kDash = " \u2014 ";    // " — "
constexpr std::string_view kMiddot = " \u00b7 ";  // " · "

// The facility name without a trailing bracketed part: "Maas Center (Rotterdam)" → "Maas Center".
std::string_view withoutTrailingBracket(std::string_view name) {
  name = trimText(name);
  if (name.empty()) return name;
  // Only a trailing ")" or "]" counts, and the last matching opener is used. An opener at the very
  // start leaves the name whole, so "(Rotterdam)" stays as it is.
  const char close = name.back();
  const char open = close == ')' ? '(' : close == ']' ? '[' : '\0';
  if (open == '\0') return name;
  const std::size_t at = name.rfind(open);
  if (at == std::string_view::npos || at == 0) return name;
  return trimText(name.substr(0, at));
}

// The parts that are not empty, joined with " · ".
std::string joinParts(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += kMiddot;
    out += p;
  }
  return out;
}

// A Port holding just what the lane and draft messages read.
Port messagePort(const Stop& stop) {
  Port p;
  p.lat = stop.lat;
  p.lon = stop.lon;
  p.laneEnd = stop.laneEnd;
  p.cutoff = stop.cutoff;
  p.depthM = stop.depthM;
  return p;
}

// Position key of the signature and of stop equality: whole ten-thousandths of a degree.
// Positions are finite degrees; anything else keys as 0 rather than overflow the conversion.
long long units4(double v) {
  // 51.92254 keys as 519225. A tiny negative such as -0.00004 rounds to -0 and keys as 0, the same
  // as +0.
  const double r = std::round(v * 1e4);
  if (!(std::abs(r) < 1e15)) return 0;
  return r == 0 ? 0 : static_cast<long long>(r);
}

}  // namespace

StopKind stopKindOf(std::string_view id) {
  if (id.starts_with(kFacilityPrefix)) return StopKind::Facility;
  if (id.starts_with(kWaypointPrefix)) return StopKind::Waypoint;
  return StopKind::Port;
}

// Facility 3 with facility id "abc" gives "term:3:abc", from which facilityIdOf recovers "abc".
// typedStopId(2) gives "wp:c2", which still counts as a waypoint.
std::string facilityStopId(int n, std::string_view facilityId) {
  return fmt::format("{}{}:{}", kFacilityPrefix, n, facilityId);
}
std::string waypointStopId(int n) { return fmt::format("{}{}", kWaypointPrefix, n); }
std::string typedStopId(int n) { return fmt::format("{}c{}", kWaypointPrefix, n); }

// Empty for non-facility ids, for ids with no second colon, and for an empty number part such as
// "term::x".
std::string_view facilityIdOf(std::string_view stopId) {
  if (!stopId.starts_with(kFacilityPrefix)) return {};
  const std::string_view rest = stopId.substr(kFacilityPrefix.size());
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  return rest.substr(colon + 1);
}

Stop portStop(const Port& port) {
  Stop s;
  s.id = port.id;
  s.name = port.name;
  s.lat = port.lat;
  s.lon = port.lon;
  s.node = port.node;
  s.laneEnd = port.laneEnd;
  s.cutoff = port.cutoff;
  s.tz = port.tz;
  s.locode = port.locode;
  s.country = port.country;
  s.poi = port.poi;
  s.size = port.size;
  s.depthM = port.depthM;
  s.maxVessel = port.maxVessel;
  s.restrict = port.restrict;
  s.source = port.source;
  return s;
}

std::string facilityStopName(const Port& parent, const Facility& facility) {
  // A pilot place named like its port gets "<port> — pilot boarding". Otherwise the facility name
  // follows the dash. Names are compared trimmed and lower-cased.
  if (!facility.isPilot()) return facility.name;
  if (lowerText(trimText(facility.name)) == lowerText(trimText(parent.name)))
    return parent.name + std::string(kDash) + "pilot boarding";
  return parent.name + std::string(kDash) + facility.name;
}

Stop facilityStop(const Port& parent, const Facility& facility, int n, const NearestNode& nearest) {
  Stop s;
  s.id = facilityStopId(n, facility.id);
  s.name = facilityStopName(parent, facility);
  s.lat = facility.lat;
  s.lon = facility.lon;
  s.tz = parent.tz;
  s.locode = parent.locode;
  s.country = parent.country;
  s.cutoff = parent.cutoff;
  // With a lane end, the facility routes through the port's node. Without one, the nearest-node
  // lookup picks a node for the facility's own position, and with no lookup the node stays empty.
  if (parent.laneEnd) {
    s.laneEnd = parent.laneEnd;
    s.node = parent.node;
  } else if (nearest) {
    s.node = nearest(facility.lat, facility.lon);
  }
  s.portName = parent.name;
  s.facilityName = facility.name;
  s.pilot = facility.isPilot();
  return s;
}

Stop chosenPortStop(const Port& port, std::span<const Facility> facilities, bool pilotDefault, int n,
                    const NearestNode& nearest) {
  // Only the first pilot facility is used. Without one, or without pilotDefault, the port itself
  // is the stop.
  if (pilotDefault) {
    const auto pilot = std::find_if(facilities.begin(), facilities.end(), [](const Facility& f) { return f.isPilot(); });
    if (pilot != facilities.end()) return facilityStop(port, *pilot, n, nearest);
  }
  return portStop(port);
}

std::string defaultWaypointName(double lat, double lon) { return geo::waypointName(lat, lon); }

Stop waypointStop(std::string id, double lat, double lon, std::string name, std::string_view node,
                  const KnownNode& known, const NearestNode& nearest) {
  Stop s;
  s.id = std::move(id);
  s.lat = lat;
  s.lon = lon;
  s.name = name.empty() ? defaultWaypointName(lat, lon) : std::move(name);
  // A given node is kept only when `known` accepts it; otherwise the nearest lookup decides.
  if (!node.empty() && known && known(node)) s.node = std::string(node);
  else if (nearest) s.node = nearest(lat, lon);
  return s;
}

double round4(double degrees) {
  // Non-finite input passes unchanged. A -0 result is returned as +0 so it prints without a sign.
  if (!std::isfinite(degrees)) return degrees;
  const double r = std::round(degrees * 1e4) / 1e4;
  return r == 0 ? 0.0 : r;
}

Stop typedStop(double lat, double lon, int n, const NearestNode& nearest) {
  // Typed stops are stored at 4 decimals, the precision units4 and compactStop also use.
  return waypointStop(typedStopId(n), round4(lat), round4(lon), {}, {}, nullptr, nearest);
}

StopFace stopFace(const Stop& stop, geo::CoordFormat coords) {
  StopFace face;
  switch (stopKindOf(stop.id)) {
    case StopKind::Waypoint:
      // A waypoint whose name still equals the generated default shows as "Waypoint", with its
      // position as the subtitle.
      face.title = (stop.name.empty() || stop.name == defaultWaypointName(stop.lat, stop.lon)) ? "Waypoint" : stop.name;
      face.sub = geo::positionText(stop.lat, stop.lon, coords);
      break;
    case StopKind::Facility: {
      const std::string& facility = stop.facilityName.empty() ? stop.name : stop.facilityName;
      face.title = stop.portName.empty() ? stop.name : stop.portName;
      face.code = stop.locode;
      // A facility whose name mentions pilot boarding shows the generic place text and the
      // country. Another pilot facility gets the prefix plus its name without a trailing bracket.
      // Any other facility shows its name as is.
      if (lowerText(facility).find("pilot boarding") != std::string::npos)
        face.sub = joinParts({"Pilot boarding place", countryName(stop.locode, stop.country)});
      else if (stop.pilot)
        face.sub = "Pilot boarding" + std::string(kMiddot) + std::string(withoutTrailingBracket(facility));
      else
        face.sub = facility;
      break;
    }
    case StopKind::Port:
      face.title = stop.name;
      // A point of interest shows its position instead of a country.
      face.sub = stop.poi ? geo::positionText(stop.lat, stop.lon, coords) : countryName(stop.locode, stop.country);
      face.code = stop.locode;
      break;
  }
  return face;
}

geo::LatLon routingPosition(const Stop& stop) {
  // A stop with a lane end is routed from that point rather than from its own position. routeStop
  // hands this position to the engine.
  return stop.laneEnd ? *stop.laneEnd : geo::LatLon{stop.lat, stop.lon};
}

engine::RouteStop routeStop(const Stop& stop) {
  const geo::LatLon p = routingPosition(stop);
  return {stop.id, p.lat, p.lon, stop.node};
}

std::string rowLabel(std::size_t index, std::size_t count, bool portMode) {
  // The first row is Departure and the last Arrival, with " Port" added in port mode; rows in
  // between are Via. A single row counts as Departure.
  if (index != 0 && index + 1 < count) return "Via";
  std::string label = index == 0 ? "Departure" : "Arrival";
  if (portMode) label += " Port";
  return label;
}

std::string clearTitle(std::string_view label) { return "Clear " + lowerText(label); }

CardNote stopLaneMessage(const Stop& stop, std::string_view title, geo::DistanceUnit unit) {
  return laneMessage(messagePort(stop), title, unit);
}

std::vector<std::string> laneNotes(std::span<const Stop> stops, geo::DistanceUnit unit) {
  std::vector<std::string> notes;
  for (const Stop& s : stops) {
    // Notes are kept in stop order, and a repeated text is kept once. The Dm format matters here
    // only for naming the stop.
    CardNote note = stopLaneMessage(s, stopFace(s, geo::CoordFormat::Dm).title, unit);
    if (note.level == NoteLevel::None) continue;
    if (std::find(notes.begin(), notes.end(), note.text) == notes.end()) notes.push_back(std::move(note.text));
  }
  return notes;
}

DraftNotes draftNotes(std::span<const Stop> stops, double draftM) {
  DraftNotes out;
  for (const Stop& s : stops) {
    const CardNote note = draftMessage(messagePort(s), draftM);
    if (note.level == NoteLevel::None) continue;
    out.lines.push_back(stopFace(s, geo::CoordFormat::Dm).title + std::string(kDash) + note.text);
    // The overall level starts as the first note's level and becomes Alert as soon as any note is
    // one.
    if (note.level == NoteLevel::Alert || out.level == NoteLevel::None) out.level = note.level;
  }
  return out;
}

bool optimisationInEffect(const PlanOptions& options) {
  // Needs the flag, a month and a positive speed. Asking to optimise without a month plans by
  // distance.
  return options.optimise && options.month.has_value() && options.speedKn > 0;
}

engine::VoyageQuery voyageQuery(std::span<const Stop> stops, const PlanOptions& options, QueryMode mode) {
  engine::VoyageQuery q;
  q.stops.reserve(stops.size());
  for (const Stop& s : stops) q.stops.push_back(routeStop(s));
  q.blocked = options.avoid;
  // The avoid list is sorted and de-duplicated before it goes to the engine.
  std::sort(q.blocked.begin(), q.blocked.end());
  q.blocked.erase(std::unique(q.blocked.begin(), q.blocked.end()), q.blocked.end());
  // Auto asks for hours only when optimising. The other mode never optimises but asks for hours
  // whenever month and speed allow.
  if (mode == QueryMode::Auto) {
    q.useOpt = optimisationInEffect(options);
    q.withHours = q.useOpt;
  } else {
    q.useOpt = false;
    q.withHours = options.month.has_value() && options.speedKn > 0;
  }
  // Speed and month are copied only when one of the two uses them; otherwise they keep the query's
  // defaults.
  if (q.useOpt || q.withHours) {
    q.speedKn = options.speedKn;
    q.month = options.month;
  }
  return q;
}

std::string optimisationState(const PlanOptions& options) {
  if (!optimisationInEffect(options)) return "dist";
  // Form "opt:<month>:<speed>", with the speed text from geo::fixedText to 2 decimals.
  return fmt::format("opt:{}:{}", *options.month, geo::fixedText(options.speedKn, 2));
}

// Form "<node>@<lat>,<lon>;…#a|b#<state>". Sorting and de-duplicating the avoid list means their
// order and repeats do not change it. A stop on node n1 at 51.92254, 4.47917 gives
// "n1@519225,44792;".
std::string routeSignature(std::span<const Stop> stops, std::span<const std::string> avoid, std::string_view state) {
  std::string sig;
  for (const Stop& s : stops) {
    sig += fmt::format("{}@{},{};", s.node, units4(s.lat), units4(s.lon));
  }
  std::vector<std::string> sorted(avoid.begin(), avoid.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  sig += '#';
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i) sig += '|';
    sig += sorted[i];
  }
  sig += '#';
  sig += state;
  return sig;
}

bool sameStops(std::span<const Stop> a, std::span<const Stop> b) {
  // Only nodes and units4 positions are compared, so stops whose names or ids differ can still
  // count as equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].node != b[i].node || units4(a[i].lat) != units4(b[i].lat) || units4(a[i].lon) != units4(b[i].lon))
      return false;
  }
  return true;
}

}  // namespace korvanta::voyage

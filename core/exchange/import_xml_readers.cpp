// Readers of the XML route formats and of generic RTZ and GPX (tolerant XML model, xml_read.hpp).
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include <date/date.h>

#include "exchange/import_readers.hpp"
#include "exchange/xml_read.hpp"
#include "geo/coord_text.hpp"

namespace korvanta::exchange::import {
namespace {

using xml::Document;
// Missing or unreadable numbers become NaN, so later std::isfinite checks can tell "absent" from a
// real zero.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Hands the optional text and the fallback to numberOr; the NaN default lets callers choose
// between a real fallback and "not given".
double num(std::optional<std::string_view> t, double fallback = kNaN) { return numberOr(t, fallback); }
// An absent attribute or element text gives an empty string, so callers test emptiness rather than
// presence.
std::string text(std::optional<std::string_view> t) { return t ? trim(*t) : std::string(); }

// Looks the format's root element up from node 0; every reader returns nullopt when this finds
// nothing, which is how a file is rejected as another format.
std::optional<std::size_t> rootOf(const Document& doc, std::string_view name) { return doc.first(0, name); }

// "YYYY-MM-DDTHH:MM:SS" (optionally fractional, "Z" or an offset) as UTC ms; none when unreadable.
std::optional<std::int64_t> isoUtc(std::string_view s) {
  // Positions below are fixed: year 0–3, month 5–6, day 8–9, hour 11–12, minute 14–15, second
  // 17–18; the character at 10 is not checked, so a space works as well as "T".
  const std::string t = trim(s);
  if (t.size() < 19) return std::nullopt;
  // Reads n decimal digits starting at `at`; any non-digit makes the whole field unreadable.
  const auto d = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
      if (t[k] < '0' || t[k] > '9') return std::nullopt;
      v = v * 10 + (t[k] - '0');
    }
    return v;
  };
  const auto y = d(0, 4), mo = d(5, 2), da = d(8, 2), h = d(11, 2), mi = d(14, 2), se = d(17, 2);
  if (!y || !mo || !da || !h || !mi || !se || t[4] != '-' || t[7] != '-' || t[13] != ':' || t[16] != ':') return std::nullopt;
  const date::year_month_day ymd{date::year{*y}, date::month{static_cast<unsigned>(*mo)}, date::day{static_cast<unsigned>(*da)}};
  // Seconds up to 60 pass so a leap second is accepted; an impossible date such as month 13 or day
  // 31 of a 30-day month fails ymd.ok().
  if (!ymd.ok() || *h > 23 || *mi > 59 || *se > 60) return std::nullopt;
  // Days since the Unix epoch × 86400 plus the clock time gives seconds, × 1000 gives ms; e.g.
  // 00:01:05 on the epoch day gives 65000.
  std::int64_t ms = (date::sys_days{ymd}.time_since_epoch().count() * 86400LL + *h * 3600LL + *mi * 60LL + *se) * 1000;
  // An offset after the seconds (and any fraction).
  std::size_t i = 19;
  // A fraction is skipped, not added, so the result keeps whole-second precision.
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  }
  // Only a "+HH:MM" or "-HH:MM" offset is recognised; "Z", a missing offset or a colonless "+0530"
  // all leave the time as UTC.
  if (i + 6 <= t.size() && (t[i] == '+' || t[i] == '-') && t[i + 3] == ':') {
    const auto oh = d(i + 1, 2), om = d(i + 4, 2);
    // Local time minus the offset gives UTC: "+05:30" subtracts (5×60+30)×60000 = 19,800,000 ms,
    // while "-05:30" adds it.
    if (oh && om) ms -= (t[i] == '-' ? -1 : 1) * (*oh * 60LL + *om) * 60000;
  }
  return ms;
}

// The leg geometry of an RTZ leg: the standard knows two; anything else is a damaged file.
bool orthodrome(std::string_view kind) {
  // Comparison is exact after trimming, so "orthodrome" in lower case is rejected like any other
  // unknown kind.
  const std::string k = trim(kind);
  // Throwing stops the whole import instead of guessing a leg geometry.
  if (k != "Orthodrome" && k != "Loxodrome") throw std::runtime_error("unknown leg geometry " + k);
  return k == "Orthodrome";
}

// Builds an empty result carrying only the route name; readers fill in waypoints and then pass it
// to finish.
Read start(std::string name) {
  Read r;
  r.route.name = std::move(name);
  return r;
}

}  // namespace

std::optional<Read> readMecysRtz(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  const auto root = rootOf(doc, "route");
  if (!root) return std::nullopt;
  std::string name;
  if (auto info = doc.first(*root, "routeInfo")) name = text(doc.attr(*info, "routeName"));
  Read r = start(name.empty() ? "Route" : name);
  // Values in defaultWaypoint replace the ImportDefaults, and per-waypoint leg values replace
  // these in turn.
  double radius = d.radiusNm, port = d.xtdNm, stbd = d.xtdNm, speed = d.speedKn;
  bool defaultGc = false;
  if (auto dw = doc.first(*root, "defaultWaypoint")) {
    radius = num(doc.attr(*dw, "radius"), radius);
    if (auto leg = doc.first(*dw, "leg")) {
      port = num(doc.attr(*leg, "portsideXTD"), port);
      stbd = num(doc.attr(*leg, "starboardXTD"), stbd);
      speed = num(doc.attr(*leg, "speedMax"), speed);
      // A present but unknown geometryType throws through orthodrome.
      if (auto g = doc.attr(*leg, "geometryType")) defaultGc = orthodrome(*g);
    }
  }
  const auto wps = doc.first(*root, "waypoints");
  // Without a waypoints element the file is rejected even though its root matched.
  if (!wps) return std::nullopt;
  for (std::size_t w : doc.children(*wps, "waypoint")) {
    const auto pos = doc.first(w, "position");
    // A missing position element hands NaN coordinates to startWaypoint.
    ExportWaypoint p = startWaypoint(pos ? num(doc.attr(*pos, "lat")) : kNaN, pos ? num(doc.attr(*pos, "lon")) : kNaN, d);
    p.name = text(doc.attr(w, "name"));
    // The first waypoint gets radius 0 whatever the file says; later ones fall back to the
    // defaultWaypoint radius.
    p.radiusNm = r.route.wpts.empty() ? 0 : num(doc.attr(w, "radius"), radius);
    p.xtdPortNm = port;
    p.xtdStbdNm = stbd;
    // The leg's speedMax serves as both the planned and the maximum speed.
    p.speedKn = p.speedMaxKn = speed;
    bool gc = defaultGc;
    if (auto leg = doc.first(w, "leg")) {
      p.xtdPortNm = num(doc.attr(*leg, "portsideXTD"), port);
      p.xtdStbdNm = num(doc.attr(*leg, "starboardXTD"), stbd);
      p.speedKn = p.speedMaxKn = num(doc.attr(*leg, "speedMax"), speed);
      if (auto g = doc.attr(*leg, "geometryType")) gc = orthodrome(*g);
    }
    // The first waypoint's leg geometry is left unset, since no leg leads into it.
    if (!r.route.wpts.empty()) p.legGc = gc;
    r.route.wpts.push_back(std::move(p));
  }
  // The route speed comes from the second waypoint; a route of zero or one waypoint uses the
  // default.
  r.route.speedKn = r.route.wpts.size() > 1 ? r.route.wpts[1].speedKn : d.speedKn;
  return finish(std::move(r));
}

std::optional<Read> readRtx(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  const auto root = rootOf(doc, "route");
  if (!root) return std::nullopt;
  // Collects a node's property name/value pairs; a repeated name keeps its first value and a
  // property without a value maps to an empty string.
  const auto props = [&](std::size_t at) {
    std::map<std::string, std::string> m;
    if (auto p = doc.first(at, "properties")) {
      for (std::size_t k : doc.children(*p, "property")) {
        const std::string key = text(doc.attr(k, "name"));
        if (!m.contains(key)) m[key] = std::string(doc.attr(k, "value").value_or(""));
      }
    }
    return m;
  };
  // Returns a view into the map's string, so the map must outlive the view; rp and m both stay in
  // scope while their views are used.
  const auto get = [](const std::map<std::string, std::string>& m, const char* k) -> std::optional<std::string_view> {
    const auto it = m.find(k);
    if (it == m.end()) return std::nullopt;
    return std::string_view(it->second);
  };
  const auto rp = props(*root);
  const std::string name = text(get(rp, "Name"));
  Read r = start(name.empty() ? "Route" : name);
  const auto wps = doc.first(*root, "waypoints");
  if (!wps) return std::nullopt;
  for (std::size_t w : doc.children(*wps, "waypoint")) {
    const auto m = props(w);
    // Coordinates are text in a file coordinate notation; absent or unparseable ones become NaN.
    const auto coord = [&](const char* k) {
      const auto v = get(m, k);
      return v ? geo::parseFileCoordinate(*v).value_or(kNaN) : kNaN;
    };
    ExportWaypoint p = startWaypoint(coord("Latitude"), coord("Longitude"), d);
    p.name = text(get(m, "Name"));
    // Keys are matched exactly, spaces and case included, e.g. "Turn Radius" and "Stbd XTE".
    p.radiusNm = num(get(m, "Turn Radius"), d.radiusNm);
    p.xtdPortNm = num(get(m, "Port XTE"), d.xtdNm);
    p.xtdStbdNm = num(get(m, "Stbd XTE"), d.xtdNm);
    p.speedKn = p.speedMaxKn = num(get(m, "SOG"), d.speedKn);
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readSperry(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  const auto root = rootOf(doc, "NewDataSet");
  if (!root) return std::nullopt;
  // All ControlPoints rows are collected, even when the data set holds several routes.
  const std::vector<std::size_t> cps = doc.all(*root, "ControlPoints");
  const auto summary = doc.first(*root, "Summaries");
  // The route to read is named by the Summaries row, or failing that by the first control point's
  // RouteName.
  std::string routeName = summary ? text(doc.childText(*summary, "Name")) : std::string();
  if (routeName.empty() && !cps.empty()) routeName = text(doc.childText(cps[0], "RouteName"));
  std::vector<std::size_t> mine;
  for (std::size_t c : cps) {
    if (text(doc.childText(c, "RouteName")) == routeName) mine.push_back(c);
  }
  // When fewer than two rows match that name, the first row's RouteName is used instead, so a
  // summary naming a missing or one-point route still yields a route.
  if (mine.size() < 2 && !cps.empty()) {
    routeName = text(doc.childText(cps[0], "RouteName"));
    mine.clear();
    for (std::size_t c : cps) {
      if (text(doc.childText(c, "RouteName")) == routeName) mine.push_back(c);
    }
  }
  // A missing SequenceNumber counts as 0, and stable_sort keeps such rows, like equal numbers, in
  // file order ahead of positive ones.
  std::stable_sort(mine.begin(), mine.end(), [&](std::size_t a, std::size_t b) {
    return num(doc.childText(a, "SequenceNumber"), 0) < num(doc.childText(b, "SequenceNumber"), 0);
  });
  std::string name = summary ? text(doc.childText(*summary, "Name")) : std::string();
  if (name.empty()) name = routeName;
  Read r = start(name.empty() ? "Route" : name);
  if (summary) {
    // An unreadable DepartureTime leaves the ETD empty rather than failing the import.
    if (auto t = doc.childText(*summary, "DepartureTime")) r.route.etdMs = isoUtc(*t);
  }
  // Converts m/s to knots: m/s × 3600 s/h ÷ metres per nautical mile, rounded to six decimals,
  // e.g. 10 m/s becomes 36000/kMetresPerNm.
  const double knPerMs = 3600.0 / kMetresPerNm;
  const auto kn = [&](double ms) { return std::round(ms * knPerMs * 1e6) / 1e6; };
  for (std::size_t k = 0; k < mine.size(); ++k) {
    const std::size_t c = mine[k];
    // Leg data into waypoint k sits on the departing track of waypoint k−1; for the first waypoint
    // prev is the waypoint itself.
    const std::size_t prev = mine[k == 0 ? 0 : k - 1];
    // Latitude and longitude are stored in radians and turned into degrees here.
    ExportWaypoint p = startWaypoint(num(doc.childText(c, "Latitude")) * kDegPerRadian,
                                     num(doc.childText(c, "Longitude")) * kDegPerRadian, d);
    p.name = text(doc.childText(c, "Name"));
    double ms = num(doc.childText(prev, "DepartingTrackSpeed"));
    // When no departing track speed is given, the previous point's turn speed is used; with
    // neither, speedKn keeps what startWaypoint set.
    if (!std::isfinite(ms)) ms = num(doc.childText(prev, "TurnSpeed"));
    if (std::isfinite(ms)) p.speedKn = kn(ms);
    // Tries the side-specific limit and then the limit for both sides, in metres; with neither the
    // default cross-track distance in nautical miles is used.
    const auto limit = [&](std::size_t at, const char* side, const char* both) {
      double m = num(doc.childText(at, side));
      if (!std::isfinite(m)) m = num(doc.childText(at, both));
      return std::isfinite(m) ? m / kMetresPerNm : d.xtdNm;
    };
    if (k > 0) {
      p.xtdPortNm = limit(prev, "LeftOffTrackAlarmLimitForDepartingTrack", "OffTrackAlarmLimitForDepartingTrack");
      p.xtdStbdNm = limit(prev, "RightOffTrackAlarmLimitForDepartingTrack", "OffTrackAlarmLimitForDepartingTrack");
    } else {
      p.xtdPortNm = limit(c, "LeftOffTrackAlarmLimitForTurn", "OffTrackAlarmLimitForTurn");
      p.xtdStbdNm = limit(c, "RightOffTrackAlarmLimitForTurn", "OffTrackAlarmLimitForTurn");
    }
    const double radius = num(doc.childText(c, "TurnRadius"));
    if (std::isfinite(radius)) p.radiusNm = radius / kMetresPerNm;
    const double lo = num(doc.childText(prev, "MinDepartingTrackSpeed"));
    const double hi = num(doc.childText(prev, "MaxDepartingTrackSpeed"));
    p.speedMinKn = std::isfinite(lo) ? kn(lo) : kMinSpeedKn;
    // Without a maximum departing speed the maximum equals the planned speed found above.
    p.speedMaxKn = std::isfinite(hi) ? kn(hi) : p.speedKn;
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readEglobeRte(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  const auto root = rootOf(doc, "route");
  if (!root) return std::nullopt;
  const std::string name = text(doc.attr(*root, "name"));
  Read r = start(name.empty() ? "Route" : name);
  const auto wps = doc.first(*root, "waypoints");
  if (!wps) return std::nullopt;
  for (std::size_t w : doc.children(*wps, "waypoint")) {
    const auto pos = doc.first(w, "position");
    ExportWaypoint p = startWaypoint(pos ? num(doc.attr(*pos, "latitude")) : kNaN,
                                     pos ? num(doc.attr(*pos, "longitude")) : kNaN, d);
    p.name = text(doc.attr(w, "name"));
    // Only the both-sided cross-track value is read, in metres, and it sets port and starboard
    // together.
    if (auto x = doc.first(w, "xte")) {
      const double m = num(doc.childText(*x, "both-sided"));
      if (std::isfinite(m)) p.xtdPortNm = p.xtdStbdNm = m / kMetresPerNm;
    }
    const double radius = num(doc.childText(w, "turningRadius"));
    if (std::isfinite(radius)) p.radiusNm = radius / kMetresPerNm;
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readFurunoGpx(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  // The first rte element anywhere in the document is taken, so several routes in one file yield
  // only the first.
  const auto rte = doc.first(0, "rte");
  if (!rte) return std::nullopt;
  std::string name;
  // Only the first name child is used as route name.
  for (std::size_t c : doc.children(*rte, "name")) {
    name = trim(doc.nodes[c].text);
    break;
  }
  Read r = start(name.empty() ? "Route" : name);
  for (std::size_t pt : doc.all(*rte, "rtept")) {
    ExportWaypoint p = startWaypoint(num(doc.attr(pt, "lat")), num(doc.attr(pt, "lon")), d);
    // For a waypoint the last name child wins, as each one overwrites the previous.
    for (std::size_t c : doc.children(pt, "name")) p.name = trim(doc.nodes[c].text);
    p.xtdPortNm = p.xtdStbdNm = num(doc.childText(pt, "FECChannelLimitNm"), d.xtdNm);
    p.speedKn = num(doc.childText(pt, "FECSpeedKn"), d.speedKn);
    p.radiusNm = num(doc.childText(pt, "FECArrivalRadius"), d.radiusNm);
    // The ETD is taken from the first point whose FECStartTime parses; an unreadable one leaves it
    // empty so later points are tried.
    if (!r.route.etdMs) {
      if (auto t = doc.childText(pt, "FECStartTime")) r.route.etdMs = isoUtc(*t);
    }
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readRt3(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  const auto root = rootOf(doc, "TSH_Route");
  if (!root) return std::nullopt;
  const std::string name = text(doc.attr(*root, "RtName"));
  Read r = start(name.empty() ? "Route" : name);
  for (std::size_t w : doc.all(*root, "WayPoint")) {
    // Lat and Lon are given in minutes of arc, so dividing by 60 gives degrees, e.g. 3030 becomes
    // 50.5°.
    ExportWaypoint p = startWaypoint(num(doc.attr(w, "Lat")) / 60, num(doc.attr(w, "Lon")) / 60, d);
    p.name = text(doc.attr(w, "WPName"));
    p.radiusNm = num(doc.attr(w, "TurnRadius"), d.radiusNm);
    p.xtdPortNm = num(doc.attr(w, "PortXTE"), d.xtdNm);
    p.xtdStbdNm = num(doc.attr(w, "StbXTE"), d.xtdNm);
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readRux(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  const auto root = rootOf(doc, "KM_Route");
  if (!root) return std::nullopt;
  const std::string name = text(doc.attr(*root, "RtName"));
  Read r = start(name.empty() ? "Route" : name);
  for (std::size_t w : doc.all(*root, "WayPoint")) {
    ExportWaypoint p = startWaypoint(num(doc.attr(w, "Lat")), num(doc.attr(w, "Lon")), d);
    p.name = text(doc.attr(w, "WPName"));
    // The first waypoint gets radius 0; later ones fall back to the default when TurnRadius is
    // absent.
    p.radiusNm = r.route.wpts.empty() ? 0 : num(doc.attr(w, "TurnRadius"), d.radiusNm);
    // A single XTE value serves both sides.
    p.xtdPortNm = p.xtdStbdNm = num(doc.attr(w, "XTE"), d.xtdNm);
    p.speedKn = num(doc.attr(w, "Speed"), d.speedKn);
    r.route.wpts.push_back(std::move(p));
  }
  // As in readMecysRtz, the route speed is the second waypoint's speed.
  r.route.speedKn = r.route.wpts.size() > 1 ? r.route.wpts[1].speedKn : d.speedKn;
  return finish(std::move(r));
}

std::optional<Read> readBridgeMate(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  const auto root = rootOf(doc, "route");
  if (!root) return std::nullopt;
  std::string name = text(doc.childText(*root, "Name"));
  // A trailing ".xml" in the stored name is dropped, e.g. "Harbour run.xml" becomes "Harbour run".
  if (name.size() >= 4 && xml::sameName(std::string_view(name).substr(name.size() - 4), ".xml")) name.resize(name.size() - 4);
  Read r = start(name.empty() ? "Route" : name);
  // Waypoints are child elements named Waypoint1, Waypoint2 and so on; the loop stops at the first
  // missing number, so Waypoint1, Waypoint2, Waypoint4 yields two waypoints.
  for (std::size_t k = 1;; ++k) {
    std::optional<std::size_t> w;
    const std::string tag = "Waypoint" + std::to_string(k);
    for (std::size_t c : doc.children(*root, tag)) {
      w = c;
      break;
    }
    if (!w) break;
    ExportWaypoint p = startWaypoint(num(doc.childText(*w, "Lat")), num(doc.childText(*w, "Lon")), d);
    // The first waypoint gets radius 0; others fall back to the default radius.
    p.radiusNm = k == 1 ? 0 : num(doc.childText(*w, "Radius"), d.radiusNm);
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readNacos(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  // Either root name is accepted for the same layout.
  auto root = rootOf(doc, "RouteModel");
  if (!root) root = rootOf(doc, "RouteModelType");
  if (!root) return std::nullopt;
  std::string name;
  for (std::size_t c : doc.children(*root, "Name")) {
    name = trim(doc.nodes[c].text);
    break;
  }
  Read r = start(name.empty() ? "Route" : name);
  for (std::size_t w : doc.all(*root, "Waypoints")) {
    // Positions are stored in radians.
    ExportWaypoint p = startWaypoint(num(doc.childText(w, "Latitude")) * kDegPerRadian,
                                     num(doc.childText(w, "Longitude")) * kDegPerRadian, d);
    p.name = text(doc.childText(w, "Name"));
    if (r.route.wpts.empty()) {
      p.radiusNm = 0;
    } else {
      // Radius is in metres; when absent or unreadable radiusNm keeps what startWaypoint set.
      const double m = num(doc.childText(w, "Radius"));
      if (std::isfinite(m)) p.radiusNm = m / kMetresPerNm;
    }
    const double track = num(doc.childText(w, "TrackLimit"));
    const auto limit = [&](const char* side) {
      const double c = num(doc.childText(w, side));
      // A side's corridor width is used only when TrackLimit is absent or exactly 1000; otherwise
      // a given TrackLimit applies to both sides, e.g. TrackLimit 300 with Port width 500 gives
      // 300 m on the port side.
      if (std::isfinite(c) && (!std::isfinite(track) || track == 1000)) return c / kMetresPerNm;
      if (std::isfinite(track)) return track / kMetresPerNm;
      return d.xtdNm;
    };
    p.xtdPortNm = limit("PortSafetyCorridorWidth");
    p.xtdStbdNm = limit("StarboardSafetyCorridorWidth");
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readRt4(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  const auto root = rootOf(doc, "nsroute");
  if (!root) return std::nullopt;
  std::string name;
  if (auto info = doc.first(*root, "route_info")) name = text(doc.attr(*info, "route_name"));
  Read r = start(name.empty() ? "Route" : name);
  // The defaults element sets radius and both cross-track distances for every waypoint; waypoints
  // carry no overrides.
  double radius = d.radiusNm, port = d.xtdNm, stbd = d.xtdNm;
  if (auto def = doc.first(*root, "defaults")) {
    radius = num(doc.attr(*def, "trad"), radius);
    port = num(doc.attr(*def, "pxtd"), port);
    stbd = num(doc.attr(*def, "sxtd"), stbd);
  }
  std::map<std::string, double> speeds;
  // Schedules are read before the waypoints so speeds can be looked up by waypoint id.
  if (auto sch = doc.first(*root, "schedules")) {
    for (std::size_t w : doc.all(*sch, "waypoint")) {
      const std::string id = text(doc.attr(w, "id"));
      const double s = num(doc.attr(w, "speed"));
      // The first finite speed for an id wins; later schedule entries for the same id are ignored.
      if (std::isfinite(s) && !speeds.contains(id)) speeds[id] = s;
      if (!r.route.etdMs) {
        // The compact etd is rebuilt into the form isoUtc reads: characters 0–3, 4–5 and 6–7 are
        // the date, 8 is skipped, 9–14 are hour, minute and second; the first etd that parses
        // wins.
        if (auto etd = doc.attr(w, "etd"); etd && etd->size() >= 15) {
          const std::string t = std::string(etd->substr(0, 4)) + "-" + std::string(etd->substr(4, 2)) + "-" +
                                std::string(etd->substr(6, 2)) + "T" + std::string(etd->substr(9, 2)) + ":" +
                                std::string(etd->substr(11, 2)) + ":" + std::string(etd->substr(13, 2));
          r.route.etdMs = isoUtc(t);
        }
      }
    }
  }
  const auto wps = doc.first(*root, "waypoints");
  if (!wps) return std::nullopt;
  for (std::size_t w : doc.children(*wps, "waypoint")) {
    ExportWaypoint p = startWaypoint(num(doc.attr(w, "lat")), num(doc.attr(w, "lon")), d);
    p.name = text(doc.attr(w, "name"));
    p.radiusNm = radius;
    p.xtdPortNm = port;
    p.xtdStbdNm = stbd;
    // A waypoint without a scheduled speed keeps the speed startWaypoint gave it.
    if (auto s = speeds.find(text(doc.attr(w, "id"))); s != speeds.end()) p.speedKn = s->second;
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readBonVoyage(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  const auto root = rootOf(doc, "Voyage");
  if (!root) return std::nullopt;
  // The route name is taken from the root's "dir" attribute.
  const std::string name = text(doc.attr(*root, "dir"));
  Read r = start(name.empty() ? "Route" : name);
  for (std::size_t w : doc.all(*root, "Position")) {
    // Only the first Position is checked for a Date, because the list is no longer empty after it
    // is pushed.
    if (r.route.wpts.empty()) {
      if (auto t = doc.attr(w, "Date")) r.route.etdMs = isoUtc(*t);
    }
    r.route.wpts.push_back(startWaypoint(num(doc.attr(w, "Lat")), num(doc.attr(w, "Lon")), d));
  }
  return finish(std::move(r));
}

std::optional<Read> readSpos(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  const auto root = rootOf(doc, "sposroutetemplate");
  if (!root) return std::nullopt;
  std::string name;
  if (auto t = doc.first(*root, "template")) name = text(doc.attr(*t, "name"));
  Read r = start(name.empty() ? "Route" : name);
  for (std::size_t w : doc.all(*root, "waypoint")) {
    ExportWaypoint p = startWaypoint(num(doc.attr(w, "lat")), num(doc.attr(w, "lon")), d);
    p.name = text(doc.attr(w, "name"));
    p.speedKn = p.speedMaxKn = num(doc.attr(w, "speed"), d.speedKn);
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readKml(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  const auto root = rootOf(doc, "kml");
  if (!root) return std::nullopt;
  std::string name;
  if (auto docNode = doc.first(*root, "Document")) {
    for (std::size_t c : doc.children(*docNode, "name")) {
      name = trim(doc.nodes[c].text);
      break;
    }
  }
  Read r = start(name.empty() ? "Route" : name);
  // KML tuples are "lon,lat[,alt]", so the order is swapped to (lat, lon); fewer than two fields
  // give NaN for both.
  const auto tuple = [&](std::string_view t) {
    const std::vector<std::string_view> c = split(trim(t), ',');
    return c.size() >= 2 ? std::pair{number(c[1]).value_or(kNaN), number(c[0]).value_or(kNaN)} : std::pair{kNaN, kNaN};
  };
  for (std::size_t pm : doc.all(*root, "Placemark")) {
    const auto point = doc.first(pm, "Point");
    // Placemarks without a Point, such as ones holding only a LineString, are skipped here.
    if (!point) continue;
    const auto [lat, lon] = tuple(text(doc.childText(*point, "coordinates")));
    ExportWaypoint p = startWaypoint(lat, lon, d);
    for (std::size_t c : doc.children(pm, "name")) p.name = trim(doc.nodes[c].text);
    r.route.wpts.push_back(std::move(p));
  }
  // Only when no point placemark was found are the vertices of the first LineString used as
  // waypoints.
  if (r.route.wpts.empty()) {
    if (auto line = doc.first(*root, "LineString")) {
      const std::string coords = text(doc.childText(*line, "coordinates"));
      std::size_t i = 0;
      // Tuples are separated by runs of whitespace, e.g. "1,50 2,51" gives (50,1) and (51,2).
      while (i < coords.size()) {
        while (i < coords.size() && std::isspace(static_cast<unsigned char>(coords[i]))) ++i;
        std::size_t j = i;
        while (j < coords.size() && !std::isspace(static_cast<unsigned char>(coords[j]))) ++j;
        if (j > i) {
          const auto [lat, lon] = tuple(std::string_view(coords).substr(i, j - i));
          r.route.wpts.push_back(startWaypoint(lat, lon, d));
        }
        i = j;
      }
    }
  }
  return finish(std::move(r));
}

// ---- Generic RTZ and GPX ----

namespace {

// An absent attribute or text that parseFileCoordinate cannot read both become NaN.
double fileCoord(std::optional<std::string_view> t) {
  if (!t) return kNaN;
  const std::optional<double> v = geo::parseFileCoordinate(*t);
  return v.value_or(kNaN);
}

// Positions outside ±90 / ±180 are skipped here; names left empty are made up later.
void addGeneric(Read& r, ExportWaypoint p) {
  // Written as a negated test so NaN coordinates, which fail every comparison, are dropped as well
  // as out-of-range ones.
  if (!(std::abs(p.lat) <= 90 && std::abs(p.lon) <= 180)) return;
  // madeUpName stays parallel to wpts, one flag per kept waypoint, so they must be pushed
  // together.
  const bool madeUp = p.name.empty();
  r.route.wpts.push_back(std::move(p));
  r.madeUpName.push_back(madeUp);
}

}  // namespace

std::optional<Read> readGenericRtz(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  // Generic readers insist on well-formed XML, unlike the format-specific ones above, which accept
  // whatever the tolerant parser built.
  if (!doc.wellFormed) return std::nullopt;
  const std::vector<std::size_t> wps = doc.all(0, "waypoint");
  // Fewer than two waypoint elements anywhere in the document rejects the file.
  if (wps.size() < 2) return std::nullopt;
  std::string name;
  if (auto info = doc.first(0, "routeInfo")) name = text(doc.attr(*info, "routeName"));
  // No "Route" fallback here, so the name may stay empty.
  Read r = start(name);
  std::map<std::string, double> speeds;
  // Calculated schedules are scanned after manual ones, so for the same waypointId a calculated
  // speed overwrites a manual one.
  for (const char* part : {"manual", "calculated"}) {
    for (std::size_t m : doc.all(0, part)) {
      // Scans the nodes inside element m by index, from m + 1 up to nodes[m].end, which relies on
      // nodes being stored in document order with end just past the element's last descendant.
      for (std::size_t k = m + 1; k < doc.nodes[m].end; ++k) {
        const std::string& tag = doc.nodes[k].name;
        // Both spellings of the schedule element are accepted.
        if (!xml::sameName(tag, "scheduleElement") && !xml::sameName(tag, "sheduleElement")) continue;
        const double s = num(doc.attr(k, "speed"));
        // Only finite positive speeds are kept, so a zero speed falls back to the default.
        if (std::isfinite(s) && s > 0) speeds[text(doc.attr(k, "waypointId"))] = s;
      }
    }
  }
  for (std::size_t w : wps) {
    const auto pos = doc.first(w, "position");
    ExportWaypoint p = startWaypoint(pos ? fileCoord(doc.attr(*pos, "lat")) : kNaN,
                                     pos ? fileCoord(doc.attr(*pos, "lon")) : kNaN, d);
    p.name = text(doc.attr(w, "name"));
    // The radius attribute wins when present; otherwise 0 while nothing has been kept yet, so if
    // the first waypoint is dropped for a bad position the next one also gets 0.
    p.radiusNm = num(doc.attr(w, "radius"), r.route.wpts.empty() ? 0 : d.radiusNm);
    if (auto leg = doc.first(w, "leg")) {
      p.xtdPortNm = num(doc.attr(*leg, "portsideXTD"), d.xtdNm);
      p.xtdStbdNm = num(doc.attr(*leg, "starboardXTD"), d.xtdNm);
      p.speedMinKn = num(doc.attr(*leg, "speedMin"), kMinSpeedKn);
      p.speedMaxKn = num(doc.attr(*leg, "speedMax"), d.speedKn);
      if (auto g = doc.attr(*leg, "geometryType")) p.legGc = orthodrome(*g);
    }
    const auto s = speeds.find(text(doc.attr(w, "id")));
    p.speedKn = s != speeds.end() ? s->second : d.speedKn;
    addGeneric(r, std::move(p));
  }
  // The first kept waypoint may have carried a leg when earlier ones were dropped, so its leg
  // geometry is cleared.
  if (!r.route.wpts.empty()) r.route.wpts[0].legGc.reset();
  r.route.speedKn = r.route.wpts.size() > 1 ? r.route.wpts[1].speedKn : d.speedKn;
  r.fallbackSpeedKn = d.speedKn;
  return finish(std::move(r));
}

std::optional<Read> readGenericGpx(const Source& src, const ImportDefaults& d) {
  const Document doc = xml::parse(src.text);
  if (!doc.wellFormed) return std::nullopt;
  std::vector<std::size_t> pts = doc.all(0, "rtept");
  // Route points are preferred; track points are used only when fewer than two route points exist.
  if (pts.size() < 2) pts = doc.all(0, "trkpt");
  std::string name;
  if (auto rte = doc.first(0, "rte")) {
    for (std::size_t c : doc.children(*rte, "name")) {
      name = trim(doc.nodes[c].text);
      break;
    }
  }
  // The metadata name is the fallback when the route has no name.
  if (name.empty()) {
    if (auto meta = doc.first(0, "metadata")) name = text(doc.childText(*meta, "name"));
  }
  Read r = start(name);
  for (std::size_t pt : pts) {
    ExportWaypoint p = startWaypoint(fileCoord(doc.attr(pt, "lat")), fileCoord(doc.attr(pt, "lon")), d);
    // The last name child wins.
    for (std::size_t c : doc.children(pt, "name")) p.name = trim(doc.nodes[c].text);
    // Radius 0 while nothing has been kept, so a dropped first point passes the zero radius on to
    // the next one.
    if (r.route.wpts.empty()) p.radiusNm = 0;
    addGeneric(r, std::move(p));
  }
  r.route.speedKn = d.speedKn;
  return finish(std::move(r));
}

}  // namespace korvanta::exchange::import

#include "binding/editor_json.hpp"

#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "binding/json_args.hpp"
#include "engine/passage_avoidance.hpp"
#include "settings/settings.hpp"

namespace korvanta::binding {

using nlohmann::json;

editor::Waypoints waypointsOf(const json& list) {
  if (!list.is_array()) throw std::invalid_argument("wpts must be a list of waypoints");
  editor::Waypoints out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json& e = list[i];
    const std::string where = "wpts[" + std::to_string(i) + "]: ";
    if (!e.is_object()) throw std::invalid_argument(where + "a waypoint must be an object {lat, lon, …}");
    try {
      editor::EditWaypoint w;
      w.lat = args::number(e, "lat");
      w.lon = args::number(e, "lon");
      args::checkPosition(w.lat, w.lon, "");
      w.lon = geo::wrapLon(w.lon);
      w.name = args::text(e, "name");
      w.radiusNm = std::max(0.0, args::numberOr(e, "radiusNm", 0));
      w.xtdP = std::max(0.0, args::numberOr(e, "xtdP", 0));
      w.xtdS = std::max(0.0, args::numberOr(e, "xtdS", 0));
      w.speedKn = args::numberOr(e, "speedKn", 0);
      w.gc = i > 0 && args::flag(e, "gc");
      w.lock = static_cast<unsigned>(args::numberOr(e, "lock", 0)) & editor::kLockBits;
      w.k = static_cast<int>(args::numberOr(e, "k", static_cast<double>(i)));
      if (const std::optional<double> eta = args::optionalNumber(e, "eta"); eta && *eta > 0 && (w.lock & editor::kLockEta))
        w.eta = static_cast<std::int64_t>(*eta);
      if (!w.eta) w.lock &= ~editor::kLockEta;
      w.smin = args::optionalNumber(e, "smin");
      w.smax = args::optionalNumber(e, "smax");
      out.push_back(std::move(w));
    } catch (const std::invalid_argument& err) {
      throw std::invalid_argument(where + err.what());
    }
  }
  return out;
}

editor::EditOrigin originOf(const json& o) {
  const json* pts = args::field(o, "pts");
  const json* gc = args::field(o, "gc");
  if (!o.is_object() || pts == nullptr || !pts->is_array())
    throw std::invalid_argument("orig must be {pts: [[lat, lon]], gc: [bool], nm, hours}");
  editor::EditOrigin out;
  for (const json& p : *pts) {
    if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
      throw std::invalid_argument("orig.pts must be a list of [lat, lon]");
    out.pts.push_back({p[0].get<double>(), p[1].get<double>()});
  }
  for (std::size_t i = 0; i < out.pts.size(); ++i)
    out.gc.push_back(gc != nullptr && gc->is_array() && i < gc->size() && (*gc)[i].is_boolean() && (*gc)[i].get<bool>());
  out.nm = args::numberOr(o, "nm", 0);
  out.hours = args::numberOr(o, "hours", 0);
  return out;
}

json waypointsJson(const editor::Waypoints& wps) {
  json out = json::array();
  for (const editor::EditWaypoint& w : wps) {
    json j = {{"name", w.name}, {"lat", w.lat},     {"lon", w.lon},         {"radiusNm", w.radiusNm}, {"xtdP", w.xtdP},
              {"xtdS", w.xtdS}, {"speedKn", w.speedKn}, {"gc", w.gc}, {"lock", w.lock},         {"k", w.k}};
    if (w.eta) j["eta"] = *w.eta;
    if (w.smin) j["smin"] = *w.smin;
    if (w.smax) j["smax"] = *w.smax;
    out.push_back(std::move(j));
  }
  return out;
}

json originJson(const editor::EditOrigin& o) {
  json pts = json::array();
  for (const geo::LatLon& p : o.pts) pts.push_back({p.lat, p.lon});
  json gc = json::array();
  for (bool g : o.gc) gc.push_back(g);
  return {{"pts", std::move(pts)}, {"gc", std::move(gc)}, {"nm", o.nm}, {"hours", o.hours}};
}

json checksJson(const std::vector<editor::Check>& checks) {
  json out = json::array();
  for (const editor::Check& c : checks) {
    json j = {{"kind", c.kind},
              {"wp", c.wp},
              {"severity", c.severity == editor::Severity::Bad ? "bad" : "warn"},
              {"text", c.text}};
    if (!c.fix.empty()) j["fix"] = c.fix;
    if (c.at) j["at"] = {c.at->lat, c.at->lon};
    if (c.radiusNm) j["radiusNm"] = *c.radiusNm;
    if (c.xtdP) j["xtdP"] = *c.xtdP;
    if (c.xtdS) j["xtdS"] = *c.xtdS;
    out.push_back(std::move(j));
  }
  return out;
}

json lonLats(const std::vector<geo::LonLat>& pts) {
  json a = json::array();
  for (const geo::LonLat& p : pts) a.push_back({p.lon, p.lat});
  return a;
}

json routeJson(const engine::ComputedRoute& r, std::span<const engine::ChokepointFamily> families) {
  json j;
  j["totalNm"] = r.totalNm;
  j["legNm"] = r.legNm;
  j["coords"] = lonLats(r.coords);
  j["legPts"] = lonLats(r.legPts);
  j["passages"] = r.passages;
  j["legPassages"] = r.legPassages;
  json w = json::array();
  for (const geo::LatLon& p : r.wpts) w.push_back({p.lat, p.lon});
  j["wpts"] = std::move(w);
  if (r.legHours) j["legHours"] = *r.legHours;
  if (r.totalHours) j["totalHours"] = *r.totalHours;
  j["families"] = engine::familiesOf(r.passages, families);
  return j;
}

namespace {

// JSON text pieces: numbers in their shortest form that reads back to the same double (null for
// what JSON cannot hold, as the document writer does), texts quoted and escaped.
struct JsonText {
  std::string out;
  void number(double v) {
    if (!std::isfinite(v)) {
      out += "null";
      return;
    }
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("{}"), v);
  }
  void text(const std::string& s) { out += json(s).dump(-1, ' ', false, json::error_handler_t::replace); }
  void key(const char* k) {
    if (out.back() != '{') out += ',';
    out += '"';
    out += k;
    out += "\":";
  }
  void numbers(const std::vector<double>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      number(v[i]);
    }
    out += ']';
  }
  template <typename P>
  void pairs(const std::vector<P>& pts, double P::*first, double P::*second) {
    out += '[';
    for (std::size_t i = 0; i < pts.size(); ++i) {
      out += i ? ",[" : "[";
      number(pts[i].*first);
      out += ',';
      number(pts[i].*second);
      out += ']';
    }
    out += ']';
  }
  void texts(const std::vector<std::string>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      text(v[i]);
    }
    out += ']';
  }
};

}  // namespace

std::string routeText(const engine::ComputedRoute& r, std::span<const engine::ChokepointFamily> families) {
  // The keys in the document writer's (sorted) order.
  JsonText t;
  t.out.reserve(64 + 44 * (r.coords.size() + r.wpts.size()));
  t.out += '{';
  t.key("coords");
  t.pairs(r.coords, &geo::LonLat::lon, &geo::LonLat::lat);
  t.key("families");
  t.texts(engine::familiesOf(r.passages, families));
  if (r.legHours) {
    t.key("legHours");
    t.numbers(*r.legHours);
  }
  t.key("legNm");
  t.numbers(r.legNm);
  t.key("legPassages");
  t.out += '[';
  for (std::size_t i = 0; i < r.legPassages.size(); ++i) {
    if (i) t.out += ',';
    t.texts(r.legPassages[i]);
  }
  t.out += ']';
  t.key("legPts");
  t.pairs(r.legPts, &geo::LonLat::lon, &geo::LonLat::lat);
  t.key("passages");
  t.texts(r.passages);
  if (r.totalHours) {
    t.key("totalHours");
    t.number(*r.totalHours);
  }
  t.key("totalNm");
  t.number(r.totalNm);
  t.key("wpts");
  t.pairs(r.wpts, &geo::LatLon::lat, &geo::LatLon::lon);
  t.out += '}';
  return std::move(t.out);
}

settings::Settings settingsArg(const json& args) {
  const json* v = args::field(args, "settings");
  if (v == nullptr) return settings::defaultSettings();
  if (v->is_string()) return settings::loadSettings(v->get<std::string>());
  if (!v->is_object()) throw std::invalid_argument("settings must be a settings record");
  return settings::normaliseSettings(*v, settings::defaultSettings());
}

}  // namespace korvanta::binding

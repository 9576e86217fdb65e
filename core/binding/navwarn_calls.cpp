#include "binding/navwarn_calls.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/call_text.hpp"
#include "binding/json_args.hpp"
#include "geo/geodesy.hpp"
#include "reports/report_model.hpp"
#include "reports/warnings_report.hpp"
#include "services/navwarn_feed.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using args::field;
using args::text;
using services::NavWarning;
using services::NavwarnFeed;

constexpr std::int64_t kCacheMs = 10LL * 60 * 1000;   // a load is shared for 10 minutes
constexpr std::int64_t kReloadMs = 30LL * 60 * 1000;  // the layer reloads every 30 minutes
constexpr const char* kUnavailableLog = "NAVAREA warnings unavailable";
constexpr int kCircleSides = 64;

// The NAVAREA colour indices, in table order, and the palette.
constexpr std::array<int, 21> kAreaColour = {0, 5, 6, 4, 6, 1, 3, 2, 4, 8, 1, 3, 4, 2, 0, 5, 8, 1, 3, 2, 5};
constexpr std::array<const char*, 9> kPalette = {"#e76f51", "#2a9d8f", "#4d7cfe", "#e9c46a", "#9b5de5",
                                                 "#43aa8b", "#f3722c", "#577590", "#d94f70"};

int colourIndex(const std::string& area) {
  const int i = services::navareaIndex(area);
  return i < 0 ? 0 : kAreaColour[static_cast<std::size_t>(i)];
}

// A palette colour as drawn: by day its red, green and blue times 0.72, rounded.
std::string themeColour(const char* hex, bool light) {
  if (!light) return hex;
  const auto channel = [&](int at) {
    const int v = std::stoi(std::string(hex + at, 2), nullptr, 16);
    return static_cast<int>(std::lround(v * 0.72));
  };
  return fmt::format("#{:02x}{:02x}{:02x}", channel(1), channel(3), channel(5));
}

// The parsed feed of the last text asked about: the page asks again with the same text on every
// refresh, so it is read once.
const NavwarnFeed* feedOf(const std::string& body) { return lastFeed<NavwarnFeed>(body, services::readNavwarnFeed); }

std::string plural(std::size_t n, std::string_view one, std::string_view many) { return fmt::format("{} {}", n, n == 1 ? one : many); }


// "14 Dec 09:30Z" (UTC; the day without padding); "" for none.
std::string dateText(std::optional<std::int64_t> ms) {
  if (!ms) return "";
  const date::sys_time<std::chrono::milliseconds> t{std::chrono::milliseconds(*ms)};
  const auto day = std::chrono::floor<date::days>(t);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(t - day)};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return fmt::format("{} {} {:02}:{:02}Z", static_cast<unsigned>(ymd.day()), kMonths[static_cast<unsigned>(ymd.month()) - 1],
                     hms.hours().count(), hms.minutes().count());
}

std::string trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string firstLine(const std::string& s) { return trimmed(std::string_view(s).substr(0, s.find('\n'))); }

// "NAVAREA I 123/26" style: the series (or the numeral), the number and the year's last two digits.
std::string warningTitle(const NavWarning& w, bool shortForm) {
  return fmt::format("{} {}/{:02}", shortForm ? w.area : w.series, w.number, ((w.year % 100) + 100) % 100);
}

std::string subtitle(const NavWarning& w) { return firstLine(w.title.empty() ? w.text : w.title); }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

struct Hit {
  double nm = 0;
  std::optional<std::int64_t> etaMs;
  bool over = false;
};

struct RouteIn {
  std::vector<geo::LonLat> coords;
  double totalNm = 0, totalHours = 0;
  std::optional<std::int64_t> etdMs;
};

std::optional<RouteIn> routeOf(const json& a) {
  const json* r = field(a, "route");
  if (r == nullptr) return std::nullopt;
  if (!r->is_object()) throw std::invalid_argument("route must be {coords, totalNm, totalHours?, etdMs?}");
  RouteIn in;
  const json* c = field(*r, "coords");
  if (c == nullptr || !c->is_array()) throw std::invalid_argument("route.coords must be a list of [lon, lat]");
  for (const json& p : *c) {
    if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
      throw std::invalid_argument("route.coords must be a list of [lon, lat]");
    in.coords.push_back({p[0].get<double>(), p[1].get<double>()});
  }
  in.totalNm = args::number(*r, "totalNm");
  in.totalHours = args::numberOr(*r, "totalHours", 0);
  if (const auto etd = args::optionalNumber(*r, "etdMs")) in.etdMs = static_cast<std::int64_t>(*etd);
  return in;
}

// Route hits by warning index: the warnings in force with a position within the corridor.
std::map<std::size_t, Hit> routeHits(const NavwarnFeed& feed, const RouteIn& route, double corridorNm, std::int64_t nowMs) {
  std::map<std::size_t, Hit> hits;
  if (route.coords.size() < 2) return hits;
  for (std::size_t i = 0; i < feed.warnings.size(); ++i) {
    const NavWarning& w = feed.warnings[i];
    if (w.features.empty() || !services::inForce(w, nowMs)) continue;
    const auto near = reports::nearestApproach(w.features, route.coords, route.totalNm, corridorNm);
    if (!near) continue;
    Hit h;
    h.nm = near->alongNm;
    if (route.etdMs && route.totalNm > 0) {
      h.etaMs = *route.etdMs + static_cast<std::int64_t>(std::llround(near->alongNm / route.totalNm * route.totalHours * 3600e3));
    }
    h.over = h.etaMs && w.cancelsMs && *w.cancelsMs < *h.etaMs;
    hits.emplace(i, h);
  }
  return hits;
}

json lonLat(const geo::LonLat& p) { return json::array({p.lon, p.lat}); }

// The chart layer: one feature per warning feature, circles as 64-sided polygons.
json layerOf(const NavwarnFeed& feed, std::int64_t nowMs, const std::map<std::size_t, Hit>* hits, const std::set<std::string>& hidden) {
  json features = json::array();
  for (std::size_t i = 0; i < feed.warnings.size(); ++i) {
    const NavWarning& w = feed.warnings[i];
    if (!services::inForce(w, nowMs) || hidden.contains(w.area)) continue;
    const auto hit = hits ? hits->find(i) : std::map<std::size_t, Hit>::const_iterator{};
    const bool rt = hits && hit != hits->end();
    for (std::size_t fi = 0; fi < w.features.size(); ++fi) {
      const services::WarnFeature& f = w.features[fi];
      json geometry;
      if (f.kind == 'p') {
        geometry = {{"type", "Point"}, {"coordinates", lonLat(f.coords[0])}};
      } else if (f.kind == 'l') {
        json line = json::array();
        for (const auto& p : f.coords) line.push_back(lonLat(p));
        geometry = {{"type", "LineString"}, {"coordinates", line}};
      } else {
        json ring = json::array();
        if (f.kind == 'c') {
          for (int k = 0; k <= kCircleSides; ++k) {
            const geo::LatLon v = geo::destinationPoint(f.coords[0].lat, f.coords[0].lon, 360.0 * (k % kCircleSides) / kCircleSides, f.radiusNm);
            ring.push_back(json::array({v.lon, v.lat}));
          }
        } else {
          for (const auto& p : f.coords) ring.push_back(lonLat(p));
          ring.push_back(lonLat(f.coords.front()));
        }
        geometry = {{"type", "Polygon"}, {"coordinates", json::array({ring})}};
      }
      features.push_back({{"type", "Feature"},
                          {"geometry", geometry},
                          {"properties",
                           {{"i", i},
                            {"fi", fi},
                            {"k", std::string(1, f.kind)},
                            {"r", w.relayed ? 1 : 0},
                            {"h", colourIndex(w.area)},
                            {"on", !hits || rt ? 1 : 0},
                            {"rt", rt ? 1 : 0},
                            {"x", rt && hit->second.over ? 1 : 0}}}});
    }
  }
  return {{"type", "FeatureCollection"}, {"features", features}};
}

// The feed status line.
std::string statusLine(const NavwarnFeed* feed, bool failed, bool refreshFailed) {
  if (!feed) return failed ? "Live warnings could not be loaded. Check your connection." : "";
  std::vector<std::string> parts;
  for (const std::string_view st : {"stale", "unavailable"}) {
    std::vector<std::string> list;
    std::optional<std::int64_t> asOf;
    for (const auto& info : services::navareas()) {
      const auto it = feed->areas.find(std::string(info.numeral));
      if (it == feed->areas.end() || it->second.status != st) continue;
      list.emplace_back(info.numeral);
      asOf = it->second.asOfMs;
    }
    const std::string_view word = st == "stale" ? "out of date" : "unavailable";
    if (list.size() == 1) {
      std::string one = fmt::format("NAVAREA {} {}", list[0], word);
      if (asOf) one += fmt::format(" ({})", dateText(asOf));
      parts.push_back(one);
    } else if (list.size() > 1) {
      parts.push_back(fmt::format("{} areas {}: {}", list.size(), word, joinList(list, ", ")));
    }
  }
  if (refreshFailed) parts.push_back(fmt::format("Could not refresh, showing the copy from {}", dateText(feed->generatedMs)));
  return joinList(parts, " \u00b7 ");
}

std::string attribution(const NavwarnFeed& feed) {
  std::vector<std::string> atts;
  for (const auto& info : services::navareas()) {
    const auto it = feed.areas.find(std::string(info.numeral));
    if (it == feed.areas.end() || it->second.attribution.empty()) continue;
    if (std::find(atts.begin(), atts.end(), it->second.attribution) == atts.end()) atts.push_back(it->second.attribution);
  }
  return "NAVAREA warnings: " + joinList(atts, "; ");
}

std::string nmText(double nm) { return reports::groupedNumber(std::round(nm)) + " nm"; }

json view(const json& a) {
  const std::string state = text(a, "state", "ready");
  if (state != "offline" && state != "loading" && state != "failed" && state != "ready")
    throw std::invalid_argument("state must be \"offline\", \"loading\", \"failed\" or \"ready\"");
  const NavwarnFeed* feed = nullptr;
  if (const json* f = field(a, "feed")) {
    if (!f->is_string()) throw std::invalid_argument("feed must be the feed's text");
    feed = feedOf(f->get<std::string>());
  }
  const std::int64_t now = static_cast<std::int64_t>(args::number(a, "nowMs"));
  const std::optional<RouteIn> route = routeOf(a);
  const bool hasRoute = route && route->coords.size() >= 2;
  const int settingNm = static_cast<int>(std::clamp(std::round(args::numberOr(a, "corridorNm", 50)), 1.0, 500.0));
  std::optional<int> visit;
  if (const auto v = args::optionalNumber(a, "visitNm")) {
    const int r = static_cast<int>(std::clamp(std::round(*v), 1.0, 500.0));
    if (r != settingNm) visit = r;
  }
  const int corridor = visit.value_or(settingNm);
  const std::vector<std::string> hiddenList = args::texts(a, "hidden");
  const std::set<std::string> hidden(hiddenList.begin(), hiddenList.end());
  const std::string scope = text(a, "scope", "all");
  if (scope != "all" && scope != "route" && scope != "view" && scope != "nopos")
    throw std::invalid_argument("scope must be \"all\", \"route\", \"view\" or \"nopos\"");
  // The chart's visible area for the view scope: [west, south, east, north]; west > east when it
  // spans the 180° meridian.
  std::optional<std::array<double, 4>> bounds;
  if (const json* b = field(a, "bounds")) {
    if (!b->is_array() || b->size() != 4 || !std::all_of(b->begin(), b->end(), [](const json& x) { return x.is_number(); }))
      throw std::invalid_argument("bounds must be [west, south, east, north]");
    bounds = std::array<double, 4>{geo::wrapLon((*b)[0].get<double>()), (*b)[1].get<double>(), geo::wrapLon((*b)[2].get<double>()),
                                   (*b)[3].get<double>()};
  }
  // A warning is in view when the box around one of its features (a circle's with its radius)
  // meets the visible area, so that a line or an area crossing the view counts as well.
  const auto inView = [&](const NavWarning& w) {
    if (!bounds) return false;
    const auto& [west, south, east, north] = *bounds;
    for (const auto& f : w.features) {
      double lo = 180, hi = -180, s0 = 90, n0 = -90;
      for (const auto& p : f.coords) {
        const double lon = geo::wrapLon(p.lon);
        lo = std::min(lo, lon);
        hi = std::max(hi, lon);
        s0 = std::min(s0, p.lat);
        n0 = std::max(n0, p.lat);
      }
      if (f.kind == 'c') {
        const double dLat = f.radiusNm / 60;
        const double dLon = dLat / std::max(0.01, std::cos(f.coords[0].lat * std::numbers::pi / 180));
        s0 -= dLat;
        n0 += dLat;
        lo -= dLon;
        hi += dLon;
      }
      if (n0 < south || s0 > north) continue;
      if (hi - lo > 180) return true;  // across the 180° meridian: taken as meeting the view
      const bool lonMeets = west <= east ? lo <= east && hi >= west : hi >= west || lo <= east;
      if (lonMeets) return true;
    }
    return false;
  };
  const std::string query = lower(trimmed(text(a, "query")));
  std::string area = text(a, "area");
  if (!area.empty() && services::navareaIndex(area) < 0) area.clear();
  const bool light = args::flag(a, "light");
  const bool failed = state == "failed" || state == "offline";

  json colours = json::array();
  for (const char* c : kPalette) colours.push_back(themeColour(c, light));
  json out{{"colours", colours},
           {"halo", light ? "#ffffff" : "#0b1622"},
           {"corridor", corridor},
           {"corridorDefault", visit ? json(fmt::format("Default {}", settingNm)) : json(nullptr)},
           {"hidden", hiddenList},
           {"status", statusLine(feed, failed, feed && args::flag(a, "refreshFailed"))},
           {"texts",
            {{"corridorUnit", "nm"},
             {"corridorLabel", "from the track"},
             {"search", "Search warnings"},
             {"showAll", "Show every area"},
             {"hideAll", "Hide every area"},
             {"detailTitle", "Navigational warning"}}}};

  std::size_t everyHidden = 0;
  for (const auto& info : services::navareas())
    if (hidden.contains(std::string(info.numeral))) ++everyHidden;
  out["allHidden"] = everyHidden == services::navareas().size();

  // The area picker: every NAVAREA with its sea area and coordinator, and the show/hide switch of
  // the one chosen (or of every area).
  json picker = json::array();
  for (const auto& info : services::navareas()) {
    const std::string n(info.numeral);
    picker.push_back({{"a", n},
                     {"label", fmt::format("NAVAREA {} \u00b7 {} \u00b7 {}", info.numeral, info.sea, info.coordinator)},
                     {"search", lower(fmt::format("navarea {} {} {} {}", info.numeral, services::navareaIndex(n) + 1, info.sea, info.coordinator))},
                     {"hidden", hidden.contains(n)}});
  }
  out["areas"] = picker;
  out["allAreas"] = "All areas";
  out["area"] = area;
  if (area.empty()) {
    out["areaSwitch"] = {{"label", out["allHidden"].get<bool>() ? "Show every area" : "Hide every area"}, {"hide", !out["allHidden"].get<bool>()}};
  } else {
    const bool off = hidden.contains(area);
    out["areaSwitch"] = {{"label", fmt::format("{} NAVAREA {} on the chart", off ? "Show" : "Hide", area)}, {"hide", !off}};
  }

  if (!feed) {
    json briefing{{"head", state == "loading" ? "Reading the live NAVAREA warnings…" : "The live NAVAREA warnings could not be loaded."},
                  {"lines", json::array()},
                  {"figures", json::array()}};
    if (state == "failed") briefing["lines"].push_back("Check your connection. They are read again when you reopen Warnings.");
    if (state == "offline") briefing["lines"].push_back("Korvanta is in Offline Mode. Turn Online Mode on in Settings \u203a Internet to use this.");
    out["briefing"] = briefing;
    out["scopes"] = json::array();
    out["groups"] = json::array();
    out["rows"] = json::array();
    out["empty"] = state == "loading" ? "Loading warnings…" : "No warnings to list until the feed loads.";
    out["layer"] = {{"type", "FeatureCollection"}, {"features", json::array()}};
    out["summary"] = {{"text", state == "failed" && hasRoute ? json("Live warnings could not be loaded.") : json(nullptr)},
                      {"chip", nullptr},
                      {"head", nullptr},
                      {"rows", json::array()}};
    out["counts"] = {{"inForce", 0}, {"route", 0}, {"over", 0}, {"noPos", 0}};
    out["attribution"] = nullptr;
    out["detail"] = nullptr;
    return out;
  }

  const std::map<std::size_t, Hit> hits = hasRoute ? routeHits(*feed, *route, corridor, now) : std::map<std::size_t, Hit>{};
  std::size_t inForce = 0, noPos = 0, over = 0;
  std::set<std::string> areasInForce;
  for (const NavWarning& w : feed->warnings) {
    if (!services::inForce(w, now)) continue;
    ++inForce;
    areasInForce.insert(w.area);
    if (w.features.empty()) ++noPos;
  }
  for (const auto& [i, h] : hits)
    if (h.over) ++over;
  const bool etaKnown = hasRoute && route->etdMs && route->totalNm > 0;

  // The briefing.
  json briefing{{"lines", json::array()}, {"figures", json::array()}};
  if (scope == "route") {
    if (!hasRoute) {
      briefing["head"] = "Plan a route to see the warnings along it.";
    } else if (hits.empty()) {
      briefing["head"] = "No NAVAREA warnings lie near your route.";
    } else {
      std::vector<std::string> areas;
      for (const auto& info : services::navareas())
        for (const auto& [i, h] : hits)
          if (feed->warnings[i].area == info.numeral) {
            areas.emplace_back(info.numeral);
            break;
          }
      const std::string where = areas.size() == 1 ? "in NAVAREA " + areas[0] : "across NAVAREAs " + joinList(areas, ", ");
      briefing["head"] = fmt::format("Your route passes {} {}.", plural(hits.size(), "NAVAREA warning", "NAVAREA warnings"), where);
    }
    briefing["figures"].push_back({{"id", "corridor"}, {"value", std::to_string(corridor)}, {"label", "nm from the track"}});
    if (etaKnown) {
      briefing["figures"].push_back({{"id", "over"}, {"value", std::to_string(over)}, {"label", "over before you arrive"}});
    } else {
      briefing["figures"].push_back({{"id", "over"}, {"value", "\u2014"}, {"label", "set an ETD to see which end first"}});
    }
    briefing["figures"].push_back({{"id", "world"}, {"value", std::to_string(inForce)}, {"label", "in force worldwide"}});
    if (hasRoute && hits.empty() && noPos > 0)
      briefing["lines"].push_back(fmt::format("{} have no charted position: see No position.", noPos));
  } else {
    if (inForce == 0) {
      briefing["head"] = "No NAVAREA warnings are in force right now.";
    } else {
      briefing["figures"].push_back({{"id", "world"}, {"value", std::to_string(inForce)}, {"label", ""}});
      briefing["head"] = inForce == 1 ? fmt::format("NAVAREA warning is in force across {}.", plural(areasInForce.size(), "NAVAREA", "NAVAREAs"))
                                      : fmt::format("NAVAREA warnings are in force across {}.", plural(areasInForce.size(), "NAVAREA", "NAVAREAs"));
    }
    if (!hasRoute) briefing["lines"].push_back(fmt::format("Plan a voyage to see the ones within {} nm of your track.", corridor));
  }
  out["briefing"] = briefing;
  std::size_t inViewCount = 0;
  for (const NavWarning& w : feed->warnings)
    if (services::inForce(w, now) && inView(w)) ++inViewCount;
  out["scopes"] = json::array({{{"id", "all"}, {"label", "All"}, {"count", inForce}},
                               {{"id", "view"}, {"label", "In view"}, {"count", inViewCount}},
                               {{"id", "route"}, {"label", "Route"}, {"count", hits.size()}},
                               {{"id", "nopos"}, {"label", "No position"}, {"count", noPos}}});

  // The list.
  std::vector<std::size_t> listed;
  for (std::size_t i = 0; i < feed->warnings.size(); ++i) {
    const NavWarning& w = feed->warnings[i];
    if (!services::inForce(w, now) || hidden.contains(w.area)) continue;
    if (scope == "route" && !hits.contains(i)) continue;
    if (scope == "nopos" && !w.features.empty()) continue;
    if (scope == "view" && !inView(w)) continue;
    if (!area.empty() && w.area != area) continue;
    if (!query.empty()) {
      const std::string hay = lower(warningTitle(w, false) + "\n" + w.title + "\n" + w.text);
      if (hay.find(query) == std::string::npos) continue;
    }
    listed.push_back(i);
  }
  if (scope == "route") {
    std::stable_sort(listed.begin(), listed.end(), [&](std::size_t x, std::size_t y) { return hits.at(x).nm < hits.at(y).nm; });
  } else {
    std::stable_sort(listed.begin(), listed.end(), [&](std::size_t x, std::size_t y) {
      return services::navareaIndex(feed->warnings[x].area) < services::navareaIndex(feed->warnings[y].area);
    });
  }
  json rows = json::array();
  for (const std::size_t i : listed) {
    const NavWarning& w = feed->warnings[i];
    json row{{"i", i}, {"id", w.id}, {"area", w.area}, {"title", warningTitle(w, false)}, {"short", warningTitle(w, true)},
             {"subtitle", subtitle(w)}, {"tag", nullptr}, {"nm", nullptr}, {"over", false}};
    if (w.features.empty()) row["tag"] = "no position";
    if (const auto h = hits.find(i); h != hits.end()) {
      row["nm"] = nmText(h->second.nm);
      row["over"] = h->second.over;
      if (scope == "route" && h->second.etaMs && w.cancelsMs) row["tag"] = h->second.over ? "over by then" : "in force at ETA";
      if (h->second.etaMs) row["eta"] = dateText(h->second.etaMs);
    }
    rows.push_back(std::move(row));
  }
  out["rows"] = rows;
  json groups = json::array();
  if (scope == "all" && area.empty()) {
    for (const auto& info : services::navareas()) {
      const auto n = static_cast<std::size_t>(
          std::count_if(listed.begin(), listed.end(), [&](std::size_t i) { return feed->warnings[i].area == info.numeral; }));
      if (n == 0) continue;
      groups.push_back({{"area", std::string(info.numeral)},
                        {"head", fmt::format("NAVAREA {}", info.numeral)},
                        {"sub", fmt::format("{} \u00b7 {}", info.sea, info.coordinator)},
                        {"count", n}});
    }
  }
  out["groups"] = groups;
  json empty = nullptr;
  if (rows.empty()) {
    if (scope == "route" && !hasRoute) empty = "Plan a route to see the warnings along it.";
    else if (!area.empty() && hidden.contains(area)) empty = fmt::format("NAVAREA {} is hidden.", area);
    else if (out["allHidden"].get<bool>()) empty = "Every area is hidden.";
    else empty = "No warnings match.";
  }
  out["empty"] = empty;
  out["layer"] = layerOf(*feed, now, hasRoute ? &hits : nullptr, hidden);

  // The selected warning's detail, stepping through the list as shown.
  json detail = nullptr;
  const std::string selected = text(a, "selected");
  for (std::size_t i = 0; !selected.empty() && i < feed->warnings.size(); ++i) {
    const NavWarning& w = feed->warnings[i];
    if (w.id != selected || !services::inForce(w, now)) continue;
    json facts = json::array();
    facts.push_back({{"label", "Issued"}, {"value", dateText(w.issuedMs)}});
    facts.push_back({{"label", "Cancels"}, {"value", w.cancelsMs ? dateText(w.cancelsMs) : std::string("No end date given")}});
    if (const auto h = hits.find(i); h != hits.end() && h->second.etaMs) {
      std::string reach = dateText(h->second.etaMs);
      if (h->second.over) reach += " (over by then)";
      else if (w.cancelsMs) reach += " (still in force)";
      facts.push_back({{"label", "You reach it"}, {"value", reach}});
    }
    if (const auto ar = feed->areas.find(w.area); ar != feed->areas.end()) {
      std::string source = ar->second.attribution;
      if (ar->second.asOfMs) source += fmt::format(" \u00b7 {}", dateText(ar->second.asOfMs));
      facts.push_back({{"label", "Source"}, {"value", source}});
    }
    const auto at = std::find(listed.begin(), listed.end(), i);
    json step = nullptr, prev = nullptr, next = nullptr;
    if (at != listed.end()) {
      const auto k = static_cast<std::size_t>(at - listed.begin());
      step = fmt::format("{} of {}", k + 1, listed.size());
      if (k > 0) prev = feed->warnings[listed[k - 1]].id;
      if (k + 1 < listed.size()) next = feed->warnings[listed[k + 1]].id;
    }
    detail = {{"i", i},
              {"id", w.id},
              {"heading", "Navigational warning"},
              {"title", warningTitle(w, false)},
              {"subtitle", subtitle(w)},
              {"facts", facts},
              {"relayed", w.relayed ? json("Relayed second-hand by US NGA. The numbering is NGA's, and the relay may be incomplete.") : json(nullptr)},
              {"text", w.text},
              {"step", step},
              {"prev", prev},
              {"next", next}};
    break;
  }
  out["detail"] = detail;

  // The voyage card's line.
  json summary{{"text", nullptr}, {"chip", nullptr}, {"head", nullptr}, {"rows", json::array()}};
  if (hasRoute) {
    if (hits.empty()) {
      summary["text"] = fmt::format("No drawn warnings within {} nm of this route.", corridor);
    } else {
      summary["chip"] = fmt::format("{} on route", plural(hits.size(), "warning", "warnings"));
      std::string head = fmt::format("Within {} nm of the track", corridor);
      if (over > 0) head += fmt::format(" \u00b7 {} over before you arrive", over);
      summary["head"] = head;
      std::vector<std::pair<std::size_t, Hit>> byNm(hits.begin(), hits.end());
      std::stable_sort(byNm.begin(), byNm.end(), [](const auto& x, const auto& y) { return x.second.nm < y.second.nm; });
      for (const auto& [i, h] : byNm) {
        const NavWarning& w = feed->warnings[i];
        json tag = nullptr;
        if (h.etaMs && w.cancelsMs) tag = h.over ? "over by then" : "in force at ETA";
        summary["rows"].push_back({{"i", i}, {"id", w.id}, {"title", warningTitle(w, true)}, {"subtitle", subtitle(w)}, {"nm", nmText(h.nm)}, {"tag", tag}});
      }
    }
  }
  out["summary"] = summary;
  out["counts"] = {{"inForce", inForce}, {"route", hits.size()}, {"over", over}, {"noPos", noPos}};
  out["attribution"] = attribution(*feed);
  return out;
}

json load(const json& a) {
  const double status = args::number(a, "status");
  if (status < 200 || status >= 300) {
    return {{"ok", false}, {"error", fmt::format("navwarn: {}", static_cast<long long>(status))}, {"reason", nullptr}, {"log", kUnavailableLog}};
  }
  const std::string body = text(a, "body");
  std::string error;
  const std::optional<NavwarnFeed> feed = services::readNavwarnFeed(body, error);
  if (!feed) return {{"ok", false}, {"error", "navwarn: unexpected file"}, {"reason", error}, {"log", kUnavailableLog}};
  return {{"ok", true}, {"warnings", feed->warnings.size()}, {"generatedMs", feed->generatedMs}};
}

}  // namespace

bool navwarnLoadDue(std::optional<std::int64_t> startedMs, std::int64_t nowMs) {
  if (!startedMs) return true;
  const std::int64_t age = nowMs - *startedMs;
  return age < 0 || age >= kCacheMs;
}

std::optional<json> navwarnAnswer(std::string_view fn, const json& a) {
  if (fn == "navwarnClient") {
    std::optional<std::int64_t> started;
    if (const auto s = args::optionalNumber(a, "startedMs")) started = static_cast<std::int64_t>(*s);
    const auto now = static_cast<std::int64_t>(args::number(a, "nowMs"));
    return json{{"due", navwarnLoadDue(started, now)}, {"cacheMs", kCacheMs}, {"reloadMs", kReloadMs}, {"log", kUnavailableLog}};
  }
  if (fn == "navwarnLoad") return load(a);
  if (fn == "navwarnView") return view(a);
  return std::nullopt;
}

}  // namespace korvanta::binding

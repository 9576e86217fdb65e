#include "zones/zone_lists.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace korvanta::zones {
namespace {

constexpr double kNmPerKm = 1 / 1.852;

std::string_view groupOf(const RiskZone& z) {
  const ZoneCategory* c = zoneCategory(z.category);
  return c ? c->group : std::string_view();
}

std::string plural(int n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

// ", the A" / ", the A and the B" / ", including the A and the B", then ".".
std::string namedEnding(const RiskZoneSet& set, const std::vector<ZoneRow>& rows) {
  if (rows.empty()) return ".";
  const std::string& a = set.zones[rows[0].zone].label;
  if (rows.size() == 1) return fmt::format(", the {}.", a);
  const std::string& b = set.zones[rows[1].zone].label;
  return fmt::format("{}the {} and the {}.", rows.size() == 2 ? ", " : ", including ", a, b);
}

bool viewHolds(const ZoneView& v, double lat, double lon) {
  if (lat < v.south || lat > v.north) return false;
  const double x = geo::nearestLon(lon, (v.west + v.east) / 2);
  return x >= v.west && x <= v.east;
}

bool inView(const RiskZone& z, const ZoneView& v) {
  bool boxMeets = true;
  if (z.hasBox) {
    const double c = geo::nearestLon((z.west + z.east) / 2, (v.west + v.east) / 2);
    const double half = (z.east - z.west) / 2;
    boxMeets = z.north >= v.south && z.south <= v.north && c + half >= v.west && c - half <= v.east;
  }
  if (boxMeets) {
    for (const ZoneRing& r : z.rings) {
      for (const geo::LonLat& p : r.pts) {
        if (viewHolds(v, p.lat, p.lon)) return true;
      }
    }
  }
  const double cLat = (v.south + v.north) / 2, cLon = (v.west + v.east) / 2;
  for (const auto& [lat, lon] : {std::pair{cLat, cLon}, {v.south, v.west}, {v.south, v.east}, {v.north, v.west}, {v.north, v.east}}) {
    if (riskZoneContains(z, lat, lon)) return true;
  }
  return false;
}

int countCategory(const RiskZoneSet& set, const std::vector<ZoneRow>& rows, std::string_view cat) {
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const ZoneRow& r) { return set.zones[r.zone].category == cat; }));
}

// " … a thing (or <n> things) …" for n ≥ 1.
std::string oneOrMany(int n, std::string_view before, std::string_view one, std::string_view many, std::string_view after) {
  return n == 1 ? fmt::format("{}{}{}", before, one, after) : fmt::format("{}{} {}{}", before, n, many, after);
}

}  // namespace

std::optional<ZoneScope> zoneScopeOf(std::string_view name) {
  if (name == "route") return ZoneScope::Route;
  if (name == "view") return ZoneScope::View;
  if (name == "point") return ZoneScope::Point;
  if (name == "world") return ZoneScope::World;
  return std::nullopt;
}

std::vector<ZoneRow> groupRows(const RiskZoneSet& set, std::string_view group, ZoneScope scope, const RouteZones* route,
                               const ZoneView* view, std::optional<geo::LatLon> point) {
  std::vector<ZoneRow> rows;
  if (scope == ZoneScope::Route) {
    if (route == nullptr) return rows;
    for (const ZoneOnRoute& z : route->zones) {
      if (groupOf(set.zones[z.zone]) == group) rows.push_back({z.zone, z.nm, z.first});
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const ZoneRow& a, const ZoneRow& b) {
      const int ca = categoryOrder(set.zones[a.zone].category), cb = categoryOrder(set.zones[b.zone].category);
      return ca != cb ? ca < cb : a.first < b.first;
    });
    return rows;
  }
  for (std::size_t i = 0; i < set.zones.size(); ++i) {
    const RiskZone& z = set.zones[i];
    if (groupOf(z) != group) continue;
    const bool listed = scope == ZoneScope::World || (scope == ZoneScope::View && view != nullptr && inView(z, *view)) ||
                        (scope == ZoneScope::Point && point && riskZoneContains(z, point->lat, point->lon));
    if (listed) rows.push_back({i, 0, 0});
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const ZoneRow& a, const ZoneRow& b) {
    const RiskZone &za = set.zones[a.zone], &zb = set.zones[b.zone];
    const int ca = categoryOrder(za.category), cb = categoryOrder(zb.category);
    return ca != cb ? ca < cb : za.label < zb.label;
  });
  return rows;
}

std::string rowDistance(double nm, geo::DistanceUnit unit) {
  const double v = unit == geo::DistanceUnit::Km ? nm / kNmPerKm : nm;
  if (v < 1) return "< 1";
  const std::string text = geo::distanceText(nm, unit);  // "1,234 nm": the number without its unit
  return text.substr(0, text.find(' '));
}

std::string rowAccessibleEnding(double nm, geo::DistanceUnit unit) {
  const double v = unit == geo::DistanceUnit::Km ? nm / kNmPerKm : nm;
  if (v < 1) return fmt::format(" Under 1 {} of the route inside.", unit == geo::DistanceUnit::Km ? "km" : "nm");
  return fmt::format(" {} of the route inside.", geo::distanceText(nm, unit));
}

std::string securitySentence(const RiskZoneSet& set, ZoneScope scope, const std::vector<ZoneRow>& rows) {
  const int n = static_cast<int>(rows.size());
  const std::string areas = plural(n, "security area", "security areas");
  switch (scope) {
    case ZoneScope::Route:
      return n == 0 ? "No piracy, war-risk or reporting areas on this route."
                    : "Your route crosses " + areas + namedEnding(set, rows);
    case ZoneScope::View:
      return n == 0 ? "No piracy, war-risk or reporting areas on this part of the chart."
                    : "This part of the chart has " + areas + namedEnding(set, rows);
    case ZoneScope::Point:
      return n == 0 ? "This spot is outside every piracy, war-risk and reporting area."
                    : "This spot is inside " + areas + namedEnding(set, rows);
    case ZoneScope::World:
      return n == 0 ? "No piracy, war-risk or reporting areas are on the chart."
                    : areas + (n == 1 ? " is" : " are") + " on the chart worldwide" + namedEnding(set, rows);
  }
  return {};
}

std::string environmentSentence(const RiskZoneSet& set, ZoneScope scope, const std::vector<ZoneRow>& rows,
                                const RouteZones* route, geo::DistanceUnit unit) {
  const int n = static_cast<int>(rows.size());
  const std::string areas = plural(n, "environmental area", "environmental areas");
  const int ecas = countCategory(set, rows, "eca");
  switch (scope) {
    case ZoneScope::Route: {
      if (n == 0) return "No environmental area on this route.";
      std::string s = "Your route crosses " + areas;
      const double total = route ? route->totalNm : 0;
      const double e = route ? std::min(total, route->ecaNm) : 0;
      if (ecas == 0) {
        s += " and stays outside every Emission Control Area.";
      } else if (e < 1) {
        s += " and only clips the edge of an Emission Control Area.";
      } else {
        const double c = total > 0 ? e / total : 1;
        std::string share;
        if (c >= 0.995) share = total - e < 1 ? "the whole voyage" : "nearly all of the voyage";
        else if (c < 0.01) share = "under 1% of the voyage";
        else share = fmt::format("about {}% of the voyage", static_cast<int>(std::lround(100 * c)));
        s += fmt::format(" and runs {} inside {} — {}.", geo::distanceText(e, unit),
                         ecas == 1 ? "an Emission Control Area" : "Emission Control Areas", share);
      }
      if (const int w = countCategory(set, rows, "speed-zone"); w > 0)
        s += oneOrMany(w, " Slow to 10 kn in ", "a whale speed zone", "whale speed zones",
                       " when in season (each zone's card says which ships).");
      if (const int k = countCategory(set, rows, "scrubber-ban"); k > 0)
        s += oneOrMany(k, " No open-loop scrubber wash water in ", "a scrubber-ban area", "scrubber-ban areas", ".");
      if (const int h = countCategory(set, rows, "hfo-ban"); h > 0)
        s += oneOrMany(h, " No heavy fuel oil, used or carried, in ", "an HFO-ban area", "HFO-ban areas",
                       " (waivers to 1 Jul 2029).");
      return s;
    }
    case ZoneScope::View:
      return n == 0 ? "No environmental area on this part of the chart." : "This part of the chart has " + areas + namedEnding(set, rows);
    case ZoneScope::Point: {
      if (n == 0) return "This spot is outside every environmental area.";
      std::string s = "This spot is inside " + areas + namedEnding(set, rows);
      if (ecas == 0) s += " It is outside every Emission Control Area.";
      return s;
    }
    case ZoneScope::World: {
      const auto count = [&](std::string_view cat) { return countCategory(set, rows, cat); };
      const int sc = count("scrubber-ban"), hf = count("hfo-ban");
      return fmt::format("{} Emission Control Areas, {} whale speed zones, {} scrubber-ban area{}, {} HFO-ban area{}, "
                         "{} MARPOL Special Areas and {} PSSAs are on the chart worldwide.",
                         count("eca"), count("speed-zone"), sc, sc == 1 ? "" : "s", hf, hf == 1 ? "" : "s",
                         count("special-area"), count("pssa"));
    }
  }
  return {};
}

ZoneTile securityTile(const RiskZoneSet& set, const RouteZones& route) {
  const std::vector<ZoneRow> rows = groupRows(set, "sec", ZoneScope::Route, &route, nullptr, std::nullopt);
  ZoneTile t;
  t.count = static_cast<int>(rows.size());
  if (rows.empty()) {
    t.text = "No piracy, war-risk or reporting areas on this route.";
    t.tone = "ok";
    return t;
  }
  t.tone = "warn";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RiskZone& z = set.zones[rows[i].zone];
    if (z.category == "hra" || z.category == "piracy" || z.category == "war-risk" || z.category == "warlike") t.tone = "bad";
    if (i < 2) t.text += (i ? " · " : "") + z.label;
  }
  if (rows.size() > 2) t.text += fmt::format(" · {} more", rows.size() - 2);
  return t;
}

ZoneTile environmentTile(const RiskZoneSet& set, const RouteZones& route, geo::DistanceUnit unit) {
  const std::vector<ZoneRow> rows = groupRows(set, "env", ZoneScope::Route, &route, nullptr, std::nullopt);
  ZoneTile t;
  t.count = static_cast<int>(rows.size());
  if (rows.empty()) {
    t.text = "No environmental area on this route.";
    return t;
  }
  const double e = std::min(route.totalNm, route.ecaNm);
  t.text = e >= 1 ? geo::distanceText(e, unit) + " inside ECAs" : "No ECA";
  if (const int w = countCategory(set, rows, "speed-zone"); w > 0)
    t.text += fmt::format(" · {} whale speed zone{}", w, w == 1 ? "" : "s");
  return t;
}

std::optional<std::size_t> cardZoneAt(const RiskZoneSet& set, double lat, double lon,
                                      const std::vector<std::string>& visibleCats, std::string_view selectedId) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < set.zones.size(); ++i) {
    const RiskZone& z = set.zones[i];
    const bool shown = z.id == selectedId || std::find(visibleCats.begin(), visibleCats.end(), z.category) != visibleCats.end();
    if (!shown || !riskZoneContains(z, lat, lon)) continue;
    if (!best || z.areaDeg2 < set.zones[*best].areaDeg2) best = i;
  }
  return best;
}

}  // namespace korvanta::zones

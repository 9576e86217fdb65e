// The zone lists, group sentences and overview tiles of the two zone groups ("sec": piracy and
// security, "env": environment), for each chart scope.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/coord_text.hpp"
#include "zones/risk_zones.hpp"

namespace korvanta::zones {

enum class ZoneScope { Route, View, Point, World };
std::optional<ZoneScope> zoneScopeOf(std::string_view name);  // "route", "view", "point", "world"

// A chart view: west/east may be unwrapped (east > west always); latitudes south < north.
struct ZoneView {
  double west = -180, south = -90, east = 180, north = 90;
};

// One row of a group list.
struct ZoneRow {
  std::size_t zone = 0;
  double nm = 0;        // distance inside (route scope)
  std::size_t first = 0;
};

// The zones of a group for a scope, in list order: route scope by category order then along the
// route; the other scopes by category order then label.
std::vector<ZoneRow> groupRows(const RiskZoneSet& set, std::string_view group, ZoneScope scope, const RouteZones* route,
                               const ZoneView* view, std::optional<geo::LatLon> point);

// "12" or "< 1" (route scope distance, in the unit), and the row's accessible ending
// " 12 nm of the route inside." / " Under 1 nm of the route inside.".
std::string rowDistance(double nm, geo::DistanceUnit unit);
std::string rowAccessibleEnding(double nm, geo::DistanceUnit unit);

std::string securitySentence(const RiskZoneSet& set, ZoneScope scope, const std::vector<ZoneRow>& rows);
// Route scope needs `route` (total and ECA distance).
std::string environmentSentence(const RiskZoneSet& set, ZoneScope scope, const std::vector<ZoneRow>& rows,
                                const RouteZones* route, geo::DistanceUnit unit);

// An along-the-route tile: count, text and tone ("ok", "warn", "bad"; "" for the environment).
struct ZoneTile {
  int count = 0;
  std::string text;
  std::string tone;
};
ZoneTile securityTile(const RiskZoneSet& set, const RouteZones& route);
ZoneTile environmentTile(const RiskZoneSet& set, const RouteZones& route, geo::DistanceUnit unit);

// The hover card's zone at a point: the smallest (by planar ring area) zone containing it whose
// category is visible or whose id is the selected one; none.
std::optional<std::size_t> cardZoneAt(const RiskZoneSet& set, double lat, double lon,
                                      const std::vector<std::string>& visibleCats, std::string_view selectedId);

}  // namespace korvanta::zones

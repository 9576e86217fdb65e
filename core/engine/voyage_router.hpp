// The voyage router: turns a list of stops into a ComputedRoute leg by leg, and answers the
// smaller requests that share its machinery ("nm", "extra", "snap").
//
// Legs that touch a free position go through the LegBuilder while a sea mask is loaded; every
// other leg is a node-to-node search. A leg the graph cannot serve becomes straight: counted as
// the great-circle distance between the stops and drawn as the two stop positions. A voyage
// answer is therefore always complete.
//
// Not re-entrant: the router and the graph's search scratch serve one request at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lane_graph.hpp"
#include "engine/leg_builder.hpp"
#include "engine/path_straightening.hpp"
#include "engine/route_cache.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::engine {

inline constexpr std::size_t kNodeJoinCacheLimit = 5000;
// Points of `wpts` closer than this to the one before in both coordinates are dropped, degrees.
inline constexpr double kWptDropDeg = 1e-6;

struct VoyageQuery {
  std::vector<RouteStop> stops;       // two or more
  std::vector<std::string> blocked;   // passage names to avoid
  bool useOpt = false;                // quickest at speedKn with the loaded current tables
  bool withHours = false;             // always set with useOpt
  double speedKn = 0;                 // 0 unless useOpt or withHours
  std::optional<std::string> month;   // the current month the hours assume
};

struct ComputedRoute {
  double totalNm = 0;
  std::vector<double> legNm;
  std::vector<geo::LonLat> coords;    // one continuous line, longitudes unwrapped
  std::vector<geo::LonLat> legPts;    // the stops' routing positions
  std::vector<std::string> passages;  // distinct, in order of first use
  std::vector<std::vector<std::string>> legPassages;
  std::vector<geo::LatLon> wpts;      // every stop and graph node passed
  std::optional<std::vector<double>> legHours;
  std::optional<double> totalHours;
};

// The answer to a "voyage" request: a route, none (fewer than two stops: `error` empty), or a
// failure with its text.
struct VoyageAnswer {
  std::optional<ComputedRoute> route;
  std::string error;
};

struct SnapAnswer {
  std::string node;
  double lat = 0;
  double lon = 0;
};

// "currents {month} are not loaded (have {loaded})".
std::string monthMismatchText(std::string_view month, std::optional<std::string_view> loaded);

class VoyageRouter {
 public:
  VoyageRouter(LaneGraph& graph, SeaMaskGetter mask);
  VoyageRouter(const VoyageRouter&) = delete;
  VoyageRouter& operator=(const VoyageRouter&) = delete;

  // "voyage".
  VoyageAnswer voyage(const VoyageQuery& query);
  // "nm": the total nm of the voyage with `blocked` avoided; none for fewer than two stops.
  std::optional<double> nm(const std::vector<RouteStop>& stops, const std::vector<std::string>& blocked);
  // "extra": the total nm with `name` blocked as well; legs whose known passages do not include
  // `name` contribute their known nm without a new search.
  std::optional<double> extra(const std::vector<RouteStop>& stops, const std::vector<std::string>& blocked,
                              std::string_view name, const std::vector<double>& legNm,
                              const std::vector<std::vector<std::string>>& legPassages);
  // "snap": the nearest node and its position; none for an empty graph.
  std::optional<SnapAnswer> snap(double lat, double lon) const;

  // The stop with a node known to the graph (the nearest node substituted when needed).
  RouteStop resolve(const RouteStop& stop) const;

  void setMonth(std::optional<std::string> key) { month_ = std::move(key); }
  const std::optional<std::string>& month() const { return month_; }

  LaneGraph& graph() { return graph_; }
  LegBuilder& legBuilder() { return legs_; }
  const SeaMask* mask() const { return mask_ ? mask_() : nullptr; }
  // The blocked-set key last handed to the graph (names sorted, joined by "|").
  const std::string& blockedKey() const { return blockedKey_; }

 private:
  void applyBlocked(const std::vector<std::string>& names);
  LegResult leg(const RouteStop& p, const RouteStop& w, const LegOptions& o);
  std::optional<LegResult> nodeLeg(const RouteStop& p, const RouteStop& w, const LegOptions& o);
  double legNm(const RouteStop& p, const RouteStop& w);
  // The path sailed as great circles where the sea mask allows (as it is without a mask).
  StraightPath straighten(const std::vector<std::string>& path, double speedKn);
  double nodeJoinNm(const RouteStop& s);

  LaneGraph& graph_;
  SeaMaskGetter mask_;
  LegBuilder legs_;
  std::optional<std::string> month_;
  std::string blockedKey_;
  BoundedCache<double> nodeJoin_{kNodeJoinCacheLimit};
};

// The names sorted and joined by "|" (the key of a blocked set).
std::string blockedSetKey(std::vector<std::string> names);

}  // namespace korvanta::engine

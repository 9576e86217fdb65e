// Current-optimised routing, engine side: the per-edge current tables of the lane graph built
// from a month's current field, the month loading that keeps them in step with the departure
// month, and the two request modes of a planned voyage.
//
// Per edge of stored length L nm: k = min(12, max(1, ⌈L/60⌉)) equal parts of the great circle
// between its end nodes, each sampled once at its middle. With (u, v) the field's east and
// north components (m/s) and (e, n) the part's unit direction (east = Δλ·cos φ_mid, north =
// Δφ), along = mean(u·e + v·n) and cross = mean|v·e − u·n|, in knots (× 1.94384).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lane_graph.hpp"
#include "engine/voyage_router.hpp"

namespace korvanta::engine {

inline constexpr int kMaxCurrentParts = 12;
inline constexpr double kCurrentPartNm = 60;

// A current's east and north components, metres per second.
struct CurrentSample {
  double eastMs = 0;
  double northMs = 0;
};

// A month's current field: none where there is no water or no data.
class CurrentField {
 public:
  virtual ~CurrentField() = default;
  virtual std::optional<CurrentSample> sample(double lon, double lat) const = 0;
};

// The number of parts an edge of `nm` is cut into.
int currentParts(double nm);

struct EdgeCurrentTables {
  std::vector<float> along;  // per edge, A→B, knots
  std::vector<float> cross;  // per edge, knots, ≥ 0
};
EdgeCurrentTables edgeCurrentTables(const LaneGraph& graph, const CurrentField& field);

// Builds the graph's current tables from the field, or removes them for none.
void setCurrents(LaneGraph& graph, const CurrentField* field);

// Where monthly fields come from: the manifest (month index 1…12 → key, in manifest order)
// and the field of a key (none when it cannot be loaded).
class CurrentMonthSource {
 public:
  virtual ~CurrentMonthSource() = default;
  virtual std::optional<std::vector<std::pair<int, std::string>>> manifest() = 0;
  virtual std::shared_ptr<const CurrentField> load(const std::string& key) = 0;
};

// The UTC month (1…12) of the ETD, or of now when there is none.
int departureMonth(std::optional<std::int64_t> etdMs, std::int64_t nowMs);
// The manifest's key of a month index, its first key when the index has none; none for an
// empty manifest.
std::optional<std::string> monthKeyOf(const std::vector<std::pair<int, std::string>>& manifest, int month);

// Makes the graph's tables match the departure month: when the month's key differs from the
// router's month, loads the field, sets the tables and the router's month. False on any failure,
// the previous tables left in place.
bool loadCurrentMonth(VoyageRouter& router, CurrentMonthSource& source, std::optional<std::int64_t> etdMs,
                      std::int64_t nowMs);

enum class RequestMode { Auto, Dist };

// The "voyage" request of a plan. Auto: optimise when optimisation is in effect (switched on
// and a month loaded) and the speed is positive. Dist: the shortest route, with hours under the
// loaded month's currents when a month is loaded and the speed positive.
VoyageQuery planQuery(RequestMode mode, std::vector<RouteStop> stops, std::vector<std::string> blocked,
                      bool optimiseOn, const std::optional<std::string>& loadedMonth, double speedKn);

// max(0, dist hours − optimised hours), or none when either route has no hours.
std::optional<double> savedHours(const ComputedRoute& optimised, const ComputedRoute& dist);

}  // namespace korvanta::engine

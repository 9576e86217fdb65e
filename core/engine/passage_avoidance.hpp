// Passage avoidance, engine side: the passage gates of a loaded graph, the chokepoint families
// that describe a route ("Via Suez Canal"), the extra distance a blocked passage adds and its
// text, and the memo of route totals per blocked set.
//
// Passage names are those of the lane graph after the merge of the separately named Panama
// Canal locks into "Panama Canal" (mergedPassageName); names read back from saved voyages,
// shared links and the settings go through mergePassageNames.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lane_graph.hpp"
#include "engine/voyage_router.hpp"
#include "geo/coord_text.hpp"

namespace korvanta::engine {

// A lock on the chart: one per passage name of the graph.
struct PassageGate {
  std::string name;
  double lat = 0;
  double lon = 0;
};

// One gate per name in `passageLoc` or among the passage keys, placed at its `passageLoc`
// entry or else at the mean of the end nodes of its keys (longitudes brought within 180° of the
// first such node and the mean wrapped back). Sorted by name, letters compared without case.
std::vector<PassageGate> passageGates(const LaneGraph& graph);

// Names through the merge table, first occurrence kept, order otherwise unchanged.
std::vector<std::string> mergePassageNames(std::span<const std::string> names);

struct ChokepointFamily {
  std::string_view text;     // "Via Suez Canal"
  std::string_view keyword;  // "suez": matches every passage name containing it (lower case)
};
// The fixed table, in display order.
std::span<const ChokepointFamily> chokepointFamilyTable();
// The families with at least one matching passage among the graph's names.
std::vector<ChokepointFamily> chokepointFamilies(const LaneGraph& graph);
// The texts of the families (of `families`, in their order) that match any of the passages.
std::vector<std::string> familiesOf(std::span<const std::string> passages,
                                    std::span<const ChokepointFamily> families);

// The text of an extra distance: "+{d}" above 1 nm, "alt route" at 1 nm or less, empty while
// unknown.
inline constexpr double kAltRouteMaxNm = 1.0;
std::string extraText(std::optional<double> extraNm, geo::DistanceUnit unit = geo::DistanceUnit::Nm);

// Route totals per blocked set for one stop list; emptied when the stop list changes.
class ExtraDistanceMemo {
 public:
  // Empties the memo when the stops differ (by node and position) from the last ones seen.
  void useStops(const std::vector<RouteStop>& stops);
  std::optional<double> find(const std::string& blockedKey) const;
  void put(const std::string& blockedKey, double totalNm) { totals_[blockedKey] = totalNm; }
  std::size_t size() const { return totals_.size(); }

 private:
  std::string stopsKey_;
  std::map<std::string, double> totals_;
};

// The route a passage is priced against.
struct PricedRoute {
  std::vector<RouteStop> stops;
  std::vector<std::string> blocked;
  double totalNm = 0;
  std::vector<double> legNm;
  std::vector<std::vector<std::string>> legPassages;
  bool optimised = false;  // planned for time with currents
};

// The nm that blocking `name` would add to the route, or none when it cannot be known. Without
// current optimisation: an "extra" request minus the route's total; with it: the difference of
// two "nm" requests. Totals are memoised by their blocked-set key.
std::optional<double> extraNm(VoyageRouter& router, const PricedRoute& route, std::string_view name,
                              ExtraDistanceMemo& memo);

}  // namespace korvanta::engine

// The lane graph's tables, lookups and spatial joins; see lane_graph.hpp for the numbering
// rules and the distance metric. The searches live in graph_search.cpp.
#include "engine/lane_graph.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace korvanta::engine {
namespace {

using geo::LatLon;

// The single name that the lock passages below are folded into.
constexpr std::string_view kMergedPanama = "Panama Canal";
// Names that are treated as parts of the canal. mergedPassageName maps each to kMergedPanama, and
// the constructor drops their passageLoc entries.
constexpr std::string_view kPanamaLocks[] = {"Panama Canal Cocoli locks", "Panama Canal Miraflores locks",
                                             "Panama Canal Aguas Claras Locks"};

// Lane-core nodes end a one-way edge of at most this stored length (nm): the short segments
// inside a traffic separation scheme, which a free position must never join.
constexpr double kLaneCoreMaxNm = 25.0;
// Degrees of latitude per nm, and the slack that makes the squared-degree bound generous.
constexpr double kNmPerDeg = 60.0;
// The radius in degrees of latitude is widened by 1.5 and then squared for comparison with degSq.
// For example, 60 nm is 1°, ×1.5 gives 1.5°, and the bound is 2.25.
constexpr double kBoundSlack = 1.5;

// A linear scan of the three lock names.
bool isMergedAway(std::string_view name) {
  return std::find(std::begin(kPanamaLocks), std::end(kPanamaLocks), name) != std::end(kPanamaLocks);
}

// Wraps a name in double quotes for the error texts below.
std::string inQuotes(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  out.append(s);
  out.push_back('"');
  return out;
}

// Squared equirectangular distance in degrees from the queried position (cosPhi = cos of its
// latitude) to a node.
double degSq(double qLat, double qLon, double cosPhi, double lat, double lon) {
  // The longitude gap is taken the short way round the antimeridian: 179 and −179 give 358, which
  // becomes 2°. It is then scaled by cos φ, so at 60° a 2° gap counts as 1°.
  const double dLat = lat - qLat;
  double dLon = std::abs(lon - qLon);
  if (dLon > 180.0) dLon = 360.0 - dLon;
  dLon *= cosPhi;
  return dLat * dLat + dLon * dLon;
}

double boundSq(double radiusNm) {
  const double b = radiusNm / kNmPerDeg * kBoundSlack;
  return b * b;
}

// Longitude is only required to be finite; latitude must also lie within ±90.
bool validLatLon(LatLon p) { return std::isfinite(p.lat) && std::isfinite(p.lon) && std::abs(p.lat) <= 90.0; }

}  // namespace

// Names other than the locks come back as the same view. The result refers either to the argument
// or to the static canal name.
std::string_view mergedPassageName(std::string_view name) {
  return isMergedAway(name) ? kMergedPanama : name;
}

// The largest of three radii. A nearest node at 10 nm gives max(25, 160, 120) = 160, at 100 nm it
// gives 250, and at 200 nm it gives 500.
double fanRadiusNm(double nearestNm) { return std::max({2.5 * nearestNm, nearestNm + 150.0, 120.0}); }

TablesOrError toGraphTables(LaneGraphData data) {
  // Every error text is prefixed with "graph data set: ".
  auto fail = [](std::string text) { return TablesOrError{std::nullopt, "graph data set: " + std::move(text)}; };
  GraphTables t;
  const std::size_t n = data.nodes.size();
  t.ids.reserve(n);
  t.lat.reserve(n);
  t.lon.reserve(n);
  // Node id to node number, keyed by views into data.nodes' strings. These views are used only
  // until the ids are moved out at the end.
  std::unordered_map<std::string_view, std::int32_t> index;
  index.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The ids are moved into the tables below; the views stay on the data's strings.
    if (!index.emplace(data.nodes[i].id, static_cast<std::int32_t>(i)).second)
      return fail("duplicate node id " + inQuotes(data.nodes[i].id));
    t.lat.push_back(data.nodes[i].pos.lat);
    t.lon.push_back(data.nodes[i].pos.lon);
  }
  // Unknown ids give kNoNode.
  auto find = [&](std::string_view id) {
    const auto it = index.find(id);
    return it == index.end() ? kNoNode : it->second;
  };

  const std::size_t m = data.edges.size();
  t.endA.reserve(m);
  t.endB.reserve(m);
  t.nm.reserve(m);
  for (std::size_t e = 0; e < m; ++e) {
    const LaneGraphData::Edge& edge = data.edges[e];
    const std::int32_t a = find(edge.a);
    const std::int32_t b = find(edge.b);
    // The error names the first end that is unknown, A before B.
    if (a == kNoNode || b == kNoNode)
      return fail("edge " + std::to_string(e) + " names unknown node " + inQuotes(a == kNoNode ? edge.a : edge.b));
    t.endA.push_back(a);
    t.endB.push_back(b);
    t.nm.push_back(edge.nm);
  }
  // One-way indices are passed on unchecked; buildAdjacency ignores the ones that are out of
  // range.
  t.oneway = std::move(data.oneway);

  std::unordered_set<std::string_view> keys;
  std::unordered_map<std::string_view, std::int32_t> nameIndex;
  for (const LaneGraphData::Passage& p : data.passages) {
    if (!keys.insert(p.key).second) return fail("duplicate passage key " + inQuotes(p.key));
    std::int32_t a = kNoNode;
    std::int32_t b = kNoNode;
    // A key of the form "A|B" names its two end nodes. A key without a bar, or one with an unknown
    // id, leaves kNoNode on that side.
    const std::size_t bar = p.key.find('|');
    if (bar != std::string::npos) {
      a = find(std::string_view(p.key).substr(0, bar));
      b = find(std::string_view(p.key).substr(bar + 1));
    }
    // Names are deduplicated in order of first appearance, and passN points into them. The names
    // X, Y, X give names [X, Y] and passN [0, 1, 0].
    const auto [it, added] = nameIndex.emplace(p.name, static_cast<std::int32_t>(t.names.size()));
    if (added) t.names.push_back(p.name);
    t.passA.push_back(a);
    t.passB.push_back(b);
    t.passN.push_back(it->second);
  }

  // Each passageLoc name may appear only once.
  std::unordered_set<std::string_view> locNames;
  for (const LaneGraphData::Location& loc : data.passageLoc) {
    if (!locNames.insert(loc.name).second) return fail("duplicate passageLoc entry " + inQuotes(loc.name));
  }
  t.passageLoc = std::move(data.passageLoc);

  // The ids are moved last, after every lookup through `index`, whose views refer to these
  // strings.
  for (LaneGraphData::Node& node : data.nodes) t.ids.push_back(std::move(node.id));
  // The shared check also covers positions, edge lengths and the ranges of the tables.
  std::string error = checkGraphTables(t);
  if (!error.empty()) return {std::nullopt, std::move(error)};
  return {std::move(t), {}};
}

// Validates any GraphTables, and the constructor calls it too. It returns an empty string when the
// tables are sound and otherwise a single sentence about the first problem found.
std::string checkGraphTables(const GraphTables& t) {
  const std::string prefix = "graph data set: ";
  const std::size_t n = t.ids.size();
  if (t.lat.size() != n || t.lon.size() != n) return prefix + "ids, lat and lon differ in length";
  const std::size_t m = t.endA.size();
  if (t.endB.size() != m || t.nm.size() != m) return prefix + "endA, endB and nm differ in length";
  if (t.passB.size() != t.passA.size() || t.passN.size() != t.passA.size())
    return prefix + "passA, passB and passN differ in length";
  // Node numbers, together with the extra offset slot, must fit int32. Edges stay below half the
  // maximum because e2half_ holds two entries per edge.
  if (n >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      m >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2))
    return prefix + "too many nodes or edges";

  std::unordered_set<std::string_view> seen;
  seen.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen.insert(t.ids[i]).second) return prefix + "duplicate node id " + inQuotes(t.ids[i]);
    if (!validLatLon({t.lat[i], t.lon[i]}))
      return prefix + "node " + inQuotes(t.ids[i]) + " has no valid position";
  }
  // kNoNode fails this test, which is why the passage checks below allow kNoNode explicitly.
  const auto nodeOk = [n](std::int32_t v) { return v >= 0 && static_cast<std::size_t>(v) < n; };
  for (std::size_t e = 0; e < m; ++e) {
    if (!nodeOk(t.endA[e]) || !nodeOk(t.endB[e]))
      return prefix + "edge " + std::to_string(e) + " names an unknown node";
    if (!std::isfinite(t.nm[e]) || t.nm[e] < 0)
      return prefix + "edge " + std::to_string(e) + " has no valid length";
  }
  for (std::size_t k = 0; k < t.passA.size(); ++k) {
    if ((t.passA[k] != kNoNode && !nodeOk(t.passA[k])) || (t.passB[k] != kNoNode && !nodeOk(t.passB[k])))
      return prefix + "passage key " + std::to_string(k) + " has a node number out of range";
    // Every passage must point at one of the deduplicated names.
    if (t.passN[k] < 0 || static_cast<std::size_t>(t.passN[k]) >= t.names.size())
      return prefix + "passage key " + std::to_string(k) + " has no name";
  }
  for (const LaneGraphData::Location& loc : t.passageLoc) {
    if (!validLatLon(loc.pos)) return prefix + "passageLoc " + inQuotes(loc.name) + " has no valid position";
  }
  return {};
}

// An empty graph with one offset, one blocked flag and name slot 0. That slot is a placeholder,
// because passage numbers start at 1.
LaneGraph::LaneGraph() {
  off_.assign(1, 0);
  passNames_.assign(1, std::string());
  blocked_.assign(1, 0);
  allocateScratch();
}

// Converts through a lambda and delegates to the table constructor. A conversion error is thrown
// as std::invalid_argument.
LaneGraph::LaneGraph(const LaneGraphData& data) : LaneGraph([&data] {
  TablesOrError converted = toGraphTables(data);
  if (!converted.tables) throw std::invalid_argument(converted.error);
  return std::move(*converted.tables);
}()) {}

// The tables are checked before anything is moved, so an invalid set throws without building
// anything.
LaneGraph::LaneGraph(GraphTables t) {
  if (std::string error = checkGraphTables(t); !error.empty()) throw std::invalid_argument(error);
  nodeCount_ = static_cast<int>(t.ids.size());
  edgeCount_ = static_cast<int>(t.endA.size());
  ids_ = std::move(t.ids);
  lat_ = std::move(t.lat);
  lon_ = std::move(t.lon);
  // The id index reads ids_, so it is built after the ids are moved in.
  buildIdIndex();
  endA_ = std::move(t.endA);
  endB_ = std::move(t.endB);
  // The adjacency reads endA_ and endB_, which must already be in place.
  buildAdjacency(t.oneway, t.nm);

  // Merge the lock names into their canal, keeping names distinct in order of first appearance.
  std::unordered_map<std::string, std::int32_t> merged;
  // remap maps each old name index to its merged index. For example, [Cocoli locks, Panama Canal,
  // Suez] gives names_ [Panama Canal, Suez] and remap [0, 0, 1].
  std::vector<std::int32_t> remap(t.names.size());
  for (std::size_t i = 0; i < t.names.size(); ++i) {
    std::string name(mergedPassageName(t.names[i]));
    const auto [it, added] = merged.emplace(name, static_cast<std::int32_t>(names_.size()));
    if (added) names_.push_back(std::move(name));
    remap[i] = it->second;
  }
  passA_ = std::move(t.passA);
  passB_ = std::move(t.passB);
  passN_ = std::move(t.passN);
  for (std::int32_t& name : passN_) name = remap[name];
  for (LaneGraphData::Location& loc : t.passageLoc) {
    if (!isMergedAway(loc.name)) passageLoc_.push_back(std::move(loc));
  }

  // Passages are labelled only after the names are merged, so all three locks share the canal's
  // number.
  labelPassages();
  // One flag per passage number, including the placeholder slot 0.
  blocked_.assign(passNames_.size(), 0);
  allocateScratch();
}

// Lays out the half-edges in CSR form: node i's outgoing halves are off_[i] … off_[i+1]. A two-way
// edge gives one half at each end, and a one-way edge gives only the A→B half.
void LaneGraph::buildAdjacency(const std::vector<std::int64_t>& oneway, const std::vector<double>& nm) {
  std::vector<std::uint8_t> isOneway(edgeCount_, 0);
  // Indices out of range are ignored, and a repeated index is harmless.
  for (const std::int64_t e : oneway) {
    if (e >= 0 && e < edgeCount_) isOneway[static_cast<std::size_t>(e)] = 1;
  }
  // Counting pass, then a filling pass in edge order: each node's block keeps edge order.
  off_.assign(nodeCount_ + 1, 0);
  // Counts go into slot i + 1 so that the prefix sum turns them into start offsets. For 3 nodes,
  // with 0–1 two-way and 1→2 one-way, the counts are [0,1,2,0] and the offsets become [0,1,3,3].
  for (int e = 0; e < edgeCount_; ++e) {
    ++off_[endA_[e] + 1];
    if (!isOneway[e]) ++off_[endB_[e] + 1];
  }
  for (int i = 0; i < nodeCount_; ++i) off_[i + 1] += off_[i];
  const std::size_t halves = off_[nodeCount_];
  to_.resize(halves);
  w_.resize(halves);
  passId_.assign(halves, kNoPassage);
  // Two slots per edge: the forward half, then the backward half or kNoHalfEdge.
  e2half_.resize(2 * static_cast<std::size_t>(edgeCount_));
  laneNode_.assign(nodeCount_, 0);
  laneCore_.assign(nodeCount_, 0);
  // The next free half-edge slot of each node, starting at its block's start.
  std::vector<std::int32_t> cursor(off_.begin(), off_.end() - 1);
  for (int e = 0; e < edgeCount_; ++e) {
    const std::int32_t a = endA_[e];
    const std::int32_t b = endB_[e];
    const std::int32_t forward = cursor[a]++;
    to_[forward] = b;
    w_[forward] = nm[e];
    e2half_[2 * e] = forward;
    if (isOneway[e]) {
      e2half_[2 * e + 1] = kNoHalfEdge;
      // Both ends of every one-way edge are lane nodes, and fanOf skips lane nodes.
      laneNode_[a] = laneNode_[b] = 1;
      // Ends of short one-way edges are lane-core nodes, and nearestJoins skips those.
      if (nm[e] <= kLaneCoreMaxNm) laneCore_[a] = laneCore_[b] = 1;
    } else {
      const std::int32_t backward = cursor[b]++;
      to_[backward] = a;
      w_[backward] = nm[e];
      e2half_[2 * e + 1] = backward;
    }
  }
}

void LaneGraph::labelPassages() {
  // Name index per half-edge; later keys overwrite earlier ones.
  std::vector<std::int32_t> halfName(to_.size(), -1);
  for (std::size_t k = 0; k < passA_.size(); ++k) {
    const std::int32_t a = passA_[k];
    const std::int32_t b = passB_[k];
    // A pair is labelled only from a key whose first id sorts no later than its second. Keys with
    // an unknown end are skipped. Every half between the two nodes, in both directions and
    // including parallel edges, takes the name.
    if (a == kNoNode || b == kNoNode || ids_[a] > ids_[b]) continue;
    for (std::int32_t h = off_[a]; h < off_[a + 1]; ++h) {
      if (to_[h] == b) halfName[h] = passN_[k];
    }
    for (std::int32_t h = off_[b]; h < off_[b + 1]; ++h) {
      if (to_[h] == a) halfName[h] = passN_[k];
    }
  }
  // Passage numbers in order of the lowest edge index carrying each name.
  std::vector<std::int32_t> number(names_.size(), kNoPassage);
  // Slot 0 stays a placeholder, so real passage numbers start at 1.
  passNames_.assign(1, std::string());
  // e2half_ is walked in edge order, forward half before backward. If edge 2 carries X and edge 5
  // carries Y, X gets number 1 and Y gets 2.
  for (std::size_t h2 = 0; h2 < e2half_.size(); ++h2) {
    const std::int32_t h = e2half_[h2];
    if (h == kNoHalfEdge || halfName[h] < 0) continue;
    std::int32_t& num = number[halfName[h]];
    if (num == kNoPassage) {
      num = static_cast<std::int32_t>(passNames_.size());
      passNames_.push_back(names_[halfName[h]]);
    }
    passId_[h] = num;
  }
}

void LaneGraph::allocateScratch() {
  // One slot more than the node count.
  const std::size_t slots = static_cast<std::size_t>(nodeCount_) + 1;
  scratch_.assign(slots, NodeScratch{});
  joinStamp_.assign(slots, 0);
  joinNm_.assign(slots, 0.0);
  generation_ = 0;
}

namespace {

// A 32-bit FNV-1a hash of the id's bytes.
std::uint32_t idHash(std::string_view id) {
  std::uint32_t h = 2166136261u;
  for (const char c : id) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

}  // namespace

// An open-addressing table with linear probing. Its size is a power of two at least twice the node
// count, so there is always an empty slot to end a probe. Five nodes give 16 slots.
void LaneGraph::buildIdIndex() {
  std::size_t size = 2;
  while (size < 2 * ids_.size()) size *= 2;
  idSlots_.assign(size, IdSlot{});
  const std::size_t mask = size - 1;
  for (int i = 0; i < nodeCount_; ++i) {
    const std::uint32_t h = idHash(ids_[i]);
    std::size_t at = h & mask;
    // A repeated id keeps its first node.
    bool seen = false;
    // Probing walks on until it reaches an empty slot. The hash is compared before the strings to
    // skip most string comparisons.
    for (; idSlots_[at].node != kNoNode; at = (at + 1) & mask) {
      if (idSlots_[at].hash == h && ids_[idSlots_[at].node] == ids_[i]) {
        seen = true;
        break;
      }
    }
    if (!seen) idSlots_[at] = {h, i};
  }
}

int LaneGraph::nodeNumber(std::string_view id) const {
  // The default graph never builds the table, so every lookup in it fails.
  if (idSlots_.empty()) return kNoNode;
  const std::uint32_t h = idHash(id);
  const std::size_t mask = idSlots_.size() - 1;
  // This terminates because the table is never full.
  for (std::size_t at = h & mask; idSlots_[at].node != kNoNode; at = (at + 1) & mask) {
    if (idSlots_[at].hash == h && ids_[idSlots_[at].node] == id) return idSlots_[at].node;
  }
  return kNoNode;
}

LatLon LaneGraph::pos(std::string_view id) const {
  const int n = nodeNumber(id);
  // An unknown id gives (0, 0), which looks the same as a node at that position.
  return n == kNoNode ? LatLon{0, 0} : nodePos(n);
}

// Returns the first half in the node's block, which keeps edge order, or kNoHalfEdge.
int LaneGraph::firstHalfEdge(int from, int to) const {
  for (std::int32_t h = off_[from]; h < off_[from + 1]; ++h) {
    if (to_[h] == to) return h;
  }
  return kNoHalfEdge;
}

std::string LaneGraph::nearest(LatLon p) const {
  // Returns an empty id for an empty graph. Otherwise it scans every node, and the strict
  // comparison keeps the lowest number on a tie.
  if (nodeCount_ == 0) return {};
  const double cosPhi = std::cos(p.lat * geo::kDegToRad);
  int best = 0;
  double bestD = degSq(p.lat, p.lon, cosPhi, lat_[0], lon_[0]);
  for (int i = 1; i < nodeCount_; ++i) {
    const double d = degSq(p.lat, p.lon, cosPhi, lat_[i], lon_[i]);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return ids_[best];
}

std::vector<JoinLink> LaneGraph::nearestJoins(LatLon p, int count, double maxNm) const {
  // A count of zero or less, and a negative or NaN maxNm, all give no joins.
  if (count <= 0 || !(maxNm >= 0)) return {};
  const std::size_t cap = static_cast<std::size_t>(count);
  const double bound = boundSq(maxNm);
  const double cosPhi = std::cos(p.lat * geo::kDegToRad);
  std::vector<std::pair<double, int>> held;  // (d², node), d² ascending, ties in arrival order
  for (int i = 0; i < nodeCount_; ++i) {
    const double dLat = lat_[i] - p.lat;
    // A latitude gap that alone exceeds the bound rejects the node before the full distance is
    // computed.
    if (dLat * dLat > bound) continue;
    const double d = degSq(p.lat, p.lon, cosPhi, lat_[i], lon_[i]);
    // Lane-core nodes and nodes with no outgoing half cannot be joined.
    if (d > bound || laneCore_[i] || outDegree(i) == 0) continue;
    // Once the list is full, a node must be strictly closer than the worst one held, so an equal
    // distance keeps the earlier node.
    if (held.size() >= cap && !(d < held.back().first)) continue;
    // upper_bound places a node after existing entries at the same distance.
    const auto at = std::upper_bound(held.begin(), held.end(), d,
                                     [](double v, const std::pair<double, int>& e) { return v < e.first; });
    held.insert(at, {d, i});
    if (held.size() > cap) held.pop_back();
  }
  std::vector<JoinLink> joins;
  // The list stays in degSq order. The great-circle check against maxNm may drop entries, so fewer
  // than `count` joins can come back.
  for (const auto& [d, i] : held) {
    const double nm = geo::gcDistanceNm(p.lat, p.lon, lat_[i], lon_[i]);
    if (nm <= maxNm) joins.push_back({ids_[i], nm});
  }
  return joins;
}

// Not const, because it reuses the member buffers fanD2_ and fanCandidates_ between calls.
std::vector<JoinLink> LaneGraph::fanOf(LatLon p, const LineTest& test, int sectors, int perSector, int maxTests) {
  if (nodeCount_ == 0 || sectors < 1 || perSector < 1 || maxTests < 1) return {};
  fanD2_.resize(nodeCount_);
  const double cosPhi = std::cos(p.lat * geo::kDegToRad);
  double dmin = std::numeric_limits<double>::infinity();
  for (int i = 0; i < nodeCount_; ++i) {
    const double d = degSq(p.lat, p.lon, cosPhi, lat_[i], lon_[i]);
    fanD2_[i] = d;
    // dmin counts only nodes that are not lane nodes. When every node is a lane node, the fan is
    // empty.
    if (!laneNode_[i] && d < dmin) dmin = d;
  }
  if (dmin == std::numeric_limits<double>::infinity()) return {};

  // The nearest such node's distance in degrees, at 60 nm per degree, sets the search radius.
  const double radiusNm = fanRadiusNm(std::sqrt(dmin) * kNmPerDeg);
  const double bound = boundSq(radiusNm);
  fanCandidates_.clear();
  for (int i = 0; i < nodeCount_; ++i) {
    if (laneNode_[i] || fanD2_[i] > bound) continue;
    fanCandidates_.push_back({geo::gcDistanceNm(p.lat, p.lon, lat_[i], lon_[i]), i});
  }
  // Nodes were collected in number order, so ordering equal distances by number is the stable sort.
  std::sort(fanCandidates_.begin(), fanCandidates_.end());

  std::vector<JoinLink> fan;
  std::vector<int> accepted(sectors, 0);
  int fullSectors = 0;
  int tests = 0;
  for (const auto& [nm, i] : fanCandidates_) {
    // Candidates are sorted, so the first one beyond the radius ends the walk. The walk also stops
    // after maxTests tests or once every sector is full.
    if (nm > radiusNm || tests >= maxTests || fullSectors >= sectors) break;
    // Dead ends are skipped without using up a test.
    if (outDegree(i) == 0) continue;
    const double theta = geo::initialBearing(p.lat, p.lon, lat_[i], lon_[i]);
    // The bearing in radians becomes a fraction of a turn in [0, 1). Adding 1 before fmod handles
    // negative bearings: −π/2 gives 0.75, which is sector 6 of 8. min keeps a rounding result of
    // exactly `sectors` in range.
    const double turn = std::fmod(theta / (2 * geo::kPi) + 1.0, 1.0);
    const int sector = std::min(static_cast<int>(std::floor(turn * sectors)), sectors - 1);
    if (accepted[sector] >= perSector) continue;
    // A test is counted even when it rejects the node. Candidates in a sector that is already full
    // are not counted.
    ++tests;
    // When `test` converts to false, every candidate is accepted without a call.
    if (test && !test(nodePos(i))) continue;
    fan.push_back({ids_[i], nm});
    if (++accepted[sector] == perSector) ++fullSectors;
  }
  return fan;
}

// One-way edges no longer than maxNm, flattened as lat, lon, lat, lon for each edge.
std::vector<double> LaneGraph::laneEdges(double maxNm) const {
  std::vector<double> out;
  for (int e = 0; e < edgeCount_; ++e) {
    if (e2half_[2 * e + 1] != kNoHalfEdge) continue;
    const int a = endA_[e];
    const int b = endB_[e];
    if (geo::gcDistanceNm(lat_[a], lon_[a], lat_[b], lon_[b]) > maxNm) continue;
    out.insert(out.end(), {lat_[a], lon_[a], lat_[b], lon_[b]});
  }
  return out;
}

std::vector<std::string> LaneGraph::passagesOf(std::span<const std::string> path) const {
  std::vector<std::string> out;
  std::int32_t lastAdded = kNoPassage;
  // b carries over as the next pair's first end. Pairs with an unknown id, or with no half between
  // them, are skipped.
  int b = path.empty() ? kNoNode : nodeNumber(path[0]);
  for (std::size_t i = 1; i < path.size(); ++i) {
    const int a = b;
    b = nodeNumber(path[i]);
    if (a == kNoNode || b == kNoNode) continue;
    const int h = firstHalfEdge(a, b);
    if (h == kNoHalfEdge) continue;
    const std::int32_t passage = passId_[h];
    // lastAdded is not reset by unnamed legs. Passages 3, 4, 3 give three names, but 3, none, 3
    // gives one.
    if (passage == kNoPassage || passage == lastAdded) continue;
    out.push_back(passNames_[passage]);
    lastAdded = passage;
  }
  return out;
}

std::vector<geo::LonLat> LaneGraph::geometry(std::span<const std::string> path) const {
  std::vector<int> nodes;
  nodes.reserve(path.size());
  // Unknown ids are dropped, which joins their neighbours directly.
  for (const std::string& id : path) {
    const int n = nodeNumber(id);
    if (n != kNoNode) nodes.push_back(n);
  }
  std::vector<geo::LonLat> line;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const int a = nodes[i - 1];
    const int b = nodes[i];
    for (geo::LonLat pt : geo::gcPolyline(lat_[a], lon_[a], lat_[b], lon_[b])) {
      if (!line.empty()) {
        // Each point's longitude is passed through geo::nearestLon against the previous point's. A
        // point equal to the previous one, such as the end shared by two legs, is dropped.
        pt.lon = geo::nearestLon(pt.lon, line.back().lon);
        if (pt == line.back()) continue;
      }
      line.push_back(pt);
    }
  }
  return line;
}

void LaneGraph::setBlocked(std::span<const std::string> names) {
  // Every call starts from a clear set. Names that match no passage are ignored, and slot 0 is
  // never matched.
  std::fill(blocked_.begin(), blocked_.end(), 0);
  anyBlocked_ = false;
  for (const std::string& name : names) {
    for (std::size_t p = 1; p < passNames_.size(); ++p) {
      if (passNames_[p] == name) {
        blocked_[p] = 1;
        anyBlocked_ = true;
      }
    }
  }
}

bool LaneGraph::setCurrentTables(std::span<const float> alongPerEdge, std::span<const float> crossPerEdge) {
  // Each table must have one value per edge.
  if (alongPerEdge.size() != static_cast<std::size_t>(edgeCount_) ||
      crossPerEdge.size() != static_cast<std::size_t>(edgeCount_))
    return false;
  // All values are checked before anything changes, so a refused call keeps the previous tables.
  for (std::size_t e = 0; e < alongPerEdge.size(); ++e) {
    if (!std::isfinite(alongPerEdge[e]) || !std::isfinite(crossPerEdge[e]) || crossPerEdge[e] < 0) return false;
  }
  along_.assign(to_.size(), 0.0f);
  cross_.assign(to_.size(), 0.0f);
  maxAlongKn_ = 0;
  for (int e = 0; e < edgeCount_; ++e) {
    const float a = alongPerEdge[e];
    const float c = crossPerEdge[e];
    // The forward half takes `along` as given, and the backward half takes its negation. Both
    // halves share the cross value.
    along_[e2half_[2 * e]] = a;
    cross_[e2half_[2 * e]] = c;
    if (const std::int32_t back = e2half_[2 * e + 1]; back != kNoHalfEdge) {
      along_[back] = -a;
      cross_[back] = c;
    }
    // The largest along-edge current in either direction.
    maxAlongKn_ = std::max(maxAlongKn_, static_cast<double>(std::abs(a)));
  }
  hasCurrents_ = true;
  return true;
}

void LaneGraph::clearCurrentTables() {
  along_.clear();
  cross_.clear();
  maxAlongKn_ = 0;
  hasCurrents_ = false;
}

double LaneGraph::sog(int halfEdge, double speedKn) const {
  // Without currents, the speed is only floored at kMinSogKn.
  if (!hasCurrents_) return std::max(kMinSogKn, speedKn);
  const double c = crossKn(halfEdge);
  // The cross current uses up part of the speed: 10 kn with 6 kn across keeps 8, and an along
  // current of 2 gives 10. When the cross current is at least the speed, only the along current
  // remains, floored at kMinSogKn.
  const double keep = speedKn > c ? std::sqrt(speedKn * speedKn - c * c) : 0.0;
  return std::max(kMinSogKn, keep + alongKn(halfEdge));
}

}  // namespace korvanta::engine

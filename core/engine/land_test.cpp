// The coastline index and point-in-land test; see land_test.hpp for the method.
#include "engine/land_test.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "engine/land_file.hpp"

namespace korvanta::engine {
namespace {

using nlohmann::json;

// Bands −1800 … 1800 cover latitudes −90 … 90 (band 1800 holds only φ = 90 itself).
constexpr int kMinBand = -1800;
constexpr int kMaxBand = 1800;
constexpr std::size_t kBandCount = kMaxBand - kMinBand + 1;

// Paces work against a deadline, looked at between groups of work: the time is up when a group
// twice as long as the longest so far would no longer fit (page faults and frees make groups
// uneven). Without a deadline the time is never up.
class GroupPacer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit GroupPacer(const Clock::time_point* deadline)
      : deadline_(deadline), groupStart_(deadline != nullptr ? Clock::now() : Clock::time_point{}) {}

  // Called after each group.
  bool timeUp() {
    if (deadline_ == nullptr) return false;
    const auto now = Clock::now();
    longest_ = std::max(longest_, now - groupStart_);
    if (now + 2 * longest_ > *deadline_) return true;
    groupStart_ = now;
    return false;
  }

 private:
  const Clock::time_point* deadline_;
  Clock::time_point groupStart_;
  Clock::duration longest_{};
};

// The band slot of a finite latitude: ⌊φ / 0.05⌋, clamped to the bands that exist.
std::size_t bandSlot(double lat) {
  const double band = std::clamp(std::floor(lat / kLandBandDeg), double{kMinBand}, double{kMaxBand});
  return static_cast<std::size_t>(static_cast<int>(band) - kMinBand);
}

// Pushes the members of node[key] (when it is an array) so that they pop in document order.
void pushMembers(const json& node, const char* key, std::vector<const json*>& stack) {
  const auto it = node.find(key);
  if (it == node.end() || !it->is_array()) return;
  for (auto m = it->rbegin(); m != it->rend(); ++m) stack.push_back(&*m);
}

// A position: an array of at least two finite numbers, longitude first.
bool readPosition(const json& pos, double& lon, double& lat) {
  if (!pos.is_array() || pos.size() < 2 || !pos[0].is_number() || !pos[1].is_number()) return false;
  lon = pos[0].get<double>();
  lat = pos[1].get<double>();
  return std::isfinite(lon) && std::isfinite(lat);
}

// Appends a polygon's rings (a non-empty array); a ring that is not an array has no positions.
void addPolygon(const json& rings, LandShapes& shapes) {
  shapes.polygonRings.push_back(static_cast<std::uint32_t>(rings.size()));
  for (const json& ring : rings) {
    std::uint32_t count = 0;
    if (ring.is_array()) {
      for (const json& position : ring) {
        double lon = 0, lat = 0;
        if (!readPosition(position, lon, lat)) continue;
        shapes.coords.push_back(lon);
        shapes.coords.push_back(lat);
        ++count;
      }
    }
    shapes.ringPositions.push_back(count);
  }
}

}  // namespace

// A Feature's geometry, the members of a FeatureCollection and of a GeometryCollection are
// searched (without recursion, so that a deeply nested document cannot exhaust the stack);
// a Polygon's ring array, or each member of a MultiPolygon's, is a polygon.
LandShapes readLandShapes(const json& document) {
  LandShapes shapes;
  std::vector<const json*> stack{&document};
  while (!stack.empty()) {
    const json& node = *stack.back();
    stack.pop_back();
    if (!node.is_object()) continue;
    const auto typeIt = node.find("type");
    if (typeIt == node.end()) continue;
    const auto* type = typeIt->get_ptr<const std::string*>();
    if (type == nullptr) continue;
    if (*type == "FeatureCollection") {
      pushMembers(node, "features", stack);
    } else if (*type == "Feature") {
      const auto geometry = node.find("geometry");
      if (geometry != node.end()) stack.push_back(&*geometry);
    } else if (*type == "GeometryCollection") {
      pushMembers(node, "geometries", stack);
    } else if (*type == "Polygon" || *type == "MultiPolygon") {
      const auto coords = node.find("coordinates");
      if (coords == node.end() || !coords->is_array()) continue;
      if (*type == "Polygon") {
        if (!coords->empty()) addPolygon(*coords, shapes);
      } else {
        for (const json& member : *coords) {
          if (member.is_array() && !member.empty()) addPolygon(member, shapes);
        }
      }
    }
  }
  return shapes;
}

// The ring table and the polygons' boxes (found by the counting pass) are laid out at once.
LandTest::LandTest(LandShapes shapes) : shapes_(std::move(shapes)), fillAt_(kBandCount, 0) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  boxes_.assign(shapes_.polygonRings.size(), {kInf, kInf, -kInf, -kInf});
  ringPolygon_.reserve(shapes_.ringPositions.size());
  ringHole_.reserve(shapes_.ringPositions.size());
  for (std::size_t p = 0; p < shapes_.polygonRings.size(); ++p) {
    for (std::uint32_t r = 0; r < shapes_.polygonRings[p]; ++r) {
      ringPolygon_.push_back(static_cast<std::int32_t>(p));
      ringHole_.push_back(r > 0 ? 1 : 0);
    }
  }
}

LandTest::~LandTest() = default;

// The edge (current vertex, previous vertex) of ring at_.ring belongs to every band from that
// of its lower end to that of its upper end. Counting only tallies; filling writes it in place.
void LandTest::addEdge(double lon1, double lat1, double lon2, double lat2) {
  if (lat1 == lat2) return;
  const std::size_t lo = bandSlot(std::min(lat1, lat2));
  const std::size_t hi = bandSlot(std::max(lat1, lat2));
  if (phase_ == Phase::Count) {
    for (std::size_t b = lo; b <= hi; ++b) ++fillAt_[b];
  } else {
    for (std::size_t b = lo; b <= hi; ++b) edges_[fillAt_[b]++] = {lon1, lat1, lon2, lat2, static_cast<std::int32_t>(at_.ring)};
  }
}

// Reads up to `positions` positions from the cursor on, in the pass of the current phase. Both
// passes walk the same rings in the same order.
void LandTest::runPass(std::size_t positions, const Clock::time_point* deadline) {
  constexpr std::size_t kGroup = 128;  // positions between looks at the clock
  std::size_t group = 0;
  GroupPacer pacer(deadline);
  const std::vector<double>& coords = shapes_.coords;
  while (at_.ring < shapes_.ringPositions.size()) {
    const std::size_t count = shapes_.ringPositions[at_.ring];
    if (!at_.inRing) {
      at_.inRing = true;
      at_.position = 0;
      // The first vertex's previous is the ring's last (a ring without one has no edges).
      if (count > 0) {
        at_.prevLon = coords[2 * (at_.first + count - 1)];
        at_.prevLat = coords[2 * (at_.first + count - 1) + 1];
      }
    }
    const bool outer = ringHole_[at_.ring] == 0;
    Box& box = boxes_[static_cast<std::size_t>(ringPolygon_[at_.ring])];
    for (; at_.position < count; ++at_.position) {
      if (positions == 0) return;
      --positions;
      if (deadline != nullptr && ++group == kGroup) {
        group = 0;
        if (pacer.timeUp()) {
          timeUp_ = true;
          return;
        }
      }
      const double lon = coords[2 * (at_.first + at_.position)];
      const double lat = coords[2 * (at_.first + at_.position) + 1];
      if (phase_ == Phase::Count && outer) {
        box.minLon = std::min(box.minLon, lon);
        box.maxLon = std::max(box.maxLon, lon);
        box.minLat = std::min(box.minLat, lat);
        box.maxLat = std::max(box.maxLat, lat);
      }
      addEdge(lon, lat, at_.prevLon, at_.prevLat);
      at_.prevLon = lon;
      at_.prevLat = lat;
    }
    at_.inRing = false;
    at_.first += count;
    ++at_.ring;
  }
}

// Sizes the flat edge array from the counts. Its memory is claimed in slices next (the touch
// phase), so that the filling pass writes to memory already in place: first use of fresh memory
// costs a page fault per page, which would make some filling groups far dearer than others.
void LandTest::beginTouch() {
  bandStart_.assign(kBandCount + 1, 0);
  for (std::size_t b = 0; b < kBandCount; ++b) bandStart_[b + 1] = bandStart_[b] + fillAt_[b];
  edgeCount_ = bandStart_[kBandCount];
  edges_.reserve(edgeCount_);
  std::copy(bandStart_.begin(), bandStart_.end() - 1, fillAt_.begin());
  at_ = {};
  phase_ = Phase::Touch;
}

// Zeroes up to `count` more edges of the array, in groups of 1,024 (40 KB) between looks at the
// clock when given a deadline.
void LandTest::runTouch(std::size_t count, const Clock::time_point* deadline) {
  constexpr std::size_t kTouchGroup = 1024;
  GroupPacer pacer(deadline);
  while (count > 0 && edges_.size() < edgeCount_) {
    const std::size_t n = std::min({count, kTouchGroup, edgeCount_ - edges_.size()});
    edges_.resize(edges_.size() + n);
    count -= n;
    if (pacer.timeUp()) {
      timeUp_ = true;
      return;
    }
  }
  if (edges_.size() == edgeCount_) phase_ = Phase::Fill;
}

void LandTest::finish() {
  shapes_ = {};
  fillAt_ = {};
  parity_.assign(ringPolygon_.size(), 0);
  phase_ = Phase::Done;
}

bool LandTest::advance(std::size_t positions, const Clock::time_point* deadline) {
  switch (phase_) {
    case Phase::Count:
      runPass(positions, deadline);
      if (at_.ring == shapes_.ringPositions.size()) beginTouch();
      return false;
    case Phase::Touch:
      runTouch(positions, deadline);
      return false;
    case Phase::Fill:
      runPass(positions, deadline);
      if (at_.ring < shapes_.ringPositions.size()) return false;
      finish();
      return true;
    case Phase::Done:
      break;
  }
  return true;
}

bool LandTest::buildStep() { return advance(kLandVerticesPerPause, nullptr); }

bool LandTest::prepare(double budgetMs) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double, std::milli>(budgetMs));
  timeUp_ = false;
  for (;;) {
    const Phase before = phase_;
    if (advance(std::numeric_limits<std::size_t>::max(), &deadline)) return true;
    // A slice also ends with the counting pass; the touch phase and the filling pass may share one.
    if (timeUp_ || before == Phase::Count) return false;
  }
}

// parity_ holds bit 0 = the ring's parity, bit 1 = the ring was touched by this query.
bool LandTest::isLand(double lat, double lon) {
  while (!buildStep()) {
  }
  const double band = std::floor(lat / kLandBandDeg);
  if (!(band >= kMinBand && band <= kMaxBand)) return false;
  const auto slot = static_cast<std::size_t>(static_cast<int>(band) - kMinBand);
  const Edge* const last = edges_.data() + bandStart_[slot + 1];
  for (const Edge* e = edges_.data() + bandStart_[slot]; e != last; ++e) {
    if ((e->lat1 > lat) == (e->lat2 > lat)) continue;
    const double lonAtLat = e->lon1 + (lat - e->lat1) * (e->lon2 - e->lon1) / (e->lat2 - e->lat1);
    if (!(lon < lonAtLat)) continue;
    std::uint8_t& p = parity_[static_cast<std::size_t>(e->ring)];
    if ((p & 2u) == 0) touched_.push_back(e->ring);
    p = static_cast<std::uint8_t>((p ^ 1u) | 2u);
  }

  // Rings are few per query: the holed polygons are found by a scan of the touched rings.
  const auto holed = [&](std::int32_t polygon) {
    for (const std::int32_t r : touched_) {
      const auto ri = static_cast<std::size_t>(r);
      if ((parity_[ri] & 1u) != 0 && ringHole_[ri] != 0 && ringPolygon_[ri] == polygon) return true;
    }
    return false;
  };
  bool land = false;
  for (const std::int32_t r : touched_) {
    const auto ri = static_cast<std::size_t>(r);
    if ((parity_[ri] & 1u) == 0 || ringHole_[ri] != 0) continue;
    const std::int32_t polygon = ringPolygon_[ri];
    const Box& box = boxes_[static_cast<std::size_t>(polygon)];
    if (lon >= box.minLon && lon <= box.maxLon && lat >= box.minLat && lat <= box.maxLat && !holed(polygon)) {
      land = true;
      break;
    }
  }
  for (const std::int32_t r : touched_) parity_[static_cast<std::size_t>(r)] = 0;
  touched_.clear();
  return land;
}

LandTestBuild buildLandTest(std::string_view bytes) {
  if (isLandFile(bytes)) {
    LandFileDecode decoded = decodeLandFile(bytes);
    if (!decoded.shapes) return {nullptr, std::move(decoded.error)};
    return buildLandTest(std::move(*decoded.shapes));
  }
  const json document = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return {nullptr, "land.geojson is not valid JSON"};
  return buildLandTest(document);
}

LandTestBuild buildLandTest(const json& document) {
  LandShapes shapes = readLandShapes(document);
  if (shapes.polygonRings.empty()) return {nullptr, "land.geojson holds no land polygons"};
  return buildLandTest(std::move(shapes));
}

LandTestBuild buildLandTest(LandShapes shapes) {
  if (shapes.polygonRings.empty()) return {nullptr, "no land polygons"};
  return {std::make_shared<LandTest>(std::move(shapes)), {}};
}

}  // namespace korvanta::engine

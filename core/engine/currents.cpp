/*
 * Builds per-edge "along" and "cross" current tables for the lane graph. Each edge's great circle
 * is cut into parts, the field is sampled at each part's middle, and the projected components are
 * averaged in knots. setCurrents and loadCurrentMonth both go through edgeCurrentTables.
 * loadCurrentMonth first picks a month key from the source's manifest with departureMonth and
 * monthKeyOf, and it skips the load when the router already holds that key and the graph has
 * tables. planQuery then decides whether a request optimises or only reports hours, and savedHours
 * compares the two routes.
 */
#include "engine/currents.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvanta::engine {

namespace {

using Vec3 = std::array<double, 3>;

// Unit vector from degrees: x toward longitude 0 on the equator, z toward the north pole.
// splitEdge interpolates between two of these.
Vec3 unitOf(geo::LatLon p) {
  const double phi = p.lat * geo::kDegToRad;
  const double lam = p.lon * geo::kDegToRad;
  return {std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)};
}

geo::LatLon latLonOf(const Vec3& v) {
  // Latitude comes from atan2 against the horizontal length rather than asin, so it stays in range
  // even for a vector not exactly of unit length.
  return {std::atan2(v[2], std::hypot(v[0], v[1])) * geo::kRadToDeg, std::atan2(v[1], v[0]) * geo::kRadToDeg};
}

// The 2k + 1 points at fractions j/(2k) of the great circle a → b.
void splitEdge(geo::LatLon a, geo::LatLon b, int k, std::vector<geo::LatLon>& pts) {
  const int count = 2 * k + 1;
  pts.assign(static_cast<std::size_t>(count), a);
  const Vec3 ua = unitOf(a);
  const Vec3 ub = unitOf(b);
  // Rounding can push the dot product of two unit vectors just past ±1, where acos would return
  // NaN.
  const double dot = std::clamp(ua[0] * ub[0] + ua[1] * ub[1] + ua[2] * ub[2], -1.0, 1.0);
  const double omega = std::acos(dot);
  const double s = std::sin(omega);
  // For ends that coincide or lie nearly opposite, the division by s would blow up, so every point
  // stays at a and all parts sample the field there.
  if (omega < 1e-9 || s < 1e-9) return;
  for (int j = 0; j < count; ++j) {
    // Even j are part boundaries and odd j are part middles; with k = 2, f runs 0, 0.25, 0.5,
    // 0.75, 1.
    const double f = static_cast<double>(j) / (2 * k);
    const double wa = std::sin((1 - f) * omega) / s;
    const double wb = std::sin(f * omega) / s;
    pts[static_cast<std::size_t>(j)] =
        latLonOf({wa * ua[0] + wb * ub[0], wa * ua[1] + wb * ub[1], wa * ua[2] + wb * ub[2]});
  }
}

}  // namespace

int currentParts(double nm) {
  // For 130 nm, ceil gives 3 parts. For 0 nm or NaN, parts fails the >= 1 test and 1 is returned.
  // For 800 nm, the 14 parts are capped at kMaxCurrentParts.
  const double parts = std::ceil(nm / kCurrentPartNm);
  if (!(parts >= 1)) return 1;
  return static_cast<int>(std::min<double>(kMaxCurrentParts, parts));
}

EdgeCurrentTables edgeCurrentTables(const LaneGraph& graph, const CurrentField& field) {
  EdgeCurrentTables t;
  const auto n = static_cast<std::size_t>(graph.edgeCount());
  t.along.assign(n, 0.0f);
  t.cross.assign(n, 0.0f);
  std::vector<geo::LatLon> pts;
  for (std::size_t e = 0; e < n; ++e) {
    // The edge length is read from its first half-edge, at index 2e of e2half.
    const double nm = graph.w()[static_cast<std::size_t>(graph.e2half()[2 * e])];
    const int k = currentParts(nm);
    splitEdge(graph.nodePos(graph.endA()[e]), graph.nodePos(graph.endB()[e]), k, pts);
    double alongSum = 0;
    double crossSum = 0;
    int count = 0;
    for (int p = 0; p < k; ++p) {
      const geo::LatLon& from = pts[static_cast<std::size_t>(2 * p)];
      const geo::LatLon& mid = pts[static_cast<std::size_t>(2 * p + 1)];
      const geo::LatLon& to = pts[static_cast<std::size_t>(2 * p + 2)];
      const std::optional<CurrentSample> c = field.sample(mid.lon, mid.lat);
      // A part with no sample is left out of the mean rather than counted as zero current.
      if (!c) continue;
      // The east step in degrees is scaled by cos of the middle latitude so that east and north
      // share a scale before normalising.
      const double east = geo::wrapLon(to.lon - from.lon) * std::cos(mid.lat * geo::kDegToRad);
      const double north = to.lat - from.lat;
      const double len = std::hypot(east, north);
      if (len < 1e-12) continue;
      const double ue = east / len;
      const double un = north / len;
      // along is positive when the current sets from A toward B. cross drops its sign, so it is
      // the same in either direction.
      alongSum += c->eastMs * ue + c->northMs * un;
      crossSum += std::abs(c->northMs * ue - c->eastMs * un);
      ++count;
    }
    // An edge with no sampled part keeps 0 for both along and cross.
    if (count > 0) {
      t.along[e] = static_cast<float>(alongSum / count * geo::kKnotsPerMs);
      t.cross[e] = static_cast<float>(crossSum / count * geo::kKnotsPerMs);
    }
  }
  return t;
}

void setCurrents(LaneGraph& graph, const CurrentField* field) {
  if (field == nullptr) {
    graph.clearCurrentTables();
    return;
  }
  const EdgeCurrentTables t = edgeCurrentTables(graph, *field);
  graph.setCurrentTables(t.along, t.cross);
}

int departureMonth(std::optional<std::int64_t> etdMs, std::int64_t nowMs) {
  // Days since 1970-01-01 to the civil month (H. Hinnant's days-to-civil, proleptic Gregorian).
  const std::int64_t ms = etdMs ? *etdMs : nowMs;
  // Floor division by the day length, so a time before 1970 falls on the earlier day rather than
  // rounding toward zero.
  const std::int64_t z = (ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000) + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  // mp counts months from March, so mp 0…9 give 3…12 and mp 10, 11 give January and February.
  return static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
}

std::optional<std::string> monthKeyOf(const std::vector<std::pair<int, std::string>>& manifest, int month) {
  for (const auto& [index, key] : manifest) {
    // When the manifest repeats an index, the first entry with it wins.
    if (index == month) return key;
  }
  if (manifest.empty()) return std::nullopt;
  return manifest.front().second;
}

bool loadCurrentMonth(VoyageRouter& router, CurrentMonthSource& source, std::optional<std::int64_t> etdMs,
                      std::int64_t nowMs) {
  const std::optional<std::vector<std::pair<int, std::string>>> manifest = source.manifest();
  if (!manifest) return false;
  const std::optional<std::string> key = monthKeyOf(*manifest, departureMonth(etdMs, nowMs));
  if (!key) return false;
  // The optional month is compared with the key. The same key with the tables missing still
  // reloads.
  if (router.month() == key && router.graph().hasCurrentTables()) return true;
  const std::shared_ptr<const CurrentField> field = source.load(*key);
  if (!field) return false;
  const EdgeCurrentTables t = edgeCurrentTables(router.graph(), *field);
  // The router's month is set only after setCurrentTables reports success, so a failed set leaves
  // the month unchanged.
  if (!router.graph().setCurrentTables(t.along, t.cross)) return false;
  router.setMonth(*key);
  return true;
}

VoyageQuery planQuery(RequestMode mode, std::vector<RouteStop> stops, std::vector<std::string> blocked,
                      bool optimiseOn, const std::optional<std::string>& loadedMonth, double speedKn) {
  VoyageQuery q;
  q.stops = std::move(stops);
  q.blocked = std::move(blocked);
  // Example: Dist with optimisation off, a month loaded and 10 kn gives useOpt false and withHours
  // true. Auto with no month gives both false, so speed and month stay unset.
  const bool inEffect = optimiseOn && loadedMonth.has_value();
  q.useOpt = mode == RequestMode::Auto && inEffect && speedKn > 0;
  q.withHours = q.useOpt || (mode == RequestMode::Dist && loadedMonth && speedKn > 0);
  if (q.useOpt || q.withHours) {
    q.speedKn = speedKn;
    q.month = loadedMonth;
  }
  return q;
}

std::optional<double> savedHours(const ComputedRoute& optimised, const ComputedRoute& dist) {
  if (!optimised.totalHours || !dist.totalHours) return std::nullopt;
  // Clamped at zero, so an optimised route that takes longer shows no saving rather than a
  // negative one.
  return std::max(0.0, *dist.totalHours - *optimised.totalHours);
}

}  // namespace korvanta::engine

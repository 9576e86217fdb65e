#include "editor/eta_locks.hpp"

#include <cmath>

#include <fmt/format.h>

namespace korvanta::editor {
namespace {

constexpr double kMsPerHour = 3'600'000.0;
constexpr double kEpsilon = 1e-6;
constexpr double kOneMinuteH = 1.0 / 60;

// Planner limits for a speed typed as a total time.
constexpr double kEtaMinKn = 1;

// Over the legs (from, to]: hours of the speed-locked legs and distance of the others.
struct Span {
  double lockedHours = 0;
  double freeNm = 0;
};
Span spanOf(std::span<const EditWaypoint> wps, std::size_t from, std::size_t to) {
  Span s;
  for (std::size_t i = from + 1; i <= to; ++i) {
    if (wps[i].lock & kLockSpeed) s.lockedHours += legHours(wps, i);
    else s.freeNm += legNm(wps, i);
  }
  return s;
}

}  // namespace

EtaSolve solveEtaLocks(const Waypoints& wps, std::optional<std::int64_t> etdMs) {
  EtaSolve out{wps, {}};
  Waypoints solved = wps;
  std::size_t anchor = 0;
  std::int64_t anchorMs = etdMs.value_or(0);
  for (std::size_t r = 1; r < solved.size(); ++r) {
    const EditWaypoint& w = solved[r];
    if (!(w.lock & kLockEta) || !w.eta) continue;
    const std::string name = displayName(solved, r);
    if (!etdMs) return {wps, std::string(kEtdFirst)};
    const double available = static_cast<double>(*w.eta - anchorMs) / kMsPerHour;
    if (available <= 0) {
      return {wps, anchor == 0 ? fmt::format("The ETA at {} is not after the ETD.", name)
                               : fmt::format("The ETA at {} is not after {}'s locked ETA.", name,
                                             displayName(solved, anchor))};
    }
    const Span s = spanOf(solved, anchor, r);
    if (s.freeNm > kEpsilon) {
      if (available - s.lockedHours <= kEpsilon)
        return {wps, fmt::format("The locked-speed legs before {} alone take longer than its ETA allows.", name)};
      const double f = s.freeNm / (available - s.lockedHours);
      if (f > kSolveMaxKn)
        return {wps, fmt::format("Arriving at {} by then needs {:.1f} kn: too fast. Pick a later ETA.", name, f)};
      if (f < kSolveMinKn)
        return {wps, fmt::format("Arriving at {} by then needs only {:.2f} kn. Pick an earlier ETA.", name, f)};
      for (std::size_t i = anchor + 1; i <= r; ++i)
        if (!(solved[i].lock & kLockSpeed)) solved[i].speedKn = f;
    } else if (std::abs(available - s.lockedHours) > kOneMinuteH) {
      return {wps, fmt::format("Every leg before {} has a locked speed: unlock one so its ETA can be met.", name)};
    }
    anchor = r;
    anchorMs = *w.eta;
  }
  out.wps = std::move(solved);
  return out;
}

SpeedForEta speedForEta(std::span<const EditWaypoint> wps, std::int64_t etdMs, std::int64_t etaMs) {
  double hours = static_cast<double>(etaMs - etdMs) / kMsPerHour;
  if (hours <= 0 || wps.size() < 2) return {};
  std::size_t last = 0;
  for (std::size_t i = 1; i < wps.size(); ++i)
    if ((wps[i].lock & kLockEta) && wps[i].eta) last = i;
  if (last > 0) hours -= static_cast<double>(*wps[last].eta - etdMs) / kMsPerHour;
  const Span s = spanOf(wps, last, wps.size() - 1);
  if (s.freeNm <= 0) return {};
  if (hours - s.lockedHours <= kEpsilon)
    return {std::nullopt, "The legs with a locked speed alone take longer than that. Unlock some, or pick a later ETA."};
  const double f = s.freeNm / (hours - s.lockedHours);
  if (f > kSolveMaxKn) return {std::nullopt, "That ETA needs more than 40 kn on the unlocked legs. Pick another ETA."};
  if (f < kEtaMinKn) return {std::nullopt, "That ETA needs less than 1 kn on the unlocked legs. Pick another ETA."};
  return {f, {}};
}

std::vector<std::int64_t> arrivalsMs(std::span<const EditWaypoint> wps, std::int64_t etdMs) {
  std::vector<std::int64_t> out;
  double hours = 0;
  for (std::size_t i = 0; i < wps.size(); ++i) {
    if (i > 0) hours += legHours(wps, i);
    out.push_back(etdMs + static_cast<std::int64_t>(std::llround(hours * kMsPerHour)));
  }
  return out;
}

}  // namespace korvanta::editor

#include "editor/route_checks.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "editor/eta_locks.hpp"
#include "editor/route_geometry.hpp"
#include "geo/leg_sampler.hpp"

namespace korvanta::editor {
namespace {

constexpr double kSamePositionDeg = 1e-7;
constexpr double kMsPerHour = 3'600'000.0;
// The XTD corridor is sampled along the leg at max(kCorridorStepNm, length / kCorridorSamplesMax).
constexpr double kCorridorStepNm = 0.2;
constexpr int kCorridorSamplesMax = 300;
// A lane room side without a boundary: the room's rays reach this far.
constexpr double kRoomReachNm = 6;

bool moved(const EditWaypoint& w, const EditOrigin& o) {
  if (w.k < 0 || static_cast<std::size_t>(w.k) >= o.pts.size()) return true;
  const geo::LatLon p = o.pts[static_cast<std::size_t>(w.k)];
  return std::abs(p.lat - w.lat) > kSamePositionDeg || std::abs(geo::wrapLon(p.lon - w.lon)) > kSamePositionDeg;
}

std::string roomSide(double nm) {
  return std::isfinite(nm) ? nmNumber(nm) : fmt::format("over {}", nmNumber(kRoomReachNm));
}

// The first sample on land of the leg arriving at i with `n` pieces, offset sideways by `offsetNm`
// (port negative) when not 0; ends included only when `ends`.
std::optional<geo::LatLon> firstLand(std::span<const EditWaypoint> wps, std::size_t i, int n, double offsetNm,
                                     bool ends, const exchange::PositionTest& land,
                                     const exchange::ClearRadius& clear) {
  const geo::LegSampler leg(wps[i - 1].pos(), wps[i].pos(), wps[i].legKind(), n);
  for (int k = ends ? 0 : 1; k <= (ends ? n : n - 1);) {
    const geo::LatLon p = offsetNm != 0 ? leg.moved(k, offsetNm) : leg.at(k);
    // Samples within a safe cell's clear radius cannot be on land.
    const double clearNm = clear ? clear(p.lat, p.lon) : 0;
    if (clearNm <= 0 && land(p.lat, p.lon)) return p;
    k += 1 + leg.samplesWithin(clearNm, offsetNm);
  }
  return std::nullopt;
}

}  // namespace

std::optional<engine::LegRoom> RoomCache::room(const exchange::RoomFn& fn, geo::LatLon from, geo::LatLon to, bool gc,
                                               std::size_t waypoints) {
  const auto key = std::make_tuple(from.lat, from.lon, to.lat, to.lon, gc);
  if (const auto it = rooms_.find(key); it != rooms_.end()) return it->second;
  if (rooms_.size() > 4 * waypoints + 16) rooms_.clear();
  return rooms_[key] = fn(from, to, gc);
}

std::string nmNumber(double nm) {
  std::string s = fmt::format("{:.2f}", nm);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

bool waypointChanged(std::span<const EditWaypoint> wps, const EditOrigin* origin, std::size_t i) {
  return origin == nullptr || moved(wps[i], *origin);
}

bool legChanged(std::span<const EditWaypoint> wps, const EditOrigin* origin, std::size_t i) {
  if (origin == nullptr) return true;
  const EditWaypoint &p = wps[i - 1], &w = wps[i];
  if (moved(p, *origin) || moved(w, *origin) || w.k != p.k + 1) return true;
  return origin->gc[static_cast<std::size_t>(w.k)] != w.gc;
}

std::vector<Check> runChecks(const CheckInput& in) {
  const std::span<const EditWaypoint> wps = in.wps;
  std::vector<Check> out;
  const auto add = [&](const char* kind, std::size_t wp, Severity sev, std::string text) -> Check& {
    out.push_back({kind, wp, sev, std::move(text), {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    return out.back();
  };

  // Locked ETAs against the arrivals by leg speeds.
  if (in.etdMs) {
    const std::vector<std::int64_t> arrive = arrivalsMs(wps, *in.etdMs);
    for (std::size_t i = 1; i < wps.size(); ++i) {
      if (!(wps[i].lock & kLockEta) || !wps[i].eta) continue;
      const std::int64_t diff = arrive[i] - *wps[i].eta;
      if (std::llabs(diff) <= kEtaSlackMs) continue;
      add("etaDrift", i, Severity::Warn,
          fmt::format("{} is reached {:.1f} h {} its locked ETA", displayName(wps, i),
                      static_cast<double>(std::llabs(diff)) / kMsPerHour, diff > 0 ? "after" : "before"));
    }
  }

  const std::vector<Turn> turns = turnsOf(wps);
  for (std::size_t i = 0; i < wps.size(); ++i) {
    const EditWaypoint& w = wps[i];
    const std::string name = displayName(wps, i);
    if (i > 0) {
      const double d = legNm(wps, i);
      const bool changed = legChanged(wps, in.origin, i);
      if (d < kZeroLegNm) {
        add("zeroLeg", i, Severity::Warn, fmt::format("{} sits on {}", name, displayName(wps, i - 1)));
      } else {
        if (w.speedKn <= 0) add("noSpeed", i, Severity::Bad, fmt::format("No speed on the leg to {}", name));
        if (in.land && changed && d > kLandLegMinNm) {
          const int n = static_cast<int>(std::ceil(d / std::max(kLandStepNm, d / kLandSamplesMax)));
          if (const std::optional<geo::LatLon> at = firstLand(wps, i, n, 0, false, in.land, in.clearNm))
            add("landLeg", i, Severity::Bad, fmt::format("The leg to {} crosses land", name)).at = at;
        }
        if (in.land && (changed || std::max(w.xtdP, w.xtdS) > in.xtdSettingNm + 1e-9)) {
          const int n = static_cast<int>(std::ceil(d / std::max(kCorridorStepNm, d / kCorridorSamplesMax)));
          std::optional<geo::LatLon> at;
          for (const double off : {-w.xtdP, w.xtdS, -w.xtdP / 2, w.xtdS / 2}) {
            if (off != 0 && (at = firstLand(wps, i, n, off, true, in.land, in.clearNm))) break;
          }
          if (at) add("xtdLand", i, Severity::Warn, fmt::format("The XTD corridor of the leg to {} reaches land", name)).at = at;
        }
        if (in.room) {
          const std::optional<engine::LegRoom> room =
              in.roomCache ? in.roomCache->room(in.room, wps[i - 1].pos(), w.pos(), w.gc, wps.size())
                           : in.room(wps[i - 1].pos(), w.pos(), w.gc);
          if (room) {
            if (w.xtdP > room->port + kRoomSlackNm || w.xtdS > room->stbd + kRoomSlackNm) {
              const double p = std::min(w.xtdP, room->port), s = std::min(w.xtdS, room->stbd);
              Check& c = add("laneRoom", i, Severity::Warn,
                             fmt::format("XTD on the leg to {} reaches past the traffic lane's edge (room {} nm port, {} nm "
                                         "starboard)",
                                         name, roomSide(room->port), roomSide(room->stbd)));
              c.fix = nmNumber(p) == nmNumber(s) ? fmt::format("Use {} nm", nmNumber(p))
                                                 : fmt::format("Use {} / {} nm", nmNumber(p), nmNumber(s));
              c.xtdP = p;
              c.xtdS = s;
            }
          }
        }
      }
    }
    if (in.land && waypointChanged(wps, in.origin, i) && in.land(w.lat, w.lon))
      add("wpLand", i, Severity::Bad, fmt::format("{} is on land", name)).at = w.pos();
    if (i == 0 || i + 1 >= wps.size()) continue;
    const Turn& t = turns[i];
    if (w.radiusNm > 0 && w.radiusNm > t.fitNm + 1e-9) {
      const double fits = std::floor(t.fitNm * 100 + 1e-9) / 100;
      if (fits >= kMinFitNm) {
        Check& c = add("radius", i, Severity::Warn,
                       fmt::format("Turn radius {} nm at {} is too big for its legs (fits {} nm)", nmNumber(w.radiusNm),
                                   name, nmNumber(fits)));
        c.fix = fmt::format("Use {} nm", nmNumber(fits));
        c.radiusNm = fits;
      } else {
        add("radius", i, Severity::Warn, fmt::format("No turn radius fits at {}: its legs are too short", name));
      }
    }
    if (t.turns && t.angleDeg > kSharpTurnDeg &&
        (legChanged(wps, in.origin, i) || legChanged(wps, in.origin, i + 1))) {
      add("sharpTurn", i, Severity::Warn, fmt::format("Sharp turn of {}° at {}", std::lround(t.angleDeg), name));
    }
  }
  return out;
}

}  // namespace korvanta::editor

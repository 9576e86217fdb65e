#include "exchange/export_track.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geo/leg_sampler.hpp"

namespace korvanta::exchange {
namespace {

using geo::LatLon;
using geo::LegKind;

// Forward/backward detour search: how many later points a stop's direct leg is tried against.
constexpr int kDetourSearchPoints = 64;

double lonGap(double a, double b) { return std::abs(geo::wrapLon(a - b)); }

bool near(LatLon p, LatLon s) { return std::abs(p.lat - s.lat) <= kStopMatchDeg && lonGap(p.lon, s.lon) <= kStopMatchDeg; }

// The kind the leg a→b gets in step 5 (pieces of a cut great circle are close to it either way).
LegKind legKindFor(LatLon a, LatLon b, TrackKind kind, double h) {
  const double d = geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
  const bool rhumb = geo::rhumbOffGcNm(a, b) <= h && (kind == TrackKind::List || d <= kRtzRhumbMaxNm);
  return rhumb ? LegKind::Rhumb : LegKind::Gc;
}

class Thinner {
 public:
  explicit Thinner(const TrackInput& in) : in_(in), h_(std::min(in.tolNm, in.xtdNm / 4)) {
    pts_ = in.line;
    if (pts_.size() < 2) {
      pts_.clear();
      for (const TrackStop& s : in.stops) pts_.push_back(s.pos);
    }
    pinned_.assign(pts_.size(), 0);
    stopAt_.assign(pts_.size(), -1);
  }

  ExportTrack run() {
    locateStops();
    pinLanes();
    std::vector<int> seq(pts_.size());
    for (std::size_t i = 0; i < pts_.size(); ++i) seq[i] = static_cast<int>(i);
    if (in_.land) cutDetours(seq);
    seq = thin(seq);
    if (in_.land) {
      cutDetours(seq);
      splitFailingLegs(seq);
    }
    return geometry(seq);
  }

 private:
  // Step 1: stops, then lane stretches.
  void locateStops() {
    std::size_t from = 0;
    for (std::size_t s = 0; s < in_.stops.size(); ++s) {
      const LatLon stop = in_.stops[s].pos;
      std::size_t best = pts_.size();
      double bestNm = std::numeric_limits<double>::infinity();
      std::size_t i = from;
      while (i < pts_.size() && !near(pts_[i], stop)) ++i;
      if (i < pts_.size()) {
        for (; i < pts_.size() && near(pts_[i], stop); ++i) {
          const double d = geo::gcDistanceNm(pts_[i].lat, pts_[i].lon, stop.lat, stop.lon);
          if (d < bestNm) bestNm = d, best = i;
        }
      } else {
        // Not on the line (a straight leg the engine drew differently): the nearest point ahead.
        for (std::size_t k = from; k < pts_.size(); ++k) {
          const double d = geo::gcDistanceNm(pts_[k].lat, pts_[k].lon, stop.lat, stop.lon);
          if (d < bestNm) bestNm = d, best = k;
        }
      }
      if (best >= pts_.size()) continue;
      pinned_[best] = 1;
      if (stopAt_[best] < 0) stopAt_[best] = static_cast<int>(s);
      from = best;
    }
    pinned_.front() = pinned_.back() = 1;
  }

  void pinLanes() {
    if (!in_.lanes.steps || pts_.size() < 2) return;
    const std::vector<std::uint8_t> flags = in_.lanes.steps(pts_);
    std::size_t i = 0;
    while (i < flags.size()) {
      if (!flags[i]) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < flags.size() && flags[j]) ++j;
      // Points i … j follow the lanes.
      const std::span<const LatLon> run(pts_.data() + i, j - i + 1);
      for (int k : geo::thinPolyline(run, std::min(in_.tolNm, kLaneTolNm))) pinned_[i + static_cast<std::size_t>(k)] = 1;
      for (std::size_t k = i + 1; k < j; ++k) {
        const LatLon a = pts_[k - 1], b = pts_[k], c = pts_[k + 1];
        if (geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon) >= kLaneBendLegNm &&
            geo::gcDistanceNm(b.lat, b.lon, c.lat, c.lon) >= kLaneBendLegNm && geo::turnAngleDeg(a, b, c) >= kLaneBendDeg) {
          pinned_[k] = 1;
        }
      }
      i = j;
    }
  }

  // The direct leg a→b meets no land (sampled every kLandStepNm, ends included).
  bool clear(LatLon a, LatLon b) const {
    const LegKind kind = legKindFor(a, b, in_.kind, h_);
    const double d = geo::legDistanceNm(a, b, kind);
    const geo::LegSampler leg(a, b, kind, static_cast<int>(std::ceil(d / kLandStepNm)));
    for (int k = 0; k <= leg.pieces();) {
      const LatLon p = leg.at(k);
      const double clearNm = in_.clearNm ? in_.clearNm(p.lat, p.lon) : 0;
      if (clearNm <= 0 && in_.land(p.lat, p.lon)) return false;
      k += 1 + leg.samplesWithin(clearNm);
    }
    return true;
  }

  // Steps 2 and 4a: cuts detours next to stops in `seq` (indices into pts_) until none is left.
  void cutDetours(std::vector<int>& seq) const {
    bool changed = true;
    while (changed) {
      changed = false;
      for (std::size_t k = 0; k < seq.size(); ++k) {
        if (stopAt_[static_cast<std::size_t>(seq[k])] < 0) continue;
        if (cutFrom(seq, k, +1) || cutFrom(seq, k, -1)) {
          changed = true;
          break;  // positions moved; start over
        }
      }
    }
  }

  bool cutFrom(std::vector<int>& seq, std::size_t k, int dir) const {
    const auto at = [&](long i) { return pts_[static_cast<std::size_t>(seq[static_cast<std::size_t>(i)])]; };
    const long n = static_cast<long>(seq.size());
    const long s = static_cast<long>(k);
    const long first = s + dir, second = s + 2 * dir;
    if (second < 0 || second >= n) return false;
    if (pinned_[static_cast<std::size_t>(seq[static_cast<std::size_t>(first)])]) return false;
    const LatLon p = at(s), q = at(first);
    if (geo::gcDistanceNm(p.lat, p.lon, q.lat, q.lon) > kDetourLegNm) return false;
    if (geo::turnAngleDeg(p, q, at(second)) <= kDetourTurnDeg) return false;
    for (long j = second, tries = 0; j >= 0 && j < n && tries < kDetourSearchPoints; j += dir, ++tries) {
      if (clear(p, at(j))) {
        const long lo = std::min(first, j - dir), hi = std::max(first, j - dir);
        seq.erase(seq.begin() + lo, seq.begin() + hi + 1);
        return true;
      }
      if (pinned_[static_cast<std::size_t>(seq[static_cast<std::size_t>(j)])]) return false;
    }
    return false;
  }

  // Step 3.
  std::vector<int> thin(const std::vector<int>& seq) const {
    std::vector<LatLon> pts;
    std::vector<int> pins;
    pts.reserve(seq.size());
    for (std::size_t k = 0; k < seq.size(); ++k) {
      pts.push_back(pts_[static_cast<std::size_t>(seq[k])]);
      if (pinned_[static_cast<std::size_t>(seq[k])]) pins.push_back(static_cast<int>(k));
    }
    std::vector<int> out;
    for (int k : geo::thinPolyline(pts, in_.tolNm, pins)) out.push_back(seq[static_cast<std::size_t>(k)]);
    return out;
  }

  // Distance from p to the unthinned track between points ia and ib.
  double trackGapNm(LatLon p, int ia, int ib) const {
    double best = std::numeric_limits<double>::infinity();
    for (int k = ia; k < ib; ++k) {
      best = std::min(best, geo::crossTrackNm(p, pts_[static_cast<std::size_t>(k)], pts_[static_cast<std::size_t>(k + 1)]));
      if (best <= kLandSlackNm) break;
    }
    return best;
  }

  bool legFails(int ia, int ib) const {
    const LatLon a = pts_[static_cast<std::size_t>(ia)], b = pts_[static_cast<std::size_t>(ib)];
    const LegKind kind = legKindFor(a, b, in_.kind, h_);
    const double d = geo::legDistanceNm(a, b, kind);
    const geo::LegSampler leg(a, b, kind, static_cast<int>(std::ceil(d / kLandStepNm)));
    for (int k = 1; k < leg.pieces();) {
      const LatLon p = leg.at(k);
      const double lon = p.lon;
      // A sample with a clear radius is in a safe cell: neither land nor unsafe, nor are the
      // samples that close to it.
      const double clearNm = in_.clearNm ? in_.clearNm(p.lat, lon) : 0;
      k += 1 + leg.samplesWithin(clearNm);
      if (clearNm > 0) continue;
      if (in_.land(p.lat, lon)) {
        if (trackGapNm(p, ia, ib) > kLandSlackNm) return true;
      } else if (in_.unsafe && in_.lanes.nearChain && in_.unsafe(p.lat, lon) && in_.lanes.nearChain(p.lat, lon)) {
        if (trackGapNm(p, ia, ib) > kUnsafeSlackNm) return true;
      }
    }
    return false;
  }

  // Step 4b.
  void splitFailingLegs(std::vector<int>& seq) const {
    std::vector<int> out{seq.front()};
    std::vector<int> pending(seq.rbegin(), seq.rend() - 1);  // stack of leg ends, next on top
    while (!pending.empty()) {
      const int ia = out.back(), ib = pending.back();
      if (ib - ia < 2 || !legFails(ia, ib)) {
        out.push_back(ib);
        pending.pop_back();
        continue;
      }
      const LatLon a = pts_[static_cast<std::size_t>(ia)], b = pts_[static_cast<std::size_t>(ib)];
      int split = ia + 1;
      double far = -1;
      for (int k = ia + 1; k < ib; ++k) {
        const double d = geo::crossTrackNm(pts_[static_cast<std::size_t>(k)], a, b);
        if (d > far) far = d, split = k;
      }
      pending.push_back(split);
    }
    seq = std::move(out);
  }

  // Steps 5 and 6.
  ExportTrack geometry(const std::vector<int>& seq) const {
    ExportTrack t;
    const auto add = [&](LatLon p, int orig) {
      if (orig >= 0) {
        const int s = stopAt_[static_cast<std::size_t>(orig)];
        if (s >= 0) t.stopPts.push_back(static_cast<int>(t.pts.size()));
        if (s >= 0 && !in_.stops[static_cast<std::size_t>(s)].free && !in_.stops[static_cast<std::size_t>(s)].name.empty()) {
          t.names[static_cast<int>(t.pts.size())] = in_.stops[static_cast<std::size_t>(s)].name;
        }
      }
      t.pts.push_back({p.lat, geo::wrapLon(p.lon)});
    };
    add(pts_[static_cast<std::size_t>(seq.front())], seq.front());
    for (std::size_t k = 1; k < seq.size(); ++k) {
      const LatLon a = pts_[static_cast<std::size_t>(seq[k - 1])], b = pts_[static_cast<std::size_t>(seq[k])];
      const double d = geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
      const int start = std::max(1, static_cast<int>(std::ceil(d / kGcPieceNm)));
      int pieces = 1;
      LegKind kind = LegKind::Rhumb;
      if (in_.kind == TrackKind::Rtz) {
        if (legKindFor(a, b, in_.kind, h_) == LegKind::Gc) kind = LegKind::Gc, pieces = start;
      } else if (geo::rhumbOffGcNm(a, b) > h_) {
        pieces = geo::gcSubLegsFor(a, b, h_, start);
      }
      for (int p = 1; p < pieces; ++p) {
        add(geo::gcInterpolate(a, b, static_cast<double>(p) / pieces), -1);
        t.geo.push_back(kind);
      }
      add(b, seq[k]);
      t.geo.push_back(kind);
    }
    t.basePts = static_cast<int>(t.pts.size());
    return t;
  }

  const TrackInput& in_;
  double h_;
  std::vector<LatLon> pts_;
  std::vector<char> pinned_;
  std::vector<int> stopAt_;  // stop index pinned to each point, or −1
};

}  // namespace

ExportTrack buildExportTrack(const TrackInput& input) {
  ExportTrack t = Thinner(input).run();
  if (input.nameChars > 0) {
    for (auto& [at, name] : t.added) name = shortenedName(name, input.nameChars);
  }
  return t;
}

std::string shortenedName(const std::string& name, std::size_t chars) {
  if (name.size() <= chars) return name;
  const std::string firstWord = name.substr(0, name.find(' '));
  return firstWord.size() <= chars ? firstWord : name.substr(0, chars);
}

}  // namespace korvanta::exchange

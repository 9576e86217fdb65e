#include "services/current_particles.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "geo/geodesy.hpp"

namespace korvanta::services {
namespace {

constexpr int kBirthTries = 16;
constexpr int kLifeMin = 200;
constexpr int kLifeSpread = 220;
constexpr int kFadeFrames = 28;
constexpr int kOutsideAgeing = 4;
constexpr double kTrailStepPx = 2.0;
constexpr double kMaxStepDeg = 2.0;
constexpr double kWebMercatorLatLimit = 85.0511287798066;

struct RampStop {
  double at;
  std::uint8_t r, g, b;
};
constexpr std::array<RampStop, 8> kRamp{{
    {0.00, 40, 72, 148},
    {0.13, 40, 140, 130},
    {0.24, 100, 150, 62},
    {0.40, 185, 140, 50},
    {0.58, 190, 52, 108},
    {0.78, 172, 72, 188},
    {0.97, 235, 232, 240},
    {1.00, 245, 244, 250},
}};

std::uint8_t mix(std::uint8_t a, std::uint8_t b, double f) {
  return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
}

float webMercatorX(double lon) { return static_cast<float>((lon + 180.0) / 360.0); }

float webMercatorY(double lat) {
  const double held = std::clamp(lat, -kWebMercatorLatLimit, kWebMercatorLatLimit);
  return static_cast<float>(0.5 - geo::mercatorY(held) / (2.0 * std::numbers::pi));
}

// Where a latitude lies between two Mercator ordinates (the view is uniform on the screen).
double latAtMercatorFraction(double south, double north, double f) {
  const double s = geo::mercatorY(std::clamp(south, -kWebMercatorLatLimit, kWebMercatorLatLimit));
  const double n = geo::mercatorY(std::clamp(north, -kWebMercatorLatLimit, kWebMercatorLatLimit));
  return geo::mercatorLat(s + (n - s) * f);
}

bool inView(const ParticleView& v, double lon, double lat) {
  if (lat < v.south || lat > v.north) return false;
  const double span = v.east - v.west;
  if (span >= 360.0) return true;
  const double d = std::fmod(lon - v.west + 720.0, 360.0);
  return d <= span;
}

}  // namespace

std::array<std::uint8_t, 3> currentSpeedColour(double speedMs) {
  const double t = std::pow(std::min(1.0, std::max(0.0, speedMs) / 2.0), 0.75);
  for (std::size_t i = 1; i < kRamp.size(); ++i) {
    if (t <= kRamp[i].at) {
      const RampStop& a = kRamp[i - 1];
      const RampStop& b = kRamp[i];
      const double f = (t - a.at) / (b.at - a.at);
      return {mix(a.r, b.r, f), mix(a.g, b.g, f), mix(a.b, b.b, f)};
    }
  }
  const RampStop& last = kRamp.back();
  return {last.r, last.g, last.b};
}

double currentSpeedOpacity(double speedMs) { return std::min(1.0, 0.3 + speedMs * 1.94384 / 3.6); }

CurrentParticles::CurrentParticles(std::shared_ptr<const GridCurrentField> field, std::uint64_t seed, int count)
    : field_(std::move(field)), state_(seed), particles_(static_cast<std::size_t>(std::max(0, count))) {
  vertices_.resize(particles_.size() * kSlots);
}

// splitmix64: the same numbers natively and in WebAssembly for one seed.
double CurrentParticles::random() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

bool CurrentParticles::birth(Particle& p, const ParticleView& view) {
  p.alive = false;
  if (!field_) return false;
  const double span = std::min(360.0, view.east - view.west);
  for (int i = 0; i < kBirthTries; ++i) {
    const double lon = geo::wrapLon(view.west + random() * span);
    const double lat = latAtMercatorFraction(view.south, view.north, random());
    const std::optional<engine::CurrentSample> s = field_->sample(lon, lat);
    if (!s) continue;
    p.alive = true;
    p.lon = lon;
    p.lat = lat;
    p.speed = std::hypot(s->eastMs, s->northMs);
    p.age = 0;
    p.life = kLifeMin + static_cast<int>(random() * kLifeSpread);
    p.sinceTrail = 0;
    p.trailLen = 0;
    return true;
  }
  return false;
}

void CurrentParticles::step(Particle& p, const ParticleView& view) {
  if (!p.alive && !birth(p, view)) return;
  p.age += inView(view, p.lon, p.lat) ? 1 : kOutsideAgeing;
  if (p.age >= p.life) {
    birth(p, view);
    return;
  }
  const std::optional<engine::CurrentSample> here = field_->sample(p.lon, p.lat);
  if (!here) {
    birth(p, view);
    return;
  }
  const double s = std::hypot(here->eastMs, here->northMs);
  const double px = std::clamp(0.35 * s, 0.08, 1.4);
  if (s > 0) {
    const double degPerPx = 360.0 / (512.0 * std::exp2(view.zoom));
    const double deg = std::min(kMaxStepDeg, px * degPerPx);
    const double coslat = std::max(0.2, std::cos(p.lat * std::numbers::pi / 180.0));
    const double rawLon = p.lon + deg * (here->eastMs / s) / coslat;
    const double lat = p.lat + deg * (here->northMs / s);
    const bool across = rawLon > 180.0 || rawLon < -180.0;
    const double lon = across ? geo::wrapLon(rawLon) : rawLon;
    const std::optional<engine::CurrentSample> there = field_->sample(lon, lat);
    if (!there) {
      birth(p, view);
      return;
    }
    // Across the antimeridian the streak starts again, rather than crossing the whole chart.
    if (across) p.trailLen = 0;
    p.lon = lon;
    p.lat = lat;
    p.speed = std::hypot(there->eastMs, there->northMs);
  } else {
    p.speed = 0;
  }
  p.sinceTrail += px;
  if (p.trailLen == 0 || p.sinceTrail >= kTrailStepPx) {
    if (p.trailLen == kTrail) {
      std::move(p.trail.begin() + 1, p.trail.end(), p.trail.begin());
      --p.trailLen;
    }
    p.trail[static_cast<std::size_t>(p.trailLen++)] = {webMercatorX(p.lon), webMercatorY(p.lat)};
    p.sinceTrail = 0;
  }
}

void CurrentParticles::frame(const ParticleView& view, int frames) {
  if (!field_ || frames <= 0) return;
  for (int f = 0; f < frames; ++f)
    for (Particle& p : particles_) step(p, view);
  layout();
}

int CurrentParticles::alive() const {
  return static_cast<int>(std::count_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.alive; }));
}

void CurrentParticles::layout() {
  for (std::size_t i = 0; i < particles_.size(); ++i) {
    const Particle& p = particles_[i];
    ParticleVertex* out = &vertices_[i * kSlots];
    if (!p.alive) {
      std::fill(out, out + kSlots, ParticleVertex{});
      continue;
    }
    const float hx = webMercatorX(p.lon);
    const float hy = webMercatorY(p.lat);
    const std::array<std::uint8_t, 3> c = currentSpeedColour(p.speed);
    const double fade = std::clamp(std::min(p.age, p.life - p.age) / static_cast<double>(kFadeFrames), 0.0, 1.0);
    const double opacity = currentSpeedOpacity(p.speed) * fade;
    // The streak thins out towards its tail: the oldest point is the faintest.
    const int n = p.trailLen;
    for (int k = 0; k < kSlots; ++k) {
      ParticleVertex& v = out[k];
      const bool head = k >= n;
      v.x = head ? hx : p.trail[static_cast<std::size_t>(k)][0];
      v.y = head ? hy : p.trail[static_cast<std::size_t>(k)][1];
      const double share = head ? 1.0 : static_cast<double>(k + 1) / (n + 1);
      v.rgba[0] = c[0];
      v.rgba[1] = c[1];
      v.rgba[2] = c[2];
      v.rgba[3] = static_cast<std::uint8_t>(std::lround(255.0 * opacity * share));
    }
  }
}

}  // namespace korvanta::services

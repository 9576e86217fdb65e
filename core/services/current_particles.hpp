// The animated current overlay: particles drifting with one month's surface current over the
// visible chart, each drawn as a short streak coloured by its speed.
//
// A particle is born at a random point of the view where the field has a current (16 tries),
// lives 200 plus a random share of 220 frames, fades in and out over 28 frames and ages four
// times faster outside the view. Each frame it moves clamp(0.35 × speed, 0.08, 1.4) screen pixels
// along the current (converted to degrees at the chart's zoom, at most 2 degrees, the east
// component stretched by 1 / max(0.2, cos latitude)) and is born again where its new position has
// no current. Its trail keeps 16 points, a new one every 2 pixels travelled.
//
// The drawing is a fixed vertex layout the chart uploads as it is: `kSlots` vertices per particle
// (the trail, oldest first, then the head), Web Mercator x and y in 0…1 and a colour. Slots a
// trail does not fill repeat the head, so every particle draws as `kSlots − 1` line segments.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "services/current_field.hpp"

namespace korvanta::services {

// The visible chart: longitudes may run past ±180 when the view crosses the antimeridian
// (west < east always); latitudes south < north; the chart's zoom (512-pixel world at zoom 0).
struct ParticleView {
  double west = -180, south = -85, east = 180, north = 85;
  double zoom = 0;
};

struct ParticleVertex {
  float x = 0, y = 0;           // Web Mercator, 0…1 across the world, y down
  std::uint8_t rgba[4] = {};    // straight (not premultiplied) colour
};
static_assert(sizeof(ParticleVertex) == 12, "the chart reads 12-byte vertices");

// The speed colour: t = min(1, s / 2)^0.75 into the ramp, and the streak's opacity
// min(1, 0.3 + s × 1.94384 / 3.6) before fading.
std::array<std::uint8_t, 3> currentSpeedColour(double speedMs);
double currentSpeedOpacity(double speedMs);

class CurrentParticles {
 public:
  static constexpr int kParticles = 9800;
  static constexpr int kTrail = 16;
  static constexpr int kSlots = kTrail + 1;
  static constexpr int kReducedMotionFrames = 90;

  CurrentParticles(std::shared_ptr<const GridCurrentField> field, std::uint64_t seed, int count = kParticles);

  // Advances every particle `frames` animation frames over `view` and lays out the vertices (none:
  // nothing changes).
  void frame(const ParticleView& view, int frames = 1);

  const std::vector<ParticleVertex>& vertices() const { return vertices_; }
  int count() const { return static_cast<int>(particles_.size()); }
  // Particles now on the chart (born and not yet faded out).
  int alive() const;

  struct Particle {
    bool alive = false;
    double lon = 0, lat = 0;
    double speed = 0;      // m/s at the head
    int age = 0, life = 0;  // frames
    double sinceTrail = 0;  // pixels travelled since the last trail point
    int trailLen = 0;
    std::array<std::array<float, 2>, kTrail> trail{};  // Mercator x, y; oldest first
  };
  const std::vector<Particle>& particles() const { return particles_; }

 private:
  double random();
  bool birth(Particle& p, const ParticleView& view);
  void step(Particle& p, const ParticleView& view);
  void layout();

  std::shared_ptr<const GridCurrentField> field_;
  std::uint64_t state_;
  std::vector<Particle> particles_;
  std::vector<ParticleVertex> vertices_;
};

}  // namespace korvanta::services

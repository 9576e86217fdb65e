// The animated current overlay: speed colours, how far a particle drifts in a frame, where
// particles are born and die, their trails and the vertices the chart draws.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "services/current_particles.hpp"

namespace korvanta::services {
namespace {

// A uniform current over a square grid of 1-degree cells; `landWestOf` makes every column west of
// that longitude land.
std::shared_ptr<const GridCurrentField> uniform(double u, double v, double lonMin, double lonMax, double latMin,
                                                double latMax, double landWestOf = -1000) {
  const int w = static_cast<int>(lonMax - lonMin) + 1;
  const int h = static_cast<int>(latMax - latMin) + 1;
  std::vector<float> fu(static_cast<std::size_t>(w * h), static_cast<float>(u));
  std::vector<float> fv(static_cast<std::size_t>(w * h), static_cast<float>(v));
  std::vector<std::uint8_t> water(static_cast<std::size_t>(w * h), 1);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (lonMin + c < landWestOf) water[static_cast<std::size_t>(r * w + c)] = 0;
  return std::make_shared<GridCurrentField>(CurrentGrid{w, h, lonMin, lonMax, latMin, latMax}, 2.3, std::move(fu),
                                            std::move(fv), std::move(water));
}

TEST(CurrentParticles, SpeedColourAndOpacityFollowTheRamp) {
  struct Case {
    double speed;
    int r, g, b;
    double opacity;
  };
  // t = min(1, s / 2)^0.75: s = 2 × t^(4/3) puts t on a stop; 0.7937 m/s is t = 0.5, 0.556 of the
  // way from the 0.40 stop to the 0.58 one.
  const Case cases[] = {
      {0.0, 40, 72, 148, 0.3},
      {2.0 * std::pow(0.13, 4.0 / 3.0), 40, 140, 130, 0.3 + 2.0 * std::pow(0.13, 4.0 / 3.0) * 1.94384 / 3.6},
      {0.7937, 188, 91, 82, 0.3 + 0.7937 * 1.94384 / 3.6},
      {1.0, -1, -1, -1, 0.3 + 1.94384 / 3.6},
      {2.0, 245, 244, 250, 1.0},
      {5.0, 245, 244, 250, 1.0},
  };
  for (const Case& c : cases) {
    const auto rgb = currentSpeedColour(c.speed);
    if (c.r >= 0) {
      EXPECT_EQ(rgb[0], c.r) << c.speed;
      EXPECT_EQ(rgb[1], c.g) << c.speed;
      EXPECT_EQ(rgb[2], c.b) << c.speed;
    }
    EXPECT_NEAR(currentSpeedOpacity(c.speed), c.opacity, 1e-9) << c.speed;
  }
}

TEST(CurrentParticles, DriftPerFrameFollowsSpeedZoomAndLatitude) {
  struct Case {
    double u, v;    // m/s
    double lat0;    // centre of the 2-degree view
    double zoom;
    double deg;     // degrees travelled a frame, before the east component is stretched
  };
  const double perPx2 = 360.0 / (512.0 * 4.0);  // degrees per pixel at zoom 2
  const Case cases[] = {
      {1.0, 0.0, 0.0, 2.0, 0.35 * perPx2},    // 0.35 px a frame
      {0.0, 1.0, 0.0, 2.0, 0.35 * perPx2},    // northward
      {0.6, -0.8, 0.0, 2.0, 0.35 * perPx2},   // along the current's direction
      {0.01, 0.0, 0.0, 2.0, 0.08 * perPx2},   // slow: at least 0.08 px
      {10.0, 0.0, 0.0, 2.0, 1.4 * perPx2},    // fast: at most 1.4 px
      {1.0, 0.0, 60.0, 2.0, 0.35 * perPx2},   // east stretched by 1 / cos latitude
      {1.0, 0.0, 85.0, 2.0, 0.35 * perPx2},   // ... but by 5 at most
      {10.0, 0.0, 0.0, -2.0, 2.0},            // never more than 2 degrees
  };
  for (const Case& c : cases) {
    CurrentParticles ps(uniform(c.u, c.v, -40, 40, c.lat0 - 30, std::min(89.0, c.lat0 + 30)), 7, 50);
    const ParticleView view{-1, c.lat0 - 1, 1, c.lat0 + 1, c.zoom};
    ps.frame(view);
    const std::vector<CurrentParticles::Particle> before = ps.particles();
    ps.frame(view);
    const double s = std::hypot(c.u, c.v);
    for (std::size_t i = 0; i < before.size(); ++i) {
      ASSERT_TRUE(before[i].alive);
      const double stretch = std::max(0.2, std::cos(before[i].lat * std::numbers::pi / 180.0));
      EXPECT_NEAR(ps.particles()[i].lon - before[i].lon, c.deg * (c.u / s) / stretch, 1e-7) << c.u << " " << c.lat0;
      EXPECT_NEAR(ps.particles()[i].lat - before[i].lat, c.deg * (c.v / s), 1e-7) << c.u << " " << c.lat0;
    }
  }
}

TEST(CurrentParticles, BornOnlyOnWaterInViewAndRebornWhereTheCurrentEnds) {
  // Water east of 0; the current runs west, into the land.
  CurrentParticles ps(uniform(-2.0, 0.0, -10, 10, -10, 10, 0.0), 11, 400);
  const ParticleView view{-5, -5, 5, 5, 4};
  for (int f = 0; f < 300; ++f) {
    ps.frame(view);
    for (const CurrentParticles::Particle& p : ps.particles()) {
      if (!p.alive) continue;
      ASSERT_GE(p.lon, 0.0) << "frame " << f;
      ASSERT_LE(p.lon, 5.0) << "frame " << f;
      ASSERT_LE(std::fabs(p.lat), 5.0);
    }
  }
  EXPECT_EQ(ps.alive(), 400);
}

TEST(CurrentParticles, ParticlesOutsideTheViewAgeFourTimesFaster) {
  CurrentParticles ps(uniform(0.0, 0.1, -60, 60, -60, 60), 3, 300);
  ps.frame({-50, -50, -40, -40, 5});
  // Once the chart moves, particles left behind live at most 420 / 4 frames more.
  const ParticleView moved{40, 40, 50, 50, 5};
  ps.frame(moved, 106);
  for (const CurrentParticles::Particle& p : ps.particles()) {
    ASSERT_TRUE(p.alive);
    EXPECT_GE(p.lon, 40.0);
    EXPECT_LE(p.lon, 50.0);
  }
}

TEST(CurrentParticles, TrailsAndVertices) {
  // The whole world in view, so that nobody ages faster; an eastward current of 1 m/s.
  CurrentParticles ps(uniform(1.0, 0.0, -180, 180, -70, 70), 5, 40);
  const ParticleView view{-180, -70, 180, 70, 2};
  ps.frame(view, 120);
  const double pxMercator = 1.0 / (512.0 * 4.0);  // one screen pixel at zoom 2, in Mercator units
  ASSERT_EQ(ps.vertices().size(), 40u * CurrentParticles::kSlots);
  int checked = 0;
  for (int i = 0; i < ps.count(); ++i) {
    const CurrentParticles::Particle& p = ps.particles()[static_cast<std::size_t>(i)];
    ASSERT_TRUE(p.alive);
    ASSERT_EQ(p.age, 120);
    const ParticleVertex* v = &ps.vertices()[static_cast<std::size_t>(i * CurrentParticles::kSlots)];
    // The head is where the particle is; the slots past the trail repeat it.
    const ParticleVertex& head = v[CurrentParticles::kSlots - 1];
    const double lat = p.lat * std::numbers::pi / 180.0;
    EXPECT_NEAR(head.x, (p.lon + 180.0) / 360.0, 1e-6);
    EXPECT_NEAR(head.y, 0.5 - std::log(std::tan(std::numbers::pi / 4 + lat / 2)) / (2 * std::numbers::pi), 1e-6);
    for (int k = p.trailLen; k < CurrentParticles::kSlots; ++k) {
      EXPECT_EQ(v[k].x, head.x);
      EXPECT_EQ(v[k].y, head.y);
    }
    // Colour of 1 m/s, fully faded in; the tail fainter than the head.
    const auto rgb = currentSpeedColour(1.0);
    EXPECT_EQ(head.rgba[0], rgb[0]);
    EXPECT_EQ(head.rgba[3], std::lround(255.0 * currentSpeedOpacity(1.0)));
    EXPECT_LT(v[0].rgba[3], head.rgba[3]);
    // A particle that crossed the antimeridian started its streak again.
    if (p.lon < -170) continue;
    // A point every 2 pixels travelled (6 frames of 0.35 px, stretched east by 1 / cos latitude),
    // at most 16 kept, oldest first.
    ASSERT_EQ(p.trailLen, CurrentParticles::kTrail);
    const double stretch = std::max(0.2, std::cos(lat));
    for (int k = 1; k < p.trailLen; ++k) {
      const double dx = p.trail[static_cast<std::size_t>(k)][0] - p.trail[static_cast<std::size_t>(k - 1)][0];
      EXPECT_NEAR(dx, 6 * 0.35 * pxMercator / stretch, 1e-6);
      EXPECT_EQ(v[k].x, p.trail[static_cast<std::size_t>(k)][0]);
    }
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

TEST(CurrentParticles, SameSeedSameParticles) {
  const auto field = uniform(0.3, -0.2, -40, 40, -40, 40);
  CurrentParticles a(field, 99, 100);
  CurrentParticles b(field, 99, 100);
  CurrentParticles c(field, 100, 100);
  const ParticleView view{-20, -20, 20, 20, 3};
  a.frame(view, 30);
  b.frame(view, 30);
  c.frame(view, 30);
  EXPECT_EQ(a.particles()[0].lon, b.particles()[0].lon);
  EXPECT_EQ(a.particles()[99].lat, b.particles()[99].lat);
  EXPECT_NE(a.particles()[0].lon, c.particles()[0].lon);
}

TEST(CurrentParticles, AFieldWithoutWaterInViewDrawsNothing) {
  CurrentParticles ps(uniform(1.0, 0.0, 0, 10, 0, 10, 100.0), 1, 30);
  ps.frame({0, 0, 10, 10, 3}, 5);
  EXPECT_EQ(ps.alive(), 0);
  for (const ParticleVertex& v : ps.vertices()) EXPECT_EQ(v.rgba[3], 0);
}

}  // namespace
}  // namespace korvanta::services

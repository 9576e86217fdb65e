#include "sea_mask_build.hpp"

#include <array>

namespace korvanta::databuild {

MaskLayers buildMaskLayers(const MaskSources& sources, const MaskOptions& options) {
  const GridShape shape = options.shape;
  MaskLayers out{CellFlags(shape), CellFlags(shape), CellFlags(shape), CellFlags(shape)};

  constexpr unsigned kLand = 1, kIsland = 2, kLake = 4;
  const std::array<const std::vector<Polygon>*, 3> landLayers{&sources.land, &sources.islands, &sources.lakes};
  const Coverage land = sampleCoverage(
      shape, landLayers, [](unsigned bits) { return (bits & (kLand | kIsland)) != 0 && (bits & kLake) == 0; },
      options.sub, options.threads);
  const int samples = options.sub * options.sub;
  for (std::size_t i = 0; i < shape.cellCount(); ++i) {
    const bool isLand = land.inside[i] * 2 > samples || (options.centreRule && land.centre[i]);
    out.water.on[i] = isLand ? 0 : 1;
    out.approach.on[i] = !isLand || samples - land.inside[i] >= options.approachSamples ? 1 : 0;
  }

  const std::array<const std::vector<Polygon>*, 1> closedLayers{&sources.closedAreas};
  const Coverage closed = sampleCoverage(shape, closedLayers, [](unsigned bits) { return bits != 0; }, options.sub, options.threads);
  for (std::size_t i = 0; i < shape.cellCount(); ++i) out.closed.on[i] = closed.inside[i] > 0 ? 1 : 0;
  for (const auto& line : sources.canalLines) markLineCells(out.closed, line);

  for (std::size_t i = 0; i < shape.cellCount(); ++i) out.safe.on[i] = out.water.on[i] && !out.closed.on[i] ? 1 : 0;
  applyFixedCells(out.safe);
  return out;
}

void applyFixedCells(CellFlags& safe) {
  const GridShape& s = safe.shape;
  for (int c = 0; c < s.cols(); ++c) {
    safe.set(0, c, true);
    safe.set(s.rows() - 1, c, false);
    safe.set(s.rows() - 2, c, false);
  }
  // Latitudes and longitudes −0.15° … +0.15°: three cells each side of the equator and of the
  // prime meridian.
  const int half = (3 * s.n) / 20;
  for (int r = s.rows() / 2 - half; r < s.rows() / 2 + half; ++r) {
    for (int c = s.cols() / 2 - half; c < s.cols() / 2 + half; ++c) safe.set(r, c, false);
  }
}

}  // namespace korvanta::databuild

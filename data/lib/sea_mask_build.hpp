// Composes the sea mask: water from the coastline, the closed passage waters, and the fixed
// cells every shipped mask has.
//
// Water: a sample point is land when it lies in a land polygon or a minor island and not in a
// lake (lakes are water, and islands in lakes are holes of the lake). A cell is land when most
// of its samples are land, or when its centre is (with `centreRule`); narrow channels whose
// cells are mostly water stay open.
// Closed: every cell that a closed passage area touches (any sample inside), and every cell a
// canal's lane runs through.
// Approach water (what port approaches may cross): a cell with at least `approachSamples`
// water samples, so that fjords and river mouths narrower than a cell stay connected.
// Safe: water and not closed; then row 0 safe from column 0 (open polar sea), the last two
// rows unsafe (Antarctica), and the 6 × 6 cells around 0°N 0°E unsafe (positions that default
// to zero must never count as sea).
#pragma once

#include <vector>

#include "cell_raster.hpp"
#include "geojson_shapes.hpp"

namespace korvanta::databuild {

struct MaskSources {
  std::vector<Polygon> land;
  std::vector<Polygon> islands;
  std::vector<Polygon> lakes;
  std::vector<Polygon> closedAreas;
  std::vector<std::vector<geo::LonLat>> canalLines;
};

struct MaskOptions {
  GridShape shape;
  int sub = 5;           // samples per cell side
  bool centreRule = false;
  int approachSamples = 5;
  int threads = 2;
};

struct MaskLayers {
  CellFlags water;     // not land; passage waters included
  CellFlags approach;  // approach water; passage waters included
  CellFlags closed;    // closed passage waters
  CellFlags safe;      // the shipped mask
};

MaskLayers buildMaskLayers(const MaskSources& sources, const MaskOptions& options);

// The fixed cells of every shipped mask (see above), applied to safe flags.
void applyFixedCells(CellFlags& safe);

}  // namespace korvanta::databuild

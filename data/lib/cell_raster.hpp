// The global cell grid of the sea mask and the rasterising of polygons and lines into it.
//
// Cells: n per degree (the shipped mask has n = 20, a cell is 0.05° square); row 0 is the band
// from 90°N down to 90° − 1/n, column 0 starts at 180°W. Polygons are sampled on a finer grid
// of sub × sub points per cell (sample centres at (i + ½)/sub of the cell). A sample lies in a
// layer when it lies in any of the layer's polygons, each polygon taken with the even–odd rule
// over its rings (so holes are holes, and overlapping polygons do not cancel). What a cell gets
// is the number of its samples inside and whether its centre sample is inside (sub odd puts a
// sample on the centre).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "geo/geodesy.hpp"
#include "geojson_shapes.hpp"

namespace korvanta::databuild {

struct GridShape {
  int n = 20;
  int cols() const { return 360 * n; }
  int rows() const { return 180 * n; }
  std::size_t cellCount() const { return static_cast<std::size_t>(cols()) * static_cast<std::size_t>(rows()); }
  // The cell holding a position: the row clamped to the grid, the longitude reduced to
  // [−180, 180) first. Same rule as the mask's own lookups.
  int rowOf(double lat) const;
  int colOf(double lon) const;
  std::size_t index(int row, int col) const { return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols()) + static_cast<std::size_t>(col); }
  // Centre of a cell.
  geo::LatLon centre(int row, int col) const;
};

// One flag per cell, row-major.
struct CellFlags {
  GridShape shape;
  std::vector<std::uint8_t> on;  // 0 or 1

  explicit CellFlags(GridShape s = {}) : shape(s), on(s.cellCount(), 0) {}
  bool at(int row, int col) const { return on[shape.index(row, col)] != 0; }
  void set(int row, int col, bool value) { on[shape.index(row, col)] = value ? 1 : 0; }
  std::size_t count() const;
};

// What the sampling yields per cell.
struct Coverage {
  GridShape shape;
  int sub = 5;
  std::vector<std::uint8_t> inside;  // samples inside, 0 … sub²
  std::vector<std::uint8_t> centre;  // 1 when the centre sample is inside (sub odd)
};

// Samples every cell against up to eight polygon layers; a sample counts as inside when
// `rule`(bits) holds, bit i of bits telling whether the sample lies in layer i. Work is spread
// over `threads` threads by rows.
Coverage sampleCoverage(GridShape shape, std::span<const std::vector<Polygon>* const> layers,
                        const std::function<bool(unsigned bits)>& rule, int sub, int threads);

// Sets every cell that the straight longitude–latitude segments of the line pass through
// (walked in steps of a tenth of a cell; consecutive points joined the short way round).
void markLineCells(CellFlags& flags, std::span<const geo::LonLat> line);

}  // namespace korvanta::databuild

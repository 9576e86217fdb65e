// The fine shoreline and its land test, for checking and repairing the lanes.
//
// The shoreline comes as the text GMT writes for `gmt coast -M -W` over GSHHG: segments of
// shoreline ("> …" header lines between them, one "lon lat" record per vertex) that the binned
// database clips at its bin borders, so they are not closed rings, but together they trace every
// shore once: the sea coasts, the lake shores, the islands in lakes and the ponds on those
// islands. A position is land when a line from the open sea to it crosses an odd number of
// shore edges; lakes and ponds are thus water, islands in lakes land.
//
// The test works on a grid of cells (40 per degree, 1.5′ of latitude). Each cell knows whether its
// centre is land (from one north–south sweep per column of cells, starting at open sea at the
// North Pole) and which shore edges it touches; a position is then its cell centre's state,
// flipped by every edge that the line from the centre to the position crosses.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::databuild {

class Shoreline {
 public:
  // Throws std::runtime_error naming the line for a record that is not two numbers.
  static Shoreline fromGmtText(std::string_view text);
  // A shoreline from closed rings (the closing vertex may be repeated or not); for tests.
  static Shoreline fromRings(const std::vector<std::vector<geo::LonLat>>& rings);

  bool isLand(double lat, double lon) const;
  // Land along the great circle a→b, sampled every `stepNm` (the ends included): the number of
  // land samples times the step, so a line wholly on land counts its whole length.
  double landNmAlong(geo::LatLon a, geo::LatLon b, double stepNm) const;
  // True when any sample along a→b is land.
  bool touchesLand(geo::LatLon a, geo::LatLon b, double stepNm) const { return landNmAlong(a, b, stepNm) > 0; }

  std::size_t vertexCount() const { return x_.size(); }
  std::size_t segmentCount() const { return segments_; }

  static constexpr int kCellsPerDegree = 40;

 private:
  // `from` holds every vertex that starts an edge (its next vertex ends it).
  void index(std::vector<std::uint32_t> from);
  bool centreLand(std::size_t cell) const { return (centre_[cell >> 6] >> (cell & 63)) & 1u; }

  std::vector<double> x_, y_;  // vertices, longitude and latitude
  std::size_t segments_ = 0;
  std::vector<std::uint64_t> centre_;       // one bit per cell: its centre is land
  std::vector<std::uint32_t> rowFirst_;     // per row, its first entry in cellKeys_ (rows + 1)
  std::vector<std::uint32_t> cellKeys_;     // cells with shore edges, ascending
  std::vector<std::uint32_t> cellOffsets_;  // per such cell, its first entry in cellEdges_ (+ 1)
  std::vector<std::uint32_t> cellEdges_;    // the first vertex of each edge
};

}  // namespace korvanta::databuild

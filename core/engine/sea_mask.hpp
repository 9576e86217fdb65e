// The sea mask: a global raster of safe cells, read from the KVSM asset "seamask.bin".
//
// A cell is safe when it is open sea away from land and away from the waters that ships may
// only cross along the lanes (traffic separation schemes, whole straits, canals). The shipped
// mask has n = 20 cells per degree (a cell is 0.05° = 3′ square), 7200 columns and 3600 rows.
//
// KVSM layout (integers little-endian; a varint is unsigned LEB128: 7 value bits per byte,
// least significant group first, high bit set on every byte but the last):
//   0  4  magic "KVSM"
//   4  1  format version, 1
//   5  1  n, cells per degree
//   6  2  cols, cells per row
//   8  2  rows
//  10  …  rows × row record: a varint count k, then k varint differences whose running sums
//         b1 ≤ b2 ≤ … ≤ bk are the columns at which the safe state toggles. Row 0 is the band
//         from 90°N down to 90° − 1/n; column 0 starts at 180°W. A row starts unsafe; an odd k
//         leaves it safe to its east end. The file ends exactly after the last row record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::engine {

inline constexpr std::string_view kSeaMaskUnreadable = "unreadable data";
inline constexpr std::string_view kSeaMaskTrailingBytes =
    "seamask.bin: trailing bytes — truncated or wrong format";
// Logged when the program runs without a mask.
inline constexpr std::string_view kSeaMaskUnavailable =
    "sea mask unavailable — waypoints join the network at one node";

// A decoded mask; immutable, shared read-only. Row r's toggle columns are
// toggles[rowStart[r] … rowStart[r + 1]), ascending.
struct SeaMask {
  int n = 0;
  int cols = 0;
  int rows = 0;
  std::vector<std::uint32_t> rowStart;  // rows + 1 offsets into toggles
  std::vector<std::uint16_t> toggles;

  // True when the cell holding the position is safe. Any latitude and longitude is accepted:
  // longitudes are reduced into [−180, 180), latitudes beyond ±90 fall into the first or last
  // row. A NaN or infinite longitude, or a NaN latitude, has no cell and is not safe.
  bool safeAt(double lat, double lon) const;
  // 0 when the cell holding the position is not safe (as safeAt); otherwise a distance in nm
  // within which every position lies in a safe cell: the distance to the edge of the largest
  // box of safe cells around the position (up to 8 rows either side, 20° of longitude), made
  // 1 % shorter and capped at 60 nm; 0 within 1° of the poles. A sampled check can skip the
  // samples that close to a safe one.
  double safeRadiusNm(double lat, double lon) const;

  // True when the great-circle line between the two positions stays in safe cells: both ends
  // safe, and samples every half cell's east–west width (at the latitude just reached, never
  // under 5 % of half a cell's height) along the line.
  bool lineSafe(double lat1, double lon1, double lat2, double lon2) const;

  // The cell size in degrees, 1/n.
  double cellDeg() const { return 1.0 / n; }
};

// The decoder's answer: a mask, or `error` holding kSeaMaskUnreadable (bad header) or
// kSeaMaskTrailingBytes (truncated, extra bytes, or a row that cannot be a row of this mask).
struct SeaMaskDecode {
  std::optional<SeaMask> mask;
  std::string error;
};

// Decodes a whole KVSM file. Never reads outside `bytes`. Besides the magic and version, a
// header with n, cols or rows of 0 is "unreadable data" (such a mask has no cells).
SeaMaskDecode decodeSeaMask(std::string_view bytes);

// The start-up load of the mask: decodes the downloaded bytes, or takes nullopt for a failed
// download. Any failure is logged through the diagnostics sink as kSeaMaskUnavailable and
// yields nullopt: the program then runs without a mask.
std::optional<SeaMask> loadSeaMask(std::optional<std::string_view> bytes);

// The coarse check that a short straight join from a position (1) to a graph node (2) runs
// through water or hugs it within one cell: samples every 0.5 nm along the straight
// latitude–longitude line, each sample passing when its cell or one of the eight around it is
// safe, and stops checking 8 nm before the node. A zero-length join is clear; a join with a
// NaN or infinite coordinate is not.
bool nearPathClear(const SeaMask& mask, double lat1, double lon1, double lat2, double lon2);

}  // namespace korvanta::engine

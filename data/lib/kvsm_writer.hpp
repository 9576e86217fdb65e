// The KVSM writer: a sea mask from per-cell safe flags to the bytes of "seamask.bin".
// The reader is core/engine/sea_mask.cpp (decodeSeaMask); the layout is repeated there.
//
// Layout (integers little-endian; a varint is unsigned LEB128: 7 value bits per byte, least
// significant group first, high bit set on every byte but the last):
//   0  4  magic "KVSM"
//   4  1  format version, 1
//   5  1  n, cells per degree
//   6  2  cols
//   8  2  rows
//  10  …  per row: a varint count k, then k varint differences whose running sums are the
//         columns at which the safe state toggles; a row starts unsafe at column 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cell_raster.hpp"

namespace korvanta::databuild {

inline constexpr std::uint8_t kKvsmVersion = 1;

// The toggle columns of one row of safe flags (a row starts unsafe).
std::vector<std::uint16_t> rowToggles(const std::uint8_t* safe, int cols);

// The whole file from the toggle lists of every row. Throws std::invalid_argument when n,
// cols or rows do not fit their fields or a row's toggles are not ascending within cols.
std::string encodeKvsm(int n, int cols, const std::vector<std::vector<std::uint16_t>>& rows);

// The whole file from per-cell safe flags (1 = safe).
std::string encodeKvsm(const CellFlags& safe);

// Figures of a mask for the build summary.
struct KvsmStats {
  std::size_t safeCells = 0;
  std::size_t cells = 0;
  std::size_t toggles = 0;
  std::size_t maxTogglesPerRow = 0;
};
KvsmStats kvsmStats(const CellFlags& safe);

// Cell flags (1 = safe) read back from a KVSM file with the program's own decoder. Throws
// std::runtime_error with the decoder's message for a damaged file.
CellFlags decodeKvsmFlags(std::string_view bytes);

}  // namespace korvanta::databuild

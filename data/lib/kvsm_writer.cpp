#include "kvsm_writer.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/leb128.hpp"
#include "engine/sea_mask.hpp"

namespace korvanta::databuild {

std::vector<std::uint16_t> rowToggles(const std::uint8_t* safe, int cols) {
  std::vector<std::uint16_t> toggles;
  bool state = false;
  for (int c = 0; c < cols; ++c) {
    const bool s = safe[c] != 0;
    if (s != state) {
      toggles.push_back(static_cast<std::uint16_t>(c));
      state = s;
    }
  }
  return toggles;
}

std::string encodeKvsm(int n, int cols, const std::vector<std::vector<std::uint16_t>>& rows) {
  if (n < 1 || n > 255 || cols < 1 || cols > 65535 || rows.empty() || rows.size() > 65535)
    throw std::invalid_argument("the mask's n, cols or rows do not fit the KVSM header");
  std::string out = "KVSM";
  out.push_back(static_cast<char>(kKvsmVersion));
  out.push_back(static_cast<char>(n));
  const auto put16 = [&out](std::size_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  put16(static_cast<std::size_t>(cols));
  put16(rows.size());
  for (const auto& toggles : rows) {
    engine::appendLeb128(out, static_cast<std::uint32_t>(toggles.size()));
    std::uint32_t prev = 0;
    for (std::uint16_t b : toggles) {
      if (b < prev || b >= cols) throw std::invalid_argument("a row's toggle columns are not ascending within the row");
      engine::appendLeb128(out, b - prev);
      prev = b;
    }
  }
  return out;
}

std::string encodeKvsm(const CellFlags& safe) {
  const GridShape& s = safe.shape;
  std::vector<std::vector<std::uint16_t>> rows;
  rows.reserve(static_cast<std::size_t>(s.rows()));
  for (int r = 0; r < s.rows(); ++r) rows.push_back(rowToggles(&safe.on[s.index(r, 0)], s.cols()));
  return encodeKvsm(s.n, s.cols(), rows);
}

KvsmStats kvsmStats(const CellFlags& safe) {
  KvsmStats stats;
  const GridShape& s = safe.shape;
  stats.cells = s.cellCount();
  stats.safeCells = safe.count();
  for (int r = 0; r < s.rows(); ++r) {
    const std::size_t k = rowToggles(&safe.on[s.index(r, 0)], s.cols()).size();
    stats.toggles += k;
    stats.maxTogglesPerRow = std::max(stats.maxTogglesPerRow, k);
  }
  return stats;
}

CellFlags decodeKvsmFlags(std::string_view bytes) {
  engine::SeaMaskDecode decoded = engine::decodeSeaMask(bytes);
  if (!decoded.mask) throw std::runtime_error(decoded.error);
  const engine::SeaMask& mask = *decoded.mask;
  GridShape shape{mask.n};
  if (shape.cols() != mask.cols || shape.rows() != mask.rows)
    throw std::runtime_error("the mask is not a whole-world grid of " + std::to_string(mask.n) + " cells per degree");
  CellFlags flags(shape);
  for (int r = 0; r < mask.rows; ++r) {
    bool state = false;
    int from = 0;
    auto fill = [&](int to) {
      if (state) std::fill(flags.on.begin() + static_cast<std::ptrdiff_t>(shape.index(r, from)),
                           flags.on.begin() + static_cast<std::ptrdiff_t>(shape.index(r, 0) + static_cast<std::size_t>(to)), std::uint8_t{1});
    };
    for (std::uint32_t k = mask.rowStart[static_cast<std::size_t>(r)]; k < mask.rowStart[static_cast<std::size_t>(r) + 1]; ++k) {
      const int col = std::min<int>(mask.toggles[k], mask.cols);
      fill(col);
      from = col;
      state = !state;
    }
    fill(mask.cols);
  }
  return flags;
}

}  // namespace korvanta::databuild

// Hand-made sea masks for tests: rows of toggle columns written in the KVSM layout.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/sea_mask.hpp"

namespace korvanta::engine::masks {

inline void putVarint(std::string& out, std::uint64_t v) {
  do {
    auto b = static_cast<unsigned char>(v & 0x7Fu);
    v >>= 7;
    if (v != 0) b |= 0x80u;
    out.push_back(static_cast<char>(b));
  } while (v != 0);
}

struct MaskSpec {
  int n = 20;
  int cols = 7200;
  int rows = 3600;
  int version = 1;
  std::vector<std::vector<std::uint16_t>> toggles;  // per row; missing rows are empty (unsafe)
};

inline std::string encodeMask(const MaskSpec& spec) {
  std::string out = "KVSM";
  out.push_back(static_cast<char>(spec.version));
  out.push_back(static_cast<char>(spec.n));
  out.push_back(static_cast<char>(spec.cols & 0xFF));
  out.push_back(static_cast<char>(spec.cols >> 8));
  out.push_back(static_cast<char>(spec.rows & 0xFF));
  out.push_back(static_cast<char>(spec.rows >> 8));
  for (int r = 0; r < spec.rows; ++r) {
    const auto row = static_cast<std::size_t>(r);
    if (row >= spec.toggles.size()) {
      putVarint(out, 0);
      continue;
    }
    putVarint(out, spec.toggles[row].size());
    std::uint16_t prev = 0;
    for (const std::uint16_t t : spec.toggles[row]) {
      putVarint(out, static_cast<std::uint16_t>(t - prev));
      prev = t;
    }
  }
  return out;
}

// A global 3′ mask whose every row has the same toggles ({0} = all safe, {} = all unsafe).
inline MaskSpec uniformMask(std::vector<std::uint16_t> rowToggles) {
  MaskSpec spec;
  spec.toggles.assign(static_cast<std::size_t>(spec.rows), rowToggles);
  return spec;
}

inline SeaMask decodeOrDie(const std::string& bytes) {
  SeaMaskDecode d = decodeSeaMask(bytes);
  if (!d.mask) throw std::runtime_error("fixture mask does not decode: " + d.error);
  return std::move(*d.mask);
}

}  // namespace korvanta::engine::masks

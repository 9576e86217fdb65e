// PNG encoding and decoding of 8-bit RGBA images (libpng), in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvanta::services {

struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, 4 bytes a pixel, top row first
};

std::string encodePng(const Rgba& image);
std::optional<Rgba> decodePng(const std::string& bytes);

}  // namespace korvanta::services

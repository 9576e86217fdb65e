// The compact coastline file "land.bin": the land test's polygons with their positions as
// integers, read without any text parsing. The data build writes it beside land.geojson, from
// the same positions; the positions read back are the doubles the GeoJSON text gives.
//
// Layout (little-endian):
//    0  4  magic "KVLD"
//    4  4  version, 1
//    8  4  polygons P (at least 1)
//   12  4  rings R
//   16  4  positions N
//   20  4  scale S: positions are whole multiples of 1/S degree (100000: five decimals)
//   24  4  CRC-32 of the body
//   28     body, unsigned LEB128 numbers:
//            P ring counts (each at least 1, summing to R),
//            R position counts (summing to N),
//            N pairs of longitude and latitude in units of 1/S degree, each the zigzag-coded
//            difference from the position before it (from 0, 0 for the first)
//          and nothing after the last pair.
// A position is decoded as its integer divided by S, which is the double its decimal text reads
// as (both are the nearest double to the same exact quotient).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/land_test.hpp"

namespace korvanta::engine {

inline constexpr std::string_view kLandFileMagic = "KVLD";
inline constexpr std::uint32_t kLandFileVersion = 1;
inline constexpr std::uint32_t kLandFileScale = 100000;

inline constexpr std::string_view kLandFileUnreadable = "land.bin is not a coastline file of this version";
inline constexpr std::string_view kLandFileDamaged = "land.bin is damaged — truncated or altered";
inline constexpr std::string_view kLandFileEmpty = "land.bin holds no land polygons";

// True when the bytes start with the file's magic.
bool isLandFile(std::string_view bytes);

struct LandFileDecode {
  std::optional<LandShapes> shapes;
  std::string error;  // one of the texts above
};

// Decodes a whole file. Never reads outside `bytes`, and sizes nothing before the counts have
// been checked against the body's length.
LandFileDecode decodeLandFile(std::string_view bytes);

struct LandFileEncode {
  std::string bytes;
  std::string error;  // why the shapes cannot be written; empty on success
};

// The file of `shapes` at `scale`. Refused when a position is not a whole multiple of 1/scale
// degree that reads back as the same double, or lies outside ±360° (the file would not give the
// same land test).
LandFileEncode encodeLandFile(const LandShapes& shapes, std::uint32_t scale = kLandFileScale);

}  // namespace korvanta::engine

// The fixed-layout binary route files: JRC ECDIS .rtm, JRC .rtn/.rta (one layout, one word apart)
// and the MaxSea waypoint file .wpt. Each takes an ExportRoute fitted to its format (kind "list"
// track) and returns the bytes.
//
// Little-endian throughout: i32/u32 32-bit integers, f64/f32 IEEE doubles/singles. Text fields are
// Windows-1252 (text/windows1252.hpp), cut to the field and filled with zero bytes.
//
// JRC leg values of waypoint k > 0 (from k − 1): course = rhumb course rounded to 0.1°; distance =
// rhumb distance × (6371000 / 1852 / 3440.065) rounded to 0.001 (the JRC units use a 6,371 km
// sphere); minutes = distance × 60. A running clock T starts at the export time in ms and adds
// round(minutes × 60000) per leg; each record stores floor(T / 1000).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "exchange/export_route.hpp"

namespace korvanta::exchange {

inline constexpr std::size_t kJrcMaxRecords = 512;
inline constexpr std::size_t kRtmHeaderBytes = 240;
inline constexpr std::size_t kRtmRecordBytes = 304;
inline constexpr std::size_t kRtmFileBytes = 155896;
inline constexpr std::size_t kRtnHeaderBytes = 128;
inline constexpr std::size_t kRtnRecordBytes = 208;
inline constexpr std::size_t kRtnFileBytes = 106624;
inline constexpr std::size_t kJrcLegBlockBytes = 96;
inline constexpr std::size_t kWptHeaderBytes = 512;
inline constexpr std::size_t kWptRecordBytes = 32;
inline constexpr std::size_t kWptFileNameMax = 135;  // bytes of the file name before offset 140

// A writer whose own layout check failed; the message names the sizes ("RTM is … bytes, must be …").
struct LayoutError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes of a binary format id, or none when the id is not one of them. `nowMs` is the time of
// export (UTC milliseconds). Throws LayoutError when a part comes out at the wrong length.
std::optional<std::string> writeBinaryRouteFormat(std::string_view formatId, const ExportRoute& route, std::int64_t nowMs);

}  // namespace korvanta::exchange

// A small DEFLATE compressor (RFC 1951): one final block with the fixed Huffman codes.
//
// Matching: hash of three bytes h = ((b0·1024) XOR (b1·32) XOR b2) mod 2^15, a head table and a
// chain table (position mod 2^15). At each position with three or more bytes left the chain is
// walked for at most kMaxChain candidates no farther back than kWindow; a candidate is compared
// in full only when its byte at the current best length matches; the longest match (≤ 258)
// wins, the first on ties; the walk stops at a match of kGoodMatch or one reaching the end. A
// match is emitted at length ≥ 4, or 3 with a distance ≤ 4,096; every position it covers (with
// three bytes after it) is entered in the tables. Bounded work per byte: at most 64 chain steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvanta::exchange {

inline constexpr int kDeflateMaxChain = 64;
inline constexpr int kDeflateGoodMatch = 128;
inline constexpr int kDeflateWindow = 32768;

// The raw DEFLATE stream of `data` (no zlib or gzip wrapper).
std::string deflateFixed(std::string_view data);

// The standard reflected CRC-32 (polynomial EDB88320, initial and final XOR FFFFFFFF).
std::uint32_t crc32(std::string_view data);

}  // namespace korvanta::exchange

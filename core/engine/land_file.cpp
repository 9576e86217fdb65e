// The compact coastline file; see land_file.hpp for the layout.
#include "engine/land_file.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "engine/leb128.hpp"
#include "exchange/deflate.hpp"

namespace korvanta::engine {
namespace {

// Header length: the four magic bytes and six 32-bit fields (4 + 6 × 4 = 28), so the body starts
// at byte 28.
constexpr std::size_t kHeaderBytes = 28;

// Appends v in little-endian order, lowest byte first: 0x01020304 appends the bytes 04 03 02 01.
void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// The reverse of putU32: it starts from the byte at at + 3, so the byte at `at` ends lowest. The
// caller keeps at + 4 within the bytes.
std::uint32_t getU32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

// Maps signed to unsigned so that small magnitudes stay small in LEB128: 0→0, −1→1, 1→2, −2→3. v
// >> 63 is all ones for a negative v and zero otherwise.
std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
// The inverse of zigzag: 3 gives 1 ^ −1 = −2, and 2 gives 1 ^ 0 = 1.
std::int64_t unzigzag(std::uint64_t v) { return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1); }

}  // namespace

// substr clamps to the view's length, so input shorter than the magic compares unequal and nothing
// past the end is read.
bool isLandFile(std::string_view bytes) { return bytes.substr(0, kLandFileMagic.size()) == kLandFileMagic; }

LandFileDecode decodeLandFile(std::string_view bytes) {
  // The length check comes first so that every getU32 below stays inside the header. A scale of
  // zero is refused because every coordinate is divided by it.
  if (bytes.size() < kHeaderBytes || !isLandFile(bytes) || getU32(bytes, 4) != kLandFileVersion ||
      getU32(bytes, 20) == 0) {
    return {std::nullopt, std::string(kLandFileUnreadable)};
  }
  const std::uint32_t polygons = getU32(bytes, 8), rings = getU32(bytes, 12), positions = getU32(bytes, 16);
  // Held as a double so that the division into degrees is done in floating point.
  const double scale = getU32(bytes, 20);
  const std::string_view body = bytes.substr(kHeaderBytes);
  // The checksum covers only the body, and it is checked before any count in the body is trusted.
  if (exchange::crc32(body) != getU32(bytes, 24)) return {std::nullopt, std::string(kLandFileDamaged)};
  if (polygons == 0) return {std::nullopt, std::string(kLandFileEmpty)};
  // Every number takes at least one byte.
  if (std::uint64_t{polygons} + rings + 2 * std::uint64_t{positions} > body.size()) {
    return {std::nullopt, std::string(kLandFileDamaged)};
  }
  LandShapes shapes;
  Leb128Reader in(body);
  // This is safe to size now because the check above bounds the counts by the body's length.
  shapes.polygonRings.resize(polygons);
  std::uint64_t ringSum = 0;
  for (auto& n : shapes.polygonRings) {
    std::uint64_t v = 0;
    // Each ring count must lie in 1 … R. Bounding each count by the total keeps the sum and the
    // 32-bit cast exact.
    if (!in.next(v) || v == 0 || v > rings) return {std::nullopt, std::string(kLandFileDamaged)};
    n = static_cast<std::uint32_t>(v);
    ringSum += v;
  }
  // The sum must match the header, so the ring table below gets exactly R entries.
  if (ringSum != rings) return {std::nullopt, std::string(kLandFileDamaged)};
  shapes.ringPositions.resize(rings);
  std::uint64_t positionSum = 0;
  for (auto& n : shapes.ringPositions) {
    std::uint64_t v = 0;
    // Zero is allowed here, because a ring may have no positions.
    if (!in.next(v) || v > positions) return {std::nullopt, std::string(kLandFileDamaged)};
    n = static_cast<std::uint32_t>(v);
    positionSum += v;
  }
  if (positionSum != positions) return {std::nullopt, std::string(kLandFileDamaged)};
  shapes.coords.resize(2 * std::size_t{positions});
  // Running totals: even indices hold longitude and odd ones latitude. Zigzag deltas 2, 4 give (1,
  // 2), and then 1, 0 give (0, 2). At scale 100000 these are (0.00001, 0.00002) and (0, 0.00002).
  std::int64_t value[2] = {0, 0};
  constexpr std::int64_t kLimit = std::int64_t{1} << 40;  // far beyond any degree at any scale
  for (std::size_t i = 0; i < shapes.coords.size(); ++i) {
    std::uint64_t delta = 0;
    if (!in.next(delta)) return {std::nullopt, std::string(kLandFileDamaged)};
    std::int64_t& v = value[i & 1];
    v += unzigzag(delta);
    // The bound is checked after each addition, so the running value stays within ±2^40 from one
    // step to the next.
    if (v > kLimit || v < -kLimit) return {std::nullopt, std::string(kLandFileDamaged)};
    shapes.coords[i] = static_cast<double>(v) / scale;
  }
  // Bytes left after the last pair count as damage.
  if (!in.atEnd()) return {std::nullopt, std::string(kLandFileDamaged)};
  return {std::move(shapes), {}};
}

LandFileEncode encodeLandFile(const LandShapes& shapes, std::uint32_t scale) {
  // Zero polygons are refused just as the decoder refuses them, so every file written here can be
  // decoded.
  if (shapes.polygonRings.empty()) return {{}, "no land polygons"};
  if (scale == 0) return {{}, "the scale must be positive"};
  std::string body;
  std::uint64_t rings = 0, positions = 0;
  for (const std::uint32_t n : shapes.polygonRings) {
    if (n == 0) return {{}, "a polygon without rings"};
    appendLeb128(body, n);
    rings += n;
  }
  if (rings != shapes.ringPositions.size()) return {{}, "the ring counts do not match the rings"};
  for (const std::uint32_t n : shapes.ringPositions) {
    appendLeb128(body, n);
    positions += n;
  }
  // There are two doubles per position, so the coordinate count must be exactly twice the position
  // total.
  if (2 * positions != shapes.coords.size()) return {{}, "the position counts do not match the positions"};
  // The same running pair as the decoder, starting from 0, 0.
  std::int64_t previous[2] = {0, 0};
  for (std::size_t i = 0; i < shapes.coords.size(); ++i) {
    const double degrees = shapes.coords[i];
    const double scaled = std::round(degrees * scale);
    // Only values within ±360 pass (NaN fails the negated test), and the cast runs only after that
    // check. The value must also read back exactly: at scale 100000, 12.345678 rounds to 1234568,
    // which reads back as 12.34568, so it is refused.
    if (!(std::abs(degrees) <= 360) || static_cast<double>(static_cast<std::int64_t>(scaled)) / scale != degrees) {
      return {{}, fmt::format("position {} ({}) is not a whole multiple of 1/{} degree", i / 2 + 1, degrees, scale)};
    }
    const auto v = static_cast<std::int64_t>(scaled);
    // The difference from the same coordinate of the previous position.
    const std::uint64_t delta = zigzag(v - previous[i & 1]);
    // The reader takes numbers of up to 32 bits.
    if (delta > 0xFFFFFFFFu) return {{}, fmt::format("position {} is too far from the one before it at scale {}", i / 2 + 1, scale)};
    appendLeb128(body, delta);
    previous[i & 1] = v;
  }
  // The header goes in front of the body only now, because it needs the totals and the body's CRC.
  std::string out(kLandFileMagic);
  putU32(out, kLandFileVersion);
  putU32(out, static_cast<std::uint32_t>(shapes.polygonRings.size()));
  putU32(out, static_cast<std::uint32_t>(rings));
  putU32(out, static_cast<std::uint32_t>(positions));
  putU32(out, scale);
  putU32(out, exchange::crc32(body));
  out += body;
  return {std::move(out), {}};
}

}  // namespace korvanta::engine

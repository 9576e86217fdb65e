// Unsigned LEB128 numbers, as the sea mask (KVSM) and the compact coastline file store them:
// 7 value bits per byte, the low group first, the high bit set on every byte but the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvanta::engine {

inline void appendLeb128(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7Fu) | 0x80u));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// Reads a file's bytes strictly inside the buffer.
class Leb128Reader {
 public:
  explicit Leb128Reader(std::string_view bytes) : bytes_(bytes) {}

  std::uint8_t byteAt(std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  bool atEnd() const { return pos_ == bytes_.size(); }
  void seek(std::size_t pos) { pos_ = pos; }

  // One number. False when it runs past the end of the buffer or is too large for any field of
  // the formats (at most 32 significant bits; zero padding groups are accepted).
  bool next(std::uint64_t& value) {
    value = 0;
    for (unsigned shift = 0;; shift += 7) {
      if (pos_ >= bytes_.size()) return false;
      const std::uint8_t b = byteAt(pos_++);
      const std::uint64_t group = b & 0x7Fu;
      if (shift < 32) {
        value |= group << shift;
      } else if (group != 0) {
        return false;
      }
      if ((b & 0x80u) == 0) return true;
    }
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace korvanta::engine

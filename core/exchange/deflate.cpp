#include "exchange/deflate.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace korvanta::exchange {
namespace {

constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase{1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                  33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra{0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kHashSize = 32768;
constexpr int kMinLength = 3, kMaxLength = 258, kNearDistance = 4096;

class BitWriter {
 public:
  explicit BitWriter(std::size_t reserve) { out_.reserve(reserve); }
  // `count` bits of `value`, least significant first.
  void bits(std::uint32_t value, int count) {
    acc_ |= static_cast<std::uint64_t>(value) << fill_;
    fill_ += count;
    while (fill_ >= 8) {
      out_ += static_cast<char>(acc_ & 0xFF);
      acc_ >>= 8;
      fill_ -= 8;
    }
  }
  // A Huffman code, most significant bit first (written reversed).
  void code(std::uint32_t c, int len) {
    std::uint32_t r = 0;
    for (int k = 0; k < len; ++k) r |= ((c >> k) & 1u) << (len - 1 - k);
    bits(r, len);
  }
  std::string finish() {
    if (fill_ > 0) out_ += static_cast<char>(acc_ & 0xFF);
    acc_ = 0;
    fill_ = 0;
    return std::move(out_);
  }

 private:
  std::string out_;
  std::uint64_t acc_ = 0;
  int fill_ = 0;
};

void literal(BitWriter& w, unsigned sym) {
  if (sym < 144) w.code(0x30 + sym, 8);
  else if (sym < 256) w.code(0x190 + (sym - 144), 9);
  else if (sym < 280) w.code(sym - 256, 7);
  else w.code(0xC0 + (sym - 280), 8);
}

void match(BitWriter& w, int length, int distance) {
  int li = 28;
  while (kLengthBase[static_cast<std::size_t>(li)] > length) --li;
  literal(w, 257 + static_cast<unsigned>(li));
  w.bits(static_cast<std::uint32_t>(length - kLengthBase[static_cast<std::size_t>(li)]), kLengthExtra[static_cast<std::size_t>(li)]);
  int di = 29;
  while (kDistBase[static_cast<std::size_t>(di)] > distance) --di;
  w.code(static_cast<std::uint32_t>(di), 5);
  w.bits(static_cast<std::uint32_t>(distance - kDistBase[static_cast<std::size_t>(di)]), kDistExtra[static_cast<std::size_t>(di)]);
}

std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

}  // namespace

std::string deflateFixed(std::string_view data) {
  const auto n = static_cast<int>(data.size());
  const auto byte = [&](int i) { return static_cast<unsigned char>(data[static_cast<std::size_t>(i)]); };
  const auto hashAt = [&](int i) { return ((byte(i) << 10) ^ (byte(i + 1) << 5) ^ byte(i + 2)) & (kHashSize - 1); };
  std::vector<int> head(kHashSize, -1), chain(kHashSize, -1);
  const auto enter = [&](int i) {
    if (i + kMinLength > n) return;
    const int h = hashAt(i);
    chain[static_cast<std::size_t>(i & (kHashSize - 1))] = head[static_cast<std::size_t>(h)];
    head[static_cast<std::size_t>(h)] = i;
  };

  BitWriter w(static_cast<std::size_t>(std::max(64, n * 9 / 8) + 64));
  w.bits(1, 1);  // BFINAL
  w.bits(1, 2);  // BTYPE 01: fixed Huffman codes
  int i = 0;
  while (i < n) {
    int bestLen = 0, bestDist = 0;
    if (n - i >= kMinLength) {
      const int limit = std::min(kMaxLength, n - i);
      int cand = head[static_cast<std::size_t>(hashAt(i))];
      for (int steps = 0; cand >= 0 && steps < kDeflateMaxChain; ++steps) {
        const int dist = i - cand;
        if (dist > kDeflateWindow) break;
        if (byte(cand + std::min(bestLen, limit - 1)) == byte(i + std::min(bestLen, limit - 1))) {
          int len = 0;
          while (len < limit && byte(cand + len) == byte(i + len)) ++len;
          if (len > bestLen) {
            bestLen = len;
            bestDist = dist;
            if (len >= kDeflateGoodMatch || len == limit) break;
          }
        }
        const int next = chain[static_cast<std::size_t>(cand & (kHashSize - 1))];
        if (next >= cand) break;  // a slot reused by a newer position: the chain ends here
        cand = next;
      }
    }
    if (bestLen >= 4 || (bestLen == kMinLength && bestDist <= kNearDistance)) {
      match(w, bestLen, bestDist);
      for (int k = 0; k < bestLen; ++k) enter(i + k);
      i += bestLen;
    } else {
      literal(w, byte(i));
      enter(i);
      ++i;
    }
  }
  literal(w, 256);
  return w.finish();
}

std::uint32_t crc32(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = makeCrcTable();
  std::uint32_t c = 0xFFFFFFFFu;
  for (char ch : data) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace korvanta::exchange

#include "text/windows1252.hpp"

#include <array>

#include "text/utf8.hpp"

namespace korvanta::text {
namespace {

// The characters of bytes 0x80…0x9F; 0 where Windows-1252 leaves the byte undefined.
constexpr std::array<char16_t, 32> kHighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char byteOf(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t k = 0; k < kHighControls.size(); ++k) {
    if (kHighControls[k] != 0 && kHighControls[k] == cp) return static_cast<char>(0x80 + k);
  }
  return '?';
}

}  // namespace

std::string toWindows1252(std::string_view utf8, std::size_t maxChars) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size() && out.size() < maxChars;) out += byteOf(nextCodePoint(utf8, i));
  return out;
}

}  // namespace korvanta::text

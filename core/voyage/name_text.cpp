/*
 * Implements the name helpers over UTF-8 text. Every loop relies on nextCodePoint to decode one
 * code point and move its index past it. lowerChar maps a code point through the sorted kLowerRuns
 * table and feeds both lowerText and collationKey. baseLatinLetter strips accents by looking up
 * two per-block strings and feeds normaliseName and collationKey. collationKey turns each folded
 * character into one weight byte through appendWeight, or a four-byte entry when it cannot fold
 * it, so that byte comparison of keys gives the documented order; nothing here keeps state or uses
 * a locale.
 */
#include "voyage/name_text.hpp"

#include <algorithm>
#include <cstdint>

namespace korvanta::voyage {

namespace {

// Upper → lower case for the Latin, Greek and Cyrillic blocks, from the Unicode simple case
// mapping (UnicodeData field 13), as runs: every `step`-th code point from `first` to `last`
// maps to itself + `delta`.
struct CaseRun {
  char32_t first;
  char32_t last;
  int step;
  int delta;
};
// Must stay sorted by `first` without overlaps, since lowerChar binary-searches it and then checks
// only one run. A code point inside a run but off its step is left unchanged, e.g. 0x0101 in
// {0x0100, 0x012E, 2, 1}.
constexpr CaseRun kLowerRuns[] = {
    {0x00C0, 0x00D6, 1, 32}, {0x00D8, 0x00DE, 1, 32}, {0x0100, 0x012E, 2, 1},
    {0x0130, 0x0130, 1, -199}, {0x0132, 0x0136, 2, 1}, {0x0139, 0x0147, 2, 1},
    {0x014A, 0x0176, 2, 1}, {0x0178, 0x0178, 1, -121}, {0x0179, 0x017D, 2, 1},
    {0x0181, 0x0181, 1, 210}, {0x0182, 0x0184, 2, 1}, {0x0186, 0x0186, 1, 206},
    {0x0187, 0x0187, 1, 1}, {0x0189, 0x018A, 1, 205}, {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018E, 1, 79}, {0x018F, 0x018F, 1, 202}, {0x0190, 0x0190, 1, 203},
    {0x0191, 0x0191, 1, 1}, {0x0193, 0x0193, 1, 205}, {0x0194, 0x0194, 1, 207},
    {0x0196, 0x0196, 1, 211}, {0x0197, 0x0197, 1, 209}, {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 1, 211}, {0x019D, 0x019D, 1, 213}, {0x019F, 0x019F, 1, 214},
    {0x01A0, 0x01A4, 2, 1}, {0x01A6, 0x01A6, 1, 218}, {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 1, 218}, {0x01AC, 0x01AC, 1, 1}, {0x01AE, 0x01AE, 1, 218},
    {0x01AF, 0x01AF, 1, 1}, {0x01B1, 0x01B2, 1, 217}, {0x01B3, 0x01B5, 2, 1},
    {0x01B7, 0x01B7, 1, 219}, {0x01B8, 0x01B8, 1, 1}, {0x01BC, 0x01BC, 1, 1},
    {0x01C4, 0x01C4, 1, 2}, {0x01C5, 0x01C5, 1, 1}, {0x01C7, 0x01C7, 1, 2}, {0x01C8, 0x01C8, 1, 1},
    {0x01CA, 0x01CA, 1, 2}, {0x01CB, 0x01DB, 2, 1}, {0x01DE, 0x01EE, 2, 1}, {0x01F1, 0x01F1, 1, 2},
    {0x01F2, 0x01F4, 2, 1}, {0x01F6, 0x01F6, 1, -97}, {0x01F7, 0x01F7, 1, -56},
    {0x01F8, 0x021E, 2, 1}, {0x0220, 0x0220, 1, -130}, {0x0222, 0x0232, 2, 1},
    {0x023A, 0x023A, 1, 10795}, {0x023B, 0x023B, 1, 1}, {0x023D, 0x023D, 1, -163},
    {0x023E, 0x023E, 1, 10792}, {0x0241, 0x0241, 1, 1}, {0x0243, 0x0243, 1, -195},
    {0x0244, 0x0244, 1, 69}, {0x0245, 0x0245, 1, 71}, {0x0246, 0x024E, 2, 1},
    {0x0370, 0x0372, 2, 1}, {0x0376, 0x0376, 1, 1}, {0x037F, 0x037F, 1, 116},
    {0x0386, 0x0386, 1, 38}, {0x0388, 0x038A, 1, 37}, {0x038C, 0x038C, 1, 64},
    {0x038E, 0x038F, 1, 63}, {0x0391, 0x03A1, 1, 32}, {0x03A3, 0x03AB, 1, 32},
    {0x03CF, 0x03CF, 1, 8}, {0x03D8, 0x03EE, 2, 1}, {0x03F4, 0x03F4, 1, -60},
    {0x03F7, 0x03F7, 1, 1}, {0x03F9, 0x03F9, 1, -7}, {0x03FA, 0x03FA, 1, 1},
    {0x03FD, 0x03FF, 1, -130}, {0x0400, 0x040F, 1, 80}, {0x0410, 0x042F, 1, 32},
    {0x0460, 0x0480, 2, 1}, {0x048A, 0x04BE, 2, 1}, {0x04C0, 0x04C0, 1, 15}, {0x04C1, 0x04CD, 2, 1},
    {0x04D0, 0x052E, 2, 1}, {0x1E00, 0x1E94, 2, 1}, {0x1E9E, 0x1E9E, 1, -7615},
    {0x1EA0, 0x1EFE, 2, 1},
};

// Base letters under canonical decomposition (NFD minus combining marks), one character per code
// point from the block start; "." where the character has no such decomposition.
constexpr std::string_view kLatinBase00C0 =
    "AAAAAA.CEEEEIIII.NOOOOO..UUUUY..aaaaaa.ceeeeiiii.nooooo..uuuuy.y"  // U+00C0
    "AaAaAaCcCcCcCcDd..EeEeEeEeEeGgGgGgGgHh..IiIiIiIiI...JjKk.LlLlLl."  // U+0100
    "...NnNnNn...OoOoOo..RrRrRrSsSsSsSsTtTt..UuUuUuUuUuUuWwYyYZzZzZz."  // U+0140
    "................................Oo.............Uu..............."  // U+0180
    ".............AaIiOoUuUuUuUuUu.AaAa....GgKkOoOo..j...Gg..NnAa...."  // U+01C0
    "AaAaEeEeIiIiOoOoRrRrUuUuSsTt..Hh......AaEeOoOoOoOoYy............"  // U+0200
    "................";                                                 // U+0240
constexpr std::string_view kLatinBase1E00 =
    "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFfGgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"  // U+1E00
    "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRrSsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"  // U+1E40
    "WwWwWwWwWwXxXxYyZzZzZzhtwy......AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"  // U+1E80
    "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOoOoOoUuUuUuUuUuUuUuYyYyYyYy......";  // U+1EC0

bool isCombiningMark(char32_t cp) { return cp >= 0x0300 && cp <= 0x036F; }

// Letters without a decomposition that collation spells out (lower case in, ASCII out).
std::string_view collationExpansion(char32_t cp) {
  switch (cp) {
    case 0x00E6: return "ae";  // æ
    case 0x0153: return "oe";  // œ
    case 0x00DF: return "ss";  // ß
    case 0x00F8: return "o";   // ø
    case 0x0111: return "d";   // đ
    case 0x00F0: return "d";   // ð
    case 0x0142: return "l";   // ł
    case 0x00FE: return "th";  // þ
    case 0x0131: return "i";   // ı
    case 0x0127: return "h";   // ħ
    case 0x0167: return "t";   // ŧ
    case 0x014B: return "n";   // ŋ
    default: return {};
  }
}

// Collation weights, one byte per folded ASCII character (see collationKey).
constexpr unsigned char kPunctBase = 0x01;   // 0x20…0x7E non-alphanumerics: 0x01…0x5F
constexpr unsigned char kOtherPunct = 0x60;  // Latin-1 and general punctuation symbols
constexpr unsigned char kDigitBase = 0x61;   // 0…9: 0x61…0x6A
constexpr unsigned char kLetterBase = 0x70;  // a…z: 0x70…0x89
constexpr unsigned char kOtherChar = 0xA0;   // followed by three bytes of the code point

// Expects a folded character from 0x20 to 0x7E; an upper-case 'A' would fall into the punctuation
// branch and weigh 0x22, so callers lower first.
void appendWeight(std::string& key, char c) {
  unsigned char w = 0;
  if (c >= 'a' && c <= 'z') {
    w = static_cast<unsigned char>(kLetterBase + (c - 'a'));
  } else if (c >= '0' && c <= '9') {
    w = static_cast<unsigned char>(kDigitBase + (c - '0'));
  } else {
    w = static_cast<unsigned char>(kPunctBase + (c - 0x20));
  }
  key += static_cast<char>(w);
}

}  // namespace


// "é" (0xC3 0xA9) counts 1; lead bytes are counted without checking that a valid sequence follows.
std::size_t charCount(std::string_view s) {
  // Every byte that is not a continuation byte starts a character.
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

char32_t lowerChar(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  if (cp < kLowerRuns[0].first || cp > kLowerRuns[std::size(kLowerRuns) - 1].last) return cp;
  // The runs are sorted and disjoint: find the last run starting at or before cp.
  auto it = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), cp,
                             [](char32_t c, const CaseRun& r) { return c < r.first; });
  if (it == std::begin(kLowerRuns)) return cp;
  const CaseRun& r = *(it - 1);
  // A code point in a gap between runs, or not a whole number of steps past `first`, has no
  // mapping.
  if (cp > r.last || (cp - r.first) % static_cast<char32_t>(r.step) != 0) return cp;
  // Widened to signed 64-bit so negative deltas subtract: 0x0130 (304) − 199 gives 105, 'i'.
  return static_cast<char32_t>(static_cast<std::int64_t>(cp) + r.delta);
}

std::string lowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // ASCII is lowered without decoding; anything else is decoded, mapped and re-encoded.
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
    } else {
      appendUtf8(out, lowerChar(nextCodePoint(s, i)));
    }
  }
  return out;
}

std::string_view trimText(std::string_view s) {
  auto isSpace = [](char32_t cp) {
    switch (cp) {
      case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
      case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
      default:
        return cp >= 0x2000 && cp <= 0x200A;
    }
  };
  // With begin past the end and end at 0, an empty or all-space text fails begin < end and yields
  // an empty view; each non-space character moves end to just after itself. The result views into
  // `s`.
  std::size_t begin = s.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    if (!isSpace(nextCodePoint(s, i))) {
      begin = std::min(begin, at);
      end = i;
    }
  }
  return begin < end ? s.substr(begin, end - begin) : std::string_view();
}

char baseLatinLetter(char32_t cp) {
  char c = '.';
  // The index is the offset from the block start (U+00C5 reads kLatinBase00C0[5]); code points
  // outside both strings, and '.' entries, give 0.
  if (cp >= 0x00C0 && cp < 0x00C0 + kLatinBase00C0.size()) c = kLatinBase00C0[cp - 0x00C0];
  else if (cp >= 0x1E00 && cp < 0x1E00 + kLatinBase1E00.size()) c = kLatinBase1E00[cp - 0x1E00];
  return c == '.' ? '\0' : c;
}

std::string normaliseName(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pendingSpace = false;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = nextCodePoint(s, i);
    if (isCombiningMark(cp)) continue;  // diacritics of text that came decomposed
    char c = '\0';
    if (cp < 0x80) c = static_cast<char>(cp);
    else c = baseLatinLetter(cp);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!keep) {
      // Set only once something is written and emitted only before the next kept character, so
      // leading and trailing separators vanish and runs collapse: "St. John's" gives "st john s".
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += c;
  }
  return out;
}

std::string collationKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    // Lowering first means the later paths see lower case, and upper-case forms reach
    // collationExpansion as their lower-case letters.
    char32_t cp = lowerChar(nextCodePoint(name, i));
    // Combining marks, C0 controls, DEL and 0x80–0x9F add nothing to the key.
    if (isCombiningMark(cp) || cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) continue;
    if (cp < 0x80) {
      appendWeight(key, static_cast<char>(cp));
      continue;
    }
    // A base letter for a code point that lowerChar left unchanged can still be upper case, so it
    // is lowered before weighing.
    if (char base = baseLatinLetter(cp)) {
      appendWeight(key, static_cast<char>(base >= 'A' && base <= 'Z' ? base + 32 : base));
      continue;
    }
    if (auto exp = collationExpansion(cp); !exp.empty()) {
      for (char c : exp) appendWeight(key, c);
      continue;
    }
    // These symbols all share one weight and so tie with one another.
    if ((cp >= 0xA0 && cp <= 0xBF) || cp == 0xD7 || cp == 0xF7 || (cp >= 0x2000 && cp <= 0x206F)) {
      key += static_cast<char>(kOtherPunct);
      continue;
    }
    // The marker 0xA0 lies above every letter weight, and the three code-point bytes follow high
    // first, so these characters sort after letters and by code point among themselves.
    key += static_cast<char>(kOtherChar);
    key += static_cast<char>((cp >> 16) & 0xFF);
    key += static_cast<char>((cp >> 8) & 0xFF);
    key += static_cast<char>(cp & 0xFF);
  }
  return key;
}

}  // namespace korvanta::voyage

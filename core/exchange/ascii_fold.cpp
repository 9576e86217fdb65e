#include "exchange/ascii_fold.hpp"

#include <cmath>

#include "geo/coord_text.hpp"
#include "text/utf8.hpp"
#include "voyage/name_text.hpp"

namespace korvanta::exchange {
namespace {

bool isCombining(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

// The replacement of a character that has no base letter, or an empty view for "?".
std::string_view replacement(char32_t cp) {
  switch (cp) {
    case 0x00B0: case 0x00BA: return "deg";
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x00B4: case 0x02BC: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: case 0x00AB: case 0x00BB: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x00D7: return "x";
    case 0x00A0: case 0x2002: case 0x2003: case 0x2007: case 0x2009: case 0x200A: case 0x202F: return " ";
    case 0x00E6: return "ae";
    case 0x00C6: return "AE";
    case 0x0153: return "oe";
    case 0x0152: return "OE";
    case 0x00DF: return "ss";
    case 0x1E9E: return "SS";
    case 0x00F8: return "o";
    case 0x00D8: return "O";
    case 0x0111: case 0x00F0: return "d";
    case 0x0110: case 0x00D0: return "D";
    case 0x0142: return "l";
    case 0x0141: return "L";
    case 0x00FE: return "th";
    case 0x00DE: return "TH";
    case 0x0131: return "i";
    case 0x0127: return "h";
    case 0x0126: return "H";
    case 0x0167: return "t";
    case 0x0166: return "T";
    case 0x014B: return "n";
    case 0x014A: return "N";
    default: return {};
  }
}

std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string asciiFold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = text::nextCodePoint(text, i);
    if (cp >= 0x20 && cp <= 0x7E) {
      out += static_cast<char>(cp);
    } else if (isCombining(cp)) {
      continue;
    } else if (const char base = voyage::baseLatinLetter(cp)) {
      out += base;
    } else if (const std::string_view r = replacement(cp); !r.empty()) {
      out += r;
    } else {
      out += '?';
    }
  }
  return out;
}

std::string xmlEscape(std::string_view text, std::string_view chars) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (chars.find(c) == std::string_view::npos) {
      out += c;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string xmlEscapeLine(std::string_view text) {
  std::string flat(text);
  for (char& c : flat) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return xmlEscape(flat);
}

std::string xmlEscapeLineTrimmed(std::string_view text) {
  std::string flat(text);
  for (char& c : flat) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return xmlEscape(trimmed(flat));
}

std::string r6(double value) { return geo::decimalText(value, 6); }

std::string lon6(double lonDeg) {
  double v = lonDeg;
  if (v >= 180) v -= 360;
  return geo::lonDecimalText(v, 6);
}

std::string fixed(double value, int decimals) { return geo::fixedText(value, decimals); }

std::string noteNumber(double value) {
  std::string s = geo::decimalText(value, 3);
  const bool negative = !s.empty() && s[0] == '-';
  const std::size_t start = negative ? 1 : 0;
  std::size_t point = s.find('.');
  if (point == std::string::npos) point = s.size();
  std::string grouped = s.substr(0, start);
  for (std::size_t k = start; k < point; ++k) {
    grouped += s[k];
    const std::size_t left = point - k - 1;
    if (left > 0 && left % 3 == 0) grouped += ',';
  }
  grouped += s.substr(point);
  return grouped;
}

}  // namespace korvanta::exchange

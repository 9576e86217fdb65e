// Text helpers shared by every route and chart writer: the ASCII folding of names for chart
// systems, XML escaping, and the number forms the writers and their notes use.
//
// Texts are UTF-8; bytes that are not UTF-8 read as U+FFFD (and so fold to "?").
#pragma once

#include <string>
#include <string_view>

namespace korvanta::exchange {

// Printable ASCII only: accents removed (é → e), degree sign → "deg", typographic quotes →
// ' and ", primes → ' and ", dashes and minus → "-", ellipsis → "...", multiplication sign → "x",
// non-breaking and other spaces → " ", the letters æ œ ß ø đ ð ł þ ı ħ ŧ ŋ spelled out (ae, oe,
// ss, o, d, d, l, th, i, h, t, n; capitals likewise), combining marks dropped, anything else
// outside U+0020…U+007E (tab and line ends included) written as "?".
std::string asciiFold(std::string_view text);

// XML escaping of the characters of `chars`, each as its entity: & < > " ' as "&amp;" "&lt;"
// "&gt;" "&quot;" "&apos;", TAB LF CR as "&#9;" "&#10;" "&#13;"; every other character is kept.
// The sets the writers use:
inline constexpr std::string_view kXmlMarkup = "&<>";             // element text of most formats
inline constexpr std::string_view kXmlText = "&<>\"";            // KML and GPX texts
inline constexpr std::string_view kXmlAll = "&<>\"'";            // attribute values and texts
inline constexpr std::string_view kXmlAttrLines = "&<>\"'\t\n\r";  // attributes keeping their line ends
std::string xmlEscape(std::string_view text, std::string_view chars = kXmlAll);
// The same after CR, LF and TAB have become spaces; and that result trimmed of white space.
std::string xmlEscapeLine(std::string_view text);
std::string xmlEscapeLineTrimmed(std::string_view text);

// r6: rounded to 6 decimals in shortest form ("0" for zero, never "-0", no exponent).
std::string r6(double value);
// lon6: r6 of a longitude, values ≥ 180 taken 360 lower, so that 180 is written "-180".
std::string lon6(double lonDeg);
// Fixed decimals, as printf "%.*f" but never "-0…" for a value that rounds to zero.
std::string fixed(double value, int decimals);

// A count or measure for a sentence: at most three decimals, trailing zeros dropped, thousands
// separated by commas ("1,000", "9.99", "0.5").
std::string noteNumber(double value);

}  // namespace korvanta::exchange

// Text helpers for port and country names: lower case, trimming, the accent-free normal form that
// country names are matched in, and the collation key that orders the port list.
//
// Texts are UTF-8; bytes that are not UTF-8 read as U+FFFD. Case and accents are handled for the
// Latin, Greek and Cyrillic letters that place names use (Latin-1, Latin Extended-A/B, Latin
// Extended Additional, Greek, Cyrillic); other scripts pass through unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace korvanta::voyage {

using text::appendUtf8;
using text::nextCodePoint;

// Number of characters (code points).
std::size_t charCount(std::string_view s);

// Simple lower-case mapping, one character to one character (İ becomes i).
char32_t lowerChar(char32_t cp);
std::string lowerText(std::string_view s);

// The text without leading and trailing white space (as String.prototype.trim sees it).
std::string_view trimText(std::string_view s);

// The base letter of a Latin letter with diacritics under canonical decomposition (é → e, Ş → S),
// or 0 when the character has no such decomposition (ø, æ, ß stay as they are).
char baseLatinLetter(char32_t cp);

// Name matching form: decompose, drop diacritics, lower-case, every run of characters other than
// a–z and 0–9 becomes one space, trim. "Côte d'Ivoire" → "cote d ivoire".
std::string normaliseName(std::string_view s);

// The collation key of a name; keys compare byte-wise (std::string's operator<).
//
// Order (documented, stable, locale-independent): characters are first folded: case ignored,
// diacritics removed (é → e), and æ ae, œ oe, ß ss, ø o, đ/ð d, ł l, þ th, ı i, ħ h, ŧ t, ŋ n;
// combining marks and control characters are ignored. The folded characters then compare as
//   white space and punctuation  <  digits 0–9  <  letters a–z  <  every other character
// with punctuation in ASCII order among itself (Latin-1 and general punctuation symbols count as
// punctuation after the ASCII ones) and other characters by code point. So "Port-Louis" sorts
// before "Portland" and "Åland" sits with "Aland". Names with equal keys are ordered by their raw
// bytes (which puts capitals and unaccented forms first), then by id: the order is total.
std::string collationKey(std::string_view name);

}  // namespace korvanta::voyage

// Country naming for ports: the English short names of the ISO 3166-1 regions (a table generated
// at build time from Debian's iso-codes), the region code behind a port's UN/LOCODE or free-form
// country text, and the code of the flag shown on the port card.
//
// A port names its country in one of three ways: the first two letters of its UN/LOCODE, a
// two-letter `country`, or a country name in free form ("U.S.A.", "Virgin Is. (U.K.)",
// "Congo, D.R."). Free-form names are matched in the normal form of normaliseName ("u s a").
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace korvanta::voyage {

struct RegionName {
  std::string_view code;        // ISO 3166-1 alpha-2, upper case
  std::string_view name;        // ISO English short name: "Bolivia, Plurinational State of"
  std::string_view commonName;  // common short form where ISO gives one ("Bolivia"), else empty
};

namespace detail {
extern const RegionName kRegionNames[];  // sorted by code (generated)
extern const std::size_t kRegionNameCount;
}  // namespace detail

// Every region, sorted by code.
std::span<const RegionName> regionNames();

// The English name shown for a region: the common short form where there is one ("Bolivia",
// "South Korea"), else the ISO short name ("Netherlands"). Empty for an unknown code. The code
// may be in either case.
std::string_view regionName(std::string_view code);

// The naming alias table: normalised free-form name → region code ("u s a" → "US"); empty when
// the name is not in it.
std::string_view countryAlias(std::string_view normalisedName);

// The region code a port is named by: the first two letters of its UN/LOCODE; else `country`
// when it is two letters; else the alias table. Upper case; empty when none applies.
std::string countryCode(std::string_view locode, std::string_view country);

// The country name shown for a port: the English name of its region code; without a code, or
// when the code has no English name, the raw `country` text (possibly empty).
std::string countryName(std::string_view locode, std::string_view country);

// The code of the flag for the port card, upper case; empty for no flag. In order: the UN/LOCODE
// prefix; a two-letter `country`; the flag alias table (whose empty entries mean "no flag" and end
// the search); the naming alias table; the region whose English name, normalised and without the
// word "and", equals `country` likewise normalised; then the same lookups on the part of
// `country` before " - ".
std::string flagCode(std::string_view locode, std::string_view country);

}  // namespace korvanta::voyage

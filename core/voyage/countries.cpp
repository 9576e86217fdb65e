#include "voyage/countries.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "voyage/name_text.hpp"

namespace korvanta::voyage {

namespace {

struct Alias {
  std::string_view name;  // normalised (normaliseName)
  std::string_view code;  // "" = known, but no region (flag aliases only)
};

// Free-form country names of port records that are not a region's English name.
constexpr Alias kAliases[] = {
    {"u s a", "US"},
    {"russia", "RU"},
    {"u k", "GB"},
    {"turkey", "TR"},
    {"u a e", "AE"},
    {"brunei", "BN"},
    {"u s virgin islands", "VI"},
    {"virgin is u s a", "VI"},
    {"virgin is u k", "VG"},
    {"democratic republic of the congo", "CD"},
    {"congo d r", "CD"},
    {"micronesia", "FM"},
    {"saint helena", "SH"},
    {"ascension", "SH"},
    {"ivory coast", "CI"},
    {"cape verde is", "CV"},
    {"svalbard", "SJ"},
    {"cook is", "CK"},
    {"east timor", "TL"},
    {"sint maarten", "SX"},
    {"sao tome and principe", "ST"},
    {"st vincent", "VC"},
    {"turks and caicos is", "TC"},
    {"st lucia", "LC"},
    {"marshall is", "MH"},
    {"pitcairn is", "PN"},
    {"azores", "PT"},
    {"macau", "MO"},
    {"johnston atoll", "UM"},
    {"midway island", "UM"},
    {"wake island", "UM"},
    {"falkland islands", "FK"},
};

// Further names, for the flag only; an empty code means the place has no flag of its own.
constexpr Alias kFlagAliases[] = {
    {"u s a marshall", "MH"},
    {"u s a samoa", "AS"},
    {"u s a caroline", ""},
    {"denmark greenland", "GL"},
    {"australia queensl", "AU"},
    {"myanmar", "MM"},
    {"solomon island", "SB"},
    {"northern mariana", "MP"},
    {"pitcairn island", "PN"},
    {"china hongkong", "HK"},
    {"turks and cailcos islands", "TC"},
    {"south georgia and the south sandwich islands", "GS"},
    {"congo rep of", "CG"},
    {"republic of the congo", "CG"},
    {"wallis and futuna islands", "WF"},
    {"brunei darussalam", "BN"},
    {"saint lucia", "LC"},
    {"comoros is", "KM"},
    {"saint pierre and miquelon", "PM"},
    {"cabo verde", "CV"},
    {"czech republic", "CZ"},
    {"bonaire sint eustatius and saba", "BQ"},
    {"sao tome princi", "ST"},
    {"f y r o m macedonia", "MK"},
    {"falkland islands malvinas", "FK"},
};

std::optional<std::string_view> lookup(std::span<const Alias> table, std::string_view name) {
  for (const Alias& a : table)
    if (a.name == name) return a.code;
  return std::nullopt;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string upperTwo(std::string_view s) {
  std::string out(s.substr(0, 2));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool isTwoLetters(std::string_view s) { return s.size() == 2 && isAsciiLetter(s[0]) && isAsciiLetter(s[1]); }

// normaliseName without the word "and": "Antigua and Barbuda" → "antigua barbuda".
std::string withoutAnd(std::string_view normalised) {
  std::string out;
  std::size_t i = 0;
  while (i < normalised.size()) {
    std::size_t j = normalised.find(' ', i);
    if (j == std::string_view::npos) j = normalised.size();
    std::string_view word = normalised.substr(i, j - i);
    if (word != "and") {
      if (!out.empty()) out += ' ';
      out += word;
    }
    i = j + 1;
  }
  return out;
}

// Normalised English names (ISO short name and common form) without "and" → code.
const std::unordered_map<std::string, std::string_view>& regionsByName() {
  static const std::unordered_map<std::string, std::string_view> map = [] {
    std::unordered_map<std::string, std::string_view> m;
    for (const RegionName& r : regionNames()) {
      m.emplace(withoutAnd(normaliseName(r.name)), r.code);
      if (!r.commonName.empty()) m.emplace(withoutAnd(normaliseName(r.commonName)), r.code);
    }
    return m;
  }();
  return map;
}

// The flag lookups on one form of the country text; nullopt when none applies, "" for a place
// known to have no flag.
std::optional<std::string> flagLookups(std::string_view country) {
  if (isTwoLetters(country)) return upperTwo(country);
  const std::string norm = normaliseName(country);
  if (norm.empty()) return std::nullopt;
  if (auto code = lookup(kFlagAliases, norm)) return std::string(*code);
  if (auto code = lookup(kAliases, norm)) return std::string(*code);
  const auto& byName = regionsByName();
  if (auto it = byName.find(withoutAnd(norm)); it != byName.end()) return std::string(it->second);
  return std::nullopt;
}

}  // namespace

std::span<const RegionName> regionNames() { return {detail::kRegionNames, detail::kRegionNameCount}; }

std::string_view regionName(std::string_view code) {
  if (!isTwoLetters(code)) return {};
  const std::string key = upperTwo(code);
  auto regions = regionNames();
  auto it = std::lower_bound(regions.begin(), regions.end(), key,
                             [](const RegionName& r, const std::string& k) { return r.code < k; });
  if (it == regions.end() || it->code != key) return {};
  return it->commonName.empty() ? it->name : it->commonName;
}

std::string_view countryAlias(std::string_view normalisedName) {
  return lookup(kAliases, normalisedName).value_or(std::string_view());
}

std::string countryCode(std::string_view locode, std::string_view country) {
  if (locode.size() >= 2 && isAsciiLetter(locode[0]) && isAsciiLetter(locode[1])) return upperTwo(locode);
  if (isTwoLetters(country)) return upperTwo(country);
  return std::string(countryAlias(normaliseName(country)));
}

std::string countryName(std::string_view locode, std::string_view country) {
  const std::string code = countryCode(locode, country);
  std::string_view name = code.empty() ? std::string_view() : regionName(code);
  return std::string(name.empty() ? country : name);
}

std::string flagCode(std::string_view locode, std::string_view country) {
  if (locode.size() >= 2 && isAsciiLetter(locode[0]) && isAsciiLetter(locode[1])) return upperTwo(locode);
  if (auto code = flagLookups(country)) return *code;
  if (auto dash = country.find(" - "); dash != std::string_view::npos) {
    if (auto code = flagLookups(country.substr(0, dash))) return *code;
  }
  return {};
}

}  // namespace korvanta::voyage

#include "exchange/file_naming.hpp"

#include "exchange/ascii_fold.hpp"

namespace korvanta::exchange {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isForbidden(char c) {
  return c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

void replaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
}

std::string collapseSpaces(std::string_view s, std::size_t minRun) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (!isSpace(s[i])) {
      out += s[i++];
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && isSpace(s[j])) ++j;
    if (j - i >= minRun) out += ' ';
    else out.append(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string trimEnds(std::string_view s, std::string_view chars) {
  const auto drop = [&](char c) { return chars.find(c) != std::string_view::npos || isSpace(c); };
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// "A -  - B" (an empty placeholder between two dashes) → "A - B".
std::string collapseEmptyDashes(std::string s) {
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '-') continue;
      std::size_t j = i + 1;
      while (j < s.size() && isSpace(s[j])) ++j;
      if (j > i + 1 && j < s.size() && s[j] == '-') {
        std::size_t a = i;
        while (a > 0 && isSpace(s[a - 1])) --a;
        std::size_t b = j + 1;
        while (b < s.size() && isSpace(s[b])) ++b;
        s.replace(a, b - a, " - ");
        changed = true;
        break;
      }
    }
  }
  return s;
}

std::string sanitise(std::string_view text) {
  std::string s = collapseEmptyDashes(asciiFold(text));
  s = collapseSpaces(s, 1);
  for (char& c : s) {
    if (isForbidden(c)) c = '-';
  }
  return trimEnds(s, ".-");
}

}  // namespace

std::string defaultBaseName(std::string_view pattern, const NameParts& parts) {
  const auto fill = [&](std::string_view p) {
    std::string s(p);
    replaceAll(s, "{from}", parts.from);
    replaceAll(s, "{to}", parts.to);
    replaceAll(s, "{vessel}", parts.vessel);
    replaceAll(s, "{date}", parts.date);
    return sanitise(s);
  };
  std::string name = fill(pattern);
  if (name.empty()) name = fill("{from} - {to}");
  if (name.empty()) name = "route";
  return name;
}

std::string withExtension(std::string base, std::string_view ext) {
  if (ext.empty()) {
    for (char& c : base) {
      if (c == '.') c = '_';
    }
    return base;
  }
  return base + "." + std::string(ext);
}

PlainName plainFileName(std::string_view name) {
  const std::string folded = asciiFold(name);
  std::string s = folded;
  for (char& c : s) {
    if (isForbidden(c)) c = '-';
  }
  s = trimEnds(collapseSpaces(s, 2), ".-");
  if (s.size() > kPlainNameChars) s.resize(kPlainNameChars);
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  PlainName out{s, {}};
  if (s != folded) out.why = std::string(kNameChangedWhy);
  return out;
}

namespace {

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string lettersAndDigits(std::string_view s, std::size_t max) {
  std::string out;
  for (char c : s) {
    if (isAlnum(c) && out.size() < max) out += c;
  }
  return out;
}

}  // namespace

bool jrcNamed(std::string_view id) { return id == "jrcRtm" || id == "jrcRtn" || id == "jrcRta" || id == "jrcCsv"; }

PlainName jrcFileName(std::string_view name, std::string_view fallback) {
  const std::string folded = asciiFold(name);
  std::string kept;
  for (char c : folded) {
    if (isAlnum(c) || (c == '-' && !kept.empty() && kept.back() != '-')) kept += c;
  }
  if (kept.size() > kJrcNameChars) kept.resize(kJrcNameChars);
  while (!kept.empty() && kept.back() == '-') kept.pop_back();
  if (kept.empty()) kept = lettersAndDigits(asciiFold(fallback), kJrcNameChars);
  if (kept.empty()) kept = "FILE";
  return {kept, kept == folded ? std::string() : std::string(kJrcRouteNameWhy)};
}

std::string jrcStopCode(bool freePosition, std::string_view locode, std::string_view name) {
  if (freePosition) return "POS";
  if (locode.size() == 5) return std::string(locode.substr(2));
  std::string code = lettersAndDigits(asciiFold(name), 3);
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return code.empty() ? "PRT" : code;
}

std::string jrcDefaultName(std::string_view key, int saves) {
  constexpr std::string_view kSuffixes = "23456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const int k = ((saves % kJrcSuffixes) + kJrcSuffixes) % kJrcSuffixes;
  std::string name(key);
  if (k > 0) name += kSuffixes[static_cast<std::size_t>(k - 1)];
  return name;
}

}  // namespace korvanta::exchange

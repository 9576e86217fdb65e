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

}  // namespace korvanta::exchange

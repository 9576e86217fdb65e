// Position text in and out; see coord_text.hpp for the contract of each function.
#include "geo/coord_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::geo {
namespace {

constexpr std::string_view kUnreadable =
    "Can't read that position. Try 14°35.2'N 120°59.8'E or 14.5867, 120.9978";

constexpr int kMaxDecimals = 17;
constexpr std::array<double, 23> kPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Largest double below which every integer is exact.
constexpr double kTwo53 = 9007199254740992.0;
// A value this close below a half (in units of the last digit) rounds up: degree ↔ minute
// arithmetic on positions up to 180° leaves errors near 1e-10 units at 4 decimals of a degree
// and far less for minutes and seconds; no digit shown can tell 1e-6 units apart.
constexpr double kHalfTolerance = 1e-6;

// ---- Rounding and digits ----

// |value| · scale rounded half up to an integer, or none when that is not an exact integer
// (too large, or not finite).
std::optional<std::uint64_t> roundedUnits(double absValue, double scale) {
  const double scaled = absValue * scale;
  if (!(scaled < kTwo53)) return std::nullopt;
  return static_cast<std::uint64_t>(std::floor(scaled + 0.5 + kHalfTolerance));
}

// As roundedUnits for display layouts that need an integer whatever comes: a non-finite value
// shows as zero, a huge one as the largest exact integer.
std::uint64_t displayUnits(double value, double scale) {
  const double a = std::abs(value);
  if (std::isnan(a)) return 0;
  return roundedUnits(a, scale).value_or(static_cast<std::uint64_t>(kTwo53));
}

// "units · 10^-decimals" as fixed-point text, the integer part zero-padded to intWidth.
std::string unitsText(std::uint64_t units, int decimals, int intWidth = 1) {
  std::string digits = fmt::format("{}", units);
  const auto minLen = static_cast<std::size_t>(decimals) + static_cast<std::size_t>(std::max(intWidth, 1));
  if (digits.size() < minLen) digits.insert(0, minLen - digits.size(), '0');
  if (decimals > 0) digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
  return digits;
}

std::string paddedInt(std::uint64_t v, int width) { return fmt::format("{:0{}}", v, width); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of a decimal numeral given as its integer and fraction digits, correctly rounded for
// up to 15 significant digits and exponents within ±22 (every position anyone types); longer
// numerals are read to within a few units in the last place. Locale-free by construction.
double decimalValue(std::string_view intDigits, std::string_view fracDigits) {
  std::uint64_t mantissa = 0;
  int significant = 0;
  int exp10 = 0;
  bool started = false;
  for (char c : intDigits) {
    if (!started && c == '0') continue;
    started = true;
    if (significant < 19) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++significant;
    } else {
      ++exp10;
    }
  }
  for (char c : fracDigits) {
    if (!started && c == '0') {
      --exp10;
      continue;
    }
    started = true;
    if (significant < 19) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++significant;
      --exp10;
    }
  }
  const auto m = static_cast<double>(mantissa);
  if (mantissa <= (std::uint64_t{1} << 53) && exp10 >= -22 && exp10 <= 22) {
    return exp10 >= 0 ? m * kPow10[static_cast<std::size_t>(exp10)]
                      : m / kPow10[static_cast<std::size_t>(-exp10)];
  }
  return exp10 >= 0 ? m * std::pow(10.0, exp10) : m / std::pow(10.0, -exp10);
}

// ---- Free-text reader: normalisation ----

// Decodes the UTF-8 sequence at s[i] and advances i; a malformed sequence gives U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return 0xFFFD;
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

constexpr char kDegreeMark = 'D';  // "°", "º", "˚" and "D" all mark degrees
constexpr char kForeign = '\x7f';  // any character the reader does not know

// One character of the normalised text: ASCII upper case, marks, quotes and dashes folded to
// their plain forms, every kind of space to " ", anything else to kForeign.
char normalisedChar(char32_t c) {
  if (c < 0x80) {
    const auto ch = static_cast<char>(c);
    if (isAsciiSpace(ch)) return ' ';
    if (ch == '`') return '\'';
    return upper(ch);
  }
  switch (c) {
    case U'°':
    case U'º':
    case U'˚':
      return kDegreeMark;
    case U'′':
    case U'’':
    case U'‘':
    case U'´':
      return '\'';
    case U'″':
    case U'”':
    case U'“':
      return '"';
    case U'−':
    case U'–':
    case U'—':
      return '-';
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return ' ';
    default:
      return (c >= 0x2000 && c <= 0x200A) ? ' ' : kForeign;
  }
}

std::string normalise(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) folded.push_back(normalisedChar(nextCodePoint(text, i)));
  // A doubled prime is a seconds mark.
  std::string out;
  out.reserve(folded.size());
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (folded[i] == '\'' && i + 1 < folded.size() && folded[i + 1] == '\'') {
      out.push_back('"');
      ++i;
    } else {
      out.push_back(folded[i]);
    }
  }
  return out;
}

// ---- Free-text reader: tokens ----

enum class Mark : std::uint8_t { None, Deg, Min, Sec };

struct Token {
  enum class Kind : std::uint8_t { Number, Separator, Letter };
  Kind kind = Kind::Number;
  char letter = 0;
  Mark mark = Mark::None;
  bool integral = true;
  bool negative = false;
  double value = 0;
};

bool isHemisphere(char c) { return c == 'N' || c == 'S' || c == 'E' || c == 'W'; }

// Splits normalised text into numbers (with their marks), separators and hemisphere letters;
// false when the text is unreadable.
bool tokenise(std::string_view s, std::vector<Token>& out) {
  bool integralJustEnded = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const bool afterIntegral = integralJustEnded;
    integralJustEnded = false;
    if (c == ' ') {
      ++i;
      continue;
    }
    if (c == ',' || c == ';' || c == '/') {
      out.push_back({.kind = Token::Kind::Separator});
      ++i;
      continue;
    }
    const Mark mark = c == kDegreeMark           ? Mark::Deg
                      : (c == 'M' || c == '\'') ? Mark::Min
                      : c == '"'                ? Mark::Sec
                                                : Mark::None;
    if (mark != Mark::None) {
      if (out.empty() || out.back().kind != Token::Kind::Number || out.back().mark != Mark::None) return false;
      out.back().mark = mark;
      ++i;
      continue;
    }
    if (isHemisphere(c)) {
      out.push_back({.kind = Token::Kind::Letter, .letter = c});
      ++i;
      continue;
    }
    if (c == '-' && afterIntegral) {  // 12-30.5: the dash only separates degrees and minutes
      ++i;
      continue;
    }
    if (c != '+' && c != '-' && c != '.' && !isDigit(c)) return false;
    std::size_t j = i;
    const bool negative = c == '-';
    if (c == '+' || c == '-') ++j;
    const std::size_t intStart = j;
    while (j < s.size() && isDigit(s[j])) ++j;
    const std::string_view intDigits = s.substr(intStart, j - intStart);
    std::string_view fracDigits;
    bool point = false;
    if (j + 1 < s.size() && s[j] == '.' && isDigit(s[j + 1])) {
      point = true;
      const std::size_t fracStart = ++j;
      while (j < s.size() && isDigit(s[j])) ++j;
      fracDigits = s.substr(fracStart, j - fracStart);
    }
    if (intDigits.empty() && !point) return false;  // a sign or a point with no number
    out.push_back({.kind = Token::Kind::Number,
                   .integral = !point,
                   .negative = negative,
                   .value = decimalValue(intDigits, fracDigits)});
    integralJustEnded = !point;
    i = j;
  }
  return true;
}

// ---- Free-text reader: groups ----

struct Group {
  std::vector<Token> numbers;
  char letter = 0;
};
using GroupPair = std::pair<Group, Group>;

// Without letters: separators split the groups; one group of numbers is split before its first
// later number marked as degrees, else before its first later negative number, else in halves.
std::optional<GroupPair> groupWithoutLetters(const std::vector<Token>& tokens) {
  std::vector<Group> groups(1);
  for (const Token& t : tokens) {
    if (t.kind == Token::Kind::Separator) {
      if (!groups.back().numbers.empty()) groups.emplace_back();
    } else {
      groups.back().numbers.push_back(t);
    }
  }
  if (groups.back().numbers.empty()) groups.pop_back();
  if (groups.size() == 2) return GroupPair{groups[0], groups[1]};
  if (groups.size() != 1) return std::nullopt;
  const std::vector<Token>& all = groups[0].numbers;
  const auto later = [&](auto pred) {
    const auto it = std::find_if(all.begin() + 1, all.end(), pred);
    return it == all.end() ? std::size_t{0} : static_cast<std::size_t>(it - all.begin());
  };
  std::size_t split = later([](const Token& t) { return t.mark == Mark::Deg; });
  if (split == 0) split = later([](const Token& t) { return t.negative; });
  if (split == 0 && all.size() % 2 == 0) split = all.size() / 2;
  if (split == 0) return std::nullopt;
  GroupPair pair;
  pair.first.numbers.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(split));
  pair.second.numbers.assign(all.begin() + static_cast<std::ptrdiff_t>(split), all.end());
  return pair;
}

// With two letters: each letter opens a group when the text begins with one (prefix style),
// otherwise each closes the numbers before it (suffix style). Separators play no part.
std::optional<GroupPair> groupWithLetters(const std::vector<Token>& tokens) {
  std::vector<Group> groups;
  Group pending;  // suffix style: numbers waiting for their letter
  bool prefix = false;
  bool first = true;
  for (const Token& t : tokens) {
    if (t.kind == Token::Kind::Separator) continue;
    if (first) prefix = t.kind == Token::Kind::Letter;
    first = false;
    if (t.kind == Token::Kind::Number) {
      (prefix ? groups.back() : pending).numbers.push_back(t);
    } else if (prefix) {
      if (!groups.empty() && groups.back().numbers.empty()) return std::nullopt;
      groups.push_back({{}, t.letter});
    } else {
      if (pending.numbers.empty()) return std::nullopt;
      pending.letter = t.letter;
      groups.push_back(std::move(pending));
      pending = {};
    }
  }
  if (groups.size() != 2) return std::nullopt;
  if (prefix ? groups.back().numbers.empty() : !pending.numbers.empty()) return std::nullopt;
  return GroupPair{std::move(groups[0]), std::move(groups[1])};
}

struct GroupValue {
  std::optional<double> degrees;  // none: unreadable unless msg is set
  std::string_view msg;
};

// Degrees, minutes and seconds of one group; the sign from a minus or the letter.
GroupValue groupDegrees(const Group& g) {
  const std::vector<Token>& n = g.numbers;
  if (n.empty() || n.size() > 3) return {};
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (n[i].mark != Mark::None && n[i].mark != static_cast<Mark>(i + 1)) return {};
    if (i > 0 && n[i].negative) return {};
    if (i + 1 < n.size() && !n[i].integral) return {};
  }
  if (n.size() > 1 && n[1].value >= 60) return {std::nullopt, "Minutes must be under 60"};
  if (n.size() > 2 && n[2].value >= 60) return {std::nullopt, "Seconds must be under 60"};
  double v = n[0].value;
  if (n.size() > 1) v += n[1].value / 60;
  if (n.size() > 2) v += n[2].value / 3600;
  if (n[0].negative && g.letter != 0) return {std::nullopt, "Use a minus sign or N/S/E/W, not both"};
  if (n[0].negative || g.letter == 'S' || g.letter == 'W') v = -v;
  return {v + 0.0, {}};  // + 0.0: "-0" reads as 0
}

ParsedPosition refuse(std::string_view msg) { return {false, 0, 0, std::string(msg)}; }

// ---- Degree/minute parts ----

struct FieldSpec {
  bool lat;
  bool minutes;
};
FieldSpec specOf(DMField f) {
  return {f == DMField::LatD || f == DMField::LatM, f == DMField::LatM || f == DMField::LonM};
}

// A degrees text of one to three digits, or none.
std::optional<int> degreesOf(std::string_view text) {
  if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), isDigit)) return std::nullopt;
  int v = 0;
  for (char c : text) v = v * 10 + (c - '0');
  return v;
}

// A minutes text (first comma as the point) of one or two digits and up to two decimals, or none.
std::optional<double> minutesOf(std::string_view text) {
  const std::size_t point = text.find_first_of(".,");
  const std::string_view whole = text.substr(0, point);
  const std::string_view frac = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (whole.empty() || whole.size() > 2 || frac.size() > 2) return std::nullopt;
  if (!std::all_of(whole.begin(), whole.end(), isDigit) || !std::all_of(frac.begin(), frac.end(), isDigit))
    return std::nullopt;
  return decimalValue(whole, frac);
}

const std::string& fieldText(DMField f, const DMParts& p) {
  switch (f) {
    case DMField::LatD: return p.latD;
    case DMField::LatM: return p.latM;
    case DMField::LonD: return p.lonD;
    case DMField::LonM: return p.lonM;
  }
  return p.latD;
}

bool isLetter(std::string_view hemi, char letter) {
  const std::string_view t = trim(hemi);
  return t.size() == 1 && upper(t[0]) == letter;
}

// Hundredths of a minute in |value|, halves up.
std::uint64_t hundredthsOfMinute(double value) { return displayUnits(value, 6000.0); }

std::string dmCoordinate(double value, char pos, char neg) {
  const std::uint64_t u = hundredthsOfMinute(value);
  const char h = (value < 0 && u != 0) ? neg : pos;
  return fmt::format("{}°{}'{}", u / 6000, unitsText(u % 6000, 2, 2), h);
}

std::string displayCoordinate(double value, bool isLat, CoordFormat format) {
  const int degWidth = isLat ? 2 : 3;
  const char h = value >= 0 ? (isLat ? 'N' : 'E') : (isLat ? 'S' : 'W');
  switch (format) {
    case CoordFormat::Dms: {
      const std::uint64_t s = displayUnits(value, 3600.0);
      return fmt::format("{}° {:02}′ {:02}″ {}", paddedInt(s / 3600, degWidth), s % 3600 / 60, s % 60, h);
    }
    case CoordFormat::Dec:
      return fmt::format("{}° {}", unitsText(displayUnits(value, 1e4), 4, degWidth), h);
    case CoordFormat::Dm:
      break;
  }
  const std::uint64_t tenths = displayUnits(value, 600.0);
  return fmt::format("{}° {}′ {}", paddedInt(tenths / 600, degWidth), unitsText(tenths % 600, 1, 2), h);
}

std::string trimmedDecimal(std::string s) {
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

}  // namespace

// ---- Free-text reader ----

ParsedPosition parsePosition(std::string_view text) {
  const std::string s = normalise(text);
  if (s.find_first_not_of(' ') == std::string::npos) return refuse("Enter a position");

  std::vector<Token> tokens;
  tokens.reserve(16);
  if (!tokenise(s, tokens)) return refuse(kUnreadable);

  int letters = 0;
  int latLetters = 0;
  int numbers = 0;
  for (const Token& t : tokens) {
    if (t.kind == Token::Kind::Letter) {
      ++letters;
      if (t.letter == 'N' || t.letter == 'S') ++latLetters;
    }
    if (t.kind == Token::Kind::Number) ++numbers;
  }

  std::optional<GroupPair> groups;
  if (letters == 1) return refuse("Give both hemispheres: N or S, and E or W");
  if (letters == 2) {
    if (latLetters != 1) return refuse("Use N or S for latitude and E or W for longitude");
    groups = groupWithLetters(tokens);
  } else if (letters == 0) {
    groups = groupWithoutLetters(tokens);
  }
  if (!groups) return refuse(numbers == 1 ? std::string_view("Give both latitude and longitude") : kUnreadable);
  if (groups->first.letter == 'E' || groups->first.letter == 'W') std::swap(groups->first, groups->second);

  const GroupValue lat = groupDegrees(groups->first);
  if (!lat.degrees) return refuse(lat.msg.empty() ? kUnreadable : lat.msg);
  const GroupValue lon = groupDegrees(groups->second);
  if (!lon.degrees) return refuse(lon.msg.empty() ? kUnreadable : lon.msg);
  if (std::abs(*lat.degrees) > 90) return refuse("Latitude must be 0–90°");
  if (std::abs(*lon.degrees) > 180) return refuse("Longitude must be 0–180°");
  return {true, *lat.degrees, *lon.degrees == -180 ? 180.0 : *lon.degrees, {}};
}

// ---- Degree/minute parts ----

std::string_view dmFieldKey(DMField field) {
  switch (field) {
    case DMField::LatD: return "latD";
    case DMField::LatM: return "latM";
    case DMField::LonD: return "lonD";
    case DMField::LonM: return "lonM";
  }
  return "latD";
}

std::optional<std::string> checkDMField(DMField field, const DMParts& parts) {
  const FieldSpec spec = specOf(field);
  const std::string_view text = trim(fieldText(field, parts));
  if (text.empty()) return std::nullopt;
  const int limit = spec.lat ? 90 : 180;
  const std::string_view name = spec.lat ? "Latitude" : "Longitude";
  if (!spec.minutes) {
    const std::optional<int> d = degreesOf(text);
    if (!d || *d > limit) return fmt::format("{} degrees must be 0–{}", name, limit);
    return std::nullopt;
  }
  const std::optional<double> m = minutesOf(text);
  if (!m || *m >= 60) return fmt::format("{} minutes must be 0–59.99 (up to two decimals)", name);
  const std::optional<int> d = degreesOf(trim(spec.lat ? parts.latD : parts.lonD));
  if (d && *d == limit && *m != 0)
    return fmt::format("At {}° {}, minutes must be 0", limit, spec.lat ? "latitude" : "longitude");
  return std::nullopt;
}

DMRead readDMParts(const DMParts& parts) {
  constexpr DMField kOrder[] = {DMField::LatD, DMField::LatM, DMField::LonD, DMField::LonM};
  for (DMField f : kOrder) {
    if (std::optional<std::string> msg = checkDMField(f, parts)) return {false, 0, 0, f, std::move(*msg)};
  }
  constexpr std::string_view kBlank[] = {"Enter the latitude degrees", "Enter the latitude minutes (0 if none)",
                                         "Enter the longitude degrees", "Enter the longitude minutes (0 if none)"};
  for (std::size_t i = 0; i < 4; ++i) {
    if (trim(fieldText(kOrder[i], parts)).empty()) return {false, 0, 0, kOrder[i], std::string(kBlank[i])};
  }
  double lat = *degreesOf(trim(parts.latD)) + *minutesOf(trim(parts.latM)) / 60;
  double lon = *degreesOf(trim(parts.lonD)) + *minutesOf(trim(parts.lonM)) / 60;
  if (isLetter(parts.ns, 'S')) lat = -lat + 0.0;
  if (isLetter(parts.ew, 'W')) lon = -lon + 0.0;
  if (lon == -180) lon = 180;
  return {true, lat, lon, DMField::LatD, {}};
}

bool dmPartsEmpty(const DMParts& parts) {
  return trim(parts.latD).empty() && trim(parts.latM).empty() && trim(parts.lonD).empty() &&
         trim(parts.lonM).empty();
}

SplitDM splitDM(double value) {
  const std::uint64_t u = hundredthsOfMinute(value);
  return {static_cast<int>(u / 6000), static_cast<double>(u % 6000) / 100.0};
}

DMParts dmPartsOf(double lat, double lon) {
  const std::uint64_t la = hundredthsOfMinute(lat);
  const std::uint64_t lo = hundredthsOfMinute(lon);
  return {(lat < 0 && la != 0) ? "S" : "N", fmt::format("{}", la / 6000), unitsText(la % 6000, 2),
          (lon < 0 && lo != 0) ? "W" : "E", fmt::format("{}", lo / 6000), unitsText(lo % 6000, 2)};
}

// ---- Display and naming ----

std::string formatDM(double lat, double lon) {
  return dmCoordinate(lat, 'N', 'S') + ' ' + dmCoordinate(lon, 'E', 'W');
}

std::string formatDecimal(double lat, double lon) { return fixedText(lat, 4) + ", " + fixedText(lon, 4); }

CoordFormat coordFormatOf(std::string_view setting) {
  if (setting == "dms") return CoordFormat::Dms;
  if (setting == "dec") return CoordFormat::Dec;
  return CoordFormat::Dm;
}

std::string positionText(double lat, double lon, CoordFormat format, std::string_view separator) {
  std::string out = displayCoordinate(lat, true, format);
  out += separator;
  out += displayCoordinate(lon, false, format);
  return out;
}

std::string waypointName(double lat, double lon) {
  return fmt::format("Waypoint {}°{} {}°{}", unitsText(displayUnits(lat, 10.0), 1), lat >= 0 ? 'N' : 'S',
                     unitsText(displayUnits(lon, 10.0), 1), lon >= 0 ? 'E' : 'W');
}

// ---- Route-file texts ----

DegMin splitDegMin(double value, bool isLat, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  const double a = std::abs(value);
  DegMin out;
  out.hemi = value < 0 ? (isLat ? 'S' : 'W') : (isLat ? 'N' : 'E');
  if (!std::isfinite(a) || a >= 2147483647.0) return out;
  const double whole = std::floor(a);
  out.deg = static_cast<int>(whole);
  out.min = (a - whole) * 60;
  // The carry follows the rounding the minutes are printed with, so they never read 60.
  const std::optional<std::uint64_t> u = roundedUnits(out.min, kPow10[static_cast<std::size_t>(decimals)]);
  if (u && static_cast<double>(*u) >= 60 * kPow10[static_cast<std::size_t>(decimals)]) {
    out.min = 0;
    ++out.deg;
  }
  return out;
}

std::string degMinText(double value, bool isLat, const DegMinOptions& options) {
  const int minDp = std::clamp(options.minDp, 0, kMaxDecimals);
  const DegMin dm = splitDegMin(value, isLat, minDp);
  const int degDigits = options.degDigits.value_or(isLat ? 2 : 3);
  const std::uint64_t u = roundedUnits(dm.min, kPow10[static_cast<std::size_t>(minDp)]).value_or(0);
  return fmt::format("{:0{}}{}{}{}{}", dm.deg, std::max(degDigits, 1), options.sep, unitsText(u, minDp, 2),
                     options.hemiSep, dm.hemi);
}

double degMinToDecimal(double deg, double min, std::string_view hemi) {
  const double v = std::abs(deg) + std::abs(min) / 60;
  return (isLetter(hemi, 'S') || isLetter(hemi, 'W')) ? -v : v;
}

std::string decimalText(double value, int decimals) { return trimmedDecimal(fixedText(value, decimals)); }

std::string lonDecimalText(double value, int decimals) {
  std::string s = decimalText(value, decimals);
  return s == "180" ? "-180" : s;
}

std::string radiansText(double degrees, int decimals) { return fixedText(degrees / 57.295779513082, decimals); }

std::optional<double> parseFileCoordinate(std::string_view text) {
  const std::string_view s = trim(text);
  const auto digitsFrom = [&](std::size_t from) {
    std::size_t j = from;
    while (j < s.size() && isDigit(s[j])) ++j;
    return j;
  };
  const auto hemiAt = [&](std::size_t j) -> char {
    return j < s.size() && isHemisphere(upper(s[j])) ? upper(s[j]) : '\0';
  };
  const auto spacesFrom = [&](std::size_t j) {
    while (j < s.size() && isAsciiSpace(s[j])) ++j;
    return j;
  };

  // "DDD MM.mm H"
  {
    const std::size_t degEnd = digitsFrom(0);
    const std::size_t minStart = spacesFrom(degEnd);
    const std::size_t minWholeEnd = digitsFrom(minStart);
    if (degEnd >= 1 && degEnd <= 3 && minStart > degEnd && minWholeEnd - minStart >= 1 &&
        minWholeEnd - minStart <= 2) {
      std::size_t minEnd = minWholeEnd;
      std::string_view frac;
      if (minEnd < s.size() && s[minEnd] == '.') {
        const std::size_t fracEnd = digitsFrom(minEnd + 1);
        frac = s.substr(minEnd + 1, fracEnd - minEnd - 1);
        minEnd = fracEnd;
      }
      const std::size_t h = spacesFrom(minEnd);
      const char letter = hemiAt(h);
      if (letter != '\0' && h + 1 == s.size()) {
        const double minutes = decimalValue(s.substr(minStart, minWholeEnd - minStart), frac);
        if (minutes >= 60) return std::nullopt;
        const double v = decimalValue(s.substr(0, degEnd), {}) + minutes / 60;
        return (letter == 'S' || letter == 'W') ? -v + 0.0 : v;  // + 0.0: never -0
      }
    }
  }

  // Signed decimal with an optional letter.
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t intEnd = digitsFrom(i);
  const std::string_view whole = s.substr(i, intEnd - i);
  std::string_view frac;
  std::size_t end = intEnd;
  if (end < s.size() && s[end] == '.') {
    const std::size_t fracEnd = digitsFrom(end + 1);
    frac = s.substr(end + 1, fracEnd - end - 1);
    end = fracEnd;
  }
  if (whole.empty() && frac.empty()) return std::nullopt;
  const std::string_view rest = trim(s.substr(end));
  const char letter = rest.size() == 1 ? hemiAt(s.size() - 1) : '\0';
  if (!rest.empty() && letter == '\0') return std::nullopt;
  const double v = decimalValue(whole, frac);
  // No coordinate lies further out than a longitude may be given (a typo, or a hostile file).
  if (!(v <= kMaxLonDeg)) return std::nullopt;
  return (negative || letter == 'S' || letter == 'W') ? -v + 0.0 : v;
}

// ---- Numbers, distances and speeds ----

std::string fixedText(double value, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  const std::optional<std::uint64_t> u = roundedUnits(std::abs(value), kPow10[static_cast<std::size_t>(decimals)]);
  if (!u) return fmt::format("{:.{}f}", value, decimals);  // too large for a half to matter, or not finite
  std::string digits = unitsText(*u, decimals);
  return (value < 0 && *u != 0) ? '-' + digits : digits;
}

DistanceUnit distanceUnitOf(std::string_view setting) {
  return setting == "km" ? DistanceUnit::Km : DistanceUnit::Nm;
}

std::string distanceText(double nm, DistanceUnit unit, const DigitGrouping& grouping) {
  const double v = unit == DistanceUnit::Km ? nm * (kMetresPerNm / 1000.0) : nm;
  std::string digits = fixedText(v, 0);
  const std::size_t first = digits.front() == '-' ? 1 : 0;
  if (!grouping.separator.empty() && std::all_of(digits.begin() + static_cast<std::ptrdiff_t>(first), digits.end(), isDigit)) {
    for (std::size_t pos = digits.size(); pos > first + 3; pos -= 3) digits.insert(pos - 3, grouping.separator);
  }
  return digits + (unit == DistanceUnit::Km ? " km" : " nm");
}

std::string speedText(double kn, DistanceUnit unit) {
  const double v = unit == DistanceUnit::Km ? kn * (kMetresPerNm / 1000.0) : kn;
  // One decimal from 10 up, judged on the value as two decimals would show it (9.996 is "10.0").
  const std::optional<std::uint64_t> hundredths = roundedUnits(std::abs(v), 100.0);
  const int decimals = (!hundredths || *hundredths >= 1000) ? 1 : 2;
  return fixedText(v, decimals) + (unit == DistanceUnit::Km ? " km/h" : " kn");
}

}  // namespace korvanta::geo

// Shared reading pieces and the recognition tests of the catalogue's import entries.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "exchange/import_readers.hpp"

namespace korvanta::exchange::import {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Assembles a 32-bit integer from the four bytes at `at`, least significant byte first: bytes 01
// 00 00 00 give 1. It does no bounds check, so callers must ensure `at + 4 <= b.size()`.
// testJrcRtn and testJrcRta do this by requiring at least 128 bytes before reading offsets 0 and
// 80.
std::int32_t i32At(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
  return static_cast<std::int32_t>(v);
}

// Stops at the first matching line. `pred` is a plain function pointer, so the lambdas passed in
// must not capture anything.
bool anyLine(std::string_view text, bool (*pred)(std::string_view)) {
  for (std::string_view line : splitLines(text)) {
    if (pred(line)) return true;
  }
  return false;
}

// Accepts an optional sign, at least one integer digit and an optional fraction, with nothing
// after it. A positive `maxIntDigits` caps the integer digits and 0 means no cap. "12." passes,
// ".5" fails, and "123.4" fails with a cap of 2.
bool isDecimal(std::string_view s, int maxIntDigits) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  const std::size_t d0 = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  const std::size_t ints = i - d0;
  if (ints == 0 || (maxIntDigits > 0 && ints > static_cast<std::size_t>(maxIntDigits))) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  }
  return i == s.size();
}

bool testMecysRtz(const Source& s) { return hasElement(s.head, "route") && hasElement(s.head, "defaultWaypoint"); }
// furuno3000 is never picked by content sniffing, but findEntry still finds it and it reads with
// readMecysRtz.
bool testNever(const Source&) { return false; }
bool testRtx(const Source& s) { return hasElement(s.head, "route") && s.head.find("name=\"Software\"") != std::string_view::npos; }
bool testSperry(const Source& s) { return hasElement(s.head, "NewDataSet"); }
bool testEglobeRte(const Source& s) { return hasElement(s.head, "route") && containsNoCase(s.head, "sevencs.com/eglobe"); }
bool testFurunoGpx(const Source& s) { return hasElement(s.head, "gpx") && s.head.find("<FEC") != std::string_view::npos; }
bool testRt3(const Source& s) { return hasElement(s.head, "TSH_Route"); }
bool testRut(const Source& s) {
  return anyLine(s.head, [](std::string_view l) { return l.starts_with("# KNC / RadEc"); });
}
bool testMecysTxt(const Source& s) {
  return anyLine(s.head, [](std::string_view l) { return l.starts_with("Marine Electronic Co."); });
}
bool testRux(const Source& s) { return hasElement(s.head, "KM_Route"); }
// A plain, case-sensitive search for "<Waypoint" directly followed by a digit, such as
// "<Waypoint1". The offset 9 is the length of "<Waypoint".
bool testBridgeMate(const Source& s) {
  if (!hasElement(s.head, "route")) return false;
  for (std::size_t i = s.head.find("<Waypoint"); i != std::string_view::npos; i = s.head.find("<Waypoint", i + 1)) {
    const std::size_t j = i + 9;
    if (j < s.head.size() && std::isdigit(static_cast<unsigned char>(s.head[j]))) return true;
  }
  return false;
}
bool testNacos(const Source& s) { return hasElement(s.head, "RouteModel") || hasElement(s.head, "RouteModelType"); }
bool testRt4(const Source& s) { return hasElement(s.head, "nsroute"); }
bool testBonVoyage(const Source& s) { return hasElement(s.head, "Voyage"); }
bool testSpos(const Source& s) { return hasElement(s.head, "sposroutetemplate"); }
bool testSam(const Source& s) { return s.head.starts_with("ATLAS/PS-E"); }
// 13 is the length of "\"format_name\"". Whitespace is allowed on both sides of the colon, so
// `"format_name" : "Navtor Route Format"` matches.
bool testNavtor(const Source& s) {
  const std::size_t k = s.head.find("\"format_name\"");
  if (k == std::string_view::npos) return false;
  std::size_t i = k + 13;
  while (i < s.head.size() && isSpace(s.head[i])) ++i;
  if (i >= s.head.size() || s.head[i] != ':') return false;
  ++i;
  while (i < s.head.size() && isSpace(s.head[i])) ++i;
  return s.head.substr(i).starts_with("\"Navtor Route Format\"");
}
// The signature is 22 characters long, so the file must hold at least one byte after it.
bool testJrcRtm(const Source& s) { return s.bytes.size() > 22 && s.bytes.starts_with("Route File Version 1.0"); }
// Shares its offset-0 value with testJrcRta. The two differ only in the integer at offset 80 (0
// here, 1 there), and both entries use readJrcRtn.
bool testJrcRtn(const Source& s) { return s.bytes.size() >= 128 && i32At(s.bytes, 0) == 106624 && i32At(s.bytes, 80) == 0; }
bool testJrcRta(const Source& s) { return s.bytes.size() >= 128 && i32At(s.bytes, 0) == 106624 && i32At(s.bytes, 80) == 1; }
bool testMaxSea(const Source& s) { return s.bytes.size() > 512 && s.bytes.starts_with("L008"); }
bool testJrcCsv(const Source& s) {
  return anyLine(s.head, [](std::string_view l) { return l.starts_with("// ROUTE SHEET exported by JRC ECDIS."); });
}
// Needs two things: a ";Route " line, and a line like "WP 001 Name…". That second line has three
// digits at positions 3 to 5 and " Name" at positions 6 to 10, hence the minimum size of 11.
bool testCvt(const Source& s) {
  const bool route = anyLine(s.head, [](std::string_view l) { return l.starts_with(";Route "); });
  return route && anyLine(s.head, [](std::string_view l) {
           return l.size() >= 11 && l.starts_with("WP ") && std::isdigit(static_cast<unsigned char>(l[3])) &&
                  std::isdigit(static_cast<unsigned char>(l[4])) && std::isdigit(static_cast<unsigned char>(l[5])) &&
                  l.substr(6, 5) == " Name";
         });
}
bool testTotem(const Source& s) { return s.head.starts_with("Route Name/WPT Num,"); }
bool testChartPilot(const Source& s) { return s.head.starts_with("#;CatalogName;"); }
// The first two cells may have any number of integer digits. The third cell is compared untrimmed,
// so " RhumbLine" does not match.
bool testEglobeCb(const Source& s) {
  return anyLine(s.head, [](std::string_view l) {
    const std::vector<std::string_view> c = split(l, ';');
    return c.size() >= 4 && isDecimal(trim(c[0]), 0) && isDecimal(trim(c[1]), 0) &&
           (c[2] == "RhumbLine" || c[2] == "GreatCircle");
  });
}
// The degrees run from 1 to `degDigits` digits, followed by one space. The minutes are exactly two
// digits, then a point and any fraction digits, then an optional space. Exactly one hemisphere
// letter must end the cell. "51 30.5N" and "051 30.25 e" pass, while "51 30N" fails for lack of
// the point.
bool isDmCell(std::string_view s, int degDigits) {
  // DD MM.mmmH or DDD MM.mmmE (a space between minutes and letter allowed)
  std::size_t i = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i == 0 || i > static_cast<std::size_t>(degDigits)) return false;
  if (i >= s.size() || s[i] != ' ') return false;
  ++i;
  const std::size_t m = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i - m != 2 || i >= s.size() || s[i] != '.') return false;
  ++i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i < s.size() && s[i] == ' ') ++i;
  return i + 1 == s.size() && std::strchr("NSEWnsew", s[i]) != nullptr;
}
// The first two tab-separated cells must both be decimals (at most 2 and 3 integer digits) or both
// be degree-minute cells. "51.5\t-0.12" passes; one of each does not.
bool testAdmiralty(const Source& s) {
  return anyLine(s.head, [](std::string_view l) {
    const std::vector<std::string_view> c = split(l, '\t');
    if (c.size() < 2) return false;
    const std::string a = trim(c[0]);
    const std::string b = trim(c[1]);
    return (isDecimal(a, 2) && isDecimal(b, 3)) || (isDmCell(a, 2) && isDmCell(b, 3));
  });
}
// Only the first line is examined. It may start with the exact semicolon header. Otherwise its
// first four comma cells, after trimming and removing one pair of surrounding quotes, must read
// No., Name, Latitude, Longitude.
bool testSpreadsheet(const Source& s) {
  const std::vector<std::string_view> lines = splitLines(s.head);
  if (lines.empty()) return false;
  const std::string_view first = lines[0];
  if (first.starts_with("No.;Name;Latitude;Longitude;")) return true;
  const std::vector<std::string_view> c = split(first, ',');
  if (c.size() < 4) return false;
  const std::array<std::string_view, 4> want{"No.", "Name", "Latitude", "Longitude"};
  for (std::size_t i = 0; i < 4; ++i) {
    std::string v = trim(c[i]);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v != want[i]) return false;
  }
  return true;
}
bool testKml(const Source& s) { return hasElement(s.head, "kml"); }

constexpr std::array kEntries{
    Entry{"mecysRtz", testMecysRtz, readMecysRtz},     Entry{"furuno3000", testNever, readMecysRtz},
    Entry{"rtx", testRtx, readRtx},                    Entry{"sperry", testSperry, readSperry},
    Entry{"eglobeRte", testEglobeRte, readEglobeRte},  Entry{"furunoGpx", testFurunoGpx, readFurunoGpx},
    Entry{"rt3", testRt3, readRt3},                    Entry{"rut", testRut, readRut},
    Entry{"mecysTxt", testMecysTxt, readMecysTxt},     Entry{"rux", testRux, readRux},
    Entry{"bridgeMate", testBridgeMate, readBridgeMate}, Entry{"nacos", testNacos, readNacos},
    Entry{"rt4", testRt4, readRt4},                    Entry{"bonVoyage", testBonVoyage, readBonVoyage},
    Entry{"spos", testSpos, readSpos},                 Entry{"sam", testSam, readSam},
    Entry{"simradNavtor", testNavtor, readNavtor},     Entry{"jrcRtm", testJrcRtm, readJrcRtm},
    Entry{"jrcRtn", testJrcRtn, readJrcRtn},           Entry{"jrcRta", testJrcRta, readJrcRtn},
    Entry{"maxSeaWpt", testMaxSea, readMaxSeaWpt},     Entry{"jrcCsv", testJrcCsv, readJrcCsv},
    Entry{"raytheonCvt", testCvt, readCvt},            Entry{"totem", testTotem, readTotem},
    Entry{"chartPilot", testChartPilot, readChartPilot}, Entry{"eglobeCb", testEglobeCb, readEglobeCb},
    Entry{"admiralty", testAdmiralty, readAdmiralty},  Entry{"spreadsheet", testSpreadsheet, readSpreadsheet},
    Entry{"kml", testKml, readKml},
};

}  // namespace

// A linear search by exact id. Returns nullptr for an unknown id.
const Entry* findEntry(std::string_view id) {
  for (const Entry& e : kEntries) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// Leading whitespace is skipped before sniffing. XML input tries RTZ first when the first 4096
// characters show a route element or "RTZ/1/", and GPX first otherwise. Non-XML input is either a
// tab-separated route list or CSV positions. If the chosen reader fails, nothing else is tried, so
// list-like text never falls back to CSV.
std::optional<std::pair<std::string, Read>> readGeneric(const Source& src, const ImportDefaults& d) {
  std::size_t i = 0;
  while (i < src.text.size() && isSpace(src.text[i])) ++i;
  if (i < src.text.size() && src.text[i] == '<') {
    // substr clamps to the text's length, so shorter inputs are fine.
    const std::string_view head = src.text.substr(0, 4096);
    const bool rtzFirst = hasElement(head, "route") || head.find("RTZ/1/") != std::string_view::npos;
    if (rtzFirst) {
      if (auto r = readGenericRtz(src, d)) return std::pair{std::string("rtz"), std::move(*r)};
    }
    if (auto r = readGenericGpx(src, d)) return std::pair{std::string("gpx"), std::move(*r)};
    if (!rtzFirst) {
      if (auto r = readGenericRtz(src, d)) return std::pair{std::string("rtz"), std::move(*r)};
    }
    return std::nullopt;
  }
  const bool list = src.text.starts_with("MAX_POWER\t") ||
                    anyLine(src.text, [](std::string_view l) { return l.starts_with("NAME\tLAT\tLON\t"); });
  if (list) {
    if (auto r = readRouteList(src, d)) {
      // CHN_LIMIT_PORT is searched for anywhere in the text, not only in the head.
      const bool asym = src.text.find("CHN_LIMIT_PORT") != std::string_view::npos;
      return std::pair{std::string(asym ? "asciiAsym" : "ascii"), std::move(*r)};
    }
    return std::nullopt;
  }
  if (auto r = readCsvPosition(src, d)) return std::pair{std::string("csv"), std::move(*r)};
  return std::nullopt;
}

// Both cross-track sides take the single default. The speed range runs from kMinSpeedKn up to the
// default speed.
ExportWaypoint startWaypoint(double lat, double lon, const ImportDefaults& d) {
  ExportWaypoint w;
  w.lat = lat;
  w.lon = lon;
  w.radiusNm = d.radiusNm;
  w.xtdPortNm = w.xtdStbdNm = d.xtdNm;
  w.speedKn = d.speedKn;
  w.speedMinKn = kMinSpeedKn;
  w.speedMaxKn = d.speedKn;
  return w;
}

// Returns an owned string, so the result stays valid after the source view is gone.
std::string trim(std::string_view s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

// Only the first comma becomes a decimal point. So "12,5" gives 12.5, while "1,234,5" becomes
// "1.234,5" and parses to 1.234. Trailing text is ignored ("12.5kn" gives 12.5).
std::optional<double> number(std::string_view text) {
  std::string s = trim(text);
  if (const std::size_t comma = s.find(','); comma != std::string::npos) s[comma] = '.';
  // The longest leading decimal number: sign, digits, point, digits, exponent.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // A sign or point with no digits, such as "-" or ".", yields nothing.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    const std::size_t e0 = j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    // The exponent is kept only if it has digits: "2e" parses as 2 and "2e3" as 2000.
    if (j > e0) i = j;
  }
  const double v = std::strtod(s.substr(0, i).c_str(), nullptr);
  // Overflow such as "1e999" gives infinity from strtod, which is rejected here.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

double numberOr(std::optional<std::string_view> text, double fallback) {
  if (!text) return fallback;
  return number(*text).value_or(fallback);
}

// Lines are views into `text`, which must outlive them. One trailing \r is dropped per line. Empty
// lines in the middle are kept, but a final empty piece is not: "a\n" gives {"a"} and "" gives {}.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= text.size()) {
    const std::size_t e = text.find('\n', i);
    std::string_view line = text.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (e == std::string_view::npos) {
      if (!line.empty()) out.push_back(line);
      break;
    }
    out.push_back(line);
    i = e + 1;
  }
  return out;
}

// Always returns at least one cell: "" gives {""}, and "a;;b;" gives {"a", "", "b", ""}.
std::vector<std::string_view> split(std::string_view line, char sep) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (true) {
    const std::size_t e = line.find(sep, i);
    if (e == std::string_view::npos) {
      out.push_back(line.substr(i));
      return out;
    }
    out.push_back(line.substr(i, e - i));
    i = e + 1;
  }
}

// The comparison is case-insensitive through tolower on single bytes, so only single-byte letters
// fold.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(s[i]) != lower(prefix[i])) return false;
  }
  return true;
}

bool containsNoCase(std::string_view s, std::string_view needle) {
  // An empty needle matches any text, including empty text.
  if (needle.empty()) return true;
  for (std::size_t i = 0; i + needle.size() <= s.size(); ++i) {
    if (startsWithNoCase(s.substr(i), needle)) return true;
  }
  return false;
}

// Checks every '<'. It skips whitespace and then an optional "prefix:", and the name must end at a
// non-word character. So "<rtz:route", "< Route>" and "<route-x" match, but "<routes>" and
// "</route>" do not.
bool hasElement(std::string_view text, std::string_view name) {
  for (std::size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
    std::size_t i = lt + 1;
    while (i < text.size() && isSpace(text[i])) ++i;
    // An optional prefix: a name followed by ":".
    std::size_t j = i;
    while (j < text.size() && (isWordChar(text[j]) || text[j] == '-' || text[j] == '.')) ++j;
    // Without a colon, `i` stays at the name start. The scanned word is then tested as the name
    // itself.
    if (j < text.size() && text[j] == ':') i = j + 1;
    if (startsWithNoCase(text.substr(i), name)) {
      const std::size_t after = i + name.size();
      if (after >= text.size() || !isWordChar(text[after])) return true;
    }
  }
  return false;
}

// A read counts only with at least two waypoints whose latitude and longitude are both finite.
// Other waypoints stay in the route.
std::optional<Read> finish(Read r) {
  std::size_t finite = 0;
  for (const ExportWaypoint& w : r.route.wpts) {
    if (std::isfinite(w.lat) && std::isfinite(w.lon)) ++finite;
  }
  if (finite < 2) return std::nullopt;
  // Makes madeUpName exactly as long as the waypoint list, filling new slots with false and
  // cutting off any excess.
  r.madeUpName.resize(r.route.wpts.size(), false);
  return r;
}

}  // namespace korvanta::exchange::import

// Readers of the text and binary route formats, the route-list reader and the CSV position reader.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include <date/date.h>

#include "exchange/import_readers.hpp"
#include "geo/coord_text.hpp"

namespace korvanta::exchange::import {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Defaults to NaN, so a field read with no fallback stays detectable with std::isfinite. Readers
// pass 0 or an ImportDefaults value where a field may be missing.
double num(std::string_view t, double fallback = kNaN) { return number(t).value_or(fallback); }
// Trims before parsing. An unreadable coordinate becomes NaN instead of failing the line, so the
// caller's isfinite test or finish decides what to do with it.
double coord(std::string_view t) { return geo::parseFileCoordinate(trim(t)).value_or(kNaN); }
// An index past the end gives an empty view, so short header lines can be read without a size
// check.
std::string_view cell(const std::vector<std::string_view>& c, std::size_t i) { return i < c.size() ? c[i] : std::string_view(); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

Read start(std::string name) {
  Read r;
  r.route.name = std::move(name);
  return r;
}

// Strips one pair of quotes, and only when both ends carry one. Doubled quotes inside stay as they
// are.
std::string unquote(std::string_view s) {
  std::string t = trim(s);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

// Cells of a delimited line; quoted cells may hold the delimiter and doubled quotes.
std::vector<std::string> quotedCells(std::string_view line, char sep) {
  // Starts with one empty cell, so an empty line yields one empty cell and a trailing separator
  // yields a trailing empty cell. Example: a,"b,""c""",d gives a | b,"c" | d.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside a quoted run, a doubled quote is one literal quote, and the index skips its second
      // half.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      // A quote opens quoting anywhere in a cell, not only at its start, and the quote itself is
      // not kept.
      quoted = true;
    } else if (c == sep) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// A UTC instant from its fields as read (any number, NaN included); none unless each is a whole
// number within its range.
std::optional<std::int64_t> stampUtc(double y, double mo, double d, double h, double mi, double se) {
  // The range and wholeness checks come before the casts, so NaN, fractions and huge values never
  // reach the integer conversions. Seconds up to 60 are accepted.
  const auto whole = [](double v, double lo, double hi) { return v >= lo && v <= hi && v == std::floor(v); };
  if (!whole(y, 1, 9999) || !whole(mo, 1, 12) || !whole(d, 1, 31) || !whole(h, 0, 23) || !whole(mi, 0, 59) ||
      !whole(se, 0, 60)) {
    return std::nullopt;
  }
  const date::year_month_day ymd{date::year{static_cast<int>(y)}, date::month{static_cast<unsigned>(mo)},
                                 date::day{static_cast<unsigned>(d)}};
  // Rejects days the month does not have, such as day 31 of a 30-day month, which the per-field
  // check lets through.
  if (!ymd.ok()) return std::nullopt;
  // Days since the Unix epoch times 86,400, plus the time of day, gives seconds, then
  // milliseconds. One whole day adds 86,400,000.
  return (date::sys_days{ymd}.time_since_epoch().count() * 86400LL + static_cast<std::int64_t>(h) * 3600 +
          static_cast<std::int64_t>(mi) * 60 + static_cast<std::int64_t>(se)) *
         1000;
}

// Little-endian: the byte at at+0 is the least significant, so bytes 01 00 00 00 read as 1. The
// caller must make sure at + 4 does not pass the end.
std::int32_t i32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
  return static_cast<std::int32_t>(v);
}
// A little-endian IEEE double whose bits are copied with memcpy. The caller must make sure at + 8
// does not pass the end.
double f64(std::string_view b, std::size_t at) {
  std::uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
  double d = 0;
  std::memcpy(&d, &v, sizeof d);
  return d;
}
// Reuses the 32-bit little-endian read and reinterprets the bits as a float.
float f32(std::string_view b, std::size_t at) {
  const std::uint32_t v = static_cast<std::uint32_t>(i32(b, at));
  float f = 0;
  std::memcpy(&f, &v, sizeof f);
  return f;
}
// Windows-1252 text up to the first zero byte, as UTF-8 (bytes 0x80–0x9F and above as Latin-1).
std::string fieldText(std::string_view b, std::size_t at, std::size_t width) {
  // Stops at width bytes, at the end of the buffer or at the first zero byte, whichever comes
  // first. The result is trimmed.
  std::string out;
  for (std::size_t k = at; k < at + width && k < b.size() && b[k] != '\0'; ++k) {
    const auto u = static_cast<unsigned char>(b[k]);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else {
      // Each byte of 0x80 or above becomes the two-byte UTF-8 form of the code point with that
      // value; for example, 0xE9 gives C3 A9.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return trim(out);
}

}  // namespace

// Tagged lines: each [wp] line starts a waypoint, and the [pos], [radius], [corridor] and [speed]
// lines after it fill that waypoint. Tagged lines before the first [wp] are ignored.
std::optional<Read> readRut(const Source& src, const ImportDefaults& d) {
  Read r = start("");
  // Sign, degrees (2 or 3 digits), whole minutes (2 digits), seconds.
  const auto rutCoord = [](std::string_view t, int degDigits) {
    std::string s = trim(t);
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
      neg = s[0] == '-';
      s.erase(0, 1);
    }
    const std::size_t n = static_cast<std::size_t>(degDigits);
    // Needs the degree digits plus two minute digits; seconds are whatever follows, 0 when empty.
    // With two degree digits, 5230 gives 52 + 30/60 = 52.5, and -5230 gives -52.5.
    if (s.size() < n + 2) return kNaN;
    for (std::size_t k = 0; k < n + 2; ++k) {
      if (!isDigit(s[k])) return kNaN;
    }
    const double deg = std::stod(s.substr(0, n));
    const double min = std::stod(s.substr(n, 2));
    const double sec = num(s.substr(n + 2), 0);
    const double v = deg + min / 60 + sec / 3600;
    return neg ? -v : v;
  };
  for (std::string_view line : splitLines(src.text)) {
    const std::string l = trim(line);
    if (l.starts_with("[wp]")) {
      ExportWaypoint p = startWaypoint(kNaN, kNaN, d);
      const std::string v = trim(std::string_view(l).substr(4));
      // Only a fully quoted value becomes the name. Anything else leaves the name empty.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') p.name = v.substr(1, v.size() - 2);
      r.route.wpts.push_back(std::move(p));
    } else if (r.route.wpts.empty()) {
      continue;
    } else if (l.starts_with("[pos]")) {
      std::vector<std::string> parts;
      std::string_view rest = std::string_view(l).substr(5);
      std::size_t i = 0;
      // Tokens are separated by runs of spaces. Only the first two are used, latitude then
      // longitude, and a line with fewer leaves the position NaN.
      while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        std::size_t j = i;
        while (j < rest.size() && rest[j] != ' ') ++j;
        if (j > i) parts.emplace_back(rest.substr(i, j - i));
        i = j;
      }
      if (parts.size() >= 2) {
        r.route.wpts.back().lat = rutCoord(parts[0], 2);
        r.route.wpts.back().lon = rutCoord(parts[1], 3);
      }
    } else if (l.starts_with("[radius]")) {
      const double m = num(std::string_view(l).substr(8));
      // Radius and corridor are in metres, so 1852 gives 1 NM. An unreadable value keeps the
      // startWaypoint default.
      if (std::isfinite(m)) r.route.wpts.back().radiusNm = m / kMetresPerNm;
    } else if (l.starts_with("[corridor]")) {
      const double m = num(std::string_view(l).substr(10));
      // One corridor width sets both the port and the starboard limit.
      if (std::isfinite(m)) r.route.wpts.back().xtdPortNm = r.route.wpts.back().xtdStbdNm = m / kMetresPerNm;
    } else if (l.starts_with("[speed]")) {
      const double s = num(std::string_view(l).substr(7));
      // One speed value sets both the planned and the maximum speed.
      if (std::isfinite(s)) r.route.wpts.back().speedKn = r.route.wpts.back().speedMaxKn = s;
    }
  }
  return finish(std::move(r));
}

// Keeps tab-separated rows of at least 15 cells whose second and third cells read as coordinates.
// The first "Route: " line names the route, and all other lines are skipped.
std::optional<Read> readMecysTxt(const Source& src, const ImportDefaults& d) {
  Read r = start("");
  std::vector<std::vector<std::string_view>> rows;
  for (std::string_view line : splitLines(src.text)) {
    if (line.starts_with("Route: ") && r.route.name.empty()) r.route.name = trim(line.substr(7));
    std::vector<std::string_view> c = split(line, '\t');
    if (c.size() < 15) continue;
    if (!std::isfinite(coord(c[1])) || !std::isfinite(coord(c[2]))) continue;
    rows.push_back(std::move(c));
  }
  bool allZero = true;
  bool someAc = false;
  // Looks only at interior rows, not the first or last. If every interior radius in column 8 is
  // zero and some column 7 value is positive and not 0.5, then column 7 supplies the interior
  // radii.
  for (std::size_t k = 1; k + 1 < rows.size(); ++k) {
    if (num(rows[k][8], 0) != 0) allZero = false;
    const double ac = num(rows[k][7], 0);
    if (ac > 0 && ac != 0.5) someAc = true;
  }
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto& c = rows[k];
    ExportWaypoint p = startWaypoint(coord(c[1]), coord(c[2]), d);
    std::string_view name = c[14];
    // Removes only one leading and one trailing space from the name, keeping any other white
    // space.
    if (name.starts_with(' ')) name.remove_prefix(1);
    if (name.ends_with(' ')) name.remove_suffix(1);
    p.name = std::string(name);
    // A blank radius cell means 0, not the default radius.
    p.radiusNm = trim(c[8]).empty() ? 0 : num(c[8], 0);
    if (allZero && someAc && k > 0 && k + 1 < rows.size()) p.radiusNm = num(c[7], 0);
    // Speed and cross-track limits come from the previous row, as the values of the leg arriving
    // here. The first waypoint keeps the startWaypoint defaults.
    if (k > 0) {
      const auto& prev = rows[k - 1];
      p.speedKn = p.speedMaxKn = num(prev[3], d.speedKn);
      p.xtdPortNm = num(prev[5], d.xtdNm);
      p.xtdStbdNm = num(prev[6], d.xtdNm);
    }
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

// The route name comes from the third line. Each line that trims to [3,28] opens a waypoint block
// whose fields sit at fixed line offsets after it. Offsets past the end read as empty, and so as
// NaN.
std::optional<Read> readSam(const Source& src, const ImportDefaults& d) {
  const std::vector<std::string_view> lines = splitLines(src.text);
  Read r = start(lines.size() > 2 ? trim(lines[2]) : std::string());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]) != "[3,28]") continue;
    const auto at = [&](std::size_t k) { return i + k < lines.size() ? lines[i + k] : std::string_view(); };
    // Positions are in radians; multiplying by kDegPerRadian gives degrees, so 1 radian becomes
    // about 57.30.
    ExportWaypoint p = startWaypoint(num(at(1)) * kDegPerRadian, num(at(2)) * kDegPerRadian, d);
    p.name = trim(at(4));
    const double radius = num(at(14));
    if (std::isfinite(radius)) p.radiusNm = radius / kMetresPerNm;
    const double speed = num(at(18));
    // Converts metres per second to knots: 1 m/s times 3600 / 1852 is about 1.94 kn.
    if (std::isfinite(speed)) p.speedKn = speed * 3600 / kMetresPerNm;
    const double limit = num(at(28));
    // A limit of zero or less, or an unreadable one (NaN fails the test), falls back to the
    // default cross-track limit.
    p.xtdPortNm = p.xtdStbdNm = limit > 0 ? limit / kMetresPerNm : d.xtdNm;
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readNavtor(const Source& src, const ImportDefaults& d) {
  // Line by line: "key": value pairs, a new waypoint at each "id" key, closed at a line starting "}".
  Read r = start("");
  bool open = false;
  for (std::string_view raw : splitLines(src.text)) {
    const std::string line = trim(raw);
    // A closing brace ends the current waypoint, so later keys are not written into it. The brace
    // line then fails the quote check below and is dropped.
    if (line.starts_with("}")) open = false;
    const std::size_t q1 = line.find('"');
    // The key must start at the line's first character. Lines whose first quote is elsewhere, or
    // that have none, are skipped.
    if (q1 != 0) continue;
    const std::size_t q2 = line.find('"', 1);
    if (q2 == std::string::npos) continue;
    const std::string key = line.substr(1, q2 - 1);
    std::size_t colon = line.find(':', q2);
    if (colon == std::string::npos) continue;
    std::string value = trim(std::string_view(line).substr(colon + 1));
    // One trailing comma is dropped before the quote test, so a member followed by a comma reads
    // like the last member.
    if (value.ends_with(',')) value.pop_back();
    value = trim(value);
    std::string textValue;
    // Only a fully quoted value gets a text form. Numbers stay in value, and textValue stays
    // empty.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // An escape needs at least one character between the backslash and the closing quote. \n
        // and \t become control characters; any other escaped character is kept as itself, so \"
        // gives a quote.
        if (value[i] == '\\' && i + 2 < value.size()) {
          const char e = value[++i];
          if (e == 'u' && i + 4 < value.size()) {
            textValue += static_cast<char>(std::strtol(value.substr(i + 1, 4).c_str(), nullptr, 16) & 0x7F);
            i += 4;
          } else {
            textValue += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          }
        } else {
          textValue += value[i];
        }
      }
    }
    if (key == "route_name" && r.route.name.empty()) r.route.name = textValue;
    // Each id key starts a new waypoint with turn radius 0. A waypoint without radius_of_turn
    // therefore has no radius, not the default one.
    if (key == "id") {
      r.route.wpts.push_back(startWaypoint(kNaN, kNaN, d));
      r.route.wpts.back().radiusNm = 0;
      open = true;
      continue;
    }
    // Keys that come before the first id, or after a closing brace, are ignored. route_name is the
    // one key read outside a waypoint.
    if (!open || r.route.wpts.empty()) continue;
    ExportWaypoint& p = r.route.wpts.back();
    if (key == "name") p.name = textValue;
    else if (key == "latitude") p.lat = num(value);
    else if (key == "longitude") p.lon = num(value);
    else if (key == "radius_of_turn") p.radiusNm = num(value, 0);
    else if (key == "port_deviation") p.xtdPortNm = num(value, d.xtdNm);
    else if (key == "starboard_deviation") p.xtdStbdNm = num(value, d.xtdNm);
    else if (key == "planned_speed") p.speedKn = num(value, d.speedKn);
  }
  return finish(std::move(r));
}

std::optional<Read> readJrcCsv(const Source& src, const ImportDefaults& d) {
  Read r = start("");
  for (std::string_view line : splitLines(src.text)) {
    // Lines starting with // are comments. The first one that holds ,<Normal>, gives the route
    // name, taken from after that marker.
    if (line.starts_with("//")) {
      const std::size_t k = line.find(",<Normal>,");
      if (k != std::string_view::npos && r.route.name.empty()) r.route.name = trim(line.substr(k + 10));
      continue;
    }
    const std::vector<std::string_view> c = split(line, ',');
    // Data rows need at least 17 comma cells: latitude as degrees, minutes and hemisphere in cells
    // 1 to 3, longitude in cells 4 to 6, limits in 7 and 8, radius in 9, speed in 10, and the name
    // from cell 16 on.
    if (c.size() < 17) continue;
    const auto dmh = [&](std::size_t at) {
      const double deg = num(c[at]);
      const double min = num(c[at + 1]);
      if (!std::isfinite(deg) || !std::isfinite(min)) return kNaN;
      return geo::degMinToDecimal(deg, min, trim(c[at + 2]));
    };
    ExportWaypoint p = startWaypoint(dmh(1), dmh(4), d);
    // *** marks an empty value and takes the fallback. For the radius that fallback is 0, while an
    // unreadable radius takes the default radius.
    const auto val = [&](std::size_t at, double fallback) { return trim(c[at]) == "***" ? fallback : num(c[at], fallback); };
    p.xtdPortNm = val(7, d.xtdNm);
    p.xtdStbdNm = val(8, d.xtdNm);
    p.radiusNm = trim(c[9]) == "***" ? 0 : num(c[9], d.radiusNm);
    p.speedKn = val(10, d.speedKn);
    std::string name;
    // A name that held commas was split into several cells. The cells from 16 on are rejoined, so
    // cells A and B give A,B.
    for (std::size_t k = 16; k < c.size(); ++k) {
      if (k > 16) name += ',';
      name += c[k];
    }
    p.name = trim(name);
    r.route.wpts.push_back(std::move(p));
  }
  // The route speed is the second waypoint's speed, which is the speed of the first leg. With
  // fewer than two waypoints it is the default.
  r.route.speedKn = r.route.wpts.size() > 1 ? r.route.wpts[1].speedKn : d.speedKn;
  return finish(std::move(r));
}

std::optional<Read> readCvt(const Source& src, const ImportDefaults& d) {
  Read r = start("");
  // Degrees and minutes with any non-digits between, then a hemisphere letter.
  const auto dm = [](std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && !isDigit(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && isDigit(s[j])) ++j;
    // Example: 12 34.5N gives degrees 12, minutes 34.5 and hemisphere N. The hemisphere is the
    // single character right after the minutes, and it is empty at the end of the text.
    if (j == i) return kNaN;
    const double deg = num(s.substr(i, j - i));
    std::size_t k = j;
    while (k < s.size() && !isDigit(s[k])) ++k;
    std::size_t e = k;
    while (e < s.size() && (isDigit(s[e]) || s[e] == '.')) ++e;
    if (e == k) return kNaN;
    const double min = num(s.substr(k, e - k));
    const std::string hemi(e < s.size() ? s.substr(e, 1) : std::string_view());
    return geo::degMinToDecimal(deg, min, hemi);
  };
  for (std::string_view line : splitLines(src.text)) {
    if (line.starts_with(";Route ") && r.route.name.empty()) {
      r.route.name = trim(line.substr(7));
    } else if (line.size() >= 11 && line.starts_with("WP ") && line.substr(6, 5) == " Name") {
      ExportWaypoint p = startWaypoint(kNaN, kNaN, d);
      p.name = trim(line.substr(11));
      r.route.wpts.push_back(std::move(p));
    } else if (r.route.wpts.empty()) {
      continue;
    } else if (line.starts_with("Lat")) {
      const std::size_t lon = line.find("Lon");
      if (lon == std::string_view::npos) continue;
      // Latitude is the text between Lat and Lon, and longitude is everything after Lon. A Lat
      // line without Lon is skipped.
      r.route.wpts.back().lat = dm(line.substr(3, lon - 3));
      r.route.wpts.back().lon = dm(line.substr(lon + 3));
    } else if (line.starts_with("XTE=")) {
      const double v = num(line.substr(4));
      // One XTE value sets both the port and the starboard limit.
      if (std::isfinite(v)) r.route.wpts.back().xtdPortNm = r.route.wpts.back().xtdStbdNm = v;
    } else if (line.starts_with("TurnRadius=")) {
      const double v = num(line.substr(11));
      if (std::isfinite(v)) r.route.wpts.back().radiusNm = v;
    }
  }
  return finish(std::move(r));
}

std::optional<Read> readTotem(const Source& src, const ImportDefaults& d) {
  Read r = start("");
  const std::vector<std::string_view> lines = splitLines(src.text);
  std::vector<ExportWaypoint> rows;
  // Skips the header line, blank lines and lines starting with two quotes.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (trim(line).empty() || line.starts_with("\"\"")) continue;
    const std::vector<std::string_view> c = split(line, ',');
    std::size_t at = 0;
    // The position is the first pair of adjacent cells, from cell 1 on, that both read as numbers
    // and hold only signs, digits and dots. Rows without such a pair are dropped.
    for (std::size_t k = 1; k + 1 < c.size(); ++k) {
      if (number(c[k]) && number(c[k + 1]) && trim(c[k]).find_first_not_of("+-.0123456789") == std::string::npos &&
          trim(c[k + 1]).find_first_not_of("+-.0123456789") == std::string::npos) {
        at = k;
        break;
      }
    }
    if (at == 0) continue;
    ExportWaypoint p = startWaypoint(num(c[at]), num(c[at + 1]), d);
    std::string name;
    for (std::size_t k = 1; k < at; ++k) {
      if (k > 1) name += ',';
      name += c[k];
    }
    name = trim(name);
    // --- stands for no name.
    p.name = name == "---" ? std::string() : name;
    // A row ending in an empty quoted cell gets radius 0. Otherwise, when at least five cells
    // follow the longitude, limit, speed and radius are read from the fifth, fourth and second
    // cells from the end.
    if (trim(c.back()) == "\"\"") {
      p.radiusNm = 0;
    } else if (c.size() >= at + 2 + 5) {
      const std::size_t n = c.size();
      p.xtdPortNm = p.xtdStbdNm = num(c[n - 5], d.xtdNm);
      p.speedKn = num(c[n - 4], d.speedKn);
      p.radiusNm = num(c[n - 2], d.radiusNm);
    }
    rows.push_back(std::move(p));
  }
  // A row's leg values are those of the leg that leaves it; they belong to the next waypoint.
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ExportWaypoint p = rows[k];
    if (k > 0) {
      p.xtdPortNm = rows[k - 1].xtdPortNm;
      p.xtdStbdNm = rows[k - 1].xtdStbdNm;
      p.speedKn = rows[k - 1].speedKn;
    } else {
      // The first waypoint has no arriving leg, so it takes the default limit and speed. Radii
      // stay with their own rows.
      p.xtdPortNm = p.xtdStbdNm = d.xtdNm;
      p.speedKn = d.speedKn;
    }
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readChartPilot(const Source& src, const ImportDefaults& d) {
  Read r = start("");
  const auto dm = [](std::string_view s) {
    std::string t(s);
    // Colons between degrees and minutes become spaces before coord parses the text.
    std::replace(t.begin(), t.end(), ':', ' ');
    return coord(t);
  };
  for (std::string_view line : splitLines(src.text)) {
    // A #;MapName; line gives the route name up to the next semicolon; a later one replaces an
    // earlier one.
    if (line.starts_with("#;MapName;")) {
      std::string_view rest = line.substr(10);
      if (const std::size_t semi = rest.find(';'); semi != std::string_view::npos) rest = rest.substr(0, semi);
      r.route.name = trim(rest);
      continue;
    }
    const std::vector<std::string_view> c = split(line, ';');
    // Data rows hold a four-digit number, an 18-character name field, then the position. Other
    // lines are skipped.
    if (c.size() < 4 || c[0].size() != 4 || !std::all_of(c[0].begin(), c[0].end(), isDigit) || c[1].size() != 18) continue;
    // "D:M.mmm H D:M.mmm H": split after the first hemisphere letter.
    const std::string pos = trim(c[2]);
    const std::size_t h = pos.find_first_of("NSns");
    if (h == std::string::npos) continue;
    // Latitude keeps its hemisphere letter, and the rest of the text, with its own letter, is the
    // longitude. A position with no N or S is skipped.
    ExportWaypoint p = startWaypoint(dm(std::string_view(pos).substr(0, h + 1)), dm(std::string_view(pos).substr(h + 1)), d);
    p.name = trim(c[1]);
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readEglobeCb(const Source& src, const ImportDefaults& d) {
  Read r = start("");
  for (std::string_view line : splitLines(src.text)) {
    if (trim(line).empty()) continue;
    const std::vector<std::string_view> c = split(line, ';');
    // Every non-blank line must be lat;lon;… with readable numbers. One line that breaks this
    // rejects the whole file, so the reader also acts as a strict format check.
    if (c.size() < 3) return std::nullopt;
    const std::optional<double> lat = number(c[0]);
    const std::optional<double> lon = number(c[1]);
    if (!lat || !lon) return std::nullopt;
    ExportWaypoint p = startWaypoint(*lat, *lon, d);
    std::string name;
    // The third cell is not read. The name is made of the cells from the fourth on, rejoined with
    // semicolons.
    for (std::size_t k = 3; k < c.size(); ++k) {
      if (k > 3) name += ';';
      name += c[k];
    }
    p.name = trim(name);
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readAdmiralty(const Source& src, const ImportDefaults& d) {
  Read r = start("");
  for (std::string_view line : splitLines(src.text)) {
    if (trim(line).empty()) continue;
    const std::vector<std::string_view> c = split(line, '\t');
    if (c.size() < 2) return std::nullopt;
    const double lat = coord(c[0]);
    const double lon = coord(c[1]);
    // Negated range tests make NaN, which fails every comparison, also reject the file. Any bad
    // line rejects it, and only positions are read.
    if (!(std::abs(lat) <= 90) || !(std::abs(lon) <= 180)) return std::nullopt;
    r.route.wpts.push_back(startWaypoint(lat, lon, d));
  }
  return finish(std::move(r));
}

std::optional<Read> readSpreadsheet(const Source& src, const ImportDefaults& d) {
  const std::vector<std::string_view> lines = splitLines(src.text);
  if (lines.empty()) return std::nullopt;
  // The header decides the separator: a first cell of No. means semicolons, and anything else
  // means commas.
  const char sep = lines[0].starts_with("No.;") ? ';' : ',';
  Read r = start("");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> c = quotedCells(lines[i], sep);
    // Rows need 12 cells. The columns read are name 1, latitude 2, longitude 3, radius 7, port and
    // starboard limits 8 and 9, and speed 10.
    if (c.size() < 12) continue;
    ExportWaypoint p = startWaypoint(coord(c[2]), coord(c[3]), d);
    std::string name = c[1];
    // Drops a leading apostrophe before =, +, - or @. Spreadsheets use this mark to keep such text
    // from being read as a formula.
    if (name.size() >= 2 && name[0] == '\'' && std::strchr("=+-@", name[1]) != nullptr) name.erase(0, 1);
    p.name = trim(name);
    p.radiusNm = num(c[7], d.radiusNm);
    p.xtdPortNm = num(c[8], d.xtdNm);
    p.xtdStbdNm = num(c[9], d.xtdNm);
    p.speedKn = num(c[10], d.speedKn);
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

// Tab-separated sections: an ETD_YEAR line whose next line holds year, month, day, hour and
// minute; a header starting NAME, LAT, LON that maps column names; and data rows, which are read
// only after a header.
std::optional<Read> readRouteList(const Source& src, const ImportDefaults& d) {
  const std::vector<std::string_view> lines = splitLines(src.text);
  Read r = start("");
  std::map<std::string, std::size_t> col;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("ETD_YEAR") && i + 1 < lines.size()) {
      const std::vector<std::string_view> v = split(lines[i + 1], '\t');
      // A year of 1970 or less, or an unreadable one, leaves the departure time unset. An invalid
      // field makes stampUtc return none.
      if (v.size() >= 5 && num(v[0], 0) > 1970) {
        r.route.etdMs = stampUtc(num(v[0]), num(v[1]), num(v[2]), num(v[3]), num(v[4]), 0);
      }
      continue;
    }
    if (lines[i].starts_with("NAME\tLAT\tLON\t")) {
      // Each new header replaces the old mapping. Empty header cells get no index, so later names
      // shift left: NAME, LAT, LON, empty, SPEED_MAX maps SPEED_MAX to 3. A repeated name keeps
      // its last index.
      col.clear();
      std::size_t k = 0;
      for (std::string_view h : split(lines[i], '\t')) {
        if (!h.empty()) col[std::string(h)] = k++;
      }
      continue;
    }
    if (col.empty()) continue;
    std::vector<std::string_view> v;
    for (std::string_view x : split(lines[i], '\t')) v.push_back(x);
    // The data columns: the row's cells without the empty header columns' places.
    const auto get = [&](const char* name) -> std::optional<std::string_view> {
      const auto it = col.find(name);
      if (it == col.end()) return std::nullopt;
      // Rows write every column; the header's empty columns hold no data cells.
      if (it->second < v.size()) return v[it->second];
      return std::nullopt;
    };
    const auto lat = get("LAT");
    const auto lon = get("LON");
    // Rows too short to hold a LAT or LON cell are skipped.
    if (!lat || !lon) continue;
    ExportWaypoint p = startWaypoint(coord(*lat), coord(*lon), d);
    p.name = trim(v.empty() ? std::string_view() : v[0]);
    const double speed = numberOr(get("PLANNED_SPEED"), d.speedKn);
    p.speedKn = speed;
    const auto metres = [&](const char* name) {
      const double m = numberOr(get(name), 0);
      // Channel limits are in metres, so 926 m becomes 0.5 NM. Zero, negative or missing values
      // give the default limit.
      return m > 0 ? m / kMetresPerNm : d.xtdNm;
    };
    // The port and starboard columns are used when the header has the port one. A missing
    // starboard column then takes the default.
    if (col.contains("CHN_LIMIT_PORT")) {
      p.xtdPortNm = metres("CHN_LIMIT_PORT");
      p.xtdStbdNm = metres("CHN_LIMIT_STBD");
    } else {
      p.xtdPortNm = p.xtdStbdNm = metres("CHN_LIMIT");
    }
    p.radiusNm = numberOr(get("TURN_RADIUS"), d.radiusNm);
    p.speedMinKn = numberOr(get("SPEED_MIN"), kMinSpeedKn);
    // Maximum speed falls back to this waypoint's planned speed, and minimum speed falls back to
    // kMinSpeedKn.
    p.speedMaxKn = numberOr(get("SPEED_MAX"), speed);
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readCsvPosition(const Source& src, const ImportDefaults& d) {
  const std::vector<std::string_view> lines = splitLines(src.text);
  if (lines.empty()) return std::nullopt;
  Read r = start("");
  std::size_t from = 0;
  {
    const std::vector<std::string_view> c = split(lines[0], ',');
    // A first line whose second and third cells read as coordinates is data. Anything else is a
    // header, with the route name in cell 0 and the departure time in cell 2.
    const bool positions = c.size() >= 3 && std::isfinite(coord(c[1])) && std::isfinite(coord(c[2]));
    if (!positions) {
      r.route.name = unquote(cell(c, 0));
      const std::string t = trim(cell(c, 2));
      if (t.size() >= 19) {
        const std::string_view u = t;
        // The time is read at fixed offsets 0, 5, 8, 11, 14 and 17, so any single separator works,
        // as in YYYY-MM-DD hh:mm:ss. Unreadable fields leave the time unset.
        r.route.etdMs = stampUtc(num(u.substr(0, 4)), num(u.substr(5, 2)), num(u.substr(8, 2)), num(u.substr(11, 2)),
                                 num(u.substr(14, 2)), num(u.substr(17, 2)));
      }
      from = 1;
    }
  }
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::vector<std::string_view> c = split(lines[i], ',');
    // Rows with fewer than three cells are skipped. The name is cell 0 with its quotes removed.
    if (c.size() < 3) continue;
    ExportWaypoint p = startWaypoint(coord(c[1]), coord(c[2]), d);
    p.name = unquote(c[0]);
    r.route.wpts.push_back(std::move(p));
  }
  // The last reader tried: a single position is still this file's (and not a route).
  if (r.route.wpts.size() == 1 && std::isfinite(r.route.wpts[0].lat) && std::isfinite(r.route.wpts[0].lon)) return r;
  return finish(std::move(r));
}

// ---- Binary ----

std::optional<Read> readJrcRtm(const Source& src, const ImportDefaults& d) {
  const std::string_view b = src.bytes;
  // A 244-byte header comes before the records. The count at offset 32 must be from 0 to 512.
  if (b.size() < 244) return std::nullopt;
  const std::int32_t count = i32(b, 32);
  if (count < 0 || count > 512) return std::nullopt;
  Read r = start(fieldText(b, 41, 129));
  for (std::int32_t k = 0; k < count; ++k) {
    // Records are 304 bytes each, starting at offset 244, so record 2 starts at 852. A record with
    // fewer than 192 bytes present ends the read.
    const std::size_t at = 244 + static_cast<std::size_t>(k) * 304;
    if (at + 192 > b.size()) break;
    ExportWaypoint p = startWaypoint(f64(b, at + 136), f64(b, at + 144), d);
    // A record with a non-finite position is skipped, not kept, so the records after it still
    // load.
    if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) continue;
    p.name = fieldText(b, at + 6, 130);
    p.xtdPortNm = f64(b, at + 160);
    p.xtdStbdNm = f64(b, at + 168);
    p.radiusNm = f64(b, at + 176);
    const double speed = f64(b, at + 184);
    // A speed of zero or less takes the default speed.
    p.speedKn = speed > 0 ? speed : d.speedKn;
    r.route.wpts.push_back(std::move(p));
  }
  // The second waypoint's speed is used instead of a zero leg speed when hours are counted.
  if (r.route.wpts.size() > 1) r.fallbackSpeedKn = r.route.wpts[1].speedKn;
  return finish(std::move(r));
}

std::optional<Read> readJrcRtn(const Source& src, const ImportDefaults& d) {
  const std::string_view b = src.bytes;
  // A 128-byte header, with the count at offset 4 limited to 512 and the name in 32 bytes at
  // offset 16. Records are 208 bytes each, of which the first 96 must be present. Values are used
  // as stored.
  if (b.size() < 128) return std::nullopt;
  const std::int32_t count = i32(b, 4);
  if (count < 0 || count > 512) return std::nullopt;
  Read r = start(fieldText(b, 16, 32));
  for (std::int32_t k = 0; k < count; ++k) {
    const std::size_t at = 128 + static_cast<std::size_t>(k) * 208;
    if (at + 96 > b.size()) break;
    ExportWaypoint p = startWaypoint(f64(b, at + 40), f64(b, at + 48), d);
    p.name = fieldText(b, at + 8, 32);
    p.xtdPortNm = f64(b, at + 64);
    p.xtdStbdNm = f64(b, at + 72);
    p.radiusNm = f64(b, at + 80);
    p.speedKn = f64(b, at + 88);
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

std::optional<Read> readMaxSeaWpt(const Source& src, const ImportDefaults& d) {
  const std::string_view b = src.bytes;
  // A 512-byte header. Byte 4 holds the name length, and up to 135 bytes are read from offset 5. A
  // .wpt or .WPT ending is removed.
  if (b.size() < 512) return std::nullopt;
  const std::size_t len = static_cast<unsigned char>(b[4]);
  std::string name = fieldText(b, 5, std::min<std::size_t>(len, 135));
  if (name.size() >= 4 && (name.ends_with(".wpt") || name.ends_with(".WPT"))) name.resize(name.size() - 4);
  Read r = start(name);
  // 32-byte records run from offset 512 until less than one full record remains. Each has a
  // 12-byte name, then float latitude and longitude in radians at offsets 12 and 16.
  for (std::size_t at = 512; at + 32 <= b.size(); at += 32) {
    ExportWaypoint p = startWaypoint(f32(b, at + 12) * kDegPerRadian, f32(b, at + 16) * kDegPerRadian, d);
    p.name = fieldText(b, at, 12);
    r.route.wpts.push_back(std::move(p));
  }
  return finish(std::move(r));
}

}  // namespace korvanta::exchange::import

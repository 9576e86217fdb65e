/*
 * Writes user chart objects as three chart formats: the binary .uchm (fixed-size records framed by
 * a header and CRC-32 checksums), the binary .uch (records after a header carrying a 128-byte
 * comment) and a commented CSV sheet. Each writer first passes its input through clipToJrcBand and
 * then walks the objects in order, emitting points as symbols and lines and areas as vertex
 * records followed by a label. Every position goes through jrcUnits, or through dmCells in the
 * CSV, so latitudes are clamped to ±85° and longitudes outside ±180° are wrapped before writing.
 * The byte helpers append little-endian integers and NUL-padded fixed-width text to a growing
 * string.
 */
#include "exchange/jrc_charts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "exchange/ascii_fold.hpp"
#include "exchange/binary_formats.hpp"
#include "exchange/deflate.hpp"
#include "text/windows1252.hpp"

namespace korvanta::exchange {
namespace {

// Appends the low byte; u16 and u32 build little-endian values from it.
void u8(std::string& b, unsigned v) { b += static_cast<char>(v & 0xff); }
void u16(std::string& b, unsigned v) { u8(b, v), u8(b, v >> 8); }
void u32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) u8(b, v >> (8 * i));
}
// Writes exactly n bytes: longer text is cut and shorter text NUL-padded, e.g. "AB" in 4 bytes
// gives "AB\0\0".
void fixedText(std::string& b, std::string_view s, std::size_t n) {
  std::string t(s.substr(0, n));
  t.resize(n, '\0');
  b += t;
}
// Latitude goes before longitude, each as a 32-bit two's-complement value.
void putPos(std::string& b, geo::LonLat p) {
  u32(b, static_cast<std::uint32_t>(jrcUnits(p.lat, true)));
  u32(b, static_cast<std::uint32_t>(jrcUnits(p.lon, false)));
}

// Capping at 63 bytes means a 64-byte fixedText field always ends in at least one NUL.
std::string fold63(std::string_view s) {
  std::string f = asciiFold(s);
  if (f.size() > 63) f.resize(63);
  return f;
}

geo::LonLat meanPos(const std::vector<geo::LonLat>& pts) {
  // Longitudes averaged across 180° correctly: unwrap round the first point.
  double lon = 0, lat = 0;
  // Each longitude is moved within 180° of the first point before summing, e.g. 179 and −179 are
  // summed as 179 and 181, giving 180 rather than 0.
  for (const auto& p : pts) {
    double l = p.lon;
    while (l - pts.front().lon > 180) l -= 360;
    while (l - pts.front().lon < -180) l += 360;
    lon += l;
    lat += p.lat;
  }
  const double n = static_cast<double>(pts.size());
  return {geo::wrapLon(lon / n), lat / n};
}

geo::LonLat labelOf(const UserChartObject& o) { return o.labelAt ? *o.labelAt : meanPos(o.coords); }

std::vector<geo::LonLat> closed(std::vector<geo::LonLat> r) {
  // Appends the first vertex unless the ring already ends on it; an empty ring stays empty.
  if (!r.empty() && r.front() != r.back()) r.push_back(r.front());
  return r;
}

std::string fileNameChars(std::string s) {
  // Characters not allowed in Windows file names become underscores, then leading and trailing
  // spaces are trimmed.
  for (char& c : s)
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// ---- .uchm ----
constexpr std::uint32_t kSymbol = 18, kText = 11, kLine = 16, kArea = 10;
constexpr std::string_view kLineExt("\0\0\0\0\0\0\0\1", 8);

// Every .uchm record starts with these 84 bytes: type, two fixed words, a 64-byte comment and an
// 8-byte block.
void uchmCommon(std::string& b, std::uint32_t type, std::string_view comment, bool lineExt) {
  u32(b, type);
  u32(b, 100000000);
  u32(b, 1000);
  fixedText(b, comment, 64);
  b += lineExt ? std::string(kLineExt) : std::string(8, '\0');
}

// A text record is 84 + 1 + 1 + 2 + 64 + 8 = 160 bytes, matching the 160 counted in writeUchm.
void uchmText(std::string& b, std::string_view text, geo::LonLat at) {
  uchmCommon(b, kText, "", false);
  u8(b, 8);
  u8(b, 18);
  u16(b, 0);
  fixedText(b, text, 64);
  putPos(b, at);
}

// 88 bytes of header and count, then 84 bytes per vertex: 64 of comment, 8 of block, 4 single
// bytes and 8 of position.
void uchmLine(std::string& b, std::string_view comment, std::string_view vertexComment, const std::vector<geo::LonLat>& pts) {
  uchmCommon(b, kLine, comment, true);
  u32(b, static_cast<std::uint32_t>(pts.size()));
  for (const auto& p : pts) {
    fixedText(b, vertexComment, 64);
    b += std::string(kLineExt);
    u8(b, 2);
    u8(b, 4);
    u8(b, 9);
    u8(b, 0);
    putPos(b, p);
  }
}

// ---- CSV ----
struct CsvOut {
  std::vector<std::string> lines;
  void add(std::string l) { lines.push_back(std::move(l)); }
};

// Commas and line breaks become spaces so the name stays in one cell, runs of spaces collapse to
// one, and leading slashes go so the line cannot start with the // that marks comments.
std::string csvName(std::string_view s) {
  std::string f = asciiFold(s);
  for (char& c : f)
    if (c == ',' || c == '\n' || c == '\r') c = ' ';
  std::string out;
  for (const char c : f)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  while (!out.empty() && out.front() == '/') out.erase(0, 1);
  if (out.size() > 64) out.resize(64);
  return out;
}

// Writes degrees, minutes with three decimals and a hemisphere letter as three cells, e.g.
// latitude −12.5 gives "12,30.000,S".
std::string dmCells(double v, bool latitude) {
  if (latitude) v = std::clamp(v, -85.0, 85.0);
  else if (v < -180 || v > 180) v = geo::wrapLon(v);  // 180 itself keeps its side
  const char hemi = latitude ? (v < 0 ? 'S' : 'N') : (v < 0 ? 'W' : 'E');
  double a = std::abs(v);
  long thousandths = std::lround(a * 60000.0);  // minutes × 1000
  // Longitude 180 would round to 180,0.000 and is held at 179,59.999 instead.
  if (!latitude && thousandths >= 180L * 60000) thousandths = 180L * 60000 - 1;
  const long deg = thousandths / 60000;
  const long rest = thousandths % 60000;
  return fmt::format("{},{}.{:03},{}", deg, rest / 1000, rest % 1000, hemi);
}
std::string posCells(geo::LonLat p) { return dmCells(p.lat, true) + "," + dmCells(p.lon, false); }

// Positions as written, consecutive equal ones merged.
std::vector<geo::LonLat> mergedAsWritten(const std::vector<geo::LonLat>& pts) {
  std::vector<geo::LonLat> out;
  std::string last;
  for (const auto& p : pts) {
    const std::string cells = posCells(p);
    if (cells == last) continue;
    last = cells;
    out.push_back(p);
  }
  return out;
}

constexpr std::string_view kEndNote = "// Add \"END\" to the end of vertex.";

}  // namespace

std::int32_t jrcUnits(double deg, bool latitude) {
  // Latitude is clamped to ±85° and longitude is wrapped only outside ±180°, then scaled by
  // UCH_UNITS_PER_DEG and rounded to the nearest unit.
  const double d = latitude ? std::clamp(deg, -85.0, 85.0) : (deg < -180 || deg > 180) ? geo::wrapLon(deg) : deg;
  return static_cast<std::int32_t>(std::llround(d * static_cast<double>(UCH_UNITS_PER_DEG)));
}

// Each record's size is added to `expected` as it is written, and a mismatch with the bytes
// actually written throws LayoutError rather than producing a misaligned file.
ChartFile writeUchm(const std::vector<UserChartObject>& input, std::string_view exportName, std::int64_t nowMs) {
  const std::vector<UserChartObject> objects = clipToJrcBand(input);
  std::string records;
  std::size_t expected = 0;
  for (const UserChartObject& o : objects) {
    const std::string name = fold63(o.name);
    // Zones use their summary as comment and rely on every zone carrying one.
    const std::string comment = o.isZone() ? fold63(*o.summary) : name;
    if (o.kind == "point") {
      uchmCommon(records, kSymbol, name, false);
      fixedText(records, "~WARN__1", 11);
      u8(records, 8);
      putPos(records, o.coords.front());
      // A symbol record is 84 + 11 + 1 + 8 = 104 bytes, and points get no separate label.
      expected += 104;
      continue;
    }
    const bool area = o.kind == "area";
    const std::vector<geo::LonLat> pts = area ? closed(o.coords) : o.coords;
    // Areas become area records unless they are zones without danger; those are written as closed
    // line records.
    if (area && (!o.isZone() || o.danger)) {
      uchmCommon(records, kArea, comment, false);
      records += std::string("\x01\x02\x08\x00\x01\x08\x00\x00", 8);
      u32(records, static_cast<std::uint32_t>(pts.size()));
      for (const auto& p : pts) putPos(records, p);
      expected += 96 + 8 * pts.size();
    } else {
      uchmLine(records, comment, name, pts);
      expected += 88 + 84 * pts.size();
    }
    // Every line and area is followed by a text record at labelAt or the mean vertex.
    uchmText(records, name, labelOf(o));
    expected += 160;
  }
  if (records.size() != expected)
    throw LayoutError(fmt::format("uchm: wrote {} record bytes, expected {}", records.size(), expected));
  std::string out;
  // Header: 64-byte title, size word, write time in seconds and 132 zero bytes, then a CRC-32 over
  // those bytes; the records follow with their own CRC-32.
  fixedText(out, "User Map File Version 1.1", 64);
  u32(out, static_cast<std::uint32_t>(UCHM_HEADER_BYTES + records.size() + 4 - 4));
  u32(out, static_cast<std::uint32_t>(nowMs / 1000));
  out += std::string(132, '\0');
  u32(out, crc32(out));
  out += records;
  u32(out, crc32(records));
  std::string base = fileNameChars(asciiFold(exportName));
  // A name that folds to nothing or only to spaces falls back to a fixed base name.
  if (base.empty()) base = "userchart";
  return {base + ".uchm", out, std::nullopt};
}

// ---- .uch ----

std::string uchFileBase(std::string_view exportName) {
  std::vector<std::string> words;
  std::string w;
  for (const char c : asciiFold(exportName)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      w += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (!w.empty()) {
      words.push_back(w), w.clear();
    }
  }
  if (!w.empty()) words.push_back(w);
  static const std::vector<std::string> romans = {"I",   "II",   "III",  "IV", "V",   "VI",   "VII",
                                                  "VIII", "IX",  "X",    "XI", "XII", "XIII", "XIV",
                                                  "XV",  "XVI", "XVII", "XVIII", "XIX", "XX", "XXI"};
  static const std::vector<std::string> codes = {"ECA", "SA", "PSSA", "HRA", "WR", "WOA", "PIR", "VRA", "TC", "WHL", "SCR"};
  if (words.empty()) return "USERMAP";
  if (words[0] == "NAVWARN" || words[0] == "NAVAREA") {
    if (words.size() > 1 && std::find(romans.begin(), romans.end(), words[1]) != romans.end()) return "NAV" + words[1];
    if (words.size() > 1 && words[1] == "WORLD") return "NAVWORLD";
    return "NAVWARN";
  }
  if (words[0] == "ENV" || words[0] == "SEC") {
    if (words.size() > 1 && std::find(codes.begin(), codes.end(), words[1]) != codes.end()) return words[1];
    return words[0] == "ENV" ? "ENVZONES" : "SECZONES";
  }
  std::string joined;
  for (const auto& x : words) joined += x;
  return joined.substr(0, 8);
}

// Zone files get the upper-cased export name; other files get a phrase built from the name's
// words, followed by " in force ", the feed time from dashDateTime, "Z" and a fixed suffix.
std::string uchFileComment(std::string_view exportName, bool zones, std::int64_t timeMs) {
  std::string name(exportName);
  std::string out;
  if (zones) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out = name;
  } else {
    std::istringstream in(name);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    std::string what;
    const auto rest = [&](std::size_t from) {
      std::string r;
      for (std::size_t i = from; i < words.size(); ++i) r += (r.empty() ? "" : " ") + words[i];
      return r;
    };
    if (words.size() >= 2 && words[0] == "NAVWARN" && words[1] == "WORLD") {
      what = "Navarea warnings worldwide";
    } else if (words.size() >= 2 && words[0] == "NAVWARN" && services::navareaIndex(words[1]) >= 0) {
      what = "Navarea " + words[1];
      if (words.size() >= 4 && words[2].ends_with("NM") && words[3] == "SPOT") what += " within " + words[2] + " of a position";
      if (words.size() >= 4 && words[2] == "IN" && words[3] == "VIEW") what += " in view";
    } else if (words.size() >= 2 && words[0] == "NAVWARN" && words[1].ends_with("NM")) {
      what = "Navarea warnings within " + words[1] + " of " + rest(2);
    } else if (words.size() >= 3 && words[0] == "NAVWARN" && words[1] == "IN" && words[2] == "VIEW") {
      what = "Navarea warnings in view";
    } else {
      what = name;
    }
    out = what + " in force " + dashDateTime(timeMs) + "Z from Korvanta";
  }
  // Capped at 127 so the 128-byte header field always ends in a NUL.
  if (out.size() > 127) out.resize(127);
  return out;
}

namespace {

bool securityCategory(const std::string& c) {
  return c == "hra" || c == "piracy" || c == "war-risk" || c == "warlike" || c == "vra" || c == "corridor";
}

// Tabs and line breaks become spaces and any other byte outside printable ASCII becomes '?', then
// spaces are trimmed and the result is capped at 63.
std::string printable63(std::string s) {
  for (char& c : s) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  if (s.size() > 63) s.resize(63);
  return s;
}

std::string uchComment(const UserChartObject& o) {
  if (o.isZone()) return printable63(asciiFold(*o.summary));
  const std::string name = asciiFold(o.name);
  const std::string cancel = o.cancels ? " Cancel " + dashDate(*o.cancels) : "";
  std::istringstream in(asciiFold(o.what));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  // Trailing words of the description are dropped one by one until name, description and cancel
  // note fit in 63; if even the bare name and cancel note are too long, printable63 cuts them.
  while (true) {
    std::string what;
    for (const auto& w : words) what += (what.empty() ? "" : " ") + w;
    const std::string s = name + (what.empty() ? "" : " " + what) + cancel;
    if (s.size() <= 63 || words.empty()) return printable63(s);
    words.pop_back();
  }
}

// Picks `max` evenly spaced vertices, first and last included, e.g. 10 points and max 4 give
// indices 0, 3, 6 and 9; max must be at least 2.
std::vector<geo::LonLat> resample(const std::vector<geo::LonLat>& pts, std::size_t max) {
  if (pts.size() <= max) return pts;
  std::vector<geo::LonLat> out;
  for (std::size_t i = 0; i < max; ++i) {
    const std::size_t at = static_cast<std::size_t>(std::llround(static_cast<double>(i) * static_cast<double>(pts.size() - 1) / static_cast<double>(max - 1)));
    out.push_back(pts[at]);
  }
  return out;
}

void uchCommon(std::string& b, std::uint32_t kind, std::string_view comment) {
  u32(b, kind);
  u32(b, 100000000);
  u32(b, 1000);
  fixedText(b, comment, 64);
}

}  // namespace

ChartFile writeUch(const std::vector<UserChartObject>& input, std::string_view exportName, std::int64_t nowMs, std::int64_t feedMs) {
  const std::vector<UserChartObject> clipped = clipToJrcBand(input);
  bool zones = false;
  // Zone lines longer than 255 vertices are cut into pieces that share their end points.
  std::vector<UserChartObject> objects;
  for (const auto& o : clipped) {
    zones = zones || o.isZone();
    if (o.isZone() && o.kind == "line" && o.coords.size() > UCH_MAX_VERTICES) {
      // Pieces step by one less than the limit so each piece starts on the previous piece's last
      // vertex; with a limit of 255 a 600-vertex line gives vertices 0–254, 254–508 and 508–599.
      for (std::size_t s = 0; s + 1 < o.coords.size(); s += UCH_MAX_VERTICES - 1) {
        UserChartObject piece = o;
        const std::size_t e = std::min(o.coords.size(), s + UCH_MAX_VERTICES);
        piece.coords.assign(o.coords.begin() + static_cast<std::ptrdiff_t>(s), o.coords.begin() + static_cast<std::ptrdiff_t>(e));
        // Pieces drop labelAt so each one is labelled at its own mean position.
        piece.labelAt.reset();
        objects.push_back(std::move(piece));
      }
    } else {
      objects.push_back(o);
    }
  }
  // Within each source: areas, lines, points.
  std::vector<UserChartObject> ordered;
  // Groups only adjacent objects that share a warningId; a kind other than area, line or point is
  // not copied and so is not written.
  for (std::size_t i = 0; i < objects.size();) {
    std::size_t j = i;
    while (j < objects.size() && objects[j].warningId == objects[i].warningId) ++j;
    for (const std::string_view kind : {"area", "line", "point"})
      for (std::size_t k = i; k < j; ++k)
        if (objects[k].kind == kind) ordered.push_back(objects[k]);
    i = j;
  }
  std::string rec;
  for (const UserChartObject& o : ordered) {
    const bool sec = o.isZone() && securityCategory(o.series);
    const unsigned colour = sec ? 7 : 0, style = sec ? 1 : 2, fill = sec ? 4 : 3;
    const std::string comment = uchComment(o);
    const std::string text = o.isZone() ? printable63(asciiFold(o.name)) : printable63(asciiFold(o.shortName));
    const auto shiftedText = [&](geo::LonLat at) {
      // The text is shifted 0.005° of latitude-equivalent east, divided by cos(lat) so it stays
      // about the same distance off at high latitudes, e.g. 0.01° of longitude at 60°; the 0.01
      // floor keeps the shift finite near the poles.
      const double c = std::max(0.01, std::cos(at.lat * 3.14159265358979323846 / 180));
      uchCommon(rec, 11, comment);
      u8(rec, colour);
      u8(rec, 18);
      u16(rec, 0);
      fixedText(rec, text, 64);
      putPos(rec, {at.lon + 0.005 / c, at.lat});
    };
    const auto symbol = [&](geo::LonLat at) {
      uchCommon(rec, 1, comment);
      fixedText(rec, "~WARNSY0", 11);
      u8(rec, 0);
      putPos(rec, at);
    };
    const auto label = [&] {
      const geo::LonLat at = labelOf(o);
      if (o.isZone()) {
        uchCommon(rec, 11, comment);
        u8(rec, colour);
        u8(rec, 18);
        u16(rec, 0);
        fixedText(rec, text, 64);
        putPos(rec, at);
      } else {
        symbol(at);
        shiftedText(at);
      }
    };
    // The vertex count is stored in 16 bits, so more than 65535 vertices throws.
    const auto lineRec = [&](const std::vector<geo::LonLat>& pts) {
      if (pts.size() > 65535) throw LayoutError(fmt::format("a line of {} vertices does not fit the u16 count", pts.size()));
      uchCommon(rec, 3, comment);
      u8(rec, style);
      u8(rec, 4);
      u8(rec, colour);
      u8(rec, 0);
      u16(rec, 0);
      u16(rec, static_cast<unsigned>(pts.size()));
      for (const auto& p : pts) putPos(rec, p);
    };
    if (o.kind == "point") {
      symbol(o.coords.front());
      shiftedText(o.coords.front());
    } else if (o.kind == "line") {
      lineRec(resample(o.coords, UCH_MAX_VERTICES));
      label();
    } else {
      std::vector<geo::LonLat> ring = o.coords;
      // The closing duplicate is removed before resampling to one below the limit and added back
      // afterwards, so the ring never exceeds the limit and always ends where it starts.
      if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
      ring = resample(ring, UCH_MAX_VERTICES - 1);
      ring.push_back(ring.front());
      if (o.isZone() && !o.danger) {
        lineRec(ring);
      } else {
        if (ring.size() > 65535) throw LayoutError(fmt::format("a area of {} vertices does not fit the u16 count", ring.size()));
        uchCommon(rec, 10, comment);
        u8(rec, 1);
        u8(rec, 2);
        u8(rec, colour);
        u8(rec, 0);
        u8(rec, fill);
        u8(rec, colour);
        u16(rec, 0);
        u16(rec, 0);
        u16(rec, static_cast<unsigned>(ring.size()));
        for (const auto& p : ring) putPos(rec, p);
      }
      label();
    }
  }
  std::string out;
  // Header: total size, write time in seconds, two zero words and the 128-byte comment in
  // Windows-1252; unlike .uchm there is no checksum.
  u32(out, static_cast<std::uint32_t>(UCH_HEADER_BYTES + rec.size()));
  u32(out, static_cast<std::uint32_t>(nowMs / 1000));
  u32(out, 0);
  u32(out, 0);
  // A feed time of 0 means none was given, and the write time is used instead.
  fixedText(out, text::toWindows1252(uchFileComment(exportName, zones, feedMs ? feedMs : nowMs)), 128);
  out += rec;
  return {uchFileBase(exportName) + ".uch", out, std::nullopt};
}

ChartFile writeJrcCsv(const std::vector<UserChartObject>& input, std::string_view exportName) {
  const std::vector<UserChartObject> objects = clipToJrcBand(input);
  CsvOut c;
  c.add("// USER CHART SHEET exported by JRC ECDIS.");
  c.add("// <<NOTE>>This strings // indicate comment column/cells. You can edit freely.");
  c.add("// " + csvName(exportName) + ",,");
  const auto dangerSymbol = [&](const std::string& name, geo::LonLat at) {
    c.add("// DANGER_SYMBOL,InstName");
    c.add("// Comment");
    c.add("// Lat,,,Lon");
    c.add("DANGER_SYMBOL,~WARNSY0,***,***");
    c.add(name);
    c.add(posCells(at));
  };
  for (const UserChartObject& o : objects) {
    const std::string name = csvName(o.name);
    const std::string comment = o.isZone() ? csvName(*o.summary) : name;
    if (o.kind == "point") {
      dangerSymbol(name, o.coords.front());
      continue;
    }
    std::vector<geo::LonLat> pts = mergedAsWritten(o.coords);
    if (o.kind == "area") {
      while (pts.size() > 1 && posCells(pts.front()) == posCells(pts.back())) pts.pop_back();
      // An area with fewer than three distinct printed vertices, or a line with fewer than two, is
      // written as a danger symbol at its label position instead.
      if (pts.size() < 3) {
        dangerSymbol(name, labelOf(o));
        continue;
      }
      const std::string kind = o.isZone() && !o.danger ? "POLYGON" : "DANGER_AREA";
      c.add("// " + kind);
      c.add("// Comment");
      c.add("// Lat,,,Lon,Add \"END\" to the end of vertex.");
      c.add(kind);
      c.add(comment);
      pts.push_back(pts.front());
      for (const auto& p : pts) c.add(posCells(p));
      c.add("END");
    } else {
      if (pts.size() < 2) {
        dangerSymbol(name, labelOf(o));
        continue;
      }
      c.add("// LINE_AGGREGATE");
      c.add("// Comment");
      c.add("// Lat,,,Lon,,,Type,Width,ColorNo,Comment");
      c.add(std::string(kEndNote));
      c.add("LINE_AGGREGATE");
      c.add(comment);
      for (const auto& p : pts) c.add(posCells(p) + ",2,4,9,");
      c.add("END");
    }
    c.add("// TEXT");
    c.add("// Comment");
    c.add("// Lat,,,Lon,Rotation");
    c.add("TEXT," + name);
    c.add("");
    // Labels go at labelAt or, unlike the binary formats, at the first vertex rather than the mean
    // position.
    c.add(posCells(o.labelAt ? *o.labelAt : o.coords.front()) + ",0,18");
  }
  std::string out;
  // Lines end in CRLF and the whole text is converted to Windows-1252.
  for (const auto& l : c.lines) out += l + "\r\n";
  return {cleanFileBase(exportName, "Korvanta warnings") + " JRC user chart.csv", text::toWindows1252(out), std::nullopt};
}

}  // namespace korvanta::exchange

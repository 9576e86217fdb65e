#include "exchange/gis_exports.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "exchange/ascii_fold.hpp"
#include "exchange/binary_formats.hpp"
#include "exchange/furuno_chart.hpp"
#include "exchange/jrc_charts.hpp"
#include "exchange/sperry_chart.hpp"
#include "exchange/transas_chart.hpp"
#include "exchange/zip.hpp"
#include "zones/zone_objects.hpp"

namespace korvanta::exchange {
namespace {

constexpr std::array<ChartFormat, 13> kFormats{{
    {"furuno-xml", "Furuno FMD", "xml", "ECDIS user chart",
     "User chart XML v1.0 — FMD-3005/3100/3200/3300 (\"RTZ\" import on software 03.xx). Busy areas come in parts of ≤ 280 points",
     "User chart XML v1.0 - seaward limits as lines; parts of <= 280 points, at most 5 user charts per route"},
    {"jrc-uchm", "JRC JAN-7201 / JAN-9201", "uchm", "ECDIS user chart", "User chart .uchm", "User chart .uchm - seaward limits as lines"},
    {"jrc-uch", "JRC JAN-701B / 901B / 2000", "uch", "ECDIS user chart",
     "User map .uch (older JRC ECDIS). File names of 8 letters (NAVIX.uch), the most a JAN-901B loads",
     "User map .uch (older JRC ECDIS) - seaward limits as lines. File names of 8 letters (ECA.uch)"},
    {"jrc-csv", "JRC user chart CSV", "csv", "ECDIS user chart",
     "USER CHART SHEET .csv — JAN-7201 / JAN-9201 (the models JRC's manual documents it for)",
     "USER CHART SHEET .csv - JAN-7201 / JAN-9201; seaward limits as lines"},
    {"transas-aiz", "Transas / Wärtsilä Navi-Sailor", "aiz", "ECDIS user chart", "User chart (Add Info) .aiz — Navi-Sailor 4000 ECDIS",
     "User chart (Add Info) .aiz - Navi-Sailor 4000; seaward limits as lines"},
    {"sperry-update", "Sperry Marine VisionMaster FT", "update", "ECDIS user chart", "Manual update .update",
     "Manual update .update - seaward limits as lines"},
    {"kml", "Google Earth KML", "kml", "Map & GIS", "Outlines, circles and points with the full warning text — Google Earth, OpenCPN, QGIS",
     "Full zone outlines plus the seaward limits, with sources - Google Earth, OpenCPN, QGIS"},
    {"gpx", "GPX", "gpx", "Map & GIS", "Points as waypoints, outlines as tracks — chartplotters and navigation apps",
     "Outlines and seaward limits as tracks - chartplotters and navigation apps"},
    {"shapefile", "ESRI Shapefile", "zip", "Map & GIS", "Points, lines and areas layers in one zip — QGIS, ArcGIS. Text cut at 254 characters",
     "Zones (polygons) and limits (lines) layers in one zip - QGIS, ArcGIS"},
    {"geojson", "GeoJSON", "geojson", "Map & GIS", "RFC 7946 features with every field — web maps and GIS",
     "RFC 7946: each zone's outline and its seaward limits, every field"},
    {"txt", "Text list", "txt", "Warning list", "Every warning in full, newest first — print it or paste it into the log",
     "Every zone with its source, dates and seaward limit positions - print it"},
    {"csv", "Spreadsheet CSV", "csv", "Warning list", "One row per warning — Excel, LibreOffice",
     "One row per zone, limits as WKT - Excel, LibreOffice, QGIS"},
    {"json", "JSON", "json", "Warning list", "Every field of every warning, lossless — for other software",
     "Every zone, lossless: facts, credits, limits and the full outline"},
}};

// The program names itself alone, as its reports do: it has no web address of its own to give.
constexpr std::string_view kProducer = "Korvanta";

// ---------------------------------------------------------------- small helpers

double round6(double v) {
  const double r = std::round(v * 1e6) / 1e6;
  return r == 0 ? 0 : r;
}
geo::LonLat norm(geo::LonLat p) { return {round6(geo::wrapLon(p.lon)), round6(p.lat)}; }

std::string num(double v) {
  if (!std::isfinite(v)) return "null";
  if (v == 0) return "0";
  return fmt::format("{}", v);
}

std::string cdataOrText(std::string_view s) {
  if (s.find_first_of("<>&") == std::string_view::npos) return xmlEscape(s, kXmlText);
  std::string body(s);
  for (std::size_t at = 0; (at = body.find("]]>", at)) != std::string::npos; at += 15) body.replace(at, 3, "]]]]><![CDATA[>");
  return "<![CDATA[" + body + "]]>";
}

std::string label(const services::NavWarning& w) { return fmt::format("{} {}/{:02}", w.series, w.number, w.year % 100); }

std::string credit(const services::NavwarnFeed* feed, const std::string& area) {
  if (feed) {
    const auto it = feed->areas.find(area);
    if (it != feed->areas.end() && !it->second.attribution.empty()) return it->second.attribution;
  }
  return "NAVAREA " + area + " Coordinator";
}
std::string link(const services::NavwarnFeed* feed, const std::string& area) {
  if (feed) {
    const auto it = feed->areas.find(area);
    if (it != feed->areas.end()) return it->second.link;
  }
  return "";
}

struct Selected {
  std::vector<const services::NavWarning*> list;  // in force, in export order
  std::size_t cancelled = 0, textOnly = 0, withPos = 0;
  std::vector<std::string> areas;  // in numeric order
};
Selected selectWarnings(const WarningsExport& in) {
  Selected s;
  for (const services::NavWarning* w : orderedWarnings(in.warnings)) {
    if (!services::inForce(*w, in.nowMs)) {
      ++s.cancelled;
      continue;
    }
    s.list.push_back(w);
    (w->features.empty() ? s.textOnly : s.withPos)++;
    if (std::find(s.areas.begin(), s.areas.end(), w->area) == s.areas.end()) s.areas.push_back(w->area);
  }
  return s;
}

struct Shape {
  char kind = 'p';  // p, l, a, c
  std::vector<geo::LonLat> pts;
  geo::LonLat centre;
  double radiusNm = 0;
};

double ringArea(const std::vector<geo::LonLat>& r) {
  double a = 0;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) a += r[i].lon * r[i + 1].lat - r[i + 1].lon * r[i].lat;
  return a / 2;
}

std::vector<geo::LonLat> closedRing(std::vector<geo::LonLat> r, bool ccw) {
  if (r.empty()) return r;
  if (r.front() != r.back()) r.push_back(r.front());
  if ((ringArea(r) > 0) != ccw) std::reverse(r.begin(), r.end());
  return r;
}

std::vector<geo::LonLat> circle64(geo::LonLat c, double r) {
  std::vector<geo::LonLat> ring;
  for (int i = 0; i < 64; ++i) {
    const geo::LatLon p = geo::destinationPoint(c.lat, c.lon, 360.0 * i / 64, r);
    ring.push_back(norm({p.lon, p.lat}));
  }
  ring.push_back(ring.front());
  return ring;
}

// Shapes for KML, GPX and shapefiles (rings clockwise; KML turns outer rings counter-clockwise).
std::vector<Shape> shapesOf(const services::NavWarning& w, bool ccw) {
  std::vector<Shape> out;
  for (const auto& f : w.features) {
    if (f.coords.empty()) continue;
    Shape s;
    s.kind = f.kind;
    if (f.kind == 'c') {
      s.centre = norm(f.coords.front());
      s.radiusNm = f.radiusNm;
      s.pts = circle64(f.coords.front(), f.radiusNm);
      if ((ringArea(s.pts) > 0) != ccw) std::reverse(s.pts.begin(), s.pts.end());
    } else {
      for (const auto& p : f.coords) s.pts.push_back(norm(p));
      if (f.kind == 'a') s.pts = closedRing(s.pts, ccw);
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::string shapeCounts(const services::NavWarning& w) {
  std::map<char, int> n;
  for (const auto& f : w.features) ++n[f.kind];
  std::string out;
  const auto add = [&](char k, std::string_view one, std::string_view many) {
    if (!n[k]) return;
    out += (out.empty() ? "" : " + ") + fmt::format("{} {}", n[k], n[k] == 1 ? one : many);
  };
  add('a', "area", "areas");
  add('c', "circle", "circles");
  add('l', "line", "lines");
  add('p', "point", "points");
  return out;
}

std::string dm(double v, bool lat) {
  const char hemi = lat ? (v < 0 ? 'S' : 'N') : (v < 0 ? 'W' : 'E');
  long hundredths = std::lround(std::abs(v) * 6000.0);
  const long deg = hundredths / 6000, rest = hundredths % 6000;
  return lat ? fmt::format("{:02}-{:02}.{:02}{}", deg, rest / 100, rest % 100, hemi)
             : fmt::format("{:03}-{:02}.{:02}{}", deg, rest / 100, rest % 100, hemi);
}

std::string dayMonthYear(std::string_view ymd) { return zones::zoneDateText(std::string(ymd)); }

// ---------------------------------------------------------------- JSON writer

struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  double n = 0;
  std::string s;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> fields;
  static Json str(std::string v) {
    Json j;
    j.kind = String;
    j.s = std::move(v);
    return j;
  }
  static Json number(double v) {
    Json j;
    j.kind = Number;
    j.n = v;
    return j;
  }
  static Json boolean(bool v) {
    Json j;
    j.kind = Bool;
    j.b = v;
    return j;
  }
  static Json array() {
    Json j;
    j.kind = Array;
    return j;
  }
  static Json object() {
    Json j;
    j.kind = Object;
    return j;
  }
  Json& add(std::string key, Json v) {
    fields.emplace_back(std::move(key), std::move(v));
    return *this;
  }
  Json& push(Json v) {
    items.push_back(std::move(v));
    return *this;
  }
};

std::string jsonString(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) out += fmt::format("\\u{:04x}", c);
        else out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void dumpJson(const Json& j, std::string& out, int indent, bool compact = false) {
  const std::string pad(static_cast<std::size_t>(indent + 2), ' '), end(static_cast<std::size_t>(indent), ' ');
  switch (j.kind) {
    case Json::Null: out += "null"; break;
    case Json::Bool: out += j.b ? "true" : "false"; break;
    case Json::Number: out += num(j.n); break;
    case Json::String: out += jsonString(j.s); break;
    case Json::Array:
      if (j.items.empty()) {
        out += "[]";
        break;
      }
      out += compact ? "[" : "[\n";
      for (std::size_t i = 0; i < j.items.size(); ++i) {
        if (!compact) out += pad;
        dumpJson(j.items[i], out, indent + 2, compact);
        out += i + 1 < j.items.size() ? (compact ? "," : ",\n") : (compact ? "" : "\n");
      }
      out += compact ? "]" : end + "]";
      break;
    case Json::Object:
      if (j.fields.empty()) {
        out += "{}";
        break;
      }
      out += compact ? "{" : "{\n";
      for (std::size_t i = 0; i < j.fields.size(); ++i) {
        if (!compact) out += pad;
        out += jsonString(j.fields[i].first) + (compact ? ":" : ": ");
        dumpJson(j.fields[i].second, out, indent + 2, compact);
        out += i + 1 < j.fields.size() ? (compact ? "," : ",\n") : (compact ? "" : "\n");
      }
      out += compact ? "}" : end + "}";
      break;
  }
}
std::string jsonText(const Json& j) {
  std::string out;
  dumpJson(j, out, 0);
  return out + "\n";
}
Json coordsJson(const std::vector<geo::LonLat>& pts) {
  Json a = Json::array();
  for (const auto& p : pts) a.push(Json::array().push(Json::number(round6(p.lon))).push(Json::number(round6(p.lat))));
  return a;
}
Json optStr(const std::optional<std::int64_t>& ms) { return ms ? Json::str(isoUtc(*ms)) : Json(); }

// ---------------------------------------------------------------- shapefile

void be32(std::string& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}
void le32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}
void le16(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xff);
  b += static_cast<char>((v >> 8) & 0xff);
}
void led(std::string& b, double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, 8);
  for (int i = 0; i < 8; ++i) b += static_cast<char>((u >> (8 * i)) & 0xff);
}

struct ShpRecord {
  std::vector<std::vector<geo::LonLat>> parts;  // empty: Null shape
};

struct DbfField {
  std::string name;
  char type;  // C N L
  int decimals = 0;
};
using DbfRow = std::vector<std::string>;  // raw values ("" = empty); L: "T"/"F"/"?"

struct Layer {
  std::string name;
  int shapeType;  // 1 point, 3 polyline, 5 polygon
  std::vector<ShpRecord> records;
  std::vector<DbfField> fields;
  std::vector<DbfRow> rows;
};

std::string shpHeader(int shapeType, std::size_t bytes, double box[4]) {
  std::string h;
  be32(h, 9994);
  for (int i = 0; i < 5; ++i) be32(h, 0);
  be32(h, static_cast<std::uint32_t>(bytes / 2));
  le32(h, 1000);
  le32(h, static_cast<std::uint32_t>(shapeType));
  for (int i = 0; i < 4; ++i) led(h, box[i]);
  for (int i = 0; i < 4; ++i) led(h, 0);
  return h;
}

std::pair<std::string, std::string> shpFiles(const Layer& l) {
  double box[4] = {0, 0, 0, 0};
  bool any = false;
  for (const auto& r : l.records)
    for (const auto& part : r.parts)
      for (const auto& p : part) {
        if (!any) box[0] = box[2] = p.lon, box[1] = box[3] = p.lat;
        any = true;
        box[0] = std::min(box[0], p.lon), box[1] = std::min(box[1], p.lat);
        box[2] = std::max(box[2], p.lon), box[3] = std::max(box[3], p.lat);
      }
  std::string body, index;
  std::size_t offset = 100;
  int no = 0;
  for (const auto& r : l.records) {
    std::string c;
    if (r.parts.empty()) {
      le32(c, 0);
    } else if (l.shapeType == 1) {
      le32(c, 1);
      led(c, r.parts[0][0].lon);
      led(c, r.parts[0][0].lat);
    } else {
      double b[4] = {r.parts[0][0].lon, r.parts[0][0].lat, r.parts[0][0].lon, r.parts[0][0].lat};
      std::size_t n = 0;
      for (const auto& part : r.parts)
        for (const auto& p : part) {
          b[0] = std::min(b[0], p.lon), b[1] = std::min(b[1], p.lat), b[2] = std::max(b[2], p.lon), b[3] = std::max(b[3], p.lat);
          ++n;
        }
      le32(c, static_cast<std::uint32_t>(l.shapeType));
      for (const double v : b) led(c, v);
      le32(c, static_cast<std::uint32_t>(r.parts.size()));
      le32(c, static_cast<std::uint32_t>(n));
      std::size_t start = 0;
      for (const auto& part : r.parts) le32(c, static_cast<std::uint32_t>(start)), start += part.size();
      for (const auto& part : r.parts)
        for (const auto& p : part) led(c, p.lon), led(c, p.lat);
    }
    be32(body, static_cast<std::uint32_t>(++no));
    be32(body, static_cast<std::uint32_t>(c.size() / 2));
    body += c;
    be32(index, static_cast<std::uint32_t>(offset / 2));
    be32(index, static_cast<std::uint32_t>(c.size() / 2));
    offset += 8 + c.size();
  }
  return {shpHeader(l.shapeType, 100 + body.size(), box) + body, shpHeader(l.shapeType, 100 + index.size(), box) + index};
}

std::string utf8Cut(std::string s, std::size_t bytes) {
  if (s.size() <= bytes) return s;
  std::size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::string dbfFile(const Layer& l, std::int64_t nowMs) {
  // Field lengths: the longest value, 1 … 254.
  std::vector<int> len(l.fields.size(), 1);
  std::vector<std::vector<std::string>> cells(l.rows.size(), std::vector<std::string>(l.fields.size()));
  for (std::size_t r = 0; r < l.rows.size(); ++r) {
    for (std::size_t f = 0; f < l.fields.size(); ++f) {
      std::string v = l.rows[r][f];
      const DbfField& fd = l.fields[f];
      if (fd.type == 'N' && !v.empty()) {
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        v = (end && *end == 0 && std::isfinite(d)) ? fmt::format("{:.{}f}", d, fd.decimals) : "*";
      } else if (fd.type == 'C') {
        v = utf8Cut(v, 254);
      }
      cells[r][f] = v;
      len[f] = std::clamp(static_cast<int>(v.size()), len[f], 254);
    }
  }
  const auto p = [&] {
    const long long days = nowMs / 86400000;
    const std::string iso = isoUtc(days * 86400000);
    return std::array<int, 3>{std::stoi(iso.substr(0, 4)), std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8, 2))};
  }();
  std::string out;
  out += static_cast<char>(3);
  out += static_cast<char>(p[0] - 1900);
  out += static_cast<char>(p[1]);
  out += static_cast<char>(p[2]);
  le32(out, static_cast<std::uint32_t>(l.rows.size()));
  int recLen = 1;
  for (const int x : len) recLen += x;
  le16(out, static_cast<unsigned>(32 + 32 * l.fields.size() + 1));
  le16(out, static_cast<unsigned>(recLen));
  out += std::string(20, '\0');  // reserved; byte 29 (language driver) 0
  for (std::size_t f = 0; f < l.fields.size(); ++f) {
    std::string d = l.fields[f].name.substr(0, 10);
    d.resize(11, '\0');
    d += l.fields[f].type;
    d += std::string(4, '\0');
    d += static_cast<char>(len[f]);
    d += static_cast<char>(l.fields[f].decimals);
    d += std::string(14, '\0');
    out += d;
  }
  out += '\x0d';
  for (const auto& row : cells) {
    out += ' ';
    for (std::size_t f = 0; f < l.fields.size(); ++f) {
      const std::size_t w = static_cast<std::size_t>(len[f]);
      std::string v = row[f];
      if (l.fields[f].type == 'N') {
        if (v.empty() || v.size() > w || v == "*") v = std::string(w, '*');
        out += std::string(w - v.size(), ' ') + v;
      } else if (l.fields[f].type == 'L') {
        out += v.empty() ? "?" : v.substr(0, 1);
      } else {
        v = utf8Cut(v, w);
        out += v + std::string(w - v.size(), ' ');
      }
    }
  }
  out += '\x1a';
  return out;
}

constexpr std::string_view kPrj =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT["
    "\"Degree\",0.0174532925199433]]";

std::string shapefileZip(const std::vector<Layer>& layers, const std::string& readmeName, const std::string& readme, std::int64_t nowMs) {
  const std::int64_t day = nowMs / 86400000 * 86400000;
  std::vector<ZipEntry> entries;
  for (const Layer& l : layers) {
    auto [shp, shx] = shpFiles(l);
    entries.push_back({l.name + ".shp", shp, day});
    entries.push_back({l.name + ".shx", shx, day});
    entries.push_back({l.name + ".dbf", dbfFile(l, nowMs), day});
    entries.push_back({l.name + ".prj", std::string(kPrj), day});
    entries.push_back({l.name + ".cpg", "UTF-8", day});
  }
  entries.push_back({readmeName, readme, std::nullopt});
  return writeZip(entries);
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  bool lastEmpty = false;
  for (const auto& l : lines) {
    if (l.empty() && lastEmpty) continue;
    lastEmpty = l.empty();
    out += l + "\r\n";
  }
  return out;
}

std::string collapsed(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const bool ws = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (ws) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string layerBase(std::string_view name, std::string_view fallback) {
  std::string out;
  bool run = false;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
      out += c;
      run = false;
    } else if (!run) {
      out += '_';
      run = true;
    }
  }
  return out.empty() || out == "_" ? std::string(fallback) : out;
}

// ---------------------------------------------------------------- zones

struct ZoneRow {
  const zones::RiskZone* z;
  std::string name, kind, credit, expires;
  bool danger;
  std::vector<std::vector<geo::LonLat>> rings;  // closed
};

std::vector<ZoneRow> zoneRows(const ZonesExport& in, std::vector<std::pair<std::string, std::string>>& skipped) {
  std::vector<ZoneRow> out;
  if (!in.set) return out;
  std::vector<std::size_t> list = in.zones;
  if (list.empty())
    for (std::size_t i = 0; i < in.set->zones.size(); ++i) list.push_back(i);
  for (const std::size_t i : list) {
    if (i >= in.set->zones.size()) continue;
    const zones::RiskZone& z = in.set->zones[i];
    if (z.category == "corridor") {
      skipped.emplace_back(z.id, zones::kCorridorSkipped);
      continue;
    }
    const zones::ZoneCategory* cat = zones::zoneCategory(z.category);
    ZoneRow r{&z, z.label, cat ? std::string(cat->full) : z.category, zones::longAttribution(z),
              z.category == "warlike" ? std::string(zones::kWarlikeEnds) : "",
              z.category == "piracy" || z.category == "hra" || z.category == "war-risk" || z.category == "warlike", {}};
    for (const auto& ring : z.rings) {
      std::vector<geo::LonLat> pts;
      for (const auto& p : ring.pts) pts.push_back(norm(p));
      if (pts.size() >= 3) r.rings.push_back(closedRing(pts, true));
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<std::string> zoneHeader(const ZonesExport& in, const std::vector<ZoneRow>& rows) {
  std::vector<std::string> h{in.name, fmt::format("{} zones, as of {}.", rows.size(), in.todayUtc), std::string(zones::kZoneClosingLine), "",
                             "Sources:"};
  std::set<std::string> seen;
  for (const auto& r : rows)
    if (seen.insert(r.credit).second) h.push_back("- " + r.credit);
  return h;
}

std::string joinLf(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : "\n") + s;
  return out;
}

std::string fileBaseOf(std::string_view name) { return cleanFileBase(name, "Korvanta warnings"); }

std::string kmlCoords(const std::vector<geo::LonLat>& pts) {
  std::string s;
  for (const auto& p : pts) {
    if (!s.empty()) s += ' ';
    s += r6(p.lon);
    s += ',';
    s += r6(p.lat);
  }
  return s;
}

void kmlGeometry(std::vector<std::string>& out, const std::string& pad, char kind, const std::vector<geo::LonLat>& pts) {
  if (kind == 'p')
    out.push_back(pad + "<Point><coordinates>" + kmlCoords(pts) + "</coordinates></Point>");
  else if (kind == 'l')
    out.push_back(pad + "<LineString><tessellate>1</tessellate><coordinates>" + kmlCoords(pts) + "</coordinates></LineString>");
  else
    out.push_back(pad + "<Polygon><tessellate>1</tessellate><outerBoundaryIs><LinearRing><coordinates>" + kmlCoords(pts) +
                  "</coordinates></LinearRing></outerBoundaryIs></Polygon>");
}

std::string kmlDocument(const std::vector<std::string>& body) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n";
  for (const auto& l : body) out += l + "\n";
  return out + "</kml>\n";
}

std::string gpxHead(const std::string& name, const std::string& desc, std::int64_t nowMs) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"1.1\" "
         "creator=\"Korvanta\" xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
         "  <metadata>\n    <name>" + xmlEscape(name, kXmlText) + "</name>\n    <desc>" + xmlEscape(desc, kXmlText) + "</desc>\n    <time>" + isoUtc(nowMs) +
         "</time>\n  </metadata>\n";
}
std::string gpxNum(double v) {
  std::string s = fmt::format("{:.6f}", v);
  return s == "-0.000000" ? "0.000000" : s;
}
std::string gpxTrack(const std::string& name, const std::string& cmt, const std::string& desc, const std::string& type,
                     const std::vector<std::vector<geo::LonLat>>& segments) {
  std::string out = "  <trk>\n    <name>" + xmlEscape(name, kXmlText) + "</name>\n";
  if (!cmt.empty()) out += "    <cmt>" + xmlEscape(cmt, kXmlText) + "</cmt>\n";
  if (!desc.empty()) out += "    <desc>" + xmlEscape(desc, kXmlText) + "</desc>\n";
  out += "    <type>" + xmlEscape(type, kXmlText) + "</type>\n";
  for (const auto& seg : segments) {
    out += "    <trkseg>\n";
    for (const auto& p : seg) out += "      <trkpt lat=\"" + gpxNum(p.lat) + "\" lon=\"" + gpxNum(p.lon) + "\"/>\n";
    out += "    </trkseg>\n";
  }
  return out + "  </trk>\n";
}

std::string csvCell(std::string v, bool guard) {
  if (guard && !v.empty() && std::string_view("=+-@\t\r").find(v[0]) != std::string_view::npos) v = "'" + v;
  if (v.find_first_of(",\"\r\n") != std::string::npos) {
    std::string q = "\"";
    for (const char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  }
  return v;
}
std::string csvRow(const std::vector<std::string>& cells, const std::set<std::size_t>& guarded = {}) {
  if (cells.size() == 1 && cells[0].empty()) return "\"\"\r\n";
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + csvCell(cells[i], guarded.contains(i));
  return out + "\r\n";
}

std::string wktCoords(const std::vector<geo::LonLat>& pts) {
  std::string s;
  for (const auto& p : pts) s += (s.empty() ? "" : ", ") + num(p.lon) + " " + num(p.lat);
  return s;
}

std::string ymdHm(std::int64_t ms) {
  const std::string iso = isoUtc(ms);
  return iso.substr(0, 10) + " " + iso.substr(11, 5);
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

std::span<const ChartFormat> chartFormats() { return kFormats; }
const ChartFormat* findChartFormat(std::string_view id) {
  for (const auto& f : kFormats)
    if (f.id == id) return &f;
  return nullptr;
}
bool ecdisChartFormat(std::string_view id) {
  const ChartFormat* f = findChartFormat(id);
  return f && f->group == "ECDIS user chart";
}
bool listChartFormat(std::string_view id) { return id == "txt" || id == "csv" || id == "json"; }

std::string listPosition(geo::LonLat p) { return dm(p.lat, true) + " " + dm(p.lon, false); }

// ---------------------------------------------------------------- warnings

ChartFile warningsKml(const WarningsExport& in) {
  const Selected s = selectWarnings(in);
  std::vector<std::string> b;
  std::string desc = fmt::format("{} NAVAREA warnings in force at {}.\n{}\n\nSources:", s.list.size(), longUtc(in.nowMs), kWarnCaution);
  for (const auto& a : s.areas) desc += "\nNAVAREA " + a + ": " + credit(in.feed, a);
  b.insert(b.end(), {"  <Document>", "    <name>" + xmlEscape(in.name, kXmlText) + "</name>", "    <open>1</open>",
                     "    <description>" + cdataOrText(desc) + "</description>", "    <Style id=\"navwarn\">", "      <IconStyle>",
                     "        <color>ff0055ff</color>", "        <scale>1</scale>", "        <Icon>",
                     "          <href>http://maps.google.com/mapfiles/kml/shapes/caution.png</href>", "        </Icon>",
                     "      </IconStyle>", "      <LabelStyle>", "        <scale>0.7</scale>", "      </LabelStyle>", "      <LineStyle>",
                     "        <color>ff0055ff</color>", "        <width>2</width>", "      </LineStyle>", "      <PolyStyle>",
                     "        <color>400055ff</color>", "        <fill>1</fill>", "        <outline>1</outline>", "      </PolyStyle>",
                     "    </Style>"});
  std::vector<std::string> areas = s.areas;
  for (const auto& a : areas) {
    std::vector<const services::NavWarning*> ws;
    for (const auto* w : s.list)
      if (w->area == a) ws.push_back(w);
    b.insert(b.end(), {"    <Folder>", fmt::format("      <name>NAVAREA {} ({})</name>", a, ws.size()), "      <open>0</open>",
                       "      <description>" + cdataOrText(credit(in.feed, a)) + "</description>"});
    for (const auto* w : ws) {
      const std::vector<Shape> shapes = shapesOf(*w, true);
      std::string html = "<b>" + xmlEscape(label(*w), kXmlText) + "</b>";
      if (!w->title.empty()) html += "<br>" + xmlEscape(w->title, kXmlText);
      std::string when;
      if (w->issuedMs) when = "Issued " + longUtc(*w->issuedMs);
      if (w->cancelsMs) when += (when.empty() ? "Cancels " : " · cancels ") + longUtc(*w->cancelsMs);
      if (!when.empty()) html += "<br>" + when;
      html += "<pre style=\"white-space:pre-wrap;font-family:monospace\">" + xmlEscape(w->text, kXmlText) + "</pre>";
      if (shapes.empty()) html += "<p><i>No position given: this warning is text only.</i></p>";
      for (const auto& sh : shapes)
        if (sh.kind == 'c') html += "<p>Circle radius " + num(sh.radiusNm) + " nm, drawn as a 64-sided polygon.</p>";
      html += "<p>Source: " + xmlEscape(credit(in.feed, w->area), kXmlText) + (w->relayed ? "<br>" + std::string(kRelayNote) : "") + "</p>";
      html += "<p><i>" + std::string(kWarnCaution) + "</i></p>";
      const auto placemark = [&](const std::vector<const Shape*>& group) {
        b.insert(b.end(), {"      <Placemark>", "        <name>" + xmlEscape(label(*w), kXmlText) + "</name>",
                           "        <description>" + cdataOrText(html) + "</description>", "        <styleUrl>#navwarn</styleUrl>",
                           "        <ExtendedData>"});
        const std::vector<std::pair<std::string, std::string>> data{
            {"id", w->id}, {"navarea", w->area}, {"series", w->series}, {"number", std::to_string(w->number)},
            {"year", std::to_string(w->year)}, {"issued", w->issuedMs ? isoUtc(*w->issuedMs) : ""},
            {"cancels", w->cancelsMs ? isoUtc(*w->cancelsMs) : ""}, {"relay", w->relayed ? "true" : "false"},
            {"source", credit(in.feed, w->area)}};
        for (const auto& [k, v] : data) b.push_back("          <Data name=\"" + k + "\"><value>" + xmlEscape(v, kXmlText) + "</value></Data>");
        b.push_back("        </ExtendedData>");
        if (group.size() == 1) {
          kmlGeometry(b, "        ", group[0]->kind == 'c' ? 'a' : group[0]->kind, group[0]->pts);
        } else if (group.size() > 1) {
          b.push_back("        <MultiGeometry>");
          for (const Shape* sh : group) kmlGeometry(b, "          ", sh->kind == 'c' ? 'a' : sh->kind, sh->pts);
          b.push_back("        </MultiGeometry>");
        }
        b.push_back("      </Placemark>");
      };
      if (shapes.empty()) placemark({});
      for (const char k : {'p', 'l', 'a'}) {
        std::vector<const Shape*> g;
        for (const auto& sh : shapes)
          if ((sh.kind == 'c' ? 'a' : sh.kind) == k) g.push_back(&sh);
        if (!g.empty()) placemark(g);
      }
    }
    b.push_back("    </Folder>");
  }
  b.push_back("  </Document>");
  return {fileBaseOf(in.name) + ".kml", kmlDocument(b), std::nullopt};
}

ChartFile warningsGpx(const WarningsExport& in) {
  const Selected s = selectWarnings(in);
  std::string desc = fmt::format("{} NAVAREA warnings with positions", s.withPos);
  if (s.textOnly) desc += fmt::format(" ({} more are text only and not in this file)", s.textOnly);
  desc += ". Positions are waypoints; lines, areas and circles are tracks.\n" + std::string(kWarnCaution) + "\nSources:";
  for (const auto& a : s.areas) desc += "\nNAVAREA " + a + ": " + credit(in.feed, a);
  std::string wpts, trks;
  for (const auto* w : s.list) {
    const std::vector<Shape> shapes = shapesOf(*w, false);
    std::string when;
    if (w->issuedMs) when = "Issued " + longUtc(*w->issuedMs);
    if (w->cancelsMs) when += (when.empty() ? "Cancels " : " - cancels ") + longUtc(*w->cancelsMs);
    int part = 0;
    for (const auto& sh : shapes) {
      ++part;
      const std::string name = label(*w) + (shapes.size() > 1 ? fmt::format(" #{}", part) : "");
      std::string d = label(*w) + " - " + w->title;
      if (!when.empty()) d += "\n" + when;
      d += "\n" + w->text;
      if (sh.kind == 'c') d += "\nCircle radius " + num(sh.radiusNm) + " nm (drawn as a 64-sided track).";
      d += "\nSource: " + credit(in.feed, w->area);
      if (w->relayed) d += "\n" + std::string(kRelayNote);
      const std::string cmt = w->title.empty() ? label(*w) : w->title + (w->cancelsMs ? " - cancels " + longUtc(*w->cancelsMs) : "");
      const auto wpt = [&](geo::LonLat p, std::string_view type) {
        wpts += "  <wpt lat=\"" + gpxNum(p.lat) + "\" lon=\"" + gpxNum(p.lon) + "\">\n    <name>" + xmlEscape(name, kXmlText) + "</name>\n    <cmt>" +
                xmlEscape(cmt, kXmlText) + "</cmt>\n    <desc>" + xmlEscape(d, kXmlText) + "</desc>\n    <sym>Flag, Red</sym>\n    <type>" + std::string(type) +
                "</type>\n  </wpt>\n";
      };
      if (sh.kind == 'p') {
        wpt(sh.pts.front(), "NAVAREA warning point");
        continue;
      }
      const std::string kind = sh.kind == 'l' ? "line" : sh.kind == 'a' ? "area" : "circle";
      trks += gpxTrack(name, cmt, d, "NAVAREA warning " + kind, {sh.pts});
      if (sh.kind == 'c') wpt(sh.centre, "NAVAREA warning circle centre");
    }
  }
  return {fileBaseOf(in.name) + ".gpx", gpxHead(in.name, desc, in.nowMs) + wpts + trks + "</gpx>\n", std::nullopt};
}

ChartFile warningsShapefile(const WarningsExport& in) {
  const Selected s = selectWarnings(in);
  const std::string base = layerBase(in.name, "navarea_warnings");
  const std::vector<DbfField> common{{"WARN_ID", 'C'}, {"LABEL", 'C'},   {"NAVAREA", 'C'}, {"SERIES", 'C'}, {"NUMBER", 'N'},
                                     {"YEAR", 'N'},    {"ISSUED", 'C'},  {"CANCELS", 'C'}, {"RELAY", 'L'},  {"KIND", 'C'}};
  const std::vector<DbfField> tail{{"PART_NO", 'N'}, {"PARTS", 'N'}, {"TITLE", 'C'}, {"TEXT", 'C'}, {"TEXT_CUT", 'L'}, {"SOURCE", 'C'}};
  Layer points{base + "_points", 1, {}, common, {}}, lines{base + "_lines", 3, {}, common, {}}, areas{base + "_areas", 5, {}, common, {}};
  areas.fields.push_back({"RADIUS_NM", 'N', 3});
  for (Layer* l : {&points, &lines, &areas}) l->fields.insert(l->fields.end(), tail.begin(), tail.end());
  for (const auto* w : s.list) {
    const std::vector<Shape> shapes = shapesOf(*w, false);
    std::string text = collapsed(w->text);
    const bool cut = text.size() > 254;
    if (cut) text = utf8Cut(text, 251) + "...";
    int part = 0;
    for (const auto& sh : shapes) {
      ++part;
      Layer& l = sh.kind == 'p' ? points : sh.kind == 'l' ? lines : areas;
      const std::string kind = sh.kind == 'p' ? "point" : sh.kind == 'l' ? "line" : sh.kind == 'a' ? "area" : "circle";
      DbfRow row{w->id, label(*w), w->area, w->series, std::to_string(w->number), std::to_string(w->year),
                 w->issuedMs ? isoUtc(*w->issuedMs) : "", w->cancelsMs ? isoUtc(*w->cancelsMs) : "", w->relayed ? "T" : "F", kind};
      if (&l == &areas) row.push_back(sh.kind == 'c' ? fmt::format("{:.3f}", sh.radiusNm) : "");
      row.insert(row.end(), {std::to_string(part), std::to_string(shapes.size()), utf8Cut(collapsed(w->title), 254), text, cut ? "T" : "F",
                             credit(in.feed, w->area)});
      l.rows.push_back(std::move(row));
      l.records.push_back({{sh.pts}});
    }
  }
  std::vector<Layer> layers;
  for (Layer* l : {&points, &lines, &areas})
    if (!l->records.empty() || (l == &points && lines.records.empty() && areas.records.empty())) layers.push_back(*l);
  std::vector<std::string> r{in.name, "", fmt::format("{} NAVAREA warnings in force at {}.", s.list.size(), longUtc(in.nowMs)),
                             std::string(kWarnCaution), "", "Layers (ESRI Shapefile, WGS 84 / EPSG:4326, attributes UTF-8):"};
  for (const Layer& l : layers)
    r.push_back(fmt::format("  {}  {} {}", l.name, l.records.size(),
                            l.shapeType == 1 ? "positions" : l.shapeType == 3 ? "lines" : "areas and circles"));
  r.insert(r.end(), {"", "Circles are drawn as 64-sided polygons; RADIUS_NM gives the stated radius.",
                     "TEXT holds the warning with its spacing collapsed, cut at 254 bytes (the DBF limit)",
                     "and ended with \"...\" when longer: TEXT_CUT is then T. The KML and GPX exports carry", "the full text."});
  if (s.textOnly) r.push_back(fmt::format("{} warnings give no position (text only) and are not in these layers.", s.textOnly));
  r.insert(r.end(), {"", "Sources:"});
  for (const auto& a : s.areas) r.push_back("  NAVAREA " + a + ": " + credit(in.feed, a));
  return {fileBaseOf(in.name) + " shapefile.zip", shapefileZip(layers, base + "_README.txt", crlfLines(r), in.nowMs), std::nullopt};
}

namespace {
Json warnMetadata(const WarningsExport& in, const Selected& s) {
  Json m = Json::object();
  m.add("title", Json::str(in.name)).add("exported", Json::str(isoUtc(in.nowMs)));
  if (in.feed) m.add("feed_generated", Json::str(isoUtc(in.feed->generatedMs)));
  m.add("warnings", Json::number(static_cast<double>(s.list.size())))
      .add("caution", Json::str(std::string(kAwareness)))
      .add("coordinates", Json::str("WGS 84, [longitude, latitude] in decimal degrees; distances in nautical miles"))
      .add("producer", Json::str(std::string(kProducer)));
  Json src = Json::object();
  for (const auto& a : s.areas) {
    Json o = Json::object();
    o.add("credit", Json::str(credit(in.feed, a)));
    const std::string l = link(in.feed, a);
    if (!l.empty()) o.add("url", Json::str(l));
    if (in.feed) {
      const auto it = in.feed->areas.find(a);
      if (it != in.feed->areas.end()) {
        o.add("status", Json::str(it->second.status));
        if (it->second.asOfMs) o.add("as_of", Json::str(isoUtc(*it->second.asOfMs)));
      }
    }
    src.add(a, o);
  }
  m.add("sources", src);
  return m;
}

// GeoJSON geometry of one feature: lines split at 180°, areas split into two rings there.
Json featureGeometry(const services::WarnFeature& f) {
  Json g = Json::object();
  if (f.kind == 'p') {
    const geo::LonLat p = norm(f.coords.front());
    return g.add("type", Json::str("Point")).add("coordinates", Json::array().push(Json::number(p.lon)).push(Json::number(p.lat)));
  }
  UserChartObject dummy;
  services::NavWarning w;
  w.id = "x";
  w.area = "I";
  w.series = "NAVAREA I";
  services::WarnFeature copy = f;
  if (f.kind == 'c') {  // 64-gon
    copy.kind = 'a';
    copy.coords = circle64(f.coords.front(), f.radiusNm);
    copy.coords.pop_back();
  }
  w.features = {copy};
  const auto objs = warningChartObjects({w}, 0);
  if (objs.empty()) {
    Json pts = coordsJson(f.coords);
    return g.add("type", Json::str("LineString")).add("coordinates", pts);
  }
  if (copy.kind == 'l') {
    if (objs.size() == 1) return g.add("type", Json::str("LineString")).add("coordinates", coordsJson(objs[0].coords));
    Json m = Json::array();
    for (const auto& o : objs) m.push(coordsJson(o.coords));
    return g.add("type", Json::str("MultiLineString")).add("coordinates", m);
  }
  if (objs.size() == 1) return g.add("type", Json::str("Polygon")).add("coordinates", Json::array().push(coordsJson(objs[0].coords)));
  Json m = Json::array();
  for (const auto& o : objs) m.push(Json::array().push(coordsJson(o.coords)));
  return g.add("type", Json::str("MultiPolygon")).add("coordinates", m);
}

std::string featurePositions(const services::WarnFeature& f) {
  if (f.kind == 'c') return listPosition(norm(f.coords.front())) + " radius " + num(f.radiusNm) + " nm";
  std::string s;
  for (const auto& p : f.coords) s += (s.empty() ? "" : "; ") + listPosition(norm(p));
  return s;
}
}  // namespace

ChartFile warningsGeoJson(const WarningsExport& in) {
  const Selected s = selectWarnings(in);
  Json fc = Json::object();
  fc.add("type", Json::str("FeatureCollection")).add("name", Json::str(in.name)).add("metadata", warnMetadata(in, s));
  Json features = Json::array();
  for (const auto* w : s.list) {
    const std::size_t parts = std::max<std::size_t>(1, w->features.size());
    for (std::size_t k = 0; k < parts; ++k) {
      const services::WarnFeature* f = w->features.empty() ? nullptr : &w->features[k];
      Json p = Json::object();
      p.add("id", Json::str(label(*w))).add("navarea", Json::str(w->area)).add("series", Json::str(w->series));
      p.add("number", Json::number(w->number)).add("year", Json::number(w->year));
      p.add("issued", optStr(w->issuedMs)).add("cancels", optStr(w->cancelsMs)).add("title", Json::str(w->title));
      const std::string kind = !f ? "text" : f->kind == 'p' ? "point" : f->kind == 'l' ? "line" : f->kind == 'a' ? "area" : "circle";
      p.add("shape", Json::str(kind)).add("part", Json::number(static_cast<double>(k + 1))).add("parts", Json::number(static_cast<double>(parts)));
      p.add("radius_nm", f && f->kind == 'c' ? Json::number(f->radiusNm) : Json());
      p.add("positions", f ? Json::str(featurePositions(*f)) : Json());
      p.add("relayed", Json::boolean(w->relayed)).add("text", Json::str(w->text)).add("source", Json::str(credit(in.feed, w->area)));
      const std::string l = link(in.feed, w->area);
      p.add("source_url", l.empty() ? Json() : Json::str(l));
      Json feat = Json::object();
      feat.add("type", Json::str("Feature")).add("geometry", f ? featureGeometry(*f) : Json()).add("properties", p);
      features.push(feat);
    }
  }
  fc.add("features", features);
  return {fileBaseOf(in.name) + ".geojson", jsonText(fc), std::nullopt};
}

ChartFile warningsJson(const WarningsExport& in) {
  const Selected s = selectWarnings(in);
  Json doc = Json::object();
  doc.add("metadata", warnMetadata(in, s));
  Json msgs = Json::array();
  for (const auto* w : s.list) {
    Json m = Json::object();
    std::string text = w->text;
    for (std::size_t at; (at = text.find("\xEF\xBB\xBF")) != std::string::npos;) text.erase(at, 3);
    m.add("id", Json::str(label(*w))).add("navarea", Json::str(w->area)).add("series", Json::str(w->series));
    m.add("number", Json::number(w->number)).add("year", Json::number(w->year)).add("issued", optStr(w->issuedMs));
    m.add("cancels", optStr(w->cancelsMs)).add("relayed", Json::boolean(w->relayed)).add("title", Json::str(w->title));
    m.add("text", Json::str(text));
    Json shapes = Json::array();
    for (const auto& f : w->features) {
      Json sh = Json::object();
      sh.add("kind", Json::str(f.kind == 'p' ? "point" : f.kind == 'l' ? "line" : f.kind == 'a' ? "area" : "circle"));
      sh.add("coordinates", coordsJson(f.coords));
      if (f.kind == 'c') sh.add("radius_nm", Json::number(f.radiusNm));
      shapes.push(sh);
    }
    m.add("shapes", shapes).add("source", Json::str(credit(in.feed, w->area)));
    const std::string l = link(in.feed, w->area);
    if (!l.empty()) m.add("source_url", Json::str(l));
    msgs.push(m);
  }
  doc.add("messages", msgs);
  return {fileBaseOf(in.name) + ".json", jsonText(doc), std::nullopt};
}

namespace {
std::string broadcast(std::int64_t ms) {
  const std::string d = dtgText(ms);  // DDHHMMZ MON YY
  return d.substr(0, 6) + " UTC" + d.substr(7);
}
std::vector<std::string> wrap78(std::string_view text) {
  std::vector<std::string> out;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t sp = text.find(' ', i);
    const std::string word(text.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i));
    if (!line.empty() && line.size() + 1 + word.size() > 78) out.push_back(line), line.clear();
    line += (line.empty() ? "" : " ") + word;
    if (sp == std::string_view::npos) break;
    i = sp + 1;
  }
  if (!line.empty()) out.push_back(line);
  return out;
}
}  // namespace

ChartFile warningsText(const WarningsExport& in) {
  const Selected s = selectWarnings(in);
  std::vector<std::string> l{in.name, fmt::format("Exported {} ({} UTC) - {} warning{} from {} NAVAREA{}", broadcast(in.nowMs), ymdHm(in.nowMs),
                                                  s.list.size(), s.list.size() == 1 ? "" : "s", s.areas.size(), s.areas.size() == 1 ? "" : "s")};
  if (in.feed && in.feed->generatedMs) {
    std::string t = isoUtc(in.feed->generatedMs);
    t[10] = ' ';
    t = t.substr(0, t.size() - 1) + " UTC";
    l.push_back("Feed collected " + t);
  }
  l.insert(l.end(), {"", "AWARENESS FOR PLANNING ONLY - NOT FOR NAVIGATION."});
  for (auto& w : wrap78("Not a substitute for NAVTEX, SafetyNET or the NAVAREA coordinator's own broadcast; check each warning against its source."))
    l.push_back(w);
  l.insert(l.end(), {"", "Sources"});
  for (const auto& a : s.areas) {
    l.push_back(fmt::format("{:<16}{}", "  NAVAREA " + a, credit(in.feed, a)));
    std::string more = link(in.feed, a);
    if (in.feed) {
      const auto it = in.feed->areas.find(a);
      if (it != in.feed->areas.end() && !it->second.status.empty()) {
        more += (more.empty() ? "" : ", ") + it->second.status;
        if (it->second.asOfMs) more += ", as of " + longUtc(*it->second.asOfMs);
      }
    }
    if (!more.empty()) l.push_back(std::string(16, ' ') + more);
  }
  l.insert(l.end(), {std::string(50, '='), "", ""});
  std::string out(kBom);
  for (const auto& x : l) out += x + "\r\n";
  for (const auto* w : s.list) {
    std::vector<std::string> b{label(*w), "Issued:  " + (w->issuedMs ? broadcast(*w->issuedMs) : std::string("not stated")),
                               "Cancels: " + (w->cancelsMs ? broadcast(*w->cancelsMs) : std::string("not stated")),
                               "Chart:   " + (w->features.empty() ? std::string("not drawn - no position could be read from the text") : shapeCounts(*w))};
    if (w->relayed) b.push_back("Relay:   carried second-hand by US NGA; the numbering is NGA's and may be incomplete");
    b.push_back("Source:  " + credit(in.feed, w->area));
    b.push_back("");
    std::string text = w->text;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (std::size_t at = 0; at != std::string::npos;) {
      const std::size_t nl = text.find('\n', at);
      std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      b.push_back(line);
      at = nl == std::string::npos ? nl : nl + 1;
    }
    b.insert(b.end(), {"", std::string(50, '-')});
    for (const auto& x : b) out += x + "\r\n";
  }
  return {fileBaseOf(in.name) + ".txt", out, std::nullopt};
}

ChartFile warningsCsv(const WarningsExport& in) {
  const Selected s = selectWarnings(in);
  std::string out(kBom);
  out += csvRow({"id", "navarea", "series", "number", "year", "issued_utc", "cancels_utc", "title", "shapes", "lat", "lon", "positions", "wkt",
                 "text", "relayed", "source", "source_url"});
  for (const auto* w : s.list) {
    std::string lat, lon, positions, wkt;
    if (!w->features.empty()) {
      const auto& f = w->features.front();
      geo::LonLat rep = f.coords.front();
      if (f.kind == 'l' || f.kind == 'a') {
        double sx = 0, sy = 0;
        for (const auto& p : f.coords) sx += geo::nearestLon(p.lon, f.coords.front().lon), sy += p.lat;
        const auto count = static_cast<double>(f.coords.size());
        rep = {geo::wrapLon(sx / count), sy / count};
      }
      lat = fmt::format("{:.6f}", rep.lat), lon = fmt::format("{:.6f}", rep.lon);
      std::vector<std::string> geoms;
      std::set<char> kinds;
      for (const auto& g : w->features) {
        const std::string kind = g.kind == 'p' ? "point" : g.kind == 'l' ? "line" : g.kind == 'a' ? "area" : "circle";
        positions += (positions.empty() ? "" : " | ") + kind + ": " + featurePositions(g);
        kinds.insert(g.kind == 'c' ? 'a' : g.kind);
        if (g.kind == 'p') geoms.push_back("POINT (" + wktCoords({norm(g.coords.front())}) + ")");
        else if (g.kind == 'l') geoms.push_back("LINESTRING (" + wktCoords(g.coords) + ")");
        else {
          auto ring = g.kind == 'c' ? circle64(g.coords.front(), g.radiusNm) : closedRing(g.coords, true);
          geoms.push_back("POLYGON ((" + wktCoords(ring) + "))");
        }
      }
      if (geoms.size() == 1) {
        wkt = geoms[0];
      } else if (kinds.size() == 1) {
        const std::string head = geoms[0].substr(0, geoms[0].find(' '));
        std::string body;
        for (const auto& g : geoms) body += (body.empty() ? "" : ", ") + g.substr(g.find(' ') + 1);
        wkt = "MULTI" + head + " (" + body + ")";
      } else {
        std::string body;
        for (const auto& g : geoms) body += (body.empty() ? "" : ", ") + g;
        wkt = "GEOMETRYCOLLECTION (" + body + ")";
      }
    }
    out += csvRow({label(*w), w->area, w->series, std::to_string(w->number), std::to_string(w->year), w->issuedMs ? ymdHm(*w->issuedMs) : "",
                   w->cancelsMs ? ymdHm(*w->cancelsMs) : "", w->title, shapeCounts(*w), lat, lon, positions, wkt, w->text,
                   w->relayed ? "true" : "false", credit(in.feed, w->area), link(in.feed, w->area)},
                  {7, 13});
  }
  return {fileBaseOf(in.name) + " warnings.csv", out, std::nullopt};
}

// ---------------------------------------------------------------- zones

ChartFile zonesKml(const ZonesExport& in) {
  std::vector<std::pair<std::string, std::string>> skipped;
  const auto rows = zoneRows(in, skipped);
  std::vector<std::string> b{"  <Document>", "    <name>" + xmlEscape(in.name, kXmlText) + "</name>", "    <open>1</open>",
                             "    <description>" + cdataOrText(joinLf(zoneHeader(in, rows))) + "</description>",
                             "    <Style id=\"zone\">", "      <LineStyle>", "        <color>ff3f3fd9</color>", "        <width>1.5</width>",
                             "      </LineStyle>", "      <PolyStyle>", "        <color>263f3fd9</color>", "        <fill>1</fill>",
                             "        <outline>1</outline>", "      </PolyStyle>", "    </Style>", "    <Style id=\"zone-limit\">",
                             "      <LineStyle>", "        <color>ff0000ff</color>", "        <width>3</width>", "      </LineStyle>",
                             "    </Style>"};
  std::vector<std::string> kinds;
  for (const auto& r : rows)
    if (std::find(kinds.begin(), kinds.end(), r.kind) == kinds.end()) kinds.push_back(r.kind);
  for (const auto& k : kinds) {
    const auto n = std::count_if(rows.begin(), rows.end(), [&](const ZoneRow& r) { return r.kind == k; });
    b.insert(b.end(), {"    <Folder>", fmt::format("      <name>{} ({})</name>", xmlEscape(k, kXmlText), n), "      <open>0</open>"});
    for (const auto& r : rows) {
      if (r.kind != k) continue;
      b.insert(b.end(), {"      <Placemark>", "        <name>" + xmlEscape(r.name, kXmlText) + "</name>", "        <styleUrl>#zone</styleUrl>",
                         "        <ExtendedData>"});
      const std::vector<std::pair<std::string, std::string>> data{{"id", r.z->id},   {"category", r.z->category},
                                                                  {"source", r.z->source}, {"effective", r.z->effective.value_or("")},
                                                                  {"expires", r.expires}, {"credit", r.credit}};
      for (const auto& [key, v] : data) b.push_back("          <Data name=\"" + key + "\"><value>" + xmlEscape(v, kXmlText) + "</value></Data>");
      b.push_back("        </ExtendedData>");
      if (r.rings.size() == 1) {
        kmlGeometry(b, "        ", 'a', r.rings[0]);
      } else if (!r.rings.empty()) {
        b.push_back("        <MultiGeometry>");
        for (const auto& ring : r.rings) kmlGeometry(b, "          ", 'a', ring);
        b.push_back("        </MultiGeometry>");
      }
      b.push_back("      </Placemark>");
    }
    b.push_back("    </Folder>");
  }
  b.push_back("  </Document>");
  return {fileBaseOf(in.name) + ".kml", kmlDocument(b), std::nullopt};
}

ChartFile zonesGpx(const ZonesExport& in) {
  std::vector<std::pair<std::string, std::string>> skipped;
  const auto rows = zoneRows(in, skipped);
  std::string trks;
  for (const auto& r : rows) {
    std::vector<std::vector<geo::LonLat>> segs;
    for (const auto& ring : r.rings) segs.push_back(ring);
    trks += gpxTrack(r.name, zones::shortAttribution(*r.z), r.credit, "zone outline (" + r.z->category + ")", segs);
  }
  return {fileBaseOf(in.name) + ".gpx", gpxHead(in.name, joinLf(zoneHeader(in, rows)), in.nowMs) + trks + "</gpx>\n", std::nullopt};
}

ChartFile zonesShapefile(const ZonesExport& in) {
  std::vector<std::pair<std::string, std::string>> skipped;
  const auto rows = zoneRows(in, skipped);
  const std::string base = layerBase(in.name, "zones");
  Layer zl{base + "_zones", 5, {}, {{"ZONE_ID", 'C'}, {"NAME", 'C'}, {"CATEGORY", 'C'}, {"SOURCE", 'C'}, {"EFFECTIVE", 'C'},
                                     {"EXPIRES", 'C'}, {"DANGER", 'L'}, {"PART_NO", 'N'}, {"CREDIT", 'C'}}, {}};
  for (const auto& r : rows) {
    int part = 0;
    for (const auto& ring : r.rings) {
      std::vector<geo::LonLat> cw(ring.rbegin(), ring.rend());
      zl.records.push_back({{cw}});
      std::string cr = collapsed(r.credit);
      if (cr.size() > 254) cr = utf8Cut(cr, 251) + "...";
      zl.rows.push_back({r.z->id, r.name, r.z->category, r.z->source, r.z->effective.value_or(""), r.expires, r.danger ? "T" : "F",
                         std::to_string(++part), cr});
    }
  }
  std::vector<std::string> readme = zoneHeader(in, rows);
  readme.insert(readme.end(), {"", "Layers (ESRI Shapefile, WGS 84 / EPSG:4326, attributes UTF-8):",
                               "  " + base + "_zones   the full outline of each zone (one record per ring)",
                               "CREDIT is cut at 254 bytes (the DBF limit); the full credits are above."});
  return {fileBaseOf(in.name) + " shapefile.zip", shapefileZip({zl}, base + "_README.txt", crlfLines(readme), in.nowMs), std::nullopt};
}

ChartFile zonesGeoJson(const ZonesExport& in) {
  std::vector<std::pair<std::string, std::string>> skipped;
  const auto rows = zoneRows(in, skipped);
  Json fc = Json::object();
  Json meta = Json::object();
  const std::string iso = isoUtc(in.nowMs);
  meta.add("exported", Json::str(iso.substr(0, 19) + fmt::format(".{:03}Z", in.nowMs % 1000)))
      .add("caution", Json::str(std::string(zones::kZoneClosingLine)));
  Json credits = Json::array();
  std::set<std::string> seen;
  for (const auto& r : rows)
    if (seen.insert(r.credit).second) credits.push(Json::str(r.credit));
  meta.add("credits", credits);
  fc.add("type", Json::str("FeatureCollection")).add("name", Json::str(in.name)).add("metadata", meta);
  Json features = Json::array();
  for (const auto& r : rows) {
    Json g = Json::object();
    if (r.rings.size() == 1) {
      g.add("type", Json::str("Polygon")).add("coordinates", Json::array().push(coordsJson(r.rings[0])));
    } else {
      Json m = Json::array();
      for (const auto& ring : r.rings) m.push(Json::array().push(coordsJson(ring)));
      g.add("type", Json::str("MultiPolygon")).add("coordinates", m);
    }
    Json p = Json::object();
    p.add("id", Json::str(r.z->id)).add("name", Json::str(r.name)).add("category", Json::str(r.z->category)).add("kind", Json::str(r.kind));
    p.add("shape", Json::str("outline")).add("source", Json::str(r.z->source));
    p.add("effective", r.z->effective ? Json::str(*r.z->effective) : Json()).add("expires", r.expires.empty() ? Json() : Json::str(r.expires));
    p.add("danger", Json::boolean(r.danger)).add("credit", Json::str(r.credit));
    if (r.z->note) p.add("note", Json::str(*r.z->note));
    Json f = Json::object();
    f.add("type", Json::str("Feature")).add("id", Json::str(r.z->id)).add("geometry", g).add("properties", p);
    features.push(f);
  }
  fc.add("features", features);
  return {fileBaseOf(in.name) + ".geojson", jsonText(fc), std::nullopt};
}

ChartFile zonesText(const ZonesExport& in) {
  std::vector<std::pair<std::string, std::string>> skipped;
  const auto rows = zoneRows(in, skipped);
  std::vector<std::string> l = zoneHeader(in, rows);
  l.insert(l.end(), {"", std::string(50, '='), "", ""});
  for (const auto& r : rows) {
    l.push_back(r.name);
    l.push_back("Kind: " + r.kind);
    if (!r.z->source.empty()) l.push_back("Source: " + r.z->source);
    if (r.z->effective) l.push_back("In effect: " + dayMonthYear(*r.z->effective));
    if (!r.expires.empty()) l.push_back("Valid until: " + dayMonthYear(r.expires));
    l.push_back(std::string("Danger alarm in ECDIS files: ") + (r.danger ? "yes" : "no"));
    l.push_back("Credit: " + r.credit);
    l.push_back("");
    for (std::size_t k = 0; k < r.rings.size(); ++k) {
      l.push_back(fmt::format("Area{} (closed, {} points):", r.rings.size() > 1 ? fmt::format(" {}", k + 1) : "", r.rings[k].size()));
      for (const auto& p : r.rings[k]) l.push_back("  " + listPosition(p));
    }
    l.insert(l.end(), {"", std::string(50, '-')});
  }
  std::string out(kBom);
  for (const auto& x : l) out += x + "\r\n";
  return {fileBaseOf(in.name) + ".txt", out, std::nullopt};
}

ChartFile zonesCsv(const ZonesExport& in) {
  std::vector<std::pair<std::string, std::string>> skipped;
  const auto rows = zoneRows(in, skipped);
  std::string out(kBom);
  out += csvRow({"id", "name", "category", "kind", "source", "effective", "expires", "danger", "outline_points", "limits", "limits_wkt", "credit",
                 "caution"});
  for (const auto& r : rows) {
    std::size_t pts = 0;
    std::string wkt;
    for (const auto& ring : r.rings) pts += ring.size(), wkt += (wkt.empty() ? "" : ", ") + std::string("((") + wktCoords(ring) + "))";
    wkt = r.rings.size() == 1 ? "POLYGON " + wkt.substr(1, wkt.size() - 1) : "MULTIPOLYGON (" + wkt + ")";
    out += csvRow({r.z->id, r.name, r.z->category, r.kind, r.z->source, r.z->effective.value_or(""), r.expires, r.danger ? "yes" : "no",
                   std::to_string(pts), "0", wkt, r.credit, std::string(zones::kZoneClosingLine)});
  }
  return {fileBaseOf(in.name) + " zones.csv", out, std::nullopt};
}

ChartFile zonesJson(const ZonesExport& in) {
  std::vector<std::pair<std::string, std::string>> skipped;
  const auto rows = zoneRows(in, skipped);
  std::string out = "{\n  \"name\": " + jsonString(in.name) + ",\n  \"exported\": " + jsonString(isoUtc(in.nowMs)) + ",\n  \"caution\": " +
                    jsonString(zones::kZoneClosingLine) + ",\n  \"credits\": [";
  std::set<std::string> seen;
  bool firstCredit = true;
  for (const auto& r : rows)
    if (seen.insert(r.credit).second) out += (firstCredit ? "" : ", ") + jsonString(r.credit), firstCredit = false;
  out += "],\n  \"zones\": [\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    const auto lines = [](const std::vector<std::vector<geo::LonLat>>& ls) {
      if (ls.empty()) return std::string("[]");
      std::string s = "[\n";
      for (std::size_t k = 0; k < ls.size(); ++k) {
        std::string c;
        dumpJson(coordsJson(ls[k]), c, 0, true);
        s += "        " + c + (k + 1 < ls.size() ? ",\n" : "\n");
      }
      return s + "      ]";
    };
    out += "    {\n";
    out += "      \"id\": " + jsonString(r.z->id) + ",\n      \"name\": " + jsonString(r.name) + ",\n      \"label\": " + jsonString(r.z->label) +
           ",\n      \"category\": " + jsonString(r.z->category) + ",\n      \"source\": " + jsonString(r.z->source) +
           ",\n      \"effective\": " + (r.z->effective ? jsonString(*r.z->effective) : "null") +
           ",\n      \"expires\": " + (r.expires.empty() ? "null" : jsonString(r.expires)) + ",\n      \"danger\": " + (r.danger ? "true" : "false") +
           ",\n      \"credit\": " + jsonString(r.credit) + ",\n      \"seawardLimits\": []" + ",\n      \"seaAreas\": " + lines(r.rings) +
           ",\n      \"outline\": " + lines(r.rings) + "\n    }" + (i + 1 < rows.size() ? "," : "") + "\n";
  }
  out += "  ]\n}\n";
  return {fileBaseOf(in.name) + ".json", out, std::nullopt};
}

// ---------------------------------------------------------------- dispatch

ChartExport exportWarnings(std::string_view id, const WarningsExport& in) {
  ChartExport out;
  if (!findChartFormat(id)) {
    out.error = fmt::format("unknown warning export format \"{}\"", id);
    return out;
  }
  const Selected s = selectWarnings(in);
  out.inForce = s.list.size();
  out.textOnly = s.textOnly;
  out.cancelled = s.cancelled;
  const std::int64_t feedMs = in.feed ? in.feed->generatedMs : 0;
  try {
    if (id == "kml") out.files.push_back(warningsKml(in));
    else if (id == "gpx") out.files.push_back(warningsGpx(in));
    else if (id == "shapefile") out.files.push_back(warningsShapefile(in));
    else if (id == "geojson") out.files.push_back(warningsGeoJson(in));
    else if (id == "txt") out.files.push_back(warningsText(in));
    else if (id == "csv") out.files.push_back(warningsCsv(in));
    else if (id == "json") out.files.push_back(warningsJson(in));
    else {
      const auto objects = warningChartObjects(in.warnings, in.nowMs);
      if (id == "furuno-xml") out.files = writeFurunoXml(objects, {in.name, feedMs, in.nowMs, isoUtc(in.nowMs).substr(0, 10)});
      else if (id == "jrc-uchm") out.files.push_back(writeUchm(objects, in.name, in.nowMs));
      else if (id == "jrc-uch") out.files.push_back(writeUch(objects, in.name, in.nowMs, feedMs));
      else if (id == "jrc-csv") out.files.push_back(writeJrcCsv(objects, in.name));
      else if (id == "transas-aiz") out.files.push_back(writeTransasAiz(objects, in.name, in.nowMs));
      else if (id == "sperry-update") out.files.push_back(writeSperryUpdate(objects, in.name, in.nowMs));
      else out.error = fmt::format("the {} user chart is not made by this version", id);
    }
  } catch (const LayoutError& e) {
    out.files.clear();
    out.error = e.what();
  }
  return out;
}

ChartExport exportZones(std::string_view id, const ZonesExport& in) {
  ChartExport out;
  if (!findChartFormat(id)) {
    out.error = fmt::format("unknown zone export format \"{}\"", id);
    return out;
  }
  const zones::ZoneObjects zo = in.set ? zones::zoneChartObjects(*in.set, in.zones) : zones::ZoneObjects{};
  out.skipped = zo.skipped;
  bool warlike = false;
  if (in.set)
    for (const std::size_t i : in.zones)
      if (i < in.set->zones.size() && in.set->zones[i].category == "warlike") warlike = true;
  try {
    if (id == "kml") out.files.push_back(zonesKml(in));
    else if (id == "gpx") out.files.push_back(zonesGpx(in));
    else if (id == "shapefile") out.files.push_back(zonesShapefile(in));
    else if (id == "geojson") out.files.push_back(zonesGeoJson(in));
    else if (id == "txt") out.files.push_back(zonesText(in));
    else if (id == "csv") out.files.push_back(zonesCsv(in));
    else if (id == "json") out.files.push_back(zonesJson(in));
    else {
      const auto objects = zoneUserChartObjects(zo);
      if (id == "furuno-xml") out.files = writeFurunoXml(objects, {in.name, 0, in.nowMs, in.todayUtc});
      else if (id == "jrc-uchm") out.files.push_back(writeUchm(objects, in.name, in.nowMs));
      else if (id == "jrc-uch") out.files.push_back(writeUch(objects, in.name, in.nowMs, 0));
      else if (id == "jrc-csv") out.files.push_back(writeJrcCsv(objects, in.name));
      else if (id == "transas-aiz") out.files.push_back(writeTransasAiz(objects, in.name, in.nowMs));
      else if (id == "sperry-update") out.files.push_back(writeSperryUpdate(objects, in.name, in.nowMs));
      else out.error = fmt::format("the {} user chart is not made by this version", id);
    }
  } catch (const LayoutError& e) {
    out.files.clear();
    out.error = e.what();
  }
  if (warlike && zones::kWarlikeEnds < in.todayUtc) {
    const std::string w = "The ITF/IBF list the warlike areas come from ended " + zones::zoneDateText(zones::kWarlikeEnds) + ": check the current list";
    for (auto& f : out.files) f.warning = f.warning ? *f.warning + ". " + w : w;
  }
  return out;
}

}  // namespace korvanta::exchange

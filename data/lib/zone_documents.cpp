#include "zone_documents.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>

#include "json_text.hpp"

namespace korvanta::databuild {
namespace {

using nlohmann::json;

// [[[[lon, lat], …], …], …] of a Polygon or MultiPolygon geometry.
const json& multiPolygonOf(const json& geometry, json& scratch, const std::string& what) {
  const std::string type = geometry.value("type", "");
  if (type == "MultiPolygon") return geometry.at("coordinates");
  if (type == "Polygon") {
    scratch = json::array({geometry.at("coordinates")});
    return scratch;
  }
  throw std::runtime_error(what + " is not a Polygon or MultiPolygon");
}

// Appends polygons → rings → [lon, lat] as fixed text; counts the vertices written.
void appendPolys(std::string& out, const json& polys, int decimals, std::size_t& vertices) {
  out += '[';
  bool firstPoly = true;
  for (const json& poly : polys) {
    out += firstPoly ? "[" : ",[";
    firstPoly = false;
    bool firstRing = true;
    for (const json& ring : poly) {
      out += firstRing ? "[" : ",[";
      firstRing = false;
      bool firstPt = true;
      for (const json& p : ring) {
        out += firstPt ? "[" : ",[";
        firstPt = false;
        appendFixed(out, p.at(0).get<double>(), decimals);
        out += ',';
        appendFixed(out, p.at(1).get<double>(), decimals);
        out += ']';
        ++vertices;
      }
      out += ']';
    }
    out += ']';
  }
  out += ']';
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool hasCountry(const TabZone& z, std::string_view code) {
  for (const std::string& c : z.cc) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace

std::string writeLoadLineJson(const json& source, int decimals) {
  std::string out = "{\"zones\":[";
  std::size_t vertices = 0;
  bool first = true;
  for (const json& f : source.at("features")) {
    const json& p = f.at("properties");
    const std::string id = p.value("id", "");
    const std::string what = "load-line feature '" + id + "'";
    if (id.empty() || !p.contains("label") || !p.contains("category")) throw std::runtime_error(what + " lacks id, label or category");
    json scratch;
    const json& polys = multiPolygonOf(f.at("geometry"), scratch, what);
    out += first ? "{" : ",{";
    first = false;
    out += "\"id\":";
    appendJsonString(out, id);
    out += ",\"label\":";
    appendJsonString(out, p.at("label").get<std::string>());
    out += ",\"category\":";
    appendJsonString(out, p.at("category").get<std::string>());
    out += ",\"polys\":";
    appendPolys(out, polys, decimals, vertices);
    if (p.contains("periods") && p["periods"].is_array()) {
      out += ",\"periods\":[";
      bool firstPeriod = true;
      for (const json& period : p["periods"]) {
        out += firstPeriod ? "{\"name\":" : ",{\"name\":";
        firstPeriod = false;
        appendJsonString(out, period.at("name").get<std::string>());
        out += ",\"from\":";
        appendJsonString(out, period.at("from").get<std::string>());
        out += ",\"to\":";
        appendJsonString(out, period.at("to").get<std::string>());
        out += '}';
      }
      out += ']';
    }
    out += '}';
  }
  out += "]}\n";
  return out;
}

std::string writeRiskZoneJson(const std::vector<json>& sources, const RiskZoneHeader& header, int decimals) {
  static constexpr std::string_view kCategories[] = {"eca", "speed-zone", "hfo-ban", "scrubber-ban", "special-area", "pssa",
                                                     "hra", "piracy", "war-risk", "warlike", "vra", "corridor"};
  const auto order = [](const std::string& c) {
    for (std::size_t i = 0; i < std::size(kCategories); ++i) {
      if (kCategories[i] == c) return static_cast<int>(i);
    }
    return -1;
  };
  struct Entry {
    int order;
    std::string id;
    const json* feature;
  };
  std::vector<Entry> entries;
  std::set<std::string> ids, instruments;
  for (const json& source : sources) {
    for (const json& f : source.at("features")) {
      const json& p = f.at("properties");
      const std::string id = p.value("id", "");
      const std::string what = "zone feature '" + id + "'";
      for (const char* key : {"id", "label", "category", "source"}) {
        if (!p.contains(key) || !p[key].is_string() || p[key].get<std::string>().empty())
          throw std::runtime_error(what + " lacks " + key);
      }
      const int o = order(p["category"].get<std::string>());
      if (o < 0) throw std::runtime_error(what + " has an unknown category '" + p["category"].get<std::string>() + "'");
      if (!ids.insert(id).second) throw std::runtime_error(what + " appears twice");
      instruments.insert(p["source"].get<std::string>());
      entries.push_back({o, id, &f});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order != b.order ? a.order < b.order : a.id < b.id; });
  std::string out = "{\"generatedAt\":";
  appendJsonString(out, header.generatedAt);
  out += ",\"checkedAt\":";
  appendJsonString(out, header.checkedAt);
  out += ",\"zones\":" + std::to_string(entries.size()) + ",\"listed\":" + std::to_string(header.listed) + ",\"credit\":";
  appendJsonString(out, header.credit);
  out += ",\"instruments\":[";
  bool first = true;
  for (const std::string& s : instruments) {
    if (!first) out += ',';
    first = false;
    appendJsonString(out, s);
  }
  out += "],\"list\":[";
  std::size_t vertices = 0;
  first = true;
  for (const Entry& e : entries) {
    const json& p = e.feature->at("properties");
    json scratch;
    const json& polys = multiPolygonOf(e.feature->at("geometry"), scratch, "zone feature '" + e.id + "'");
    json outlines = json::array();
    for (const json& poly : polys) outlines.push_back(json::array({poly.at(0)}));  // the sources have no holes
    // One outline per polygon: [[[ring]]] written, "[[" and "]]" taken off.
    std::string flat = "[";
    for (std::size_t i = 0; i < outlines.size(); ++i) {
      std::string one;
      appendPolys(one, json::array({outlines[i]}), decimals, vertices);
      if (i > 0) flat += ',';
      flat.append(one, 2, one.size() - 4);
    }
    flat += ']';
    out += first ? "{\"id\":" : ",{\"id\":";
    first = false;
    appendJsonString(out, e.id);
    for (const char* key : {"label", "category"}) {
      out += std::string(",\"") + key + "\":";
      appendJsonString(out, p[key].get<std::string>());
    }
    out += ",\"rings\":" + flat + ",\"source\":";
    appendJsonString(out, p["source"].get<std::string>());
    for (const char* key : {"effective", "note"}) {
      if (p.contains(key) && p[key].is_string() && !p[key].get<std::string>().empty()) {
        out += std::string(",\"") + key + "\":";
        appendJsonString(out, p[key].get<std::string>());
      }
    }
    if (p.contains("annexes") && p["annexes"].is_array() && !p["annexes"].empty()) {
      out += ",\"annexes\":[";
      bool firstAnnex = true;
      for (const json& a : p["annexes"]) {
        if (!firstAnnex) out += ',';
        firstAnnex = false;
        appendJsonString(out, a.get<std::string>());
      }
      out += ']';
    }
    out += '}';
  }
  out += "]}\n";
  return out;
}

std::map<std::string, TabZone> readZone1970Tab(std::string_view text) {
  std::map<std::string, TabZone> out;
  std::istringstream in{std::string(text)};
  std::string line;
  // "+DDMM" or "+DDMMSS" latitude then "+DDDMM" or "+DDDMMSS" longitude, as ISO 6709.
  const auto coordinate = [](const std::string& s, int degDigits) {
    const double sign = s[0] == '-' ? -1 : 1;
    const std::string digits = s.substr(1);
    double v = std::stod(digits.substr(0, static_cast<std::size_t>(degDigits)));
    v += std::stod(digits.substr(static_cast<std::size_t>(degDigits), 2)) / 60;
    if (digits.size() > static_cast<std::size_t>(degDigits) + 2) v += std::stod(digits.substr(static_cast<std::size_t>(degDigits) + 2, 2)) / 3600;
    return sign * v;
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::istringstream ls(line);
    std::string col;
    while (std::getline(ls, col, '\t')) cols.push_back(col);
    if (cols.size() < 3) continue;
    TabZone z;
    std::istringstream cs(cols[0]);
    while (std::getline(cs, col, ',')) z.cc.push_back(col);
    const std::string& pos = cols[1];
    const std::size_t split = pos.find_first_of("+-", 1);
    z.lat = coordinate(pos.substr(0, split), 2);
    z.lon = coordinate(pos.substr(split), 3);
    if (cols.size() > 3) z.comment = cols[3];
    out[cols[2]] = std::move(z);
  }
  return out;
}

// Regions by the zone's name and its principal place (lat, lon), first rule that applies:
//   Antarctica/…                                   antarctic
//   a zone of Russia in Asia/…                     siberia
//   Arctic/…, or the place north of 66.5°N         arctic
//   Atlantic/… atlantic-islands; Indian/… indian-ocean; Australia/… oceania
//   Pacific/…: New Zealand or south of 30°S oceania, else pacific-islands
//   Europe/…: south of 46°N med, else nw-europe
//   Africa/…: north of 20°N n-africa; south of 8°S s-africa; west of 16°E w-africa; else e-africa
//   America/…: 7…27°N and 92.5…59°W caribbean-panama; south of 13°N: east of 60°W s-america-east,
//              else s-america-west; otherwise east of 98°W n-america-east, else n-america-west
//   Asia/…: west of 37°E and north of 30°N med; 37…60°E and 12…34°N red-sea-gulf; 44…93°E
//           north of 34°N central-asia; 60…93°E s-asia; south of 21°N se-asia; else e-asia
std::string regionOf(std::string_view tz, const TabZone& z) {
  if (startsWith(tz, "Antarctica/")) return "antarctic";
  if (startsWith(tz, "Asia/") && hasCountry(z, "RU")) return "siberia";
  if (startsWith(tz, "Arctic/") || z.lat > 66.5) return "arctic";
  if (startsWith(tz, "Atlantic/")) return "atlantic-islands";
  if (startsWith(tz, "Indian/")) return "indian-ocean";
  if (startsWith(tz, "Australia/")) return "oceania";
  if (startsWith(tz, "Pacific/")) return hasCountry(z, "NZ") || z.lat < -30 ? "oceania" : "pacific-islands";
  if (startsWith(tz, "Europe/")) return z.lat < 46 ? "med" : "nw-europe";
  if (startsWith(tz, "Africa/")) {
    if (z.lat > 20) return "n-africa";
    if (z.lat < -8) return "s-africa";
    return z.lon < 16 ? "w-africa" : "e-africa";
  }
  if (startsWith(tz, "America/")) {
    if (z.lat > 7 && z.lat < 27 && z.lon > -92.5 && z.lon < -59) return "caribbean-panama";
    if (z.lat < 13) return z.lon > -60 ? "s-america-east" : "s-america-west";
    return z.lon > -98 ? "n-america-east" : "n-america-west";
  }
  if (z.lon < 37 && z.lat > 30) return "med";
  if (z.lon >= 37 && z.lon <= 60 && z.lat >= 12 && z.lat <= 34) return "red-sea-gulf";
  if (z.lon >= 44 && z.lon <= 93 && z.lat > 34) return "central-asia";
  if (z.lon >= 60 && z.lon <= 93) return "s-asia";
  if (z.lat < 21) return "se-asia";
  return "e-asia";
}

std::map<std::string, std::string> readCountryNames(const json& iso) {
  std::map<std::string, std::string> out;
  for (const json& c : iso.at("3166-1")) {
    const std::string code = c.value("alpha_2", "");
    if (code.empty()) continue;
    out[code] = c.contains("common_name") ? c["common_name"].get<std::string>() : c.value("name", code);
  }
  return out;
}

std::string zoneDisplayName(const std::vector<std::string>& cc, const std::map<std::string, std::string>& names,
                            std::string_view tz) {
  if (cc.empty()) {
    // No country: the place in the zone's name, "Pacific/Pitcairn" → "Pitcairn".
    std::string place(tz.substr(tz.rfind('/') + 1));
    for (char& c : place) c = c == '_' ? ' ' : c;
    return place;
  }
  std::string out;
  for (std::size_t i = 0; i < cc.size() && i < 3; ++i) {
    const auto it = names.find(cc[i]);
    out += (i == 0 ? "" : ", ") + (it != names.end() ? it->second : cc[i]);
  }
  if (cc.size() > 3) out += " +" + std::to_string(cc.size() - 3);
  return out;
}

std::string writeTimeZonesJson(const json& shapes, const std::map<std::string, TabZone>& tab,
                               const std::map<std::string, std::string>& names, const std::map<std::string, int>& stdOffsets,
                               TimeZoneStats* stats) {
  TimeZoneStats s;
  std::string out = "{\"release\":";
  appendJsonString(out, shapes.value("release", ""));
  out += ",\"zones\":[";
  for (const json& f : shapes.at("features")) {
    const std::string tz = f.at("properties").at("tz").get<std::string>();
    const auto t = tab.find(tz);
    const TabZone zone = t != tab.end() ? t->second : TabZone{};
    if (zone.cc.empty()) ++s.withoutCountries;
    const auto off = stdOffsets.find(tz);
    if (off == stdOffsets.end()) throw std::runtime_error("no standard offset for " + tz + " (is tzdata older than the outlines?)");
    out += s.zones == 0 ? "{\"tz\":" : ",{\"tz\":";
    appendJsonString(out, tz);
    out += ",\"name\":";
    appendJsonString(out, zoneDisplayName(zone.cc, names, tz));
    out += ",\"cc\":[";
    for (std::size_t i = 0; i < zone.cc.size(); ++i) {
      if (i > 0) out += ',';
      appendJsonString(out, zone.cc[i]);
    }
    out += "],\"region\":";
    appendJsonString(out, regionOf(tz, zone));
    out += ",\"std\":" + std::to_string(off->second);
    if (!zone.comment.empty()) {
      out += ",\"note\":";
      appendJsonString(out, zone.comment);
      ++s.withNote;
    }
    out += ",\"polys\":";
    json scratch;
    appendPolys(out, multiPolygonOf(f.at("geometry"), scratch, tz), 3, s.vertices);
    out += '}';
    ++s.zones;
  }
  // No flag pictures are shipped: every card shows country codes as text.
  out += "],\"flags\":{\"cols\":20,\"rows\":13,\"w\":40,\"h\":30,\"idx\":{}}}\n";
  if (stats != nullptr) *stats = s;
  return out;
}

}  // namespace korvanta::databuild

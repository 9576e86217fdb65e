#include "reference_layers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "geo/geodesy.hpp"
#include "json_text.hpp"

namespace korvanta::databuild {
namespace {

using nlohmann::json;
using Ring = std::vector<std::pair<double, double>>;  // (lon, lat)

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// The polygons of a Polygon or MultiPolygon geometry.
std::vector<std::vector<Ring>> polygonsOf(const json& geometry) {
  std::vector<std::vector<Ring>> out;
  if (!geometry.is_object()) return out;
  const std::string type = geometry.value("type", "");
  auto ringsOf = [](const json& poly) {
    std::vector<Ring> rings;
    for (const json& r : poly) {
      Ring ring;
      for (const json& p : r) ring.emplace_back(p.at(0).get<double>(), p.at(1).get<double>());
      rings.push_back(std::move(ring));
    }
    return rings;
  };
  if (type == "Polygon") out.push_back(ringsOf(geometry.at("coordinates")));
  if (type == "MultiPolygon")
    for (const json& poly : geometry.at("coordinates")) out.push_back(ringsOf(poly));
  return out;
}

void appendPoint(std::string& out, double lon, double lat, int decimals) {
  out += '[';
  appendFixed(out, lon, decimals);
  out += ',';
  appendFixed(out, lat, decimals);
  out += ']';
}

// The ring written to `decimals`, consecutive repeats dropped.
void appendLine(std::string& out, const Ring& ring, int decimals) {
  out += '[';
  std::string last;
  bool first = true;
  for (const auto& [lon, lat] : ring) {
    std::string p;
    appendPoint(p, lon, lat, decimals);
    if (p == last) continue;
    if (!first) out += ',';
    out += p;
    last = std::move(p);
    first = false;
  }
  out += ']';
}

double ringArea(const Ring& r) {
  double a = 0;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) a += r[i].first * r[i + 1].second - r[i + 1].first * r[i].second;
  return a / 2;
}

// The area centroid of a ring (planar, in degrees), or its first vertex when it has no area.
std::pair<double, double> ringCentroid(const Ring& r) {
  double a = 0, cx = 0, cy = 0;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    const double f = r[i].first * r[i + 1].second - r[i + 1].first * r[i].second;
    a += f;
    cx += (r[i].first + r[i + 1].first) * f;
    cy += (r[i].second + r[i + 1].second) * f;
  }
  if (std::abs(a) < 1e-12) return r.empty() ? std::pair{0.0, 0.0} : r.front();
  return {cx / (3 * a), cy / (3 * a)};
}

bool inRing(const Ring& r, double lon, double lat) {
  bool in = false;
  for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const auto [xi, yi] = r[i];
    const auto [xj, yj] = r[j];
    if ((yi > lat) != (yj > lat) && lon < (xj - xi) * (lat - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// The columns of a CSV text with a header, by name.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::size_t col(std::string_view name) const {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return i;
    throw std::runtime_error("the CSV has no column \"" + std::string(name) + "\"");
  }
};

Table readTable(std::string_view csv) {
  auto rows = parseCsv(csv);
  Table t;
  if (rows.empty()) return t;
  t.header = rows.front();
  t.rows.assign(rows.begin() + 1, rows.end());
  return t;
}

std::string cell(const std::vector<std::string>& row, std::size_t i) { return i < row.size() ? trim(row[i]) : std::string(); }

double number(const std::string& s) {
  if (s.empty()) return std::numeric_limits<double>::quiet_NaN();
  try {
    std::size_t used = 0;
    const double v = std::stod(s, &used);
    return used == s.size() ? v : std::numeric_limits<double>::quiet_NaN();
  } catch (const std::exception&) {
    return std::numeric_limits<double>::quiet_NaN();
  }
}

// The value of one key of OSM's hstore text ("k"=>"v","k2"=>"v2").
std::string hstoreValue(std::string_view tags, std::string_view key) {
  std::string needle = "\"";
  needle += key;
  needle += "\"=>\"";
  const auto at = tags.find(needle);
  if (at == std::string_view::npos) return {};
  std::string out;
  for (std::size_t i = at + needle.size(); i < tags.size(); ++i) {
    if (tags[i] == '\\' && i + 1 < tags.size()) {
      out += tags[++i];
      continue;
    }
    if (tags[i] == '"') break;
    out += tags[i];
  }
  return out;
}

void appendAttribution(std::string& out, std::string_view text, std::string_view licence, std::string_view url) {
  out += "{\"text\":";
  appendJsonString(out, text);
  out += ",\"licence\":";
  appendJsonString(out, licence);
  if (!url.empty()) {
    out += ",\"url\":";
    appendJsonString(out, url);
  }
  out += '}';
}

}  // namespace

// ---- NAVAREA limits ----

std::vector<int> areaColours(const std::vector<std::vector<std::pair<double, double>>>& vertices, double touchDeg) {
  const std::size_t n = vertices.size();
  auto touch = [&](std::size_t a, std::size_t b) {
    for (const auto& p : vertices[a])
      for (const auto& q : vertices[b])
        if (std::abs(p.first - q.first) <= touchDeg && std::abs(p.second - q.second) <= touchDeg) return true;
    return false;
  };
  std::vector<int> colour(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    std::set<int> used;
    for (std::size_t j = 0; j < i; ++j)
      if (touch(i, j)) used.insert(colour[j]);
    int c = 0;
    while (c < 4 && used.count(c)) ++c;
    colour[i] = c;
  }
  return colour;
}

std::string writeNavareasJson(const json& navareas, int decimals) {
  struct Area {
    std::string id, coordinator;
    std::vector<std::vector<Ring>> polys;
  };
  std::vector<Area> areas;
  for (const json& f : navareas.at("features")) {
    const json& p = f.at("properties");
    Area a{p.at("navarea").get<std::string>(), p.value("coordinator", ""), polygonsOf(f.at("geometry"))};
    if (a.polys.empty()) continue;
    areas.push_back(std::move(a));
  }
  std::vector<std::vector<std::pair<double, double>>> vertices;
  for (const Area& a : areas) {
    std::vector<std::pair<double, double>> v;
    for (const auto& poly : a.polys)
      for (const Ring& r : poly) v.insert(v.end(), r.begin(), r.end());
    vertices.push_back(std::move(v));
  }
  const std::vector<int> colours = areaColours(vertices, 0.5);

  std::string out = "{\"areas\":[";
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const Area& a = areas[i];
    const Ring* largest = nullptr;
    for (const auto& poly : a.polys)
      if (!poly.empty() && (!largest || std::abs(ringArea(poly.front())) > std::abs(ringArea(*largest)))) largest = &poly.front();
    auto at = ringCentroid(*largest);
    if (!inRing(*largest, at.first, at.second)) at = largest->front();
    if (i) out += ',';
    out += "{\"id\":";
    appendJsonString(out, a.id);
    out += ",\"coordinator\":";
    appendJsonString(out, a.coordinator);
    out += ",\"c\":" + std::to_string(colours[i]) + ",\"at\":";
    appendPoint(out, at.first, at.second, 2);
    out += ",\"polys\":[";
    for (std::size_t k = 0; k < a.polys.size(); ++k) {
      if (k) out += ',';
      out += '[';
      for (std::size_t r = 0; r < a.polys[k].size(); ++r) {
        if (r) out += ',';
        appendLine(out, a.polys[k][r], decimals);
      }
      out += ']';
    }
    out += "]}";
  }
  out += "],\"limits\":[";
  bool first = true;
  for (const Area& a : areas)
    for (const auto& poly : a.polys)
      for (const Ring& r : poly) {
        if (!first) out += ',';
        appendLine(out, r, decimals);
        first = false;
      }
  out += "],\"lines\":[]}";
  return out;
}

// ---- Countries ----

std::string writeCountriesJson(const json& countries, const json& isoCodes, int decimals) {
  std::map<std::string, std::string> isoName, alpha2;
  for (const json& e : isoCodes.at("3166-1")) {
    isoName[e.at("alpha_2").get<std::string>()] = e.value("name", "");
    alpha2[e.value("alpha_3", "")] = e.at("alpha_2").get<std::string>();
  }
  struct Country {
    std::vector<std::vector<Ring>> polys;
  };
  std::vector<Country> list;
  std::string labels;
  const double scale = std::pow(10.0, decimals);
  using Key = std::pair<long long, long long>;
  auto key = [&](const std::pair<double, double>& p) { return Key{std::llround(p.first * scale), std::llround(p.second * scale)}; };
  struct SegInfo {
    int first = -1;    // the first country with this segment
    bool shared = false;
  };
  std::map<std::pair<Key, Key>, SegInfo> segs;
  auto segKey = [&](const std::pair<double, double>& a, const std::pair<double, double>& b) {
    Key ka = key(a), kb = key(b);
    if (kb < ka) std::swap(ka, kb);
    return std::pair{ka, kb};
  };
  for (const json& f : countries.at("features")) {
    const json& p = f.at("properties");
    Country c{polygonsOf(f.at("geometry"))};
    const int index = static_cast<int>(list.size());
    for (const auto& poly : c.polys)
      for (const Ring& r : poly)
        for (std::size_t i = 0; i + 1 < r.size(); ++i) {
          if (key(r[i]) == key(r[i + 1])) continue;
          SegInfo& s = segs[segKey(r[i], r[i + 1])];
          if (s.first < 0) s.first = index;
          else if (s.first != index) s.shared = true;
        }
    list.push_back(std::move(c));
    // The ISO code: ISO_A2, else the alpha-2 code of ADM0_A3 (Natural Earth writes "-99" for a
    // few countries, France and Norway among them).
    std::string code = p.value("ISO_A2", "");
    if (code.size() != 2) {
      auto it = alpha2.find(p.value("ADM0_A3", ""));
      code = it == alpha2.end() ? std::string() : it->second;
    }
    std::string name = p.value("NAME", "");
    if (auto it = isoName.find(code); code.size() == 2 && it != isoName.end() && !it->second.empty()) name = it->second;
    // The label point: Natural Earth's where the file has one, else the centroid of the largest
    // ring (its first vertex when the centroid falls outside it).
    std::optional<std::pair<double, double>> at;
    if (p.contains("LABEL_X") && p["LABEL_X"].is_number() && p.contains("LABEL_Y") && p["LABEL_Y"].is_number())
      at = std::pair{p["LABEL_X"].get<double>(), p["LABEL_Y"].get<double>()};
    const Ring* largest = nullptr;
    for (const auto& poly : list.back().polys)
      if (!poly.empty() && (!largest || std::abs(ringArea(poly.front())) > std::abs(ringArea(*largest)))) largest = &poly.front();
    if (!at && largest) {
      at = ringCentroid(*largest);
      if (!inRing(*largest, at->first, at->second)) at = largest->front();
    }
    if (!at || name.empty()) continue;
    if (!labels.empty()) labels += ',';
    labels += "{\"n\":";
    appendJsonString(labels, name);
    labels += ",\"lon\":";
    appendFixed(labels, at->first, 3);
    labels += ",\"lat\":";
    appendFixed(labels, at->second, 3);
    labels += ",\"r\":" + std::to_string(p.value("LABELRANK", 9)) + "}";
  }
  // Borders: runs of segments that two countries share, written once (by the first country).
  std::string borders;
  for (std::size_t ci = 0; ci < list.size(); ++ci)
    for (const auto& poly : list[ci].polys)
      for (const Ring& r : poly) {
        Ring run;
        auto flush = [&] {
          if (run.size() >= 2) {
            if (!borders.empty()) borders += ',';
            appendLine(borders, run, decimals);
          }
          run.clear();
        };
        for (std::size_t i = 0; i + 1 < r.size(); ++i) {
          if (key(r[i]) == key(r[i + 1])) continue;
          const SegInfo& s = segs[segKey(r[i], r[i + 1])];
          if (s.shared && s.first == static_cast<int>(ci)) {
            if (run.empty()) run.push_back(r[i]);
            run.push_back(r[i + 1]);
          } else {
            flush();
          }
        }
        flush();
      }
  return "{\"borders\":[" + borders + "],\"labels\":[" + labels + "]}";
}

// ---- Radio list countries ----

void RadioCountries::addIsoCodes(std::string_view isoJson) {
  const json doc = json::parse(isoJson);
  for (const json& e : doc.at("3166-1")) byCode_[e.at("alpha_3").get<std::string>()] = e.at("alpha_2").get<std::string>();
  names_.addIsoCodes(isoJson);
}

void RadioCountries::addAliases(std::string_view csv) {
  for (const auto& row : parseCsv(csv)) {
    if (row.size() < 2 || row[0].empty() || row[0][0] == '#' || row[0] == "code") continue;
    byCode_[upper(trim(row[0]))] = upper(trim(row[1]));
  }
}

std::string RadioCountries::lookup(std::string_view code, std::string_view name) const {
  if (auto it = byCode_.find(upper(trim(code))); it != byCode_.end()) return it->second;
  return name.empty() ? std::string() : names_.lookup(name);
}

// ---- Pilot boarding places ----

std::vector<PilotPlace> readPilotPlaces(const json& osm) {
  std::vector<PilotPlace> out;
  for (const json& f : osm.at("features")) {
    const json& g = f.at("geometry");
    if (!g.is_object() || g.value("type", "") != "Point") continue;
    PilotPlace p;
    p.lon = g.at("coordinates").at(0).get<double>();
    p.lat = g.at("coordinates").at(1).get<double>();
    const json& props = f.at("properties");
    p.osmId = props.value("osm_id", "");
    const std::string tags = props.value("other_tags", "");
    p.name = hstoreValue(tags, "seamark:name");
    p.category = hstoreValue(tags, "seamark:pilot_boarding:category");
    if (p.osmId.empty() || !geo::validPosition(p.lat, p.lon)) continue;
    out.push_back(std::move(p));
  }
  return out;
}

void joinPilotPlaces(std::vector<PilotPlace>& places, const std::vector<PortRecord>& ports, double nearNm, double nameNm) {
  for (PilotPlace& p : places) {
    const std::string name = normaliseName(p.name);
    int best = -1, bestNamed = -1;
    double bestNm = nearNm, bestNamedNm = nameNm;
    for (std::size_t i = 0; i < ports.size(); ++i) {
      const double d = geo::gcDistanceNm(p.lat, p.lon, ports[i].lat, ports[i].lon);
      if (d <= bestNm) {
        bestNm = d;
        best = static_cast<int>(i);
      }
      if (name.size() >= 4 && d <= bestNamedNm) {
        const std::string port = normaliseName(ports[i].name);
        if (port.size() >= 4 && (name.find(port) != std::string::npos || port.find(name) != std::string::npos)) {
          bestNamedNm = d;
          bestNamed = static_cast<int>(i);
        }
      }
    }
    if (bestNamed >= 0) {
      p.port = bestNamed;
      p.portNm = bestNamedNm;
    } else if (best >= 0) {
      p.port = best;
      p.portNm = bestNm;
    }
  }
}

std::string pilotFacilityId(std::string_view osmId) {
  unsigned long long v = 0;
  for (char c : osmId)
    if (c >= '0' && c <= '9') v = v * 10 + static_cast<unsigned>(c - '0');
  char buf[32];
  std::snprintf(buf, sizeof buf, "PILOT-%012llx", v & 0xffffffffffffULL);
  return buf;
}

std::map<std::string, Pilotage> readPilotage(std::string_view wpiCsv) {
  const Table t = readTable(wpiCsv);
  const std::size_t num = t.col("World Port Index Number"), comp = t.col("Pilotage - Compulsory"),
                    avail = t.col("Pilotage - Available"), local = t.col("Pilotage - Local Assistance"),
                    adv = t.col("Pilotage - Advisable");
  std::map<std::string, Pilotage> out;
  for (const auto& row : t.rows) {
    const std::string n = cell(row, num);
    if (n.empty() || out.count(n)) continue;
    out[n] = Pilotage{cell(row, comp), cell(row, avail), cell(row, local), cell(row, adv)};
  }
  return out;
}

std::string pilotageNote(const Pilotage& p, std::string_view portName) {
  std::vector<std::string> parts;
  if (p.compulsory == "Yes") parts.emplace_back("compulsory");
  if (p.compulsory == "No") parts.emplace_back("not compulsory");
  if (p.available == "Yes") parts.emplace_back("available");
  if (p.advisable == "Yes") parts.emplace_back("advisable");
  if (p.localAssistance == "Yes") parts.emplace_back("local assistance available");
  if (parts.empty()) return {};
  std::string out = "Pilotage ";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out + " (World Port Index, " + std::string(portName) + ")";
}

std::string writePilotsJson(const std::vector<PilotPlace>& places, const std::vector<PortRecord>& ports,
                            const std::map<std::string, Pilotage>& pilotage, std::string_view generated) {
  std::string out = "{\"generated\":";
  appendJsonString(out, generated);
  out += ",\"count\":" + std::to_string(places.size()) + ",\"attribution\":[";
  appendAttribution(out, "OpenStreetMap seamark pilot boarding places (2022 extract), © OpenStreetMap contributors", "ODbL-1.0", "");
  out += ',';
  appendAttribution(out, "NGA World Port Index (pilotage)", "public domain", "");
  out += "],\"stations\":[";
  for (std::size_t i = 0; i < places.size(); ++i) {
    const PilotPlace& p = places[i];
    // The country: the joined port's, else the nearest port's.
    int near = p.port;
    if (near < 0) {
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t k = 0; k < ports.size(); ++k) {
        const double d = geo::gcDistanceNm(p.lat, p.lon, ports[k].lat, ports[k].lon);
        if (d < best) {
          best = d;
          near = static_cast<int>(k);
        }
      }
    }
    if (i) out += ',';
    out += '{';
    if (!p.name.empty()) {
      out += "\"n\":";
      appendJsonString(out, p.name);
      out += ',';
    }
    out += "\"la\":";
    appendFixed(out, p.lat, 5);
    out += ",\"lo\":";
    appendFixed(out, p.lon, 5);
    out += ",\"t\":\"boarding_place\",\"c\":";
    appendJsonString(out, near >= 0 ? ports[static_cast<std::size_t>(near)].country : std::string());
    out += ",\"k\":\"point\"";
    std::string note;
    if (p.port >= 0) {
      const PortRecord& port = ports[static_cast<std::size_t>(p.port)];
      if (auto it = pilotage.find(port.wpiNumber); it != pilotage.end()) note = pilotageNote(it->second, port.name);
    }
    if (!p.category.empty()) note = "For " + p.category + (note.empty() ? std::string() : ". " + note);
    if (!note.empty()) {
      out += ",\"i\":";
      appendJsonString(out, note);
    }
    out += ",\"a\":0,\"z\":";
    out += p.port >= 0 ? "2" : "3";
    out += ",\"q\":\"medium\",\"p\":";
    appendJsonString(out, "osm:" + p.osmId);
    if (p.port >= 0) {
      out += ",\"s\":";
      appendJsonString(out, ports[static_cast<std::size_t>(p.port)].id);
    }
    out += '}';
  }
  out += "]}";
  return out;
}

std::string writeFacilityTable(const std::vector<PilotPlace>& places, const std::vector<PortRecord>& ports) {
  std::map<std::string, std::vector<const PilotPlace*>> byPort;
  for (const PilotPlace& p : places)
    if (p.port >= 0) byPort[ports[static_cast<std::size_t>(p.port)].id].push_back(&p);
  std::string out = "{";
  bool firstPort = true;
  for (auto& [portId, list] : byPort) {
    std::stable_sort(list.begin(), list.end(), [](const PilotPlace* a, const PilotPlace* b) { return a->portNm < b->portNm; });
    if (!firstPort) out += ',';
    firstPort = false;
    appendJsonString(out, portId);
    out += ":[";
    for (std::size_t i = 0; i < list.size(); ++i) {
      const PilotPlace& p = *list[i];
      if (i) out += ',';
      out += "{\"id\":";
      appendJsonString(out, pilotFacilityId(p.osmId));
      out += ",\"n\":";
      appendJsonString(out, p.name.empty() ? "Pilot boarding place" : p.name);
      out += ",\"la\":";
      appendFixed(out, p.lat, 5);
      out += ",\"lo\":";
      appendFixed(out, p.lon, 5);
      out += ",\"t\":[\"pilot\"]}";
    }
    out += ']';
  }
  out += '}';
  return out;
}

// ---- NAVTEX ----

std::string navtexLanguage(std::string_view code) {
  static const std::map<std::string, std::string> names{
      {"EE", "English"}, {"SS", "Spanish"}, {"FF", "French"}, {"PP", "Portuguese"}, {"DD", "German"},
      {"II", "Italian"}, {"GK", "Greek"},   {"CC", "Chinese"}, {"KO", "Korean"},    {"IS", "Icelandic"},
      {"RO", "Romanian"}};
  std::string out;
  std::string_view rest = code;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string part = upper(trim(rest.substr(0, slash)));
    auto it = names.find(part);
    if (it == names.end()) return {};
    out += (out.empty() ? "" : " / ") + it->second;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return out;
}

std::string writeNavtexJson(std::string_view stationsCsv, std::string_view scheduleCsv, const RadioCountries& countries,
                            std::string_view generated) {
  std::map<std::string, std::string> slots;
  {
    const Table s = readTable(scheduleCsv);
    const std::size_t b = s.col("b1"), t = s.col("start_times_utc");
    for (const auto& row : s.rows) slots[upper(cell(row, b))] = cell(row, t);
  }
  const Table t = readTable(stationsCsv);
  const std::size_t cName = t.col("name"), cCountry = t.col("country"), cCode = t.col("src_country_code"),
                    cFreq = t.col("freq_khz"), cB1 = t.col("b1"), cLat = t.col("lat"), cLon = t.col("lon"),
                    cArea = t.col("navarea"), cLang = t.col("language_code");
  struct Service {
    double f;
    std::string b, times, lang;
  };
  struct Station {
    std::string name, country, navarea;
    double lat, lon;
    std::vector<Service> services;
  };
  std::vector<Station> stations;
  for (const auto& row : t.rows) {
    const std::string name = cell(row, cName);
    const double lat = number(cell(row, cLat)), lon = number(cell(row, cLon)), f = number(cell(row, cFreq));
    const std::string b1 = upper(cell(row, cB1));
    if (name.empty() || !geo::validPosition(lat, lon) || !std::isfinite(f) || b1.size() != 1) continue;
    auto it = std::find_if(stations.begin(), stations.end(),
                           [&](const Station& s) { return s.name == name && s.lat == lat && s.lon == lon; });
    if (it == stations.end()) {
      stations.push_back(Station{name, countries.lookup(cell(row, cCode), cell(row, cCountry)), cell(row, cArea), lat, lon, {}});
      it = stations.end() - 1;
    }
    auto slot = slots.find(b1);
    it->services.push_back(Service{f, b1, slot == slots.end() ? std::string() : slot->second, navtexLanguage(cell(row, cLang))});
  }
  std::string out = "{\"generated\":";
  appendJsonString(out, generated);
  out += ",\"attribution\":[";
  appendAttribution(out, "NAVTEX station list of fldigi 4.1.23 (Debian package, 2022)", "GPL-3.0+",
                    "https://sources.debian.org/src/fldigi/4.1.23-1/");
  out += ',';
  appendAttribution(out, "Transmission times: the usual slot of each B1 letter (IMO NAVTEX Manual)", "facts", "");
  out += "],\"credits\":[0,1],\"navtex\":[";
  for (std::size_t i = 0; i < stations.size(); ++i) {
    const Station& s = stations[i];
    if (i) out += ',';
    out += "{\"n\":";
    appendJsonString(out, s.name);
    out += ",\"c\":";
    appendJsonString(out, s.country);
    out += ",\"la\":";
    appendFixed(out, s.lat, 4);
    out += ",\"lo\":";
    appendFixed(out, s.lon, 4);
    out += ",\"na\":";
    appendJsonString(out, s.navarea);
    out += ",\"sv\":[";
    for (std::size_t k = 0; k < s.services.size(); ++k) {
      const Service& v = s.services[k];
      if (k) out += ',';
      out += "{\"f\":";
      appendFixed(out, v.f, 1);
      out += ",\"b\":";
      appendJsonString(out, v.b);
      out += ",\"t\":";
      appendJsonString(out, v.times);
      if (!v.lang.empty()) {
        out += ",\"lg\":";
        appendJsonString(out, v.lang);
      }
      out += '}';
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

// ---- DSC ----

std::string writeDscJson(std::string_view coastCsv, const RadioCountries& countries, std::string_view generated) {
  const Table t = readTable(coastCsv);
  const std::size_t cM = t.col("mmsi"), cC = t.col("country"), cN = t.col("name"), cLa = t.col("lat"), cLo = t.col("lon");
  std::string out = "{\"generated\":";
  appendJsonString(out, generated);
  out += ",\"attribution\":[";
  appendAttribution(out, "YaDDNet coast station list V6.0 (2025-11-16), crowd-sourced", "not stated",
                    "https://github.com/vk4tmz/pa2ohh-dsc-hfsnoop");
  out += "],\"credits\":[0],\"stations\":[";
  bool first = true;
  std::set<std::string> seen;
  for (const auto& row : t.rows) {
    const std::string mmsi = cell(row, cM), name = cell(row, cN);
    const double lat = number(cell(row, cLa)), lon = number(cell(row, cLo));
    const bool coast = mmsi.size() == 9 && mmsi.rfind("00", 0) == 0 && mmsi[2] != '0' &&
                       std::all_of(mmsi.begin(), mmsi.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!coast || name.empty() || lower(name).find("test") != std::string::npos) continue;
    if (!geo::validPosition(lat, lon) || (lat == 0 && lon == 0) || !seen.insert(mmsi).second) continue;
    if (!first) out += ',';
    first = false;
    out += "{\"n\":";
    appendJsonString(out, name);
    out += ",\"c\":";
    appendJsonString(out, countries.lookup(cell(row, cC)));
    out += ",\"m\":";
    appendJsonString(out, mmsi);
    out += ",\"la\":";
    appendFixed(out, lat, 4);
    out += ",\"lo\":";
    appendFixed(out, lon, 4);
    out += ",\"pq\":\"crowd\"}";
  }
  out += "]}";
  return out;
}

}  // namespace korvanta::databuild

#include "routeing_measures.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <regex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "json_text.hpp"

namespace korvanta::databuild {
namespace {

using nlohmann::json;

constexpr int kDecimals = 6;

std::string text(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

std::vector<geo::LonLat> readLine(const json& coords) {
  std::vector<geo::LonLat> line;
  if (!coords.is_array()) throw std::runtime_error("a routeing geometry has no coordinates");
  for (const json& pos : coords) {
    if (!pos.is_array() || pos.size() < 2 || !pos[0].is_number() || !pos[1].is_number())
      throw std::runtime_error("a routeing position is not a pair of numbers");
    line.push_back({pos[0].get<double>(), pos[1].get<double>()});
  }
  return line;
}

void count(RouteingReadStats* stats, const char* reason) {
  if (stats) ++stats->dropped[reason];
}

bool closedLine(const std::vector<geo::LonLat>& line) { return line.size() >= 4 && line.front() == line.back(); }

// OSM seamark type → kind; empty when the way is not a routeing measure.
std::string osmKind(const std::string& type) {
  static const std::map<std::string, std::string> kinds = {
      {"separation_lane", "lane"},       {"separation_boundary", "boundary"},
      {"separation_zone", "zone"},       {"separation_line", "separation_line"},
      {"inshore_traffic_zone", "itz"},   {"separation_roundabout", "roundabout"},
      {"separation_crossing", "crossing"}};
  auto it = kinds.find(type);
  return it == kinds.end() ? std::string{} : it->second;
}

// A lane's principal axis through the mean of its outer ring, drawn over the middle 70 % of
// its extent and pointing within 90° of `bearing`.
std::vector<geo::LonLat> principalAxis(const std::vector<geo::LonLat>& ring, double bearing) {
  if (ring.size() < 3) return {};
  const std::size_t n = closedLine(ring) ? ring.size() - 1 : ring.size();
  double mx = 0, my = 0;
  const double ref = ring.front().lon;
  for (std::size_t i = 0; i < n; ++i) {
    mx += geo::nearestLon(ring[i].lon, ref);
    my += ring[i].lat;
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  const double c = std::cos(my * M_PI / 180.0);
  double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = (geo::nearestLon(ring[i].lon, ref) - mx) * c, y = ring[i].lat - my;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);  // from east, counter-clockwise
  double ex = std::cos(angle), ny = std::sin(angle);
  const double b = bearing * M_PI / 180.0;
  if (ex * std::sin(b) + ny * std::cos(b) < 0) ex = -ex, ny = -ny;
  double lo = 0, hi = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = (geo::nearestLon(ring[i].lon, ref) - mx) * c * ex + (ring[i].lat - my) * ny;
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  auto at = [&](double t) { return geo::LonLat{geo::wrapLon(mx + t * ex / c), my + t * ny}; };
  return {at(lo * 0.7), at(hi * 0.7)};
}

std::string noaaKind(const std::string& objl, const std::string& theme) {
  if (objl == "148") return "lane";
  if (objl == "150") return "zone";
  if (objl == "152") return "two_way";
  if (objl == "41") return "dw_route";
  if (objl == "96") return "precautionary";
  if (objl == "109") return "recommended";
  if (objl == "51") return "area";  // safety fairways
  if (objl == "112" && theme == "Area to be Avoided") return "atba";
  return {};
}

// The regulation or IMO document named in NOAA's INFORM text, if any.
std::string documentRef(const std::string& inform) {
  static const std::regex pattern(R"((33 CFR [0-9]+(\.[0-9]+)*)|((MSC )?(IMO )?SN\.1/Circ\. ?[0-9]+))");
  std::smatch m;
  return std::regex_search(inform, m, pattern) ? m.str() : std::string{};
}

std::string noaaName(const std::string& objnam, const std::string& inform) {
  if (!objnam.empty() && objnam != "None") return objnam;
  std::string name = inform.substr(0, inform.find(':'));
  if (name.size() > 80) return {};
  return name;
}

struct Box {
  double west = 1e9, south = 1e9, east = -1e9, north = -1e9;
  void add(const geo::LonLat& p) {
    west = std::min(west, p.lon), east = std::max(east, p.lon);
    south = std::min(south, p.lat), north = std::max(north, p.lat);
  }
  bool holds(const geo::LonLat& p, double margin) const {
    return p.lat >= south - margin && p.lat <= north + margin && p.lon >= west - margin && p.lon <= east + margin;
  }
};

void appendLine(std::string& out, const std::vector<geo::LonLat>& line) {
  out += '[';
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i) out += ',';
    out += '[';
    appendFixed(out, line[i].lon, kDecimals);
    out += ',';
    appendFixed(out, line[i].lat, kDecimals);
    out += ']';
  }
  out += ']';
}

void appendField(std::string& out, const char* key, const std::string& value) {
  if (value.empty()) return;
  out += ",\"";
  out += key;
  out += "\":";
  appendJsonString(out, value);
}

struct Source {
  const char* id;
  const char* name;
  const char* publisher;
  const char* licence;
  const char* attribution;
};

constexpr std::array<Source, 2> kSources = {{
    {"osm", "OpenStreetMap", "OpenStreetMap contributors (seamark tagging)", "ODbL 1.0",
     "© OpenStreetMap contributors (ODbL)"},
    {"noaa", "NOAA Office of Coast Survey", "National Oceanic and Atmospheric Administration",
     "US public domain", "NOAA Office of Coast Survey, Shipping Fairways, Lanes and Zones (2020)"},
}};

}  // namespace

std::optional<double> boundBearing(const std::string& source) {
  std::string t;
  for (char ch : source) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (std::isalpha(u)) t += static_cast<char>(std::tolower(u));
  }
  static const std::array<std::pair<const char*, double>, 8> words = {{
      {"northeastbound", 45}, {"southeastbound", 135}, {"southwestbound", 225}, {"northwestbound", 315},
      {"northbound", 0},      {"eastbound", 90},       {"southbound", 180},     {"westbound", 270},
  }};
  for (const auto& [word, bearing] : words)
    if (t.find(word) != std::string::npos) return bearing;
  return std::nullopt;
}

std::vector<RouteingMeasure> readOsmRouteing(const json& document, RouteingReadStats* stats) {
  std::vector<RouteingMeasure> out;
  for (const json& feature : document.value("features", json::array())) {
    if (stats) ++stats->read;
    const json& props = feature.at("properties");
    if (props.contains("flags") && props["flags"].is_array() && !props["flags"].empty()) {
      const std::string flag = props["flags"][0].is_string() ? props["flags"][0].get<std::string>() : "";
      count(stats, flag.find("inland") != std::string::npos ? "inland canal way" : "not from OpenStreetMap");
      continue;
    }
    const std::string kind = osmKind(text(props, "seamark_type"));
    if (kind.empty()) {
      count(stats, "not a routeing measure");
      continue;
    }
    const json& geometry = feature.at("geometry");
    if (text(geometry, "type") != "LineString") {
      count(stats, "not a line");
      continue;
    }
    RouteingMeasure m;
    m.id = text(props, "id");
    m.kind = kind;
    m.source = "osm";
    m.name = text(props, "name");
    std::vector<geo::LonLat> line = readLine(geometry.at("coordinates"));
    if (line.size() < 2) {
      count(stats, "fewer than two points");
      continue;
    }
    const json tags = props.value("tags", json::object());
    if (m.name.empty()) m.name = text(tags, "seamark:name");
    m.scheme = text(tags, "ref:imo");
    const bool closed = closedLine(line);
    // Closed zones, traffic zones and roundabouts are areas; a closed lane way has no direction.
    m.area = closed && (kind == "zone" || kind == "itz" || kind == "roundabout" || kind == "lane");
    if (kind == "lane" && !closed) {
      m.directed = true;
      const geo::LonLat& a = line.front();
      const geo::LonLat& b = line.back();
      m.bearing = std::round(geo::initialCourse({a.lat, a.lon}, {b.lat, b.lon}));
    }
    m.parts.push_back(std::move(line));
    out.push_back(std::move(m));
    if (stats) ++stats->kept;
  }
  return out;
}

std::vector<RouteingMeasure> readNoaaRouteing(const json& document, RouteingReadStats* stats) {
  std::vector<RouteingMeasure> out;
  std::size_t index = 0;
  for (const json& feature : document.value("features", json::array())) {
    ++index;
    if (stats) ++stats->read;
    const json& props = feature.at("properties");
    const std::string kind = noaaKind(text(props, "OBJL"), text(props, "THEMELAYER"));
    if (kind.empty()) {
      count(stats, "environmental zone");
      continue;
    }
    const json& geometry = feature.at("geometry");
    const std::string type = text(geometry, "type");
    std::vector<json> polygons;
    if (type == "Polygon") polygons.push_back(geometry.at("coordinates"));
    else if (type == "MultiPolygon") for (const json& p : geometry.at("coordinates")) polygons.push_back(p);
    if (polygons.empty()) {
      count(stats, "not an area");
      continue;
    }
    const std::string inform = text(props, "INFORM");
    const std::string name = noaaName(text(props, "OBJNAM"), inform);
    for (std::size_t k = 0; k < polygons.size(); ++k) {
      RouteingMeasure m;
      m.id = "noaa:" + std::to_string(index) + (polygons.size() > 1 ? "." + std::to_string(k + 1) : "");
      m.kind = kind;
      m.area = true;
      m.source = "noaa";
      m.name = name;
      m.ref = documentRef(inform);
      for (const json& ring : polygons[k]) m.parts.push_back(readLine(ring));
      if (m.parts.empty() || m.parts.front().size() < 4) {
        count(stats, "degenerate ring");
        continue;
      }
      if (kind == "lane" || kind == "two_way" || kind == "dw_route") {
        if (auto bearing = boundBearing(name + " " + inform)) {
          m.directed = true;
          m.bearing = *bearing;
          m.axis = principalAxis(m.parts.front(), *bearing);
        }
      }
      out.push_back(std::move(m));
      if (stats) ++stats->kept;
    }
  }
  return out;
}

std::vector<RouteingMeasure> mergeRouteing(std::vector<RouteingMeasure> osm, std::vector<RouteingMeasure> noaa,
                                           double marginDeg, std::size_t* droppedOsm) {
  std::vector<Box> covered;
  std::vector<std::size_t> owner;
  for (std::size_t i = 0; i < noaa.size(); ++i) {
    const std::string& k = noaa[i].kind;
    if (k != "lane" && k != "zone" && k != "two_way" && k != "dw_route" && k != "precautionary") continue;
    Box box;
    for (const auto& p : noaa[i].parts.front()) box.add(p);
    covered.push_back(box);
    owner.push_back(i);
  }
  std::vector<RouteingMeasure> out;
  std::vector<bool> preferred(noaa.size(), false);
  std::size_t dropped = 0;
  for (auto& m : osm) {
    bool inside = false;
    for (std::size_t b = 0; b < covered.size() && !inside; ++b) {
      for (const auto& part : m.parts) {
        if (std::any_of(part.begin(), part.end(), [&](const geo::LonLat& p) { return covered[b].holds(p, marginDeg); })) {
          inside = true;
          preferred[owner[b]] = true;
          break;
        }
      }
    }
    if (inside) ++dropped;
    else out.push_back(std::move(m));
  }
  for (std::size_t i = 0; i < noaa.size(); ++i) {
    if (preferred[i]) noaa[i].flags.push_back("preferred over osm");
    out.push_back(std::move(noaa[i]));
  }
  if (droppedOsm) *droppedOsm = dropped;
  return out;
}

std::string writeRouteingDocument(const std::vector<RouteingMeasure>& measures, const std::string& generated) {
  std::map<std::string, std::size_t> bySource, byKind;
  for (const auto& m : measures) ++bySource[m.source], ++byKind[m.kind];
  std::string out;
  out += "{\"schema_version\":1,\"generated\":";
  appendJsonString(out, generated);
  out += ",\"note\":";
  appendJsonString(out,
                   "IMO routeing measures merged from OpenStreetMap seamarks and the NOAA Office of Coast Survey "
                   "layer; in US waters the NOAA measures are kept. Not for navigation: check against official "
                   "charts and the IMO Ships' Routeing.");
  out += ",\n\"sources\":[";
  std::string attribution;
  for (std::size_t i = 0; i < kSources.size(); ++i) {
    const Source& s = kSources[i];
    if (i) out += ',';
    out += "{\"id\":";
    appendJsonString(out, s.id);
    out += ",\"name\":";
    appendJsonString(out, s.name);
    out += ",\"publisher\":";
    appendJsonString(out, s.publisher);
    out += ",\"licence\":";
    appendJsonString(out, s.licence);
    out += ",\"attribution\":";
    appendJsonString(out, s.attribution);
    out += '}';
    if (i) attribution += " · ";
    attribution += s.attribution;
  }
  out += "],\n\"attribution\":";
  appendJsonString(out, attribution);
  out += ",\n\"counts\":{\"features\":" + std::to_string(measures.size());
  for (const auto& [label, table] : {std::pair{"by_source", &bySource}, std::pair{"by_kind", &byKind}}) {
    out += ",\"";
    out += label;
    out += "\":{";
    bool first = true;
    for (const auto& [key, n] : *table) {
      if (!first) out += ',';
      first = false;
      appendJsonString(out, key);
      out += ':' + std::to_string(n);
    }
    out += '}';
  }
  out += "},\n\"features\":[";
  for (std::size_t i = 0; i < measures.size(); ++i) {
    const RouteingMeasure& m = measures[i];
    out += i ? ",\n" : "\n";
    out += "{\"id\":";
    appendJsonString(out, m.id);
    out += ",\"kind\":";
    appendJsonString(out, m.kind);
    out += m.area ? ",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[" : ",\"geometry\":{\"type\":\"LineString\",\"coordinates\":";
    for (std::size_t k = 0; k < m.parts.size(); ++k) {
      if (k) out += ',';
      appendLine(out, m.parts[k]);
      if (!m.area) break;
    }
    out += m.area ? "]}" : "}";
    if (m.directed) out += ",\"directed\":true";
    if (!m.axis.empty()) {
      out += ",\"axis\":{\"type\":\"LineString\",\"coordinates\":";
      appendLine(out, m.axis);
      out += '}';
    }
    if (m.bearing) {
      out += ",\"bearing\":";
      appendFixed(out, *m.bearing, 1);
    }
    appendField(out, "name", m.name);
    appendField(out, "scheme", m.scheme);
    appendField(out, "ref", m.ref);
    appendField(out, "source", m.source);
    if (!m.flags.empty()) {
      out += ",\"flags\":[";
      for (std::size_t f = 0; f < m.flags.size(); ++f) {
        if (f) out += ',';
        appendJsonString(out, m.flags[f]);
      }
      out += ']';
    }
    out += '}';
  }
  out += "\n]}\n";
  return out;
}

}  // namespace korvanta::databuild

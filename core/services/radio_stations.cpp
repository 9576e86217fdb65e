#include "services/radio_stations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

namespace korvanta::services {
namespace {

using nlohmann::json;

std::string text(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<double> num(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

bool flag(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return false;
}

std::vector<Attribution> attributions(const json& doc) {
  std::vector<Attribution> out;
  if (auto it = doc.find("attribution"); it != doc.end() && it->is_array())
    for (const json& a : *it)
      if (a.is_object()) out.push_back({text(a, "text"), text(a, "licence"), text(a, "url")});
  return out;
}

std::vector<int> credits(const json& doc) {
  std::vector<int> out;
  if (auto it = doc.find("credits"); it != doc.end() && it->is_array())
    for (const json& c : *it)
      if (c.is_number_integer()) out.push_back(c.get<int>());
  return out;
}

std::optional<json> parseDoc(std::string_view bytes, const char* listName, const char* key, std::string* error) {
  json doc = json::parse(bytes, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    if (error) *error = std::string("The ") + listName + " is not valid JSON.";
    return std::nullopt;
  }
  if (auto it = doc.find(key); it == doc.end() || !it->is_array()) {
    if (error) *error = std::string("The ") + listName + " has no station list.";
    return std::nullopt;
  }
  return doc;
}

std::string numberText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::string s = buf;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

// The least distance from a point to the route and the first route position whose leg comes
// within `reach` of it (none when no leg does).
struct Nearness {
  double nearest = std::numeric_limits<double>::infinity();
  std::optional<std::size_t> first;
};

Nearness nearness(const std::vector<geo::LonLat>& coords, double lat, double lon, double reach) {
  Nearness n;
  const geo::LatLon p{lat, lon};
  for (std::size_t i = 0; i < coords.size(); ++i) {
    double d = geo::gcDistanceNm(lat, lon, coords[i].lat, coords[i].lon);
    if (i + 1 < coords.size()) {
      const geo::ClosestOnLeg c = geo::closestOnLeg(p, {coords[i].lat, coords[i].lon}, {coords[i + 1].lat, coords[i + 1].lon}, true);
      d = std::min(d, c.nm);
    }
    n.nearest = std::min(n.nearest, d);
    if (!n.first && d <= reach) n.first = i;
  }
  return n;
}

// A quick bound: no route position lies within reach + the longest leg of the station.
bool farFromRoute(const std::vector<geo::LonLat>& coords, double lat, double lon, double reach, double longestLeg) {
  for (const geo::LonLat& c : coords)
    if (geo::gcDistanceNm(lat, lon, c.lat, c.lon) <= reach + longestLeg) return false;
  return true;
}

double longestLeg(const std::vector<geo::LonLat>& coords) {
  double out = 0;
  for (std::size_t i = 0; i + 1 < coords.size(); ++i)
    out = std::max(out, geo::gcDistanceNm(coords[i].lat, coords[i].lon, coords[i + 1].lat, coords[i + 1].lon));
  return out;
}

void sortByRoute(std::vector<StationOnRoute>& out) {
  std::stable_sort(out.begin(), out.end(), [](const StationOnRoute& a, const StationOnRoute& b) {
    if (a.firstPos != b.firstPos) return a.firstPos < b.firstPos;
    return a.nearestNm < b.nearestNm;
  });
}

}  // namespace

std::optional<NavtexList> parseNavtexList(std::string_view bytes, std::string* error) {
  auto doc = parseDoc(bytes, "NAVTEX station list", "navtex", error);
  if (!doc) return std::nullopt;
  NavtexList out;
  out.generated = text(*doc, "generated");
  out.attribution = attributions(*doc);
  out.credits = credits(*doc);
  for (const json& s : doc->at("navtex")) {
    if (!s.is_object()) continue;
    NavtexStation st{text(s, "n"), text(s, "c"), text(s, "na"), num(s, "la").value_or(NAN), num(s, "lo").value_or(NAN), {}};
    if (!geo::validPosition(st.la, st.lo)) continue;
    if (auto it = s.find("sv"); it != s.end() && it->is_array())
      for (const json& v : *it) {
        if (!v.is_object() || !num(v, "f")) continue;
        NavtexService sv;
        sv.f = *num(v, "f");
        sv.b = text(v, "b");
        sv.t = text(v, "t");
        sv.tx = flag(v, "tx");
        sv.r = num(v, "r");
        sv.lg = text(v, "lg");
        sv.st = text(v, "st");
        sv.sd = text(v, "sd");
        sv.sa = static_cast<int>(num(v, "sa").value_or(0));
        sv.sn = text(v, "sn");
        st.sv.push_back(std::move(sv));
      }
    out.stations.push_back(std::move(st));
  }
  return out;
}

std::optional<DscList> parseDscList(std::string_view bytes, std::string* error) {
  auto doc = parseDoc(bytes, "DSC coast station list", "stations", error);
  if (!doc) return std::nullopt;
  DscList out;
  out.generated = text(*doc, "generated");
  out.attribution = attributions(*doc);
  out.credits = credits(*doc);
  if (auto it = doc->find("window"); it != doc->end() && it->is_object())
    out.window = DscWindow{text(*it, "from"), text(*it, "to"), static_cast<int>(num(*it, "receivers").value_or(0)),
                           static_cast<int>(num(*it, "calls").value_or(0)), num(*it, "hours").value_or(0)};
  for (const json& s : doc->at("stations")) {
    if (!s.is_object()) continue;
    DscStation d;
    d.n = text(s, "n");
    d.c = text(s, "c");
    d.m = text(s, "m");
    d.la = num(s, "la").value_or(NAN);
    d.lo = num(s, "lo").value_or(NAN);
    if (!geo::validPosition(d.la, d.lo)) continue;
    d.pq = text(s, "pq");
    if (auto k = num(s, "k")) d.k = static_cast<int>(*k);
    if (auto ok = num(s, "ok")) d.ok = static_cast<int>(*ok);
    if (auto it = s.find("bb"); it != s.end() && it->is_array())
      for (const json& f : *it)
        if (f.is_number()) d.bb.push_back(f.get<double>());
    d.mf = flag(s, "mf");
    d.hf = text(s, "hf");
    d.w = text(s, "w");
    d.automated = flag(s, "auto");
    d.pb = num(s, "pb");
    out.stations.push_back(std::move(d));
  }
  return out;
}

std::string statusLabel(std::string_view st) {
  static const std::map<std::string_view, std::string_view> labels{
      {"operational", "On air"}, {"trial", "Under trial"}, {"suspended", "Suspended"},
      {"off", "Off air"},        {"planned", "Planned"},   {"unknown", "Status unknown"}};
  if (st.empty()) return "Status " + std::string(kNotPublished);
  auto it = labels.find(st);
  return it == labels.end() ? std::string("Status unknown") : std::string(it->second);
}

bool serviceLive(const NavtexService& s) { return s.st == "operational" || s.st == "trial"; }

std::optional<NavtexBand> navtexBandOf(std::string_view t) {
  if (t == "intl") return NavtexBand::Intl;
  if (t == "local") return NavtexBand::Local;
  if (t == "both") return NavtexBand::Both;
  return std::nullopt;
}

std::optional<NavtexStation> filterBand(const NavtexStation& s, NavtexBand band) {
  NavtexStation out = s;
  if (band != NavtexBand::Both)
    std::erase_if(out.sv, [&](const NavtexService& v) { return (v.f == 518) != (band == NavtexBand::Intl); });
  if (out.sv.empty()) return std::nullopt;
  return out;
}

double reachNm(const NavtexStation& s) {
  double best = 0;
  for (const NavtexService& v : s.sv)
    if (serviceLive(v) && v.r && *v.r > best) best = *v.r;
  return best > 0 ? best : kDefaultReachNm;
}

bool reachDeclared(const NavtexStation& s) {
  return std::any_of(s.sv.begin(), s.sv.end(), [](const NavtexService& v) { return serviceLive(v) && v.r && *v.r > 0; });
}

const std::array<ColourPair, 17> kNavtexPalette{{
    {"#22d3ee", "#0891b2"}, {"#a78bfa", "#7c3aed"}, {"#f472b6", "#db2777"}, {"#34d399", "#059669"},
    {"#fbbf24", "#d97706"}, {"#60a5fa", "#2563eb"}, {"#fb7185", "#e11d48"}, {"#a3e635", "#65a30d"},
    {"#fb923c", "#ea580c"}, {"#2dd4bf", "#0d9488"}, {"#c084fc", "#9333ea"}, {"#facc15", "#ca8a04"},
    {"#38bdf8", "#0284c7"}, {"#e879f9", "#c026d3"}, {"#4ade80", "#16a34a"}, {"#818cf8", "#4f46e5"},
    {"#f87171", "#dc2626"},
}};

std::vector<int> navtexColours(const std::vector<NavtexStation>& stations) {
  const std::size_t n = stations.size();
  std::vector<double> reach(n);
  for (std::size_t i = 0; i < n; ++i) reach[i] = reachNm(stations[i]);
  // Neighbours with their closeness ratio.
  std::vector<std::vector<std::pair<std::size_t, double>>> nb(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const double ratio = geo::gcDistanceNm(stations[i].la, stations[i].lo, stations[j].la, stations[j].lo) / (reach[i] + reach[j]);
      if (ratio < 1.6) {
        nb[i].emplace_back(j, ratio);
        nb[j].emplace_back(i, ratio);
      }
    }
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return nb[a].size() > nb[b].size(); });
  constexpr int kColours = static_cast<int>(kNavtexPalette.size());
  std::vector<int> colour(n, -1);
  std::array<int, kNavtexPalette.size()> used{};
  for (std::size_t s : order) {
    std::array<double, kNavtexPalette.size()> score;
    score.fill(std::numeric_limits<double>::infinity());
    for (const auto& [j, ratio] : nb[s])
      if (colour[j] >= 0) score[static_cast<std::size_t>(colour[j])] = std::min(score[static_cast<std::size_t>(colour[j])], ratio);
    int best = 0;
    for (int c = 1; c < kColours; ++c) {
      const auto ci = static_cast<std::size_t>(c), bi = static_cast<std::size_t>(best);
      if (score[ci] > score[bi] || (score[ci] == score[bi] && used[ci] < used[bi])) best = c;
    }
    colour[s] = best;
    ++used[static_cast<std::size_t>(best)];
  }
  return colour;
}

std::string frequencyLabel(double khz) {
  if (khz == 518) return "518 kHz · international";
  if (khz == 490) return "490 kHz · national";
  if (khz == 4209.5) return "4209.5 kHz · HF";
  return numberText(khz) + " kHz";
}

std::string b1Label(const NavtexStation& s) {
  std::vector<std::pair<double, std::string>> groups;
  for (const NavtexService& v : s.sv) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == v.f; });
    if (it == groups.end()) groups.emplace_back(v.f, v.b);
    else it->second += " " + v.b;
  }
  std::string out;
  for (const auto& g : groups) out += (out.empty() ? "" : " · ") + g.second;
  return out;
}

std::string navtexSubtitle(const NavtexStation& s) {
  std::string out = "NAVTEX · " + s.c;
  if (!s.na.empty()) out += " · NAVAREA " + s.na;
  return out;
}

std::string navtexCredits(const NavtexList& list) {
  std::string out;
  for (int i : list.credits)
    if (i >= 0 && static_cast<std::size_t>(i) < list.attribution.size())
      out += (out.empty() ? "" : "; ") + list.attribution[static_cast<std::size_t>(i)].text;
  return "NAVTEX stations: " + out;
}

std::optional<double> answerRate(const DscStation& s) {
  if (s.k && *s.k > 0) return static_cast<double>(s.ok.value_or(0)) / *s.k;
  if (s.automated) return 0.9;
  if (s.pb) return 0.35;
  return std::nullopt;
}

std::string rateColour(std::optional<double> rate) {
  if (!rate) return "#8496ad";
  struct Stop {
    double at;
    int r, g, b;
  };
  constexpr Stop stops[] = {{0.10, 0xe5, 0x48, 0x4d}, {0.35, 0xf5, 0x9e, 0x0b}, {0.65, 0x1f, 0xaa, 0x5f}};
  const double x = std::clamp(*rate, 0.10, 0.65);
  const Stop& a = x <= 0.35 ? stops[0] : stops[1];
  const Stop& b = x <= 0.35 ? stops[1] : stops[2];
  const double t = (x - a.at) / (b.at - a.at);
  auto mix = [&](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * t)); };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
  return buf;
}

std::string rateWords(const DscStation& s) {
  if (s.automated && !(s.k && *s.k > 0)) return "Always answers (automated)";
  if (s.pb && !(s.k && *s.k > 0)) return "Answers on " + numberText(*s.pb) + " kHz, per the operator";
  const std::optional<double> r = answerRate(s);
  if (!r) return "Not measured";
  if (*r >= 0.6) return "Usually answers";
  if (*r >= 0.35) return "Often answers";
  if (*r >= 0.15) return "Sometimes answers";
  return "Rarely answered";
}

std::string dscName(const DscStation& s) {
  const auto open = s.n.find(" (");
  if (open == std::string::npos || s.n.back() != ')') return s.n;
  return s.n.substr(0, open);
}

std::string dscDescription(const DscStation& s) {
  const auto open = s.n.find(" (");
  if (open == std::string::npos || s.n.back() != ')') return "MF/HF DSC coast station · " + s.c;
  return s.n.substr(open + 2, s.n.size() - open - 3);
}

std::vector<StationOnRoute> navtexOnRoute(const NavtexList& list, const std::vector<geo::LonLat>& coords, NavtexBand band) {
  std::vector<StationOnRoute> out;
  const double leg = longestLeg(coords);
  for (std::size_t i = 0; i < list.stations.size(); ++i) {
    const std::optional<NavtexStation> s = filterBand(list.stations[i], band);
    if (!s) continue;
    const double reach = reachNm(*s);
    if (farFromRoute(coords, s->la, s->lo, reach, leg)) continue;
    const Nearness n = nearness(coords, s->la, s->lo, reach);
    if (n.first) out.push_back({i, *n.first, n.nearest, reach, reachDeclared(*s)});
  }
  sortByRoute(out);
  return out;
}

std::vector<StationOnRoute> dscOnRoute(const DscList& list, const std::vector<geo::LonLat>& coords, double dscReachNm) {
  std::vector<StationOnRoute> out;
  const double leg = longestLeg(coords);
  for (std::size_t i = 0; i < list.stations.size(); ++i) {
    const DscStation& s = list.stations[i];
    if (farFromRoute(coords, s.la, s.lo, dscReachNm, leg)) continue;
    const Nearness n = nearness(coords, s.la, s.lo, dscReachNm);
    if (n.first) out.push_back({i, *n.first, n.nearest, dscReachNm, false});
  }
  sortByRoute(out);
  return out;
}

}  // namespace korvanta::services

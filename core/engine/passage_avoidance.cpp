#include "engine/passage_avoidance.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <set>
#include <unordered_map>

namespace korvanta::engine {

namespace {

constexpr std::array<ChokepointFamily, 12> kFamilies{{
    {"Via Suez Canal", "suez"},
    {"Via Panama Canal", "panama"},
    {"Via Strait of Malacca", "malacca"},
    {"Via Singapore Strait", "singapore"},
    {"Via Strait of Gibraltar", "gibraltar"},
    {"Via Bab-el-Mandeb", "mandeb"},
    {"Via Dover Strait", "dover"},
    {"Via Kiel Canal", "kiel"},
    {"Via Taiwan Strait", "taiwan"},
    {"Via Bering Strait", "bering"},
    {"Via Strait of Magellan", "magellan"},
    {"Via Corinth Canal", "corinth"},
}};

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool matches(const ChokepointFamily& f, std::string_view passage) {
  return lowerAscii(passage).find(f.keyword) != std::string::npos;
}

// Name order: letters compared without case, then the raw bytes.
bool nameLess(const std::string& a, const std::string& b) {
  const std::string la = lowerAscii(a);
  const std::string lb = lowerAscii(b);
  if (la != lb) return la < lb;
  return a < b;
}

}  // namespace

std::vector<std::string> mergePassageNames(std::span<const std::string> names) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    std::string m(mergedPassageName(n));
    if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(std::move(m));
  }
  return out;
}

std::vector<PassageGate> passageGates(const LaneGraph& graph) {
  std::vector<PassageGate> gates;
  std::unordered_map<std::string, std::size_t> at;
  for (const LaneGraphData::Location& loc : graph.passageLoc()) {
    const std::string name(mergedPassageName(loc.name));
    if (name != loc.name || at.count(name)) continue;  // a merged-away lock's own entry is dropped
    at.emplace(name, gates.size());
    gates.push_back({name, loc.pos.lat, loc.pos.lon});
  }
  // The remaining names: mean of their keys' end nodes.
  struct Mean {
    double lat = 0, lon = 0, firstLon = 0;
    int count = 0;
  };
  std::vector<Mean> means(graph.names().size());
  const auto passA = graph.passA();
  const auto passB = graph.passB();
  const auto passN = graph.passN();
  for (std::size_t k = 0; k < passN.size(); ++k) {
    const auto n = static_cast<std::size_t>(passN[k]);
    if (n >= means.size()) continue;
    for (const std::int32_t node : {passA[k], passB[k]}) {
      if (node == kNoNode) continue;
      const geo::LatLon p = graph.nodePos(node);
      Mean& m = means[n];
      if (m.count == 0) m.firstLon = p.lon;
      m.lat += p.lat;
      m.lon += geo::nearestLon(p.lon, m.firstLon);
      ++m.count;
    }
  }
  for (std::size_t n = 0; n < graph.names().size(); ++n) {
    const std::string& name = graph.names()[n];
    if (name.empty() || at.count(name)) continue;
    at.emplace(name, gates.size());
    const Mean& m = means[n];
    if (m.count == 0) {
      gates.push_back({name, 0, 0});
    } else {
      gates.push_back({name, m.lat / m.count, geo::wrapLon(m.lon / m.count)});
    }
  }
  std::sort(gates.begin(), gates.end(), [](const PassageGate& a, const PassageGate& b) { return nameLess(a.name, b.name); });
  return gates;
}

std::span<const ChokepointFamily> chokepointFamilyTable() { return kFamilies; }

std::vector<ChokepointFamily> chokepointFamilies(const LaneGraph& graph) {
  std::vector<ChokepointFamily> out;
  for (const ChokepointFamily& f : kFamilies) {
    if (std::any_of(graph.names().begin(), graph.names().end(), [&](const std::string& n) { return matches(f, n); })) {
      out.push_back(f);
    }
  }
  return out;
}

std::vector<std::string> familiesOf(std::span<const std::string> passages, std::span<const ChokepointFamily> families) {
  std::vector<std::string> out;
  for (const ChokepointFamily& f : families) {
    if (std::any_of(passages.begin(), passages.end(), [&](const std::string& p) { return matches(f, p); })) {
      out.emplace_back(f.text);
    }
  }
  return out;
}

std::string extraText(std::optional<double> extraNm, geo::DistanceUnit unit) {
  if (!extraNm) return {};
  if (*extraNm > kAltRouteMaxNm) {
    std::string text = "+";
    text += geo::distanceText(*extraNm, unit);
    return text;
  }
  return "alt route";
}

void ExtraDistanceMemo::useStops(const std::vector<RouteStop>& stops) {
  std::string key;
  for (const RouteStop& s : stops) {
    key += s.node;
    key += '@';
    key += positionKey(s.lat, s.lon);
    key += ';';
  }
  if (key != stopsKey_) {
    totals_.clear();
    stopsKey_ = std::move(key);
  }
}

std::optional<double> ExtraDistanceMemo::find(const std::string& blockedKey) const {
  const auto it = totals_.find(blockedKey);
  if (it == totals_.end()) return std::nullopt;
  return it->second;
}

std::optional<double> extraNm(VoyageRouter& router, const PricedRoute& route, std::string_view name,
                              ExtraDistanceMemo& memo) {
  memo.useStops(route.stops);
  std::vector<std::string> enlarged = route.blocked;
  if (std::find(enlarged.begin(), enlarged.end(), name) == enlarged.end()) enlarged.emplace_back(name);
  const std::string baseKey = blockedSetKey(route.blocked);
  const std::string key = blockedSetKey(enlarged);

  auto total = [&](const std::string& k, const std::vector<std::string>& set, bool useExtra) -> std::optional<double> {
    if (std::optional<double> hit = memo.find(k)) return hit;
    std::optional<double> t = useExtra ? router.extra(route.stops, route.blocked, name, route.legNm, route.legPassages)
                                       : router.nm(route.stops, set);
    if (t) memo.put(k, *t);
    return t;
  };
  if (!route.optimised) {
    if (!memo.find(baseKey)) memo.put(baseKey, route.totalNm);
    const std::optional<double> with = total(key, enlarged, true);
    if (!with) return std::nullopt;
    return *with - route.totalNm;
  }
  const std::optional<double> base = total(baseKey, route.blocked, false);
  const std::optional<double> with = total(key, enlarged, false);
  if (!base || !with) return std::nullopt;
  return *with - *base;
}

}  // namespace korvanta::engine

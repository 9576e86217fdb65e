#include "zones/risk_zones.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace korvanta::zones {
namespace {

using nlohmann::json;

constexpr std::array<ZoneCategory, 12> kCategories{{
    {"eca", "env", "ECA / SECA", "ECA (Emission Control Area)", "#2aa79b", 0.10, 1.1, true, "ECA", true, "Emission Control Area"},
    {"speed-zone", "env", "Whale speed zones", "Whale speed limit (10 kn)", "#0ea5e9", 0.10, 1.1, true, "WHL", false,
     "Whale speed limit, 10 kn in season"},
    {"hfo-ban", "env", "HFO bans", "Heavy fuel oil ban", "#eab308", 0.10, 1.1, true, "HFO", false,
     "Heavy fuel oil ban (MARPOL Annex I reg 43A)"},
    {"scrubber-ban", "env", "Scrubber bans", "Open-loop scrubber ban", "#c08457", 0.05, 1.1, true, "SCR", false,
     "No open-loop scrubber wash water"},
    {"special-area", "env", "MARPOL Special Areas", "MARPOL Special Areas", "#8b5cf6", 0.10, 1.1, true, "SA", true,
     "MARPOL Special Area"},
    {"pssa", "env", "PSSA", "PSSA (Sensitive Sea Area)", "#84cc16", 0.10, 1.1, false, "PSSA", true, "Particularly Sensitive Sea Area"},
    {"hra", "sec", "HRA", "HRA (High Risk Area)", "#e5484d", 0.16, 1.1, false, "HRA", true,
     "Former industry High Risk Area (withdrawn 2023)"},
    {"piracy", "sec", "Piracy hotspot", "Piracy hotspot", "#f76808", 0.16, 1.1, false, "PIR", true,
     "Piracy hotspot (Korvanta estimate, not an official area)"},
    {"war-risk", "sec", "War risk (JWC)", "War Risk Area (JWC)", "#d6409f", 0.05, 1.4, true, "WR", true,
     "JWC listed area (war risk insurance)"},
    {"warlike", "sec", "Warlike (ITF/IBF)", "Warlike (ITF/IBF)", "#a21caf", 0.05, 1.4, true, "WOA", true,
     "ITF/IBF warlike operations area"},
    {"vra", "sec", "VRA", "VRA (Voluntary Reporting)", "#f0a020", 0.05, 1.4, true, "VRA", true, "Voluntary Reporting Area"},
    {"corridor", "sec", "Transit corridor", "Transit corridor", "#3b9eff", 0.05, 1.4, true, "TC", true, "Transit corridor"},
}};

constexpr int kBands = 64;  // latitude bands per ring

std::string textOf(const json& o, const char* key, const std::string& where) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string() || it->get<std::string>().empty())
    throw std::invalid_argument(where + " lacks " + key);
  return it->get<std::string>();
}

std::optional<std::string> optionalText(const json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// Signed planar area of a closed ring, square degrees.
double ringArea(const std::vector<geo::LonLat>& r) {
  double a = 0;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) a += r[i].lon * r[i + 1].lat - r[i + 1].lon * r[i].lat;
  return a / 2;
}

ZoneRing makeRing(std::vector<geo::LonLat> pts) {
  if (pts.size() >= 2 && !(pts.front() == pts.back())) pts.push_back(pts.front());
  ZoneRing r;
  bool jumps = false;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) jumps = jumps || std::abs(pts[i + 1].lon - pts[i].lon) > 180;
  if (jumps) {
    // Unwrapped, a ring that crosses ±180 closes again; one that runs round the globe does not
    // and is already a plain polygon as written.
    std::vector<geo::LonLat> u = pts;
    for (std::size_t i = 1; i < u.size(); ++i) u[i].lon = geo::nearestLon(u[i].lon, u[i - 1].lon);
    if (std::abs(u.back().lon - u.front().lon) < 180) {
      u.back() = u.front();
      pts = std::move(u);
      r.continuous = true;
    }
  }
  r.pts = std::move(pts);
  r.south = 90;
  r.north = -90;
  for (const geo::LonLat& p : r.pts) r.south = std::min(r.south, p.lat), r.north = std::max(r.north, p.lat);
  if (r.pts.size() < 2) return r;
  r.bandDeg = std::max((r.north - r.south) / kBands, 1e-9);
  std::vector<std::vector<std::uint32_t>> bands(kBands);
  const auto band = [&](double lat) { return std::clamp(static_cast<int>((lat - r.south) / r.bandDeg), 0, kBands - 1); };
  for (std::size_t i = 0; i + 1 < r.pts.size(); ++i) {
    const auto [lo, hi] = std::minmax(r.pts[i].lat, r.pts[i + 1].lat);
    for (int b = band(lo); b <= band(hi); ++b) bands[static_cast<std::size_t>(b)].push_back(static_cast<std::uint32_t>(i));
  }
  r.bandStart.push_back(0);
  for (const auto& b : bands) {
    r.bandEdges.insert(r.bandEdges.end(), b.begin(), b.end());
    r.bandStart.push_back(static_cast<std::uint32_t>(r.bandEdges.size()));
  }
  return r;
}

bool inRing(const ZoneRing& r, double lat, double lon) {
  if (r.pts.size() < 4 || lat < r.south || lat > r.north) return false;
  const int b = std::clamp(static_cast<int>((lat - r.south) / r.bandDeg), 0, kBands - 1);
  const auto crossings = [&](double x) {
    bool inside = false;
    for (std::uint32_t k = r.bandStart[static_cast<std::size_t>(b)]; k < r.bandStart[static_cast<std::size_t>(b) + 1]; ++k) {
      const geo::LonLat a = r.pts[r.bandEdges[k]], c = r.pts[r.bandEdges[k] + 1];
      if ((a.lat > lat) != (c.lat > lat) && x < (c.lon - a.lon) * (lat - a.lat) / (c.lat - a.lat) + a.lon) inside = !inside;
    }
    return inside;
  };
  if (!r.continuous) return crossings(lon);
  return crossings(lon) || crossings(lon + 360) || crossings(lon - 360);
}

}  // namespace

std::span<const ZoneCategory> zoneCategories() { return kCategories; }

const ZoneCategory* zoneCategory(std::string_view id) {
  for (const ZoneCategory& c : kCategories) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

int categoryOrder(std::string_view id) {
  for (std::size_t i = 0; i < kCategories.size(); ++i) {
    if (kCategories[i].id == id) return static_cast<int>(i);
  }
  return static_cast<int>(kCategories.size());
}

std::string_view annexLabel(std::string_view annex) {
  if (annex == "I") return "MARPOL Annex I — oil discharge restrictions";
  if (annex == "II") return "MARPOL Annex II — noxious liquid substances";
  if (annex == "IV") return "MARPOL Annex IV — sewage discharge restrictions";
  if (annex == "V") return "MARPOL Annex V — garbage discharge restrictions";
  return "";
}

RiskZone makeRiskZone(std::string id, std::string label, std::string category, std::vector<std::vector<geo::LonLat>> rings) {
  RiskZone z;
  z.id = std::move(id);
  z.label = std::move(label);
  z.category = std::move(category);
  bool box = true;
  z.west = z.south = 1e9;
  z.east = z.north = -1e9;
  for (std::vector<geo::LonLat>& raw : rings) {
    for (geo::LonLat& p : raw) p.lon = p.lon == 180 ? 180 : geo::wrapLon(p.lon);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const bool closing = i + 1 == raw.size() && raw.size() > 1 && raw[i] == raw.front();
      if (!closing) {
        ++z.vertices;
        z.check += raw[i].lon + raw[i].lat;
      }
      if (i > 0 && std::abs(raw[i].lon - raw[i - 1].lon) > 180) box = false;
      z.west = std::min(z.west, raw[i].lon), z.east = std::max(z.east, raw[i].lon);
      z.south = std::min(z.south, raw[i].lat), z.north = std::max(z.north, raw[i].lat);
    }
    ZoneRing r = makeRing(std::move(raw));
    z.areaDeg2 += std::abs(ringArea(r.pts));
    z.rings.push_back(std::move(r));
  }
  z.hasBox = box && !z.rings.empty();
  return z;
}

bool riskZoneContains(const RiskZone& zone, double lat, double lon) {
  lon = geo::wrapLon(lon);
  if (zone.hasBox && (lat < zone.south || lat > zone.north || lon < zone.west || lon > zone.east)) return false;
  for (const ZoneRing& r : zone.rings) {
    if (inRing(r, lat, lon)) return true;
  }
  return false;
}

RiskZoneRead readRiskZones(std::string_view text) {
  RiskZoneRead out;
  try {
    const json doc = json::parse(text);
    if (!doc.is_object() || !doc.contains("list") || !doc["list"].is_array())
      throw std::invalid_argument("the zone table has no list of zones");
    RiskZoneSet& set = out.set;
    set.generatedAt = optionalText(doc, "generatedAt").value_or("");
    set.checkedAt = optionalText(doc, "checkedAt").value_or("");
    set.credit = optionalText(doc, "credit").value_or("");
    if (const auto it = doc.find("instruments"); it != doc.end() && it->is_array()) {
      for (const json& s : *it) {
        if (s.is_string()) set.instruments.push_back(s.get<std::string>());
      }
    }
    for (const json& z : doc["list"]) {
      if (!z.is_object()) throw std::invalid_argument("a zone is not an object");
      const std::string id = textOf(z, "id", "a zone");
      const std::string where = "zone " + id;
      const std::string category = textOf(z, "category", where);
      if (zoneCategory(category) == nullptr) throw std::invalid_argument(where + " has an unknown category \"" + category + "\"");
      const auto rings = z.find("rings");
      if (rings == z.end() || !rings->is_array() || rings->empty()) throw std::invalid_argument(where + " lacks rings");
      std::vector<std::vector<geo::LonLat>> rs;
      for (const json& ring : *rings) {
        if (!ring.is_array() || ring.size() < 4) throw std::invalid_argument(where + ": a ring needs at least 4 points");
        std::vector<geo::LonLat> r;
        for (const json& p : ring) {
          if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
            throw std::invalid_argument(where + ": a ring must be a list of [lon, lat]");
          r.push_back({p[0].get<double>(), p[1].get<double>()});
        }
        rs.push_back(std::move(r));
      }
      RiskZone zone = makeRiskZone(id, textOf(z, "label", where), category, std::move(rs));
      zone.source = optionalText(z, "source").value_or("");
      zone.effective = optionalText(z, "effective");
      zone.note = optionalText(z, "note");
      if (const auto a = z.find("annexes"); a != z.end() && a->is_array()) {
        for (const json& s : *a) {
          if (s.is_string()) zone.annexes.push_back(s.get<std::string>());
        }
      }
      set.zones.push_back(std::move(zone));
    }
  } catch (const std::exception& e) {
    out.set = {};
    out.error = std::string("risk zones: ") + e.what();
  }
  return out;
}

RouteZones zonesOnRoute(const RiskZoneSet& set, std::span<const geo::LonLat> coords) {
  RouteZones out;
  const std::size_t n = coords.size();
  std::vector<double> segNm(n > 0 ? n - 1 : 0);
  std::vector<geo::LonLat> mids(segNm.size());
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const geo::LonLat a = coords[i], b = coords[i + 1];
    segNm[i] = geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
    out.totalNm += segNm[i];
    mids[i] = {geo::wrapLon((a.lon + geo::nearestLon(b.lon, a.lon)) / 2), (a.lat + b.lat) / 2};
  }
  std::vector<char> inEca(segNm.size(), 0);
  for (std::size_t z = 0; z < set.zones.size(); ++z) {
    const RiskZone& zone = set.zones[z];
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < n && !first; ++i) {
      if (riskZoneContains(zone, coords[i].lat, coords[i].lon)) first = i;
    }
    if (!first) continue;
    ZoneOnRoute on{z, *first, 0};
    const bool eca = zone.category == "eca";
    for (std::size_t i = 0; i < mids.size(); ++i) {
      if (riskZoneContains(zone, mids[i].lat, mids[i].lon)) {
        on.nm += segNm[i];
        if (eca) inEca[i] = 1;
      }
    }
    out.zones.push_back(on);
  }
  std::stable_sort(out.zones.begin(), out.zones.end(), [](const ZoneOnRoute& a, const ZoneOnRoute& b) { return a.first < b.first; });
  double eca = 0;
  for (std::size_t i = 0; i < segNm.size(); ++i) eca += inEca[i] ? segNm[i] : 0;
  out.ecaNm = std::min(out.totalNm, eca);
  return out;
}

}  // namespace korvanta::zones

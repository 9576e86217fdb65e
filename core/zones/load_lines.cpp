#include "zones/load_lines.hpp"

#include <date/date.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "zones/zone_time.hpp"

namespace korvanta::zones {
namespace {

using nlohmann::json;

constexpr int kDaysPerMonth = 31;  // every month counts 31 days in the index

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Ring readRing(const json& ring, const std::string& where) {
  if (!ring.is_array()) throw std::invalid_argument(where + ": a ring must be a list of [lon, lat]");
  Ring out;
  out.reserve(ring.size());
  for (const json& p : ring) {
    if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
      throw std::invalid_argument(where + ": a ring must be a list of [lon, lat]");
    out.push_back(geo::LonLat{p[0].get<double>(), p[1].get<double>()});
  }
  return out;
}

bool inRing(const Ring& ring, double lat, double lon) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const geo::LonLat a = ring[i], b = ring[j];
    if ((a.lat > lat) != (b.lat > lat) && lon < (b.lon - a.lon) * (lat - a.lat) / (b.lat - a.lat) + a.lon) inside = !inside;
  }
  return inside;
}

std::string dayText(std::int64_t ms) {
  const auto ymd = date::year_month_day(date::floor<date::days>(date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms))));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u %s", static_cast<unsigned>(ymd.day()),
                std::string(monthAbbr(static_cast<int>(static_cast<unsigned>(ymd.month())))).c_str());
  return buf;
}

bool inForce(const LoadLinePeriod& p, int day) {
  if (p.fromDay == kNoDay || p.toDay == kNoDay) return false;
  return p.fromDay <= p.toDay ? (p.fromDay <= day && day <= p.toDay) : (day >= p.fromDay || day <= p.toDay);
}

double bboxArea(const LoadLineZone& z) { return (z.east - z.west) * (z.north - z.south); }

const LoadLineZone* smallestAt(const std::vector<LoadLineZone>& zones, double lat, double lon) {
  const LoadLineZone* best = nullptr;
  for (const LoadLineZone& z : zones) {
    if (!zoneContains(z, lat, lon)) continue;
    if (best == nullptr || bboxArea(z) < bboxArea(*best)) best = &z;
  }
  return best;
}

const LoadLineZone* nudgedAt(const std::vector<LoadLineZone>& zones, double lat, double lon) {
  if (const LoadLineZone* z = smallestAt(zones, lat, lon)) return z;
  static constexpr std::array<std::array<int, 2>, 8> kDirs = {
      {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
  for (double step : {0.03, 0.06, 0.1}) {
    for (const auto& d : kDirs) {
      if (const LoadLineZone* z = smallestAt(zones, lat + d[0] * step, lon + d[1] * step)) return z;
    }
  }
  return nullptr;
}

}  // namespace

LoadLineRead readLoadLines(std::string_view text) {
  LoadLineRead out;
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("zones") || !doc["zones"].is_array()) {
    out.error = "the load-line file is not a JSON object with a list of zones";
    return out;
  }
  try {
    for (const json& z : doc["zones"]) {
      LoadLineZone zone;
      zone.id = z.value("id", "");
      zone.label = z.value("label", zone.id);
      zone.category = z.value("category", "");
      const std::string where = "load-line zone '" + zone.id + "'";
      if (zone.id.empty()) throw std::invalid_argument("a load-line zone has no id");
      const auto polys = z.find("polys");
      if (polys == z.end() || !polys->is_array()) throw std::invalid_argument(where + " has no polygons");
      for (const json& poly : *polys) {
        if (!poly.is_array() || poly.empty()) throw std::invalid_argument(where + ": a polygon must be a list of rings");
        Polygon p;
        for (const json& ring : poly) p.push_back(readRing(ring, where));
        for (const geo::LonLat& v : p.front()) {
          zone.west = std::min(zone.west, v.lon);
          zone.east = std::max(zone.east, v.lon);
          zone.south = std::min(zone.south, v.lat);
          zone.north = std::max(zone.north, v.lat);
        }
        zone.polys.push_back(std::move(p));
      }
      if (const auto periods = z.find("periods"); periods != z.end() && periods->is_array()) {
        for (const json& p : *periods) {
          LoadLinePeriod period{p.value("name", ""), p.value("from", ""), p.value("to", ""), kNoDay, kNoDay};
          period.fromDay = boundDay(period.from);
          period.toDay = boundDay(period.to);
          zone.periods.push_back(std::move(period));
        }
      }
      out.zones.push_back(std::move(zone));
    }
  } catch (const std::exception& e) {
    out.zones.clear();
    out.error = e.what();
    return out;
  }
  if (out.zones.empty()) out.error = "the load-line file has no zones";
  return out;
}

std::string_view loadLineColor(std::string_view category) {
  if (category == "tropical") return "#ff8fa3";
  if (category == "summer") return "#3b6fd4";
  if (category == "winter") return "#8f9ff3";
  if (category == "winter-seasonal") return "#a06cd5";
  if (category == "seasonal-tropical") return "#f4863c";
  return "#8496ad";
}

int dayIndex(std::int64_t utcMs) {
  const auto ymd = date::year_month_day(date::floor<date::days>(date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(utcMs))));
  return static_cast<int>(static_cast<unsigned>(ymd.month()) - 1) * kDaysPerMonth + static_cast<int>(static_cast<unsigned>(ymd.day())) - 1;
}

int boundDay(std::string_view bound) {
  std::size_t i = 0;
  while (i < bound.size() && bound[i] == ' ') ++i;
  int day = 0, digits = 0;
  while (i < bound.size() && std::isdigit(static_cast<unsigned char>(bound[i])) && digits < 2) {
    day = day * 10 + (bound[i++] - '0');
    ++digits;
  }
  if (digits == 0 || day < 1 || day > 31) return kNoDay;
  while (i < bound.size() && bound[i] == ' ') ++i;
  const std::string mon = lower(bound.substr(i, 3));
  for (int m = 1; m <= 12; ++m) {
    if (lower(monthAbbr(m)) == mon) return (m - 1) * kDaysPerMonth + day - 1;
  }
  return kNoDay;
}

const LoadLinePeriod* periodInForce(const LoadLineZone& zone, int day) {
  for (const LoadLinePeriod& p : zone.periods) {
    if (inForce(p, day)) return &p;
  }
  return nullptr;
}

bool zoneContains(const LoadLineZone& zone, double lat, double lon) {
  const double x = geo::wrapLon(lon);
  for (const Polygon& p : zone.polys) {
    if (p.empty() || !inRing(p.front(), lat, x)) continue;
    bool inHole = false;
    for (std::size_t h = 1; h < p.size() && !inHole; ++h) inHole = inRing(p[h], lat, x);
    if (!inHole) return true;
  }
  return false;
}

std::string nowLine(const LoadLineZone& zone, std::int64_t atMs) {
  const LoadLinePeriod* p = periodInForce(zone, dayIndex(atMs));
  if (p == nullptr) return {};
  return "Now: " + p->name + " (" + p->from + " \u2013 " + p->to + ")";
}

PortLoadLine loadLineAt(const std::vector<LoadLineZone>& zones, double lat, double lon, std::int64_t atMs) {
  PortLoadLine out;
  out.zone = nudgedAt(zones, lat, lon);
  if (out.zone == nullptr) return out;
  const LoadLineZone& z = *out.zone;
  const std::string on = dayText(atMs);
  if (z.periods.empty()) {
    out.season = z.category == "tropical" ? "Tropical" : "Summer";
    out.note = out.season + " all year \u00b7 " + on;
    out.mark = out.season.substr(0, 1);
    out.hot = out.mark == "T";
    return out;
  }
  const int day = dayIndex(atMs);
  std::vector<const LoadLinePeriod*> current;
  for (const LoadLinePeriod& p : z.periods) {
    if (inForce(p, day)) current.push_back(&p);
  }
  for (const LoadLinePeriod* p : current) out.season += (out.season.empty() ? "" : " / ") + p->name;
  out.note = current.empty() ? "No period on " + on : out.season + " period on " + on;
  // The next period to start: the nearest start after today, counting over the new year.
  const LoadLinePeriod* next = nullptr;
  int bestGap = std::numeric_limits<int>::max();
  for (const LoadLinePeriod& p : z.periods) {
    if (p.fromDay == kNoDay || std::find(current.begin(), current.end(), &p) != current.end()) continue;
    const int gap = (p.fromDay - day + 12 * kDaysPerMonth) % (12 * kDaysPerMonth);
    if (gap > 0 && gap < bestGap) {
      bestGap = gap;
      next = &p;
    }
  }
  if (next != nullptr) out.note += " \u00b7 " + lower(next->name) + " from " + next->from;
  out.mark = current.empty() ? "\u2014" : current.front()->name.substr(0, 1);
  out.hot = out.mark == "T";
  return out;
}

std::vector<ZonePassage> zonesAlong(const std::vector<LoadLineZone>& zones, std::span<const geo::LonLat> coords,
                                    std::optional<std::int64_t> etdMs, double speedKn) {
  std::vector<ZonePassage> out;
  double along = 0;
  for (std::size_t i = 0; i + 1 < coords.size(); ++i) {
    const geo::LonLat a = coords[i], b = coords[i + 1];
    const double nm = geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
    const double midLon = geo::nearestLon(b.lon, a.lon);
    const LoadLineZone* z = smallestAt(zones, (a.lat + b.lat) / 2, (a.lon + midLon) / 2);
    if (z != nullptr) {
      if (!out.empty() && out.back().zone == z && out.back().toNm == along) {
        out.back().toNm = along + nm;
      } else {
        std::optional<std::int64_t> enter;
        if (etdMs) enter = *etdMs + (speedKn > 0 ? static_cast<std::int64_t>(std::llround(along / speedKn * 3'600'000.0)) : 0);
        out.push_back(ZonePassage{z, along, along + nm, enter});
      }
    }
    along += nm;
  }
  return out;
}

}  // namespace korvanta::zones

// The passage plan's two pictures of the route: the Mercator summary map with its labels, and the
// strip map by distance.
//
// Summary map: x = longitude (radians, unwrapped around the middle of the track), y = Mercator
// ordinate (radians, latitude clamped to ±85°); the view covers the track and the markers padded
// by max(4°, 12 % of the longitude span) and max(3°, 12 % of the latitude span), latitudes kept
// within −80° … 84°, then widened to the box's aspect. Coastline polygons are drawn for the
// copies shifted by −360°, 0 and +360° that reach the view; points closer than 0.9 units to the
// last kept one are merged and coordinates rounded to 0.1 unit, so a world coastline stays small.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <span>

#include "geo/coord_text.hpp"
#include "reports/plan_blocks.hpp"

namespace korvanta::reports {
namespace {

using namespace colors;

constexpr double kMapX = 40, kMapY = 202, kMapW = 714, kMapH = 446;
constexpr double kMapLatClamp = 85;
constexpr double kMergeUnits = 0.9, kRoundUnits = 0.1, kMinPolygonUnits = 1.5;
constexpr double kMarkerR = 6;
constexpr double kLegendW = 262, kLegendH = 74, kViaW = 176;
constexpr double kTrackSample = 5;

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool hits(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

double mercY(double lat) { return geo::mercatorY(std::clamp(lat, -kMapLatClamp, kMapLatClamp)); }

struct MapView {
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;  // radians: west, east, south, north
  double px(double lonDeg) const { return kMapX + (lonDeg * geo::kDegToRad - x0) / (x1 - x0) * kMapW; }
  double py(double latDeg) const { return kMapY + (y1 - mercY(latDeg)) / (y1 - y0) * kMapH; }
};

double roundTo(double v) { return std::round(v / kRoundUnits) * kRoundUnits; }

// The bounding box of points, degrees as given (longitudes not wrapped).
struct Bounds {
  double w = 1e9, e = -1e9, s = 90, n = -90;
};
Bounds boundsOf(std::span<const geo::LonLat> pts) {
  Bounds b;
  for (const geo::LonLat& p : pts) {
    b.w = std::min(b.w, p.lon);
    b.e = std::max(b.e, p.lon);
    b.s = std::min(b.s, p.lat);
    b.n = std::max(b.n, p.lat);
  }
  return b;
}

MapView viewOf(const std::vector<geo::LonLat>& pts) {
  auto [w, e, s, n] = boundsOf(pts);
  const double padLon = std::max(4.0, 0.12 * (e - w)), padLat = std::max(3.0, 0.12 * (n - s));
  w -= padLon;
  e += padLon;
  s = std::max(-80.0, s - padLat);
  n = std::min(84.0, n + padLat);
  MapView v{w * geo::kDegToRad, e * geo::kDegToRad, mercY(s), mercY(n)};
  const double aspect = kMapW / kMapH;
  const double dx = v.x1 - v.x0, dy = v.y1 - v.y0;
  if (dx / dy < aspect) {
    const double grow = (dy * aspect - dx) / 2;
    v.x0 -= grow;
    v.x1 += grow;
  } else {
    const double grow = (dx / aspect - dy) / 2;
    v.y0 -= grow;
    v.y1 += grow;
  }
  return v;
}

std::string lonText(double lon) {
  const double l = geo::wrapLon(lon);
  return fmt::format("{}\u00b0{}", static_cast<int>(std::round(std::abs(l))), l < 0 ? "W" : "E");
}
std::string latText(double lat) { return fmt::format("{}\u00b0{}", static_cast<int>(std::round(std::abs(lat))), lat < 0 ? "S" : "N"); }

void drawCoastline(PageCanvas& c, const MapView& v, const Coastline& coast) {
  const double west = v.x0 * geo::kRadToDeg, east = v.x1 * geo::kRadToDeg;
  for (const std::vector<geo::LonLat>& ring : coast) {
    if (ring.size() < 3) continue;
    const auto [rw, re, rs, rn] = boundsOf(ring);
    for (const double shift : {-360.0, 0.0, 360.0}) {
      if (re + shift < west || rw + shift > east) continue;
      if (v.py(rs) < kMapY || v.py(rn) > kMapY + kMapH) continue;  // wholly above or below the view
      if (std::abs(v.px(re + shift) - v.px(rw + shift)) < kMinPolygonUnits && std::abs(v.py(rs) - v.py(rn)) < kMinPolygonUnits) continue;
      std::vector<PathStep> steps;
      double lx = 0, ly = 0;
      for (const geo::LonLat& p : ring) {
        const double x = v.px(p.lon + shift), y = v.py(p.lat);
        if (!steps.empty() && std::hypot(x - lx, y - ly) < kMergeUnits) continue;
        steps.push_back({steps.empty() ? 'M' : 'L', roundTo(x), roundTo(y)});
        lx = x;
        ly = y;
      }
      if (steps.size() < 3) continue;
      steps.push_back({'Z', 0, 0});
      c.path(std::move(steps), kLand, kCoast, 0.6);
    }
  }
}

struct Marker {
  double x = 0, y = 0;
  std::string line1, line2;
};

// Places each label at the first free one of eight positions (see the header comment of
// passage_plan.hpp); a label that finds none is left out.
void placeLabels(PageCanvas& c, std::vector<Marker>& markers, std::vector<Rect> obstacles, const std::vector<Rect>& track) {
  const Rect inner{kMapX + 4, kMapY + 4, kMapW - 8, kMapH - 8};
  for (const Marker& m : markers) obstacles.push_back({m.x - 8, m.y - 8, 16, 16});
  for (const Marker& m : markers) {
    bool placed = false;
    for (int pass = 0; pass < 2 && !placed; ++pass) {
      for (const bool second : {true, false}) {
        if (placed || (second && m.line2.empty())) continue;
        const double w = std::max(c.width(m.line1, Face::M800, 12), second ? c.width(m.line2, Face::M400, 12) : 0.0);
        const double h = second ? 30 : 15;
        const std::pair<double, double> spots[] = {
            {m.x + 11, m.y - h / 2},     {m.x - 11 - w, m.y - h / 2},  {m.x + 10, m.y - h - 6},   {m.x + 10, m.y + 6},
            {m.x - 10 - w, m.y - h - 6}, {m.x - 10 - w, m.y + 6},      {m.x - w / 2, m.y - h - 10}, {m.x - w / 2, m.y + 10}};
        for (const auto& [lx, ly] : spots) {
          const Rect box{lx - 2, ly - 2, w + 4, h + 4};
          if (box.x < inner.x || box.y < inner.y || box.x + box.w > inner.x + inner.w || box.y + box.h > inner.y + inner.h) continue;
          const auto hit = [&](const Rect& o) { return box.hits(o); };
          if (std::any_of(obstacles.begin(), obstacles.end(), hit)) continue;
          if (pass == 0 && std::any_of(track.begin(), track.end(), hit)) continue;
          c.text(m.line1, lx, ly, Face::M800, 12, {.lh = 15});
          if (second) c.text(m.line2, lx, ly + 15, Face::M400, 12, {.lh = 15, .color = kMid});
          obstacles.push_back(box);
          placed = true;
          break;
        }
      }
    }
  }
}

}  // namespace

std::vector<std::optional<double>> spreadLabels(const std::vector<double>& want, double gap, double top, double bottom,
                                                const std::vector<bool>& keep) {
  const std::size_t n = want.size();
  std::vector<std::optional<double>> out(n);
  if (n == 0) return out;
  if (static_cast<double>(n - 1) * gap <= bottom - top) {
    std::vector<double> y(want);
    for (std::size_t i = 0; i < n; ++i) y[i] = std::max(i == 0 ? std::max(y[i], top) : y[i], i == 0 ? top : y[i - 1] + gap);
    for (std::size_t i = n; i-- > 0;) y[i] = std::min(y[i], i + 1 < n ? y[i + 1] - gap : bottom);
    for (std::size_t i = 0; i < n; ++i) out[i] = y[i];
    return out;
  }
  // Too many for the space: the ones to keep first, then the others where they leave a gap.
  std::vector<double> taken;
  const auto clamp = [&](double v) { return std::clamp(v, top, bottom); };
  const auto freeAt = [&](double v) {
    return std::all_of(taken.begin(), taken.end(), [&](double t) { return std::abs(t - v) >= gap; });
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (i < keep.size() && keep[i] && freeAt(clamp(want[i]))) {
      out[i] = clamp(want[i]);
      taken.push_back(*out[i]);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!out[i] && freeAt(clamp(want[i]))) {
      out[i] = clamp(want[i]);
      taken.push_back(*out[i]);
    }
  }
  return out;
}

void blockLabel(PageCanvas& c, std::string_view text, double x, double y, Rgb color) {
  c.text(text, x, y, Face::M700, 12, {.lh = 14.4, .ls = 0.08, .upper = true, .color = color});
}

void blockLabelRight(PageCanvas& c, std::string_view text, double right, double y, Rgb color) {
  c.text(text, right, y, Face::M500, 12, {.lh = 14.4, .ls = 0.08, .align = Align::Right, .upper = true, .color = color});
}

std::string positionDM(double lat, double lon) {
  const geo::DegMin a = geo::splitDegMin(lat, true, 1), b = geo::splitDegMin(geo::wrapLon(lon), false, 1);
  return fmt::format("{:02}\u00b0{:04.1f}'{} {:03}\u00b0{:04.1f}'{}", a.deg, a.min, a.hemi, b.deg, b.min, b.hemi);
}

std::optional<Coastline> readCoastline(std::string_view geojson, std::string& error) {
  const nlohmann::json doc = nlohmann::json::parse(geojson, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("features") || !doc["features"].is_array()) {
    error = "not a GeoJSON feature collection";
    return std::nullopt;
  }
  Coastline out;
  const auto addPolygon = [&](const nlohmann::json& poly) {
    if (!poly.is_array() || poly.empty() || !poly[0].is_array()) return;
    std::vector<geo::LonLat> ring;
    for (const nlohmann::json& p : poly[0]) {
      if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number()) ring.push_back({p[0].get<double>(), p[1].get<double>()});
    }
    if (ring.size() >= 3) out.push_back(std::move(ring));
  };
  for (const nlohmann::json& f : doc["features"]) {
    if (!f.is_object() || !f.contains("geometry") || !f["geometry"].is_object()) continue;
    const nlohmann::json& g = f["geometry"];
    const std::string type = g.value("type", "");
    if (!g.contains("coordinates")) continue;
    if (type == "Polygon") addPolygon(g["coordinates"]);
    if (type == "MultiPolygon" && g["coordinates"].is_array()) {
      for (const nlohmann::json& poly : g["coordinates"]) addPolygon(poly);
    }
  }
  return out;
}

void drawSummaryMap(PageCanvas& c, const VoyageReport& r, const Coastline* coastline) {
  // The track unwrapped, the markers taken nearest its middle.
  std::vector<geo::LonLat> track = r.coords;
  geo::unwrapLons(track);
  double mid = 0;
  if (!track.empty()) {
    const Bounds b = boundsOf(track);
    mid = (b.w + b.e) / 2;
  }
  std::vector<geo::LonLat> all = track;
  const auto nearMid = [&](double lon, double lat) { return geo::LonLat{geo::nearestLon(lon, mid), lat}; };
  const geo::LonLat from = nearMid(r.from.stop.lon, r.from.stop.lat), to = nearMid(r.to.stop.lon, r.to.stop.lat);
  all.push_back(from);
  all.push_back(to);
  for (const ReportPoint& p : r.points) {
    if (p.kind == "zone") all.push_back(nearMid(p.lon, p.lat));
  }
  const MapView v = viewOf(all);

  c.clipped(kMapX, kMapY, kMapW, kMapH, [&] {
    c.fill(kMapX, kMapY, kMapW, kMapH, kSea);
    if (coastline) drawCoastline(c, v, *coastline);
    std::vector<PathStep> steps;
    for (const geo::LonLat& p : track) steps.push_back({steps.empty() ? 'M' : 'L', roundTo(v.px(p.lon)), roundTo(v.py(p.lat))});
    if (steps.size() >= 2) c.path(std::move(steps), std::nullopt, kAccent, 2.6, true);
  });
  c.box(kMapX, kMapY, kMapW, kMapH, 1, kInk);

  // Legend, top right.
  const Rect legend{kMapX + kMapW - kLegendW - 12, kMapY + 12, kLegendW, kLegendH};
  c.fill(legend.x, legend.y, legend.w, legend.h, kWhite);
  blockLabel(c, "A \u00b7 Planned track", legend.x + 10, legend.y + 8);
  const double w = v.x0 * geo::kRadToDeg, e = v.x1 * geo::kRadToDeg;
  const std::string extent = "Mercator \u00b7 " + lonText(w) + "\u2013" + lonText(e) + " \u00b7 " +
                             latText(geo::mercatorLat(v.y0)) + "\u2013" + latText(geo::mercatorLat(v.y1));
  c.text(c.fit(extent, Face::M400, 12, legend.w - 20), legend.x + 10, legend.y + 26, Face::M400, 12, {.color = kMid});
  const double ky = legend.y + 54;
  c.line(legend.x + 10, ky, legend.x + 30, ky, 3, kAccent);
  c.text("Track", legend.x + 36, ky - 8, Face::M400, 12, {.lh = 16});
  c.diamond(legend.x + 110, ky, 5, kWhite, kInk);
  c.text("Zone waypoint", legend.x + 120, ky - 8, Face::M400, 12, {.lh = 16});
  std::vector<Rect> obstacles{legend};

  // Via box, bottom left.
  if (!r.via.empty()) {
    const std::size_t n = std::min<std::size_t>(r.via.size(), 6);
    const double h = 29.4 + static_cast<double>(n) * 16.8 + 10;
    const Rect via{kMapX + 12, kMapY + kMapH - 12 - h, kViaW, h};
    c.fill(via.x, via.y, via.w, via.h, kWhite);
    c.hline(via.x, via.x + via.w, via.y, 2, kInk);
    blockLabel(c, "Via", via.x + 10, via.y + 10);
    for (std::size_t i = 0; i < n; ++i) {
      c.text(c.fit(r.via[i], Face::M400, 12, via.w - 20), via.x + 10, via.y + 29.4 + static_cast<double>(i) * 16.8, Face::M400, 12,
             {.lh = 16.8});
    }
    obstacles.push_back(via);
  }

  // Track squares every 5 units.
  std::vector<Rect> trackSquares;
  for (std::size_t i = 1; i < track.size(); ++i) {
    const double ax = v.px(track[i - 1].lon), ay = v.py(track[i - 1].lat), bx = v.px(track[i].lon), by = v.py(track[i].lat);
    const int n = std::max(1, static_cast<int>(std::hypot(bx - ax, by - ay) / kTrackSample));
    for (int k = 0; k <= n; ++k) {
      const double f = static_cast<double>(k) / n;
      trackSquares.push_back({ax + (bx - ax) * f - 2.5, ay + (by - ay) * f - 2.5, 5, 5});
    }
  }

  // Markers: the ports first, then the zone waypoints.
  std::vector<Marker> markers;
  const auto portMarker = [&](const ReportPort& p, const geo::LonLat& at, const char* word) {
    std::string second = p.stop.locode;
    if (p.ms) second += (second.empty() ? "" : " \u00b7 ") + std::string(word) + " " + dayMonthText(*p.ms);
    markers.push_back({v.px(at.lon), v.py(at.lat), upperText(p.stop.name), second});
  };
  portMarker(r.from, from, "ETD");
  portMarker(r.to, to, "ETA");
  for (const ReportPoint& p : r.points) {
    if (p.kind != "zone") continue;
    const geo::LonLat at = nearMid(p.lon, p.lat);
    markers.push_back({v.px(at.lon), v.py(at.lat), p.name, positionDM(p.lat, p.lon)});
  }
  for (std::size_t i = 0; i < markers.size(); ++i) {
    if (i < 2) {
      c.dot(markers[i].x, markers[i].y, kMarkerR, kAccent, kWhite, 1.5);
    } else {
      c.diamond(markers[i].x, markers[i].y, kMarkerR, kWhite, kInk);
    }
  }
  placeLabels(c, markers, obstacles, trackSquares);
}

void drawStripMap(PageCanvas& c, const VoyageReport& r) {
  constexpr double kTop = 442, kBottom = 1038, kAxisX = 96, kClockX = 108, kColumnX = 226, kEventX = 254, kWidth = 412;
  constexpr double kLine = 15;
  blockLabel(c, "C \u00b7 Strip map, by distance", kLeft, 388);
  blockLabelRight(c, "nm along track", kLeft + kWidth, 388);
  c.hline(kLeft, kLeft + kWidth, 406, 2, kInk);
  const double total = std::max(r.totalNm, 1e-9);
  const auto yOf = [&](double nm) { return kTop + std::clamp(nm / total, 0.0, 1.0) * (kBottom - kTop); };

  // Axis and ticks.
  c.line(kAxisX, kTop, kAxisX, kBottom, 1, kInk);
  const double step = niceStep(r.totalNm / 8);
  for (int k = 0; k * step / 2 <= r.totalNm + 1e-9; ++k) {
    const double d = k * step / 2, y = yOf(d);
    const bool whole = k % 2 == 0;
    c.line(kAxisX - (whole ? 6 : 3), y, kAxisX, y, 1, kInk);
    if (whole) c.text(groupedNumber(d), kAxisX - 9, y - 7, Face::M400, 12, {.lh = 14, .align = Align::Right, .color = kMid});
  }
  c.text("Clock", kClockX, 418, Face::M500, 12, {.ls = 0.08, .upper = true, .color = kSoft});
  c.text("Events", kEventX, 418, Face::M500, 12, {.ls = 0.08, .upper = true, .color = kSoft});

  // The column, hatched over the ECA and HRA spans.
  c.box(kColumnX, kTop, 12, kBottom - kTop, 0.8, kGrey);
  for (const ReportArea& a : r.areas) {
    if (a.category != "eca" && a.category != "hra") continue;
    for (const auto& [s, e] : a.spans) c.hatch(kColumnX, yOf(s), 12, std::max(yOf(e) - yOf(s), 2.0), a.category == "eca" ? kAccent : kInk);
  }

  // Clock labels, pushed apart to 14 units.
  std::vector<double> clockWant;
  for (const zones::ClockEntry& e : r.clocks) clockWant.push_back(yOf(e.alongNm) - 7);
  const std::vector<std::optional<double>> cy = spreadLabels(clockWant, 14, kTop - 7, kBottom - 14, {});
  for (std::size_t i = 0; i < r.clocks.size(); ++i) {
    if (!cy[i]) continue;
    const double w = c.text(r.clocks[i].label, kClockX, *cy[i], Face::M700, 12, {.lh = 14, .color = i == 0 ? kInk : kAccent});
    if (i > 0) c.line(kClockX + w + 4, *cy[i] + 7, kColumnX, yOf(r.clocks[i].alongNm), 0.8, kInk, {3, 2});
  }

  // Events.
  struct Event {
    double nm = 0;
    std::string line1, line2;
    int kind = 0;  // 0 port, 1 zone waypoint, 2 changeover
  };
  std::vector<Event> events;
  const auto portSecond = [](const ReportPort& p) {
    std::string s = p.stop.pilot;
    if (!p.stop.locode.empty()) s += (s.empty() ? "" : " \u00b7 ") + p.stop.locode;
    return s;
  };
  events.push_back({0, upperText(r.from.stop.name) + " 0", portSecond(r.from), 0});
  std::size_t zoneCount = 0;
  for (const ReportPoint& p : r.points) {
    if (p.kind == "zone") {
      ++zoneCount;
      events.push_back({p.alongNm, p.name + " " + groupedNumber(p.alongNm), positionDM(p.lat, p.lon), 1});
    } else {
      events.push_back({p.alongNm, p.name + " " + groupedNumber(p.alongNm), "If the Master sets " + std::to_string(r.coH) + " h", 2});
    }
  }
  events.push_back({r.totalNm, upperText(r.to.stop.name) + " " + groupedNumber(r.totalNm), portSecond(r.to), 0});
  const double room = kBottom - kTop;
  const bool twoLines = static_cast<double>(events.size()) * 2 * kLine <= room;
  const double gap = twoLines ? 2 * kLine : kLine;
  std::vector<double> want;
  std::vector<bool> keep;
  for (const Event& e : events) {
    want.push_back(yOf(e.nm) - kLine / 2);
    keep.push_back(e.kind == 0);
  }
  const std::vector<std::optional<double>> placed =
      spreadLabels(want, gap, kTop - kLine / 2, kBottom - (twoLines ? 2 * kLine : kLine), keep);
  // The events that found a place, in order.
  std::vector<Event> shown;
  std::vector<double> ey;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!placed[i]) continue;
    shown.push_back(events[i]);
    ey.push_back(*placed[i]);
  }
  events = std::move(shown);
  const double textW = kLeft + kWidth - kEventX;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    const double my = yOf(e.nm), mx = kColumnX + 6;
    if (e.kind == 0) c.dot(mx, my, 5, kAccent, kWhite, 1.2);
    if (e.kind == 1) c.diamond(mx, my, 5, kWhite, kInk);
    if (e.kind == 2) {
      c.fill(mx - 4, my - 4, 8, 8, kWhite);
      c.box(mx - 4, my - 4, 8, 8, 1.2, kInk);
    }
    if (std::abs(ey[i] + kLine / 2 - my) > 3) c.line(mx + 6, my, kEventX - 3, ey[i] + kLine / 2, 0.6, kInk);
    c.text(c.fit(e.line1, Face::M800, 12, textW), kEventX, ey[i], Face::M800, 12, {.lh = kLine});
    const bool roomForSecond = i + 1 == ey.size() ? ey[i] + 2 * kLine <= kBottom + 4 : ey[i + 1] - ey[i] >= 2 * kLine;
    if (!e.line2.empty() && roomForSecond) {
      c.text(c.fit(e.line2, Face::M400, 12, textW), kEventX, ey[i] + kLine, Face::M400, 12, {.lh = kLine, .color = kMid});
    }
  }
  // The key in the first gap of 104 units between events, searched from the bottom.
  for (std::size_t i = ey.size(); i-- > 0;) {
    const double start = ey[i] + 2 * kLine, end = i + 1 < ey.size() ? ey[i + 1] : kBottom;
    if (end - start < 104) continue;
    double ky = start + (end - start - 92) / 2;
    c.text("Key", kEventX, ky, Face::M500, 12, {.ls = 0.08, .upper = true, .color = kSoft});
    ky += 20;
    c.dot(kEventX + 6, ky + 7, 5, kAccent, kWhite, 1.2);
    c.text("Pilot station", kEventX + 18, ky, Face::M400, 12, {.lh = 14});
    ky += 18;
    c.diamond(kEventX + 6, ky + 7, 5, kWhite, kInk);
    c.text(fmt::format("Zone waypoint ({})", zoneCount), kEventX + 18, ky, Face::M400, 12, {.lh = 14});
    ky += 18;
    c.fill(kEventX + 2, ky + 3, 8, 8, kWhite);
    c.box(kEventX + 2, ky + 3, 8, 8, 1.2, kInk);
    c.text("Fuel changeover", kEventX + 18, ky, Face::M400, 12, {.lh = 14});
    ky += 18;
    c.line(kEventX, ky + 7, kEventX + 12, ky + 7, 0.8, kInk, {3, 2});
    c.text("Clock change (left)", kEventX + 18, ky, Face::M400, 12, {.lh = 14});
    break;
  }
}

}  // namespace korvanta::reports

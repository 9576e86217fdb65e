#include "reports/warnings_report.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "reports/plan_blocks.hpp"

namespace korvanta::reports {
namespace {

using services::NavWarning;
using services::WarnFeature;

struct Plane {
  double lon0, lat0, kx;
  double x(const geo::LonLat& p) const { return geo::wrapLon(p.lon - lon0) * kx * 60; }
  double y(const geo::LonLat& p) const { return (p.lat - lat0) * 60; }
  geo::LonLat back(double x, double y) const { return {geo::wrapLon(lon0 + x / (kx * 60)), lat0 + y / 60}; }
};

struct Pt {
  double x, y;
};

// Parameter of the projection of p on ab, clamped to [0, 1].
double project(Pt p, Pt a, Pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  if (len2 <= 0) return 0;
  return std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
}

Pt at(Pt a, Pt b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

double dist2(Pt a, Pt b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// Parameters (on ab, on cd) where the segments cross, if they do.
std::optional<std::pair<double, double>> crossing(Pt a, Pt b, Pt c, Pt d) {
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double den = rx * sy - ry * sx;
  if (std::abs(den) < 1e-12) return std::nullopt;
  const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / den, u = ((c.x - a.x) * ry - (c.y - a.y) * rx) / den;
  if (t < 0 || t > 1 || u < 0 || u > 1) return std::nullopt;
  return std::pair{t, u};
}

bool insideRing(const std::vector<geo::LonLat>& ring, geo::LonLat p) {
  // Longitudes unwrapped around the ring's first point, so that rings across 180° work.
  const double ref = ring.front().lon;
  const auto lon = [&](double l) { return ref + geo::wrapLon(l - ref); };
  const double px = lon(p.lon);
  bool in = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const double xi = lon(ring[i].lon), yi = ring[i].lat, xj = lon(ring[j].lon), yj = ring[j].lat;
    if ((yi > p.lat) != (yj > p.lat) && px < (xj - xi) * (p.lat - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

std::string trimRight(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

std::string trim(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size() && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  return trimRight(std::string(s.substr(a)));
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t nl = text.find('\n', from);
    const std::string l = trim(text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from));
    if (!l.empty()) out.push_back(l);
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  return out;
}

bool startsWithDigit(const std::string& s) { return !s.empty() && std::isdigit(static_cast<unsigned char>(s[0])); }

std::string upperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool runsOn(const std::string& s) {
  if (s.empty()) return false;
  const char last = s.back();
  if (last == ',' || last == '&' || last == '/' || last == '-') return true;
  const std::size_t sp = s.find_last_of(' ');
  const std::string word = upperAscii(sp == std::string::npos ? s : s.substr(sp + 1));
  for (const char* w : {"AND", "OF", "TO", "THE", "IN", "FOR"}) {
    if (word == w) return true;
  }
  return false;
}

std::string feedText(std::int64_t ms) { return dateText(ms) + " \u00b7 " + clockText(ms) + " UTC"; }

WarnItem itemOf(const NavWarning& w) {
  WarnItem it;
  it.area = w.area;
  it.no = fmt::format("{}/{:02}", w.number, w.year % 100);
  it.subject = warningSubject(w);
  it.text = trimRight(w.text);
  it.hasPos = !w.features.empty();
  it.issuedMs = w.issuedMs;
  it.cancelsMs = w.cancelsMs;
  it.year = w.year;
  it.number = w.number;
  return it;
}


// Groups in NAVAREA order, items oldest first.
std::vector<WarnGroup> publishedOrder(std::vector<WarnItem> items) {
  std::stable_sort(items.begin(), items.end(), [](const WarnItem& a, const WarnItem& b) {
    const int ia = services::navareaIndex(a.area), ib = services::navareaIndex(b.area);
    if (ia != ib) return ia < ib;
    if (a.year != b.year) return a.year < b.year;
    return a.number < b.number;
  });
  std::vector<WarnGroup> groups;
  for (WarnItem& it : items) {
    if (groups.empty() || groups.back().area != it.area) groups.push_back({it.area, navareaCountry(it.area), {}});
    groups.back().items.push_back(std::move(it));
  }
  return groups;
}

std::size_t inForceCount(const services::NavwarnFeed& feed, std::int64_t now) {
  return static_cast<std::size_t>(
      std::count_if(feed.warnings.begin(), feed.warnings.end(), [&](const NavWarning& w) { return services::inForce(w, now); }));
}

std::string ymdText(std::int64_t ms) {
  const auto day = std::chrono::floor<date::days>(date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
  return date::format("%F", day);
}

std::string joinedAnd(const std::vector<std::string>& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += i + 1 == v.size() ? " and " : ", ";
    out += v[i];
  }
  return out;
}

}  // namespace

std::string shortDateOr(const std::optional<std::int64_t>& ms) { return ms ? shortDate(*ms) : "\u2014"; }

std::string navareaCountry(const std::string& area) {
  const int i = services::navareaIndex(area);
  return i < 0 ? "" : std::string(services::navareas()[static_cast<std::size_t>(i)].coordinator);
}

WarnCounts warnCounts(const WarningsReport& r) {
  WarnCounts n;
  for (const WarnGroup& g : r.groups) {
    for (const WarnItem& it : g.items) {
      (it.cancelsMs ? n.withEnd : n.untilCancelled)++;
      if (!it.hasPos) ++n.noPosition;
      if (it.atEta == "late") ++n.late;
      if (it.atEta == "ends") ++n.ended;
      if (it.atEta == "none") ++n.noEnd;
    }
  }
  return n;
}

std::string warningsLabel(const WarningsReport& r) {
  if (r.kind == "route") return "NAVAREA warnings along the route";
  if (r.kind == "area") return "NAVAREA " + r.area + " \u00b7 " + navareaCountry(r.area) + " \u00b7 all in force";
  if (r.areas.empty()) return "Every NAVAREA \u00b7 all in force";
  std::string list;
  for (const std::string& a : r.areas) list += (list.empty() ? "" : " \u00b7 ") + a;
  return "NAVAREAs " + list + " \u00b7 all in force";
}

std::string emptyReportText(const WarningsReport& r) {
  if (r.kind == "route") return "No NAVAREA warning in force within " + groupedNumber(r.route->corridorNm) + " nm of the route.";
  if (r.kind == "area") return "No NAVAREA " + r.area + " warning in force.";
  if (r.areas.empty()) return "No NAVAREA warning in force.";
  std::string list;
  for (const std::string& a : r.areas) list += (list.empty() ? "" : ", ") + a;
  return "No warning in force in NAVAREAs " + list + ".";
}

std::string groupRange(const WarningsReport& r, const WarnGroup& g) {
  if (r.kind != "route" || g.items.empty()) return "in force";
  const std::string a = groupedNumber(g.items.front().alongNm), b = groupedNumber(g.items.back().alongNm);
  return a == b ? "at " + a + " nm" : "at " + a + "\u2013" + b + " nm";
}

std::string issuedEnds(const WarnItem& it) { return "Issued " + shortDateOr(it.issuedMs) + " \u00b7 Ends " + shortDateOr(it.cancelsMs); }

std::vector<std::string> cardMeta(const WarningsReport& r, const WarnItem& it) {
  if (r.kind == "route") {
    return {issuedEnds(it) + " \u00b7 ship there " + (it.etaMs ? dayMonthText(*it.etaMs) + " " + clockText(*it.etaMs) + " UTC" : "\u2014"),
            it.atInside ? "Route enters it at " + positionDM(it.at.lat, it.at.lon)
                        : "Nearest point " + positionDM(it.at.lat, it.at.lon) + " \u00b7 route mile " + groupedNumber(it.alongNm)};
  }
  if (!it.hasPos) return {issuedEnds(it), "No position given: text only, not on the user chart"};
  return {issuedEnds(it)};
}

Chip cardChip(const WarningsReport& r, const WarnItem& it) {
  if (r.kind != "route") return {it.cancelsMs ? "Ends " + shortDate(*it.cancelsMs) : "Until cancelled", Chip::Look::Plain};
  if (it.atEta == "late") return {"In force at ETA", Chip::Look::Accent};
  if (it.atEta == "ends") return {"Ends before ship passes", Chip::Look::Dashed};
  return {"Until cancelled", Chip::Look::Plain};
}

std::string shortDate(std::int64_t ms) {
  const auto day = std::chrono::floor<date::days>(date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
  return date::format("%d %b %y", day);
}

std::optional<Approach> nearestApproach(const std::vector<WarnFeature>& features, const std::vector<geo::LonLat>& coords,
                                        double totalNm, double reachNm) {
  if (coords.size() < 2) return std::nullopt;
  const std::vector<double> cum = cumulativeNm(coords, totalNm);
  std::optional<Approach> best;
  const auto offer = [&](const Approach& a) {
    if (a.offNm > reachNm) return;
    if (!best || a.offNm < best->offNm - 1e-9 || (std::abs(a.offNm - best->offNm) <= 1e-9 && a.alongNm < best->alongNm)) best = a;
  };
  for (const WarnFeature& f : features) {
    if (f.kind == 'a') {
      for (std::size_t i = 0; i < coords.size(); ++i) {
        if (insideRing(f.coords, coords[i])) {
          offer({0, cum[i], coords[i]});
          break;
        }
      }
    }
    std::vector<std::pair<geo::LonLat, geo::LonLat>> segs;
    if (f.kind == 'p' || f.kind == 'c') {
      segs.emplace_back(f.coords[0], f.coords[0]);
    } else {
      for (std::size_t i = 0; i + 1 < f.coords.size(); ++i) segs.emplace_back(f.coords[i], f.coords[i + 1]);
      if (f.kind == 'a') segs.emplace_back(f.coords.back(), f.coords.front());
    }
    const double radius = f.kind == 'c' ? f.radiusNm : 0;
    const double reachDeg = (reachNm + radius) / 60;
    for (const auto& [c, d] : segs) {
      const double cLo = std::min(c.lat, d.lat), cHi = std::max(c.lat, d.lat);
      for (std::size_t i = 0; i + 1 < coords.size(); ++i) {
        const geo::LonLat& a = coords[i];
        const geo::LonLat& b = coords[i + 1];
        if (std::min(a.lat, b.lat) - reachDeg > cHi || std::max(a.lat, b.lat) + reachDeg < cLo) continue;
        const double mean = (a.lat + b.lat + c.lat + d.lat) / 4 * std::numbers::pi / 180;
        const Plane pl{a.lon, a.lat, std::max(1e-6, std::cos(mean))};
        const Pt A{pl.x(a), pl.y(a)}, B{pl.x(b), pl.y(b)}, C{pl.x(c), pl.y(c)}, D{pl.x(d), pl.y(d)};
        double t = 0;  // on the leg
        Pt onTrack{}, onWarning{};
        if (const auto x = crossing(A, B, C, D)) {
          t = x->first;
          onTrack = onWarning = at(A, B, t);
        } else {
          struct Cand {
            double t;
            Pt track, warn;
          };
          const double tc = project(C, A, B), td = project(D, A, B), ua = project(A, C, D), ub = project(B, C, D);
          const Cand cands[] = {{tc, at(A, B, tc), C}, {td, at(A, B, td), D}, {0, A, at(C, D, ua)}, {1, B, at(C, D, ub)}};
          const Cand* bestCand = &cands[0];
          for (const Cand& k : cands) {
            if (dist2(k.track, k.warn) < dist2(bestCand->track, bestCand->warn)) bestCand = &k;
          }
          t = bestCand->t;
          onTrack = bestCand->track;
          onWarning = bestCand->warn;
        }
        const geo::LonLat pt = pl.back(onTrack.x, onTrack.y), pw = pl.back(onWarning.x, onWarning.y);
        double off = geo::gcDistanceNm(pt.lat, pt.lon, pw.lat, pw.lon);
        geo::LonLat where = pw;
        if (radius > 0) {
          // Moved to the circle's edge, towards the track.
          const double k = off > 0 ? std::min(1.0, radius / off) : 0;
          where = pl.back(onWarning.x + (onTrack.x - onWarning.x) * k, onWarning.y + (onTrack.y - onWarning.y) * k);
          off = std::max(0.0, off - radius);
        }
        offer({off, cum[i] + t * (cum[i + 1] - cum[i]), where});
      }
    }
  }
  return best;
}

std::string warningSubject(const NavWarning& w) {
  const std::vector<std::string> textLines = lines(w.text);
  std::string title = trim(w.title);
  std::string subject;
  std::size_t next = 0;  // the text line after the one the subject came from
  if (!title.empty() && !startsWithDigit(title)) {
    subject = title;
    // The title may be the first line of the text too: continue after it.
    if (!textLines.empty() && textLines[0] == title) next = 1;
  } else {
    for (std::size_t i = 0; i < textLines.size(); ++i) {
      if (!startsWithDigit(textLines[i]) && textLines[i] != title) {
        subject = textLines[i];
        next = i + 1;
        break;
      }
    }
  }
  if (subject.empty()) return fmt::format("Navigational warning {}/{:02}", w.number, w.year % 100);
  if (runsOn(subject) && next < textLines.size()) subject += " " + textLines[next];
  while (!subject.empty() && (subject.back() == '.' || subject.back() == ' ')) subject.pop_back();
  return subject;
}

WarningsReport buildRouteReport(const services::NavwarnFeed& feed, const WarnRouteInput& in, std::int64_t nowMs) {
  WarningsReport r;
  r.kind = "route";
  r.heading = "NAVAREA warnings \u00b7 " + in.from.name + " \u2192 " + in.to.name;
  r.feedMs = feed.generatedMs;
  r.feed = feedText(feed.generatedMs);
  r.worldwide = inForceCount(feed, nowMs);
  WarnRoute route{in.from, in.to, in.etdMs, in.speedKn, in.totalNm, in.corridorNm, ""};
  route.chartName = fmt::format("NAVWARN {}NM {}-{}", groupedNumber(in.corridorNm), stopFileWord(in.from), stopFileWord(in.to));
  r.route = route;
  const double hours = in.speedKn > 0 ? in.totalNm / in.speedKn : 0;
  std::vector<WarnItem> items;
  for (const NavWarning& w : feed.warnings) {
    if (!services::inForce(w, nowMs) || w.features.empty()) continue;
    const auto near = nearestApproach(w.features, in.coords, in.totalNm, in.corridorNm);
    if (!near) continue;
    WarnItem it = itemOf(w);
    it.offNm = near->offNm;
    it.alongNm = near->alongNm;
    it.at = near->at;
    it.atInside = near->offNm == 0;
    if (in.etdMs && in.totalNm > 0) {
      it.etaMs = *in.etdMs + static_cast<std::int64_t>(std::llround(near->alongNm / in.totalNm * hours * 3600e3));
    }
    it.atEta = !w.cancelsMs ? "none" : (it.etaMs && *w.cancelsMs < *it.etaMs ? "ends" : "late");
    if (it.atEta == "ends" && !in.includeEnded) continue;
    items.push_back(std::move(it));
  }
  std::stable_sort(items.begin(), items.end(), [](const WarnItem& a, const WarnItem& b) {
    if (a.alongNm != b.alongNm) return a.alongNm < b.alongNm;
    return a.offNm < b.offNm;
  });
  r.total = items.size();
  for (WarnItem& it : items) {
    auto g = std::find_if(r.groups.begin(), r.groups.end(), [&](const WarnGroup& x) { return x.area == it.area; });
    if (g == r.groups.end()) {
      r.groups.push_back({it.area, navareaCountry(it.area), {}});
      g = r.groups.end() - 1;
    }
    g->items.push_back(std::move(it));
  }
  return r;
}

WarningsReport buildAreaReport(const services::NavwarnFeed& feed, const std::string& area, std::int64_t nowMs) {
  WarningsReport r;
  r.kind = "area";
  r.heading = "NAVAREA warnings";
  r.area = area;
  r.feedMs = feed.generatedMs;
  r.feed = feedText(feed.generatedMs);
  r.worldwide = inForceCount(feed, nowMs);
  if (const auto a = feed.areas.find(area); a != feed.areas.end()) r.areaAsOf = a->second.asOfMs;
  std::vector<WarnItem> items;
  for (const NavWarning& w : feed.warnings) {
    if (w.area == area && services::inForce(w, nowMs)) items.push_back(itemOf(w));
  }
  r.total = items.size();
  r.groups = publishedOrder(std::move(items));
  return r;
}

WarningsReport buildAllAreasReport(const services::NavwarnFeed& feed, std::int64_t nowMs, const std::vector<std::string>& areas) {
  WarningsReport r;
  r.kind = "all";
  r.heading = "NAVAREA warnings";
  r.feedMs = feed.generatedMs;
  r.feed = feedText(feed.generatedMs);
  r.worldwide = inForceCount(feed, nowMs);
  for (const auto& info : services::navareas()) {
    if (std::find(areas.begin(), areas.end(), info.numeral) != areas.end()) r.areas.emplace_back(info.numeral);
  }
  std::vector<WarnItem> items;
  for (const NavWarning& w : feed.warnings) {
    if (!services::inForce(w, nowMs)) continue;
    if (!r.areas.empty() && std::find(r.areas.begin(), r.areas.end(), w.area) == r.areas.end()) continue;
    items.push_back(itemOf(w));
  }
  r.total = items.size();
  r.groups = publishedOrder(std::move(items));
  return r;
}

std::string reportFileBase(const WarningsReport& r, std::int64_t nowMs) {
  const std::string day = ymdText(nowMs);
  if (r.kind == "route" && r.route) {
    return fmt::format("NAVAREA warnings {}-{} {}", stopFileWord(r.route->from), stopFileWord(r.route->to), day);
  }
  if (r.kind == "area") return fmt::format("NAVAREA {} warnings {}", r.area, day);
  if (!r.areas.empty()) {
    std::string list;
    for (const std::string& a : r.areas) list += (list.empty() ? "" : " ") + a;
    return fmt::format("NAVAREA {} warnings {}", list, day);
  }
  return "All NAVAREA warnings " + day;
}

std::string warningsTitle(const WarningsReport& r) {
  if (r.kind == "route" && r.route) return "NAVAREA warnings, " + r.route->from.name + " to " + r.route->to.name;
  if (r.kind == "area") return "NAVAREA " + r.area + " warnings";
  if (!r.areas.empty()) return "NAVAREAs " + joinedAnd(r.areas) + " warnings";
  return "All NAVAREA warnings";
}

}  // namespace korvanta::reports

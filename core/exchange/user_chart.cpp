#include "exchange/user_chart.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "exchange/ascii_fold.hpp"

namespace korvanta::exchange {
namespace {

constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::string_view kMonthsMixed[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Parts {
  int y, mo, d, h, mi, s;
};
Parts partsOf(std::int64_t ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds{ms}};
  const auto day = floor<days>(t);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss<milliseconds> hms{t - day};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count())};
}

double round6(double v) {
  const double r = std::round(v * 1e6) / 1e6;
  return r == 0 ? 0 : r;
}
geo::LonLat norm(geo::LonLat p) { return {round6(geo::wrapLon(p.lon)), round6(p.lat)}; }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool navareaSeries(const services::NavWarning& w) { return upper(w.series).starts_with("NAVAREA"); }

// Signed area of a ring in the lon/lat plane (positive: counter-clockwise).
double signedArea(const std::vector<geo::LonLat>& r) {
  double a = 0;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) a += r[i].lon * r[i + 1].lat - r[i + 1].lon * r[i].lat;
  return a / 2;
}

// Clips a closed ring (unwrapped longitudes) to the half plane lon <= x (keepBelow) or >= x.
std::vector<geo::LonLat> clipLon(const std::vector<geo::LonLat>& ring, double x, bool keepBelow) {
  std::vector<geo::LonLat> out;
  const auto inside = [&](const geo::LonLat& p) { return keepBelow ? p.lon <= x : p.lon >= x; };
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const geo::LonLat a = ring[i], b = ring[i + 1];
    if (inside(a)) out.push_back(a);
    if (inside(a) != inside(b)) {
      const double t = (x - a.lon) / (b.lon - a.lon);
      out.push_back({x, a.lat + t * (b.lat - a.lat)});
    }
  }
  if (!out.empty()) out.push_back(out.front());
  return out;
}

// Clips a closed ring to the band of latitudes lo…hi.
std::vector<geo::LonLat> clipLat(const std::vector<geo::LonLat>& ring, double y, bool keepBelow) {
  std::vector<geo::LonLat> out;
  const auto inside = [&](const geo::LonLat& p) { return keepBelow ? p.lat <= y : p.lat >= y; };
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const geo::LonLat a = ring[i], b = ring[i + 1];
    if (inside(a)) out.push_back(a);
    if (inside(a) != inside(b)) {
      const double t = (y - a.lat) / (b.lat - a.lat);
      out.push_back({a.lon + t * (b.lon - a.lon), y});
    }
  }
  if (!out.empty()) out.push_back(out.front());
  return out;
}

std::size_t distinctCount(const std::vector<geo::LonLat>& pts) {
  std::vector<geo::LonLat> d;
  for (const auto& p : pts)
    if (std::find(d.begin(), d.end(), p) == d.end()) d.push_back(p);
  return d.size();
}

// Rings of an area (open ring in), closed, counter-clockwise, split at 180°.
std::vector<std::vector<geo::LonLat>> areaRings(std::vector<geo::LonLat> ring) {
  if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
  std::vector<std::vector<geo::LonLat>> out;
  if (distinctCount(ring) < 3) return out;
  geo::unwrapLons(ring);
  ring.push_back(ring.front());
  double lo = 1e9, hi = -1e9;
  for (const auto& p : ring) lo = std::min(lo, p.lon), hi = std::max(hi, p.lon);
  std::vector<std::vector<geo::LonLat>> pieces;
  const double cut = hi > 180 ? 180 : (lo < -180 ? -180 : 0);
  if (cut != 0) {
    pieces.push_back(clipLon(ring, cut, true));
    pieces.push_back(clipLon(ring, cut, false));
  } else {
    pieces.push_back(ring);
  }
  for (auto& p : pieces) {
    if (p.size() < 4) continue;
    // Points on the cut take the sign of their piece's side of 180°.
    double side = 0;
    for (const auto& q : p)
      if (std::abs(geo::wrapLon(q.lon)) < 180) side += geo::wrapLon(q.lon);
    for (auto& q : p) {
      double w = geo::wrapLon(q.lon);
      if (std::abs(w) == 180) w = side > 0 ? 180 : -180;
      q = {round6(w), round6(q.lat)};
    }
    if (signedArea(p) < 0) std::reverse(p.begin(), p.end());
    if (distinctCount(p) >= 3) out.push_back(std::move(p));
  }
  return out;
}

// Lines split where they cross 180°.
std::vector<std::vector<geo::LonLat>> lineParts(const std::vector<geo::LonLat>& line) {
  std::vector<std::vector<geo::LonLat>> out(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const geo::LonLat p = norm(line[i]);
    if (i > 0) {
      const geo::LonLat a = norm(line[i - 1]);
      if (std::abs(p.lon - a.lon) > 180) {
        const double side = a.lon > 0 ? 180 : -180;
        const double bLon = p.lon + (a.lon > 0 ? 360 : -360);
        const double t = (side - a.lon) / (bLon - a.lon);
        const double lat = round6(a.lat + t * (p.lat - a.lat));
        out.back().push_back({side, lat});
        out.emplace_back();
        out.back().push_back({-side, lat});
      }
    }
    out.back().push_back(p);
  }
  std::erase_if(out, [](const auto& l) { return l.size() < 2; });
  return out;
}

geo::LonLat lineMid(const std::vector<geo::LonLat>& l) {
  double total = 0;
  for (std::size_t i = 1; i < l.size(); ++i) total += geo::gcDistanceNm(l[i - 1].lat, l[i - 1].lon, l[i].lat, l[i].lon);
  double run = 0;
  for (std::size_t i = 1; i < l.size(); ++i) {
    const double d = geo::gcDistanceNm(l[i - 1].lat, l[i - 1].lon, l[i].lat, l[i].lon);
    if (run + d >= total / 2 && d > 0) {
      const double f = (total / 2 - run) / d;
      return norm({l[i - 1].lon + f * (l[i].lon - l[i - 1].lon), l[i - 1].lat + f * (l[i].lat - l[i - 1].lat)});
    }
    run += d;
  }
  return l.front();
}

bool insideRing(const std::vector<geo::LonLat>& r, geo::LonLat p) {
  bool in = false;
  for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    if ((r[i].lat > p.lat) != (r[j].lat > p.lat) &&
        p.lon < (r[j].lon - r[i].lon) * (p.lat - r[i].lat) / (r[j].lat - r[i].lat) + r[i].lon)
      in = !in;
  }
  return in;
}

// The centroid of a closed ring, moved inside along a horizontal scan when it falls outside.
geo::LonLat ringLabel(const std::vector<geo::LonLat>& r) {
  double a = 0, cx = 0, cy = 0;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    const double f = r[i].lon * r[i + 1].lat - r[i + 1].lon * r[i].lat;
    a += f;
    cx += (r[i].lon + r[i + 1].lon) * f;
    cy += (r[i].lat + r[i + 1].lat) * f;
  }
  geo::LonLat c;
  if (std::abs(a) < 1e-12) {
    for (std::size_t i = 0; i + 1 < r.size(); ++i) c.lon += r[i].lon, c.lat += r[i].lat;
    c.lon /= static_cast<double>(r.size() - 1);
    c.lat /= static_cast<double>(r.size() - 1);
  } else {
    c = {cx / (3 * a), cy / (3 * a)};
  }
  if (!insideRing(r, c)) {
    std::vector<double> xs;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
      const auto& p = r[i];
      const auto& q = r[i + 1];
      if ((p.lat > c.lat) != (q.lat > c.lat)) xs.push_back(p.lon + (c.lat - p.lat) * (q.lon - p.lon) / (q.lat - p.lat));
    }
    std::sort(xs.begin(), xs.end());
    if (xs.size() >= 2) c.lon = (xs[0] + xs[1]) / 2;
  }
  return norm(c);
}

std::vector<geo::LonLat> circleRing(geo::LonLat c, double r) {
  int n = 32;
  const double want = std::numbers::pi / std::acos(1 - 0.003 / r);
  while (n < want && n < 512) n *= 2;
  std::vector<geo::LonLat> ring;
  for (int i = 0; i < n; ++i) {
    const geo::LatLon p = geo::destinationPoint(c.lat, c.lon, 45.0 - 360.0 * i / n, r);
    ring.push_back({p.lon, p.lat});
  }
  return ring;
}

bool hasWord(const std::string& hay, std::initializer_list<std::string_view> words) {
  for (const std::string_view w : words)
    if (hay.find(w) != std::string::npos) return true;
  return false;
}

std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  std::string out;
  for (const char c : s)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(0, 1);
  return out;
}

std::string sentenceCase(std::string s) {
  s = lower(std::move(s));
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// What the warning is about: the text after the title's first sentence, in sentence case.
std::string whatOf(const services::NavWarning& w) {
  const std::string title = oneLine(w.title);
  const std::size_t dot = title.find(". ");
  std::string what = dot == std::string::npos ? title : title.substr(dot + 2);
  if (what.empty()) {
    std::string text = oneLine(w.text);
    const std::size_t d = text.find(". ");
    what = d == std::string::npos ? text : text.substr(d + 2);
    const std::size_t end = what.find('.');
    if (end != std::string::npos) what.resize(end);
  }
  while (!what.empty() && (what.back() == '.' || what.back() == ' ')) what.pop_back();
  return sentenceCase(what);
}

}  // namespace

std::string dtgText(std::int64_t ms) {
  const Parts p = partsOf(ms);
  return fmt::format("{:02}{:02}{:02}Z {} {:02}", p.d, p.h, p.mi, kMonths[p.mo - 1], p.y % 100);
}
std::string dashDate(std::int64_t ms) {
  const Parts p = partsOf(ms);
  return fmt::format("{:02}-{}-{:02}", p.d, kMonths[p.mo - 1], p.y % 100);
}
std::string dashDateTime(std::int64_t ms) {
  const Parts p = partsOf(ms);
  return fmt::format("{:02}-{}-{:04} {:02}{:02}", p.d, kMonths[p.mo - 1], p.y, p.h, p.mi);
}
std::string longUtc(std::int64_t ms) {
  const Parts p = partsOf(ms);
  return fmt::format("{} {} {} {:02}:{:02} UTC", p.d, kMonthsMixed[p.mo - 1], p.y, p.h, p.mi);
}
std::string isoUtc(std::int64_t ms) {
  const Parts p = partsOf(ms);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", p.y, p.mo, p.d, p.h, p.mi, p.s);
}

std::string cleanFileBase(std::string_view name, std::string_view fallback) {
  std::string s;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos || u < 0x20 || u == 0x7f) {
      s += '_';
    } else if (std::isspace(u)) {
      if (!s.empty() && s.back() != ' ') s += ' ';
    } else {
      s += c;
    }
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s.empty() ? std::string(fallback) : s;
}

std::string warningChartName(const services::NavWarning& w) {
  if (navareaSeries(w)) return fmt::format("NAV {} {:04}/{:02}", w.area, w.number, w.year % 100);
  return fmt::format("{} {:04}/{:02}", upper(asciiFold(w.series)), w.number, w.year % 100);
}
std::string warningShortName(const services::NavWarning& w) {
  return fmt::format("Navarea {} {:03}/{:02}", w.area, w.number, w.year % 100);
}

std::vector<const services::NavWarning*> orderedWarnings(const std::vector<services::NavWarning>& warnings) {
  std::vector<const services::NavWarning*> out;
  for (const auto& w : warnings) out.push_back(&w);
  std::stable_sort(out.begin(), out.end(), [](const services::NavWarning* a, const services::NavWarning* b) {
    const auto rank = [](const std::string& area) {
      const int i = services::navareaIndex(area);
      return i < 0 ? 1000 : i;
    };
    if (rank(a->area) != rank(b->area)) return rank(a->area) < rank(b->area);
    if (a->series != b->series) return a->series < b->series;
    if (a->year != b->year) return a->year > b->year;
    return a->number > b->number;
  });
  return out;
}

std::vector<UserChartObject> warningChartObjects(const std::vector<services::NavWarning>& warnings, std::int64_t nowMs) {
  std::vector<UserChartObject> out;
  for (const services::NavWarning* wp : orderedWarnings(warnings)) {
    const services::NavWarning& w = *wp;
    if (w.features.empty() || !services::inForce(w, nowMs)) continue;
    UserChartObject base;
    base.warningId = w.id;
    base.name = warningChartName(w);
    base.shortName = warningShortName(w);
    base.label = base.name + (w.cancelsMs ? " CNCL " + dtgText(*w.cancelsMs) : "");
    base.title = oneLine(w.title);
    std::string note = base.name;
    if (w.issuedMs || w.cancelsMs) {
      std::string line;
      if (w.issuedMs) line = "Issued " + dtgText(*w.issuedMs) + ".";
      if (w.cancelsMs) line += std::string(line.empty() ? "" : " ") + "Cancel " + dtgText(*w.cancelsMs) + ".";
      note += "\n" + line;
    }
    if (w.relayed) note += "\nRelayed by US NGA (NGA numbering).";
    note += "\n" + w.text;
    while (!note.empty() && (note.back() == '\n' || note.back() == ' ')) note.pop_back();
    base.note = note;
    base.issued = w.issuedMs;
    base.cancels = w.cancelsMs;
    base.area = w.area;
    base.series = w.series;
    base.relay = w.relayed;
    base.what = whatOf(w);
    const std::string head = lower(w.title + " " + w.text.substr(0, 400));
    base.hazard = hasWord(head, {"wreck", "platform", " rig", "mine", "shoal", "aground", "container", "drifting"});
    base.boundary = hasWord(head, {"of the line", "of a line", "of line joining"});

    std::vector<UserChartObject> objs;
    std::vector<geo::LonLat> seenPoints;
    for (const services::WarnFeature& f : w.features) {
      if (f.coords.empty()) continue;
      if (f.kind == 'p' || (f.kind == 'c' && f.radiusNm < 0.01)) {
        const geo::LonLat p = norm(f.coords.front());
        if (std::find(seenPoints.begin(), seenPoints.end(), p) != seenPoints.end()) continue;
        seenPoints.push_back(p);
        UserChartObject o = base;
        o.kind = "point";
        o.coords = {p};
        o.labelAt = p;
        objs.push_back(std::move(o));
      } else if (f.kind == 'l') {
        for (auto& l : lineParts(f.coords)) {
          UserChartObject o = base;
          o.kind = "line";
          o.labelAt = lineMid(l);
          o.coords = std::move(l);
          objs.push_back(std::move(o));
        }
      } else {
        const bool circle = f.kind == 'c';
        const auto rings = areaRings(circle ? circleRing(f.coords.front(), f.radiusNm) : f.coords);
        for (const auto& r : rings) {
          UserChartObject o = base;
          o.kind = "area";
          o.coords = r;
          if (circle && rings.size() == 1) {
            o.circle = ChartCircle{norm(f.coords.front()), f.radiusNm};
            o.labelAt = norm(f.coords.front());
          } else {
            o.labelAt = ringLabel(r);
          }
          objs.push_back(std::move(o));
        }
      }
    }
    // Several objects of one kind are numbered.
    for (const std::string_view kind : {"point", "line", "area"}) {
      const int n = static_cast<int>(std::count_if(objs.begin(), objs.end(), [&](const auto& o) { return o.kind == kind; }));
      int k = 0;
      if (n > 1)
        for (auto& o : objs)
          if (o.kind == kind) o.part = std::pair{++k, n};
    }
    for (auto& o : objs) out.push_back(std::move(o));
  }
  return out;
}

std::vector<UserChartObject> zoneUserChartObjects(const zones::ZoneObjects& zones) {
  std::vector<UserChartObject> out;
  for (const zones::ZoneChartObject& z : zones.objects) {
    UserChartObject o;
    o.warningId = z.warningId;
    o.name = z.name;
    o.label = z.label;
    o.shortName = z.name;
    o.title = z.title;
    o.note = z.note;
    o.cancelsDate = z.cancels;
    o.series = z.series;
    o.danger = z.danger;
    o.summary = z.summary;
    o.part = z.part;
    o.kind = z.area ? "area" : "line";
    for (const auto& p : z.points) o.coords.push_back(norm(p));
    if (z.area && !o.coords.empty() && o.coords.front() != o.coords.back()) o.coords.push_back(o.coords.front());
    if (o.coords.empty()) continue;
    o.labelAt = z.area ? ringLabel(o.coords) : lineMid(o.coords);
    out.push_back(std::move(o));
  }
  return out;
}

std::vector<UserChartObject> clipToJrcBand(const std::vector<UserChartObject>& objects) {
  std::vector<UserChartObject> out;
  std::size_t i = 0;
  while (i < objects.size()) {
    std::size_t j = i;
    while (j < objects.size() && objects[j].warningId == objects[i].warningId) ++j;
    std::vector<UserChartObject> group;
    bool clipped = false;
    for (std::size_t k = i; k < j; ++k) {
      const UserChartObject& o = objects[k];
      const auto inBand = [](const geo::LonLat& p) { return std::abs(p.lat) <= 85; };
      if (o.kind == "point") {
        if (inBand(o.coords.front())) group.push_back(o);
        else clipped = true;
      } else if (o.kind == "line") {
        if (std::all_of(o.coords.begin(), o.coords.end(), inBand)) {
          group.push_back(o);
          continue;
        }
        clipped = true;
        std::vector<geo::LonLat> run;
        const auto flush = [&] {
          if (run.size() >= 2) {
            UserChartObject c = o;
            c.coords = run;
            c.labelAt = lineMid(run);
            c.circle.reset();
            group.push_back(std::move(c));
          }
          run.clear();
        };
        for (std::size_t v = 0; v < o.coords.size(); ++v) {
          const geo::LonLat p = o.coords[v];
          if (v > 0 && inBand(p) != inBand(o.coords[v - 1])) {
            const geo::LonLat a = o.coords[v - 1];
            const double edge = (std::abs(a.lat) > 85 ? a.lat : p.lat) > 0 ? 85 : -85;
            const double t = (edge - a.lat) / (p.lat - a.lat);
            run.push_back({round6(a.lon + t * (p.lon - a.lon)), edge});
            if (!inBand(p)) flush();
          }
          if (inBand(p)) run.push_back(p);
        }
        flush();
      } else {
        if (std::all_of(o.coords.begin(), o.coords.end(), inBand)) {
          group.push_back(o);
          continue;
        }
        clipped = true;
        auto r = clipLat(clipLat(o.coords, 85, true), -85, false);
        for (auto& q : r) q = {round6(q.lon), round6(q.lat)};
        if (r.size() >= 4 && distinctCount(r) >= 3) {
          UserChartObject c = o;
          c.coords = r;
          c.circle.reset();
          c.labelAt = ringLabel(r);
          group.push_back(std::move(c));
        }
      }
    }
    if (clipped) {
      for (const std::string_view kind : {"point", "line", "area"}) {
        const int n = static_cast<int>(std::count_if(group.begin(), group.end(), [&](const auto& o) { return o.kind == kind; }));
        int k = 0;
        for (auto& o : group)
          if (o.kind == kind) {
            if (n > 1) o.part = std::pair{++k, n};
            else o.part.reset();
          }
      }
    }
    for (auto& o : group) out.push_back(std::move(o));
    i = j;
  }
  return out;
}

}  // namespace korvanta::exchange

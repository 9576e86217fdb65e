#include "reports/report_model.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "text/utf8.hpp"
#include "voyage/name_text.hpp"
#include "zones/tz_database.hpp"
#include "zones/zone_time.hpp"

namespace korvanta::reports {
namespace {

// Zones and volumes with this much of the track inside, or less, are left out.
constexpr double kMinAreaNm = 0.5;

// Instants are shown to the nearest minute.
std::int64_t toMinute(std::int64_t ms) {
  const std::int64_t m = zones::kMinuteMs;
  const std::int64_t floor = (ms >= 0 ? ms : ms - (m - 1)) / m * m;
  return ms - floor >= m / 2 ? floor + m : floor;
}

date::year_month_day ymdOf(std::int64_t ms) {
  ms = toMinute(ms);
  using Ms = std::chrono::milliseconds;
  return date::year_month_day(date::floor<date::days>(date::sys_time<Ms>(Ms(ms))));
}

std::string_view monthOf(const date::year_month_day& ymd) {
  return zones::monthAbbr(static_cast<int>(static_cast<unsigned>(ymd.month())));
}

// The zone abbreviation an English locale shows: 2 to 5 capitals, not GMT or UTC.
std::string usableAbbr(const std::optional<std::string>& abbr) {
  if (!abbr || abbr->size() < 2 || abbr->size() > 5 || *abbr == "GMT" || *abbr == "UTC") return "";
  for (char c : *abbr) {
    if (c < 'A' || c > 'Z') return "";
  }
  return *abbr;
}

ReportPort portOf(const ReportStop& stop, std::optional<std::int64_t> ms, const VoyageReportInput& in) {
  ReportPort p;
  p.stop = stop;
  p.ms = ms;
  if (ms) {
    p.local = portLocalTime(stop.tz, stop.lon, *ms);
  }
  if (in.loadline) p.loadLine = portLoadLine(*in.loadline, stop.lat, stop.lon, ms.value_or(in.plannedMs));
  return p;
}

}  // namespace

std::string zoneTypeLabel(std::string_view category, std::span<const std::string> annexes) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"eca", "ECA"},
      {"pssa", "PSSA"},
      {"hra", "HRA"},
      {"war-risk", "War risk \u00b7 JWC"},
      {"warlike", "Warlike \u00b7 ITF/IBF"},
      {"vra", "VRA \u00b7 voluntary"},
      {"piracy", "Piracy hotspot"},
      {"corridor", "Transit corridor"},
      {"speed-zone", "Whale speed zone"},
      {"scrubber-ban", "Scrubber ban"},
      {"hfo-ban", "HFO ban \u00b7 MARPOL I"},
  };
  if (category == "special-area") {
    if (annexes.empty()) return "MARPOL SA";
    std::string joined;
    for (const std::string& a : annexes) joined += (joined.empty() ? "" : "+") + a;
    return "MARPOL " + joined + " \u00b7 SA";
  }
  for (const auto& [id, label] : kLabels) {
    if (id == category) return std::string(label);
  }
  return std::string(category);
}

bool securityCategory(std::string_view category) {
  static constexpr std::string_view kSecurity[] = {"hra", "piracy", "war-risk", "warlike", "vra", "corridor"};
  return std::find(std::begin(kSecurity), std::end(kSecurity), category) != std::end(kSecurity);
}

bool hotCategory(std::string_view category) {
  return category == "eca" || category == "hra" || category == "war-risk" || category == "warlike";
}

std::vector<double> cumulativeNm(std::span<const geo::LonLat> coords, double totalNm) {
  std::vector<double> cum(coords.size(), 0.0);
  for (std::size_t i = 1; i < coords.size(); ++i) {
    cum[i] = cum[i - 1] + geo::gcDistanceNm(coords[i - 1].lat, coords[i - 1].lon, coords[i].lat, coords[i].lon);
  }
  if (!cum.empty() && cum.back() > 0 && totalNm > 0) {
    const double scale = totalNm / cum.back();
    for (double& d : cum) d *= scale;
  }
  return cum;
}

std::vector<ReportArea> areasCrossed(const zones::RiskZoneSet& set, std::span<const geo::LonLat> coords, double totalNm) {
  std::vector<ReportArea> out;
  if (coords.size() < 2) return out;
  const std::vector<double> cum = cumulativeNm(coords, totalNm);
  // Leg midpoints, the second longitude taken nearest the first.
  std::vector<geo::LonLat> mids(coords.size() - 1);
  for (std::size_t i = 0; i + 1 < coords.size(); ++i) {
    const double lon2 = geo::nearestLon(coords[i + 1].lon, coords[i].lon);
    mids[i] = {geo::wrapLon((coords[i].lon + lon2) / 2), (coords[i].lat + coords[i + 1].lat) / 2};
  }
  for (const zones::RiskZone& zone : set.zones) {
    ReportArea a;
    bool inside = false;
    for (std::size_t i = 0; i < mids.size(); ++i) {
      const bool in = zones::riskZoneContains(zone, mids[i].lat, mids[i].lon);
      if (in && !inside) a.spans.push_back({cum[i], cum[i + 1]});
      if (in && inside) a.spans.back().second = cum[i + 1];
      inside = in;
    }
    for (const auto& [s, e] : a.spans) a.nm += e - s;
    if (a.spans.empty() || a.nm <= kMinAreaNm) continue;
    a.id = zone.id;
    a.label = zone.label;
    a.category = zone.category;
    a.typeLabel = zoneTypeLabel(zone.category, zone.annexes);
    a.security = securityCategory(zone.category);
    a.hot = hotCategory(zone.category);
    a.first = a.spans.front().first;
    out.push_back(std::move(a));
  }
  std::stable_sort(out.begin(), out.end(), [](const ReportArea& a, const ReportArea& b) { return a.first < b.first; });
  return out;
}

double mergedSpanNm(std::vector<std::pair<double, double>> spans, double totalNm) {
  std::sort(spans.begin(), spans.end());
  double nm = 0, end = -1e300;
  for (const auto& [s, e] : spans) {
    if (e <= end) continue;
    nm += e - std::max(s, end);
    end = e;
  }
  return std::min(nm, totalNm);
}

std::string reportOffset(int offMin) {
  if (offMin == 0) return "UTC\u00b10";
  const int a = std::abs(offMin);
  std::string t = std::string(offMin > 0 ? "UTC+" : "UTC\u2212") + std::to_string(a / 60);
  if (a % 60 != 0) t += fmt::format(":{:02}", a % 60);
  return t;
}

LocalTime portLocalTime(std::string_view tz, double lon, std::int64_t ms) {
  const std::int64_t atMs = toMinute(ms);
  const zones::ZoneState z = zones::stopZone(tz, lon, atMs);
  LocalTime t;
  t.time = clockText(atMs + z.offMin * zones::kMinuteMs);
  t.offset = reportOffset(z.offMin);
  t.dst = z.dst;
  if (z.tz && zones::tzDatabase()) t.abbr = usableAbbr(zones::tzDatabase()->abbreviation(*z.tz, atMs));
  return t;
}

PortLoadLineText portLoadLine(const std::vector<zones::LoadLineZone>& zones, double lat, double lon, std::int64_t ms) {
  PortLoadLineText t;
  const zones::PortLoadLine ll = zones::loadLineAt(zones, lat, lon, ms);
  if (!ll.zone) return t;
  t.found = true;
  t.label = ll.zone->label;
  t.category = ll.zone->category;
  t.note = ll.note;
  t.mark = ll.mark;
  t.hot = ll.hot;
  return t;
}

std::string dateText(std::int64_t ms) {
  const auto ymd = ymdOf(ms);
  return fmt::format("{:02} {} {}", static_cast<unsigned>(ymd.day()), monthOf(ymd), static_cast<int>(ymd.year()));
}

std::string dayMonthText(std::int64_t ms) {
  const auto ymd = ymdOf(ms);
  return fmt::format("{:02} {}", static_cast<unsigned>(ymd.day()), monthOf(ymd));
}

std::string clockText(std::int64_t ms) {
  ms = toMinute(ms);
  const std::int64_t minutes = ((ms % zones::kDayMs + zones::kDayMs) % zones::kDayMs) / zones::kMinuteMs;
  return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

std::string stopFileWord(const ReportStop& s) {
  if (s.free) return "POSITION";
  std::string w;
  std::size_t i = 0;
  bool started = false;
  while (i < s.name.size() && w.size() < 12) {
    const char32_t cp = text::nextCodePoint(s.name, i);
    char c = cp < 0x80 ? static_cast<char>(cp) : voyage::baseLatinLetter(cp);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter) {
      started = true;
      w += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    } else if (started) {
      break;
    }
  }
  return w.empty() ? "PORT" : w;
}

std::string voyageFileBase(const ReportStop& from, const ReportStop& to, std::int64_t plannedMs) {
  const auto ymd = ymdOf(plannedMs);
  return fmt::format("VOYAGE REPORT {}-{} {:04}-{:02}-{:02}", stopFileWord(from), stopFileWord(to), static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

std::string groupedNumber(double value) {
  const long long n = std::llround(value);
  const std::string digits = std::to_string(std::llabs(n));
  std::string out = n < 0 ? "\u2212" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

VoyageReport buildVoyageReport(const VoyageReportInput& in) {
  VoyageReport r;
  r.heading = "Voyage report \u00b7 " + in.from.name + " \u2192 " + in.to.name;
  r.title = in.from.name + " \u2192 " + in.to.name;
  r.plannedText = "Planned " + dateText(in.plannedMs);
  r.hours = in.speedKn > 0 ? in.totalNm / in.speedKn : 0;
  if (in.etdMs) r.etaMs = *in.etdMs + static_cast<std::int64_t>(std::llround(r.hours * 3'600'000.0));
  r.from = portOf(in.from, in.etdMs, in);
  r.to = portOf(in.to, r.etaMs, in);
  r.points = in.points;
  std::stable_sort(r.points.begin(), r.points.end(), [](const ReportPoint& a, const ReportPoint& b) { return a.alongNm < b.alongNm; });
  r.clocks = zones::shipClock(in.coords, in.totalNm, in.etdMs, in.speedKn > 0 ? in.speedKn : 1);
  for (zones::ClockEntry& e : r.clocks) e.label = reportOffset(e.offMin);
  if (!in.etdMs || in.speedKn <= 0) {
    for (zones::ClockEntry& e : r.clocks) e.atMs.reset();
  }
  if (in.zones) r.areas = areasCrossed(*in.zones, in.coords, in.totalNm);
  std::vector<std::pair<double, double>> ecaSpans;
  for (const ReportArea& a : r.areas) {
    if (a.category != "eca") continue;
    ecaSpans.insert(ecaSpans.end(), a.spans.begin(), a.spans.end());
    r.ecaNames.push_back(a.label);
  }
  r.ecaNm = mergedSpanNm(std::move(ecaSpans), in.totalNm);
  if (in.pubs) {
    r.pubs.emplace();
    for (const ReportPub& p : *in.pubs) {
      if (p.nm > kMinAreaNm) r.pubs->push_back(p);
    }
  }
  r.products = in.products;
  r.via = in.via;
  r.file = in.file;
  r.coH = in.coH;
  r.warnings = in.warnings;
  r.corridorNm = in.corridorNm;
  r.coords = in.coords;
  r.totalNm = in.totalNm;
  r.speedKn = in.speedKn;
  r.etdMs = in.etdMs;
  return r;
}

}  // namespace korvanta::reports

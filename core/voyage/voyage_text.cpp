#include "voyage/voyage_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "engine/passage_avoidance.hpp"
#include "geo/geodesy.hpp"
#include "settings/settings.hpp"
#include "voyage/name_text.hpp"

namespace korvanta::voyage {

namespace {

constexpr double kMsPerHour = 3'600'000;
constexpr double kKmPerNm = geo::kMetresPerNm / 1000.0;
constexpr std::string_view kMiddot = " \u00b7 ";

// Far beyond any voyage; keeps every whole count of minutes and tenths within 64 bits.
constexpr double kMaxHours = 1e12;

// Hours as the duration texts read them: not finite or negative counts as 0.
double clampHours(double h) { return std::isfinite(h) && h > 0 ? std::min(h, kMaxHours) : 0; }

// Whole tenths of a non-negative value, halves up.
std::int64_t tenths(double v) { return static_cast<std::int64_t>(std::llround(v * 10)); }

// "05.5": tenths with at least two integer digits.
std::string twoDigitTenths(std::int64_t t) { return fmt::format("{:02}.{}", t / 10, t % 10); }

std::string plural(std::int64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

SpeedInput keepSpeed(double kn) {
  const double kept = std::clamp(kn, settings::kMinSpeedKn, settings::kMaxSpeedKn);
  return {kept, kept != kn};
}

constexpr std::array<std::string_view, 12> kMonths{"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};

// A plain decimal numeral: an optional sign, digits with at most one point (or comma) among or
// around them, nothing else. Up to 15 significant digits are read exactly as the nearest double.
std::optional<double> plainDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  constexpr int kMaxDigits = 15;
  double mantissa = 0;
  double scale = 1;
  int digits = 0;
  bool point = false;
  for (const char c : s) {
    if (c == '.' || c == ',') {
      if (point) return std::nullopt;
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (digits == 0 && c == '0' && !point) continue;  // leading zeros
      if (++digits > kMaxDigits) return std::nullopt;
      mantissa = mantissa * 10 + (c - '0');
      if (point) scale *= 10;
    } else {
      return std::nullopt;
    }
  }
  const bool anyDigit = std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!anyDigit) return std::nullopt;
  const double v = mantissa / scale;
  return negative ? -v : v;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---- Time ----

std::string durationText(double hours) {
  const double h = clampHours(hours);
  if (h >= 24) {
    std::int64_t days = static_cast<std::int64_t>(std::floor(h / 24));
    std::int64_t rest = tenths(h - 24 * static_cast<double>(days));
    if (rest >= 240) {
      ++days;
      rest = 0;
    }
    const std::string dayText = plural(days, "day", "days");
    if (rest == 0) return fmt::format("\u2248 {}", dayText);
    return fmt::format("\u2248 {} {} hours", dayText, twoDigitTenths(rest));
  }
  std::int64_t whole = static_cast<std::int64_t>(std::floor(h));
  std::int64_t mins = tenths((h - static_cast<double>(whole)) * 60);
  if (mins >= 600) {
    ++whole;
    mins = 0;
  }
  if (whole >= 24) return "\u2248 1 day";
  if (whole == 0) return fmt::format("\u2248 {}.{} mins", mins / 10, mins % 10);
  const std::string hourText = plural(whole, "hour", "hours");
  if (mins == 0) return fmt::format("\u2248 {}", hourText);
  return fmt::format("\u2248 {} {} mins", hourText, twoDigitTenths(mins));
}

std::string shortHoursText(double hours) {
  const auto t = static_cast<std::int64_t>(std::llround(clampHours(hours) * 60));
  if (t >= 24 * 60) return fmt::format("{}d {}h", t / (24 * 60), (t % (24 * 60)) / 60);
  return fmt::format("{}h {:02}m", t / 60, t % 60);
}

std::optional<double> routeHours(double totalNm, std::optional<double> totalHours, double speedKn) {
  if (totalHours) return *totalHours;
  if (speedKn > 0) return totalNm / speedKn;
  return std::nullopt;
}

double timingSpeedKn(double totalNm, std::optional<double> totalHours, double speedKn) {
  if (totalHours && *totalHours > 0 && totalNm > 0) return totalNm / *totalHours;
  return speedKn;
}

std::int64_t etaMs(std::int64_t etdMs, double hours) {
  if (!std::isfinite(hours)) return etdMs;
  hours = std::clamp(hours, -kMaxHours, kMaxHours);
  return etdMs + static_cast<std::int64_t>(std::llround(hours * kMsPerHour));
}

// ---- Speed ----

std::string speedFieldText(double kn, geo::DistanceUnit unit) {
  std::string text = geo::speedText(kn, unit);
  return text.substr(0, text.find(' '));
}

std::optional<SpeedInput> parseSpeed(std::string_view text, geo::DistanceUnit unit) {
  const std::optional<double> v = plainDecimal(trimText(text));
  if (!v || !(*v > 0)) return std::nullopt;
  return keepSpeed(unit == geo::DistanceUnit::Km ? *v / kKmPerNm : *v);
}

std::optional<SpeedInput> speedForEta(double totalNm, std::int64_t etdMs, std::int64_t eta) {
  const double hours = static_cast<double>(eta - etdMs) / kMsPerHour;
  if (!(hours > 0) || !(totalNm > 0) || !std::isfinite(totalNm)) return std::nullopt;
  return keepSpeed(totalNm / hours);
}

// ---- Passages, tabs and badges ----

std::string stopsText(std::size_t n) { return plural(static_cast<std::int64_t>(n), "stop", "stops"); }

std::vector<std::string> passagePills(std::span<const std::string> passages, std::size_t viaStops) {
  std::vector<std::string> pills = engine::familiesOf(passages, engine::chokepointFamilyTable());
  if (pills.size() > kMaxPassagePills) pills.resize(kMaxPassagePills);
  if (viaStops > 0) pills.push_back(stopsText(viaStops));
  return pills;
}

std::string routeContext(std::span<const std::string> blocked, std::span<const std::string> passages,
                         std::size_t viaStops) {
  std::vector<std::string> parts;
  if (!blocked.empty()) {
    std::string part = "avoiding " + blocked.front();
    if (blocked.size() > 1) part += fmt::format(" +{}", blocked.size() - 1);
    parts.push_back(std::move(part));
  } else {
    const std::vector<std::string> families = engine::familiesOf(passages, engine::chokepointFamilyTable());
    if (!families.empty()) {
      std::string first = families.front();
      if (first.starts_with("Via ")) first[0] = 'v';
      parts.push_back(std::move(first));
    }
  }
  if (viaStops > 0) parts.push_back(stopsText(viaStops));
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += kMiddot;
    out += p;
  }
  return out;
}

std::string routeTitle(std::span<const Stop> stops) {
  if (stops.size() < 2) return {};
  return stops.front().name + " \u2192 " + stops.back().name;
}

std::optional<RouteBadge> routeBadge(RouteBadgeKind kind, std::optional<double> saved, std::size_t waypoints) {
  const auto count = static_cast<std::int64_t>(waypoints);
  switch (kind) {
    case RouteBadgeKind::None:
      return std::nullopt;
    case RouteBadgeKind::Optimised: {
      RouteBadge b{"Optimized for Currents", {}, {}};
      if (saved && *saved > kMinSavedHours) b.text += std::string(kMiddot) + shortHoursText(*saved) + " faster";
      return b;
    }
    case RouteBadgeKind::Twin:
      return RouteBadge{"Current route", {}, {}};
    case RouteBadgeKind::Edited:
      return RouteBadge{"Edited route", plural(count, "waypoint", "waypoints"), std::string(kEditedRouteTitle)};
    case RouteBadgeKind::Imported:
      return RouteBadge{"Imported route", plural(count, "waypoint", "waypoints") + ", drawn as given",
                        std::string(kImportedRouteTitle)};
  }
  return std::nullopt;
}

std::string savedMarkTitle(std::string_view name, bool changed) {
  if (changed) return "Saved voyage with unsaved changes";
  return "Saved as \u201c" + std::string(name) + "\u201d";
}

// ---- Current optimisation ----

std::optional<double> savedHours(std::optional<double> distHours, std::optional<double> optHours) {
  if (!distHours || !optHours) return std::nullopt;
  return std::max(0.0, *distHours - *optHours);
}

std::string monthName(std::string_view key) {
  std::string_view mm = key;
  if (key.size() == 7 && key[4] == '-' && allDigits(key.substr(0, 4))) mm = key.substr(5);
  if (mm.size() != 2 || !allDigits(mm)) return {};
  const int m = (mm[0] - '0') * 10 + (mm[1] - '0');
  if (m < 1 || m > 12) return {};
  return std::string(kMonths[static_cast<std::size_t>(m - 1)]);
}

OptCard optCard(double distHours, double optHours, std::string_view monthKey) {
  OptCard card;
  std::string month = monthName(monthKey);
  if (!month.empty()) month += ' ';
  const double saved = distHours - optHours;
  if (saved > kMinSavedHours && distHours > 0) {
    card.faster = true;
    card.saved = shortHoursText(saved);
    // A saving cannot exceed the whole passage; hours that say otherwise (a zero or negative
    // optimised time, a distance time too small to divide by) show at most 100%.
    const double percent = std::min(saved / distHours * 100, 100.0);
    card.percent = geo::fixedText(percent, 1) + "% faster";
    card.note = "Riding " + month + "currents at your set speed.";
  } else {
    card.note = "Already the fastest track for " + month + "currents.";
  }
  return card;
}

}  // namespace korvanta::voyage

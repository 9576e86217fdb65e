#include "exchange/text_forms.hpp"

#include <chrono>
#include <cmath>

#include <date/date.h>
#include <fmt/format.h>

#include "geo/coord_text.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::exchange::text {

std::string z(double value, int width, int decimals) {
  const std::string digits = geo::fixedText(std::abs(value), decimals);
  const std::size_t point = digits.find('.');
  const std::size_t whole = point == std::string::npos ? digits.size() : point;
  const std::string padding(whole < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - whole : 0, '0');
  const bool negative = value < 0 && geo::fixedText(value, decimals).starts_with('-');
  return (negative ? "-" : "") + padding + digits;
}

std::string sig(double value, int digits) {
  if (value == 0 || !std::isfinite(value)) return geo::decimalText(value, 0);
  const int magnitude = static_cast<int>(std::floor(std::log10(std::abs(value))));
  return geo::decimalText(value, std::max(0, digits - 1 - magnitude));
}

std::string padLeft(std::string_view text, std::size_t width) {
  return std::string(text.size() < width ? width - text.size() : 0, ' ') + std::string(text);
}

std::string padRight(std::string_view text, std::size_t width) {
  return std::string(text) + std::string(text.size() < width ? width - text.size() : 0, ' ');
}

std::string spaced(std::string_view text, std::string_view from, std::string_view drop) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (drop.find(c) != std::string_view::npos) continue;
    out += from.find(c) != std::string_view::npos ? ' ' : c;
  }
  return out;
}

std::string trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  std::size_t a = 0;
  std::size_t b = text.size();
  while (a < b && space(text[a])) ++a;
  while (b > a && space(text[b - 1])) --b;
  return std::string(text.substr(a, b - a));
}

std::string cut(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }

std::string dm(double value, bool isLat, int minDp, std::string_view sep, std::string_view hemiSep) {
  return geo::degMinText(value, isLat, {.degDigits = std::nullopt, .minDp = minDp, .sep = std::string(sep),
                                        .hemiSep = std::string(hemiSep)});
}

std::string utcText(std::int64_t ms, const char* pattern) {
  const date::sys_time<std::chrono::milliseconds> t{std::chrono::milliseconds{ms}};
  return date::format(pattern, std::chrono::floor<std::chrono::seconds>(t));
}

std::int64_t etaMs(std::int64_t etdMs, const ExportWaypoint& w) {
  return etdMs + std::llround(w.hoursFromEtd * 3'600'000.0);
}

double legSpeedKn(const ExportRoute& route, const ExportWaypoint& w) { return w.speedKn > 0 ? w.speedKn : route.speedKn; }

double legNm(const ExportRoute& route, std::size_t i) {
  const ExportWaypoint& a = route.wpts[i - 1];
  const ExportWaypoint& b = route.wpts[i];
  return geo::rhumbDistanceNm(a.lat, a.lon, b.lat, b.lon);
}

double legCourseDeg(const ExportRoute& route, std::size_t i) {
  const ExportWaypoint& a = route.wpts[i - 1];
  const ExportWaypoint& b = route.wpts[i];
  return geo::rhumbCourse(a.lat, a.lon, b.lat, b.lon);
}

std::string joinLines(const std::vector<std::string>& lines, std::string_view eol, bool final) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (final || i + 1 < lines.size()) out += eol;
  }
  return out;
}

std::string joinFields(const std::vector<std::string>& fields, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += sep;
    out += fields[i];
  }
  return out;
}

}  // namespace korvanta::exchange::text

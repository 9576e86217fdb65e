// Number, position, time and name forms shared by the text route writers (text_formats.hpp).
//
//   f(n)   fixed n decimals (geo::fixedText: halves up, never "-0")
//   t(n)   fixed n decimals, trailing zeros and a bare point dropped (geo::decimalText)
//   z(w,n) the sign, the integer part zero-padded to w digits, n decimals: z(3, 1) of 14 is "014.0"
//   sig(v, d)  v rounded to d significant digits, written in plain decimals (no exponent), shortest
//
// Times are UTC milliseconds since the epoch; a waypoint's ETA is ETD + hoursFromEtd, cut to the
// whole second.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/export_route.hpp"

namespace korvanta::exchange::text {

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr double kMetresPerNm = 1852;

std::string z(double value, int width, int decimals);
std::string sig(double value, int digits);
// Padded with spaces on the left (right) to `width` characters; longer texts stay whole.
std::string padLeft(std::string_view text, std::size_t width);
std::string padRight(std::string_view text, std::size_t width);

// The characters of `from` replaced by spaces; `drop` characters removed.
std::string spaced(std::string_view text, std::string_view from, std::string_view drop = {});
std::string trimmed(std::string_view text);
// The first `n` characters (names are ASCII here, so characters are bytes).
std::string cut(std::string_view text, std::size_t n);

// The DM position form: degrees zero-padded to 2 (latitude) or 3 (longitude) digits, `sep`,
// minutes z(2, minDp), `hemiSep`, the hemisphere letter; minutes that round to 60 carry.
std::string dm(double value, bool isLat, int minDp = 3, std::string_view sep = " ", std::string_view hemiSep = " ");

// A UTC instant as text through a strftime-like pattern of date::format (seconds are whole).
std::string utcText(std::int64_t ms, const char* pattern);
// The ETA of a waypoint after `etdMs`.
std::int64_t etaMs(std::int64_t etdMs, const ExportWaypoint& w);

// A waypoint's leg speed, the route speed when the leg has none.
double legSpeedKn(const ExportRoute& route, const ExportWaypoint& w);
// Rhumb-line length (nm) and course (degrees) of the leg that ends at waypoint i (i ≥ 1).
double legNm(const ExportRoute& route, std::size_t i);
double legCourseDeg(const ExportRoute& route, std::size_t i);

// Lines joined by `eol`, with (`final`) or without a line end after the last line.
std::string joinLines(const std::vector<std::string>& lines, std::string_view eol, bool final = true);
std::string joinFields(const std::vector<std::string>& fields, std::string_view sep);

}  // namespace korvanta::exchange::text

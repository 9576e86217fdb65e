// Small pieces the route-file writers share: lines joined with a fixed line end, the UTC clock
// fields of an instant, and the number forms that are not coordinate texts.
//
// Number forms: p15 is the value rounded to 15 significant digits, shortest, no exponent; r17 is
// the shortest text that reads back as the same double (15 significant digits when they do, else
// 17, trailing zeros dropped); m1 is nautical miles as metres (× 1852) with at most one decimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/export_route.hpp"

namespace korvanta::exchange {

// Lines joined by `eol`; `text(finalEol)` ends the last line with `eol` or not.
class LineWriter {
 public:
  explicit LineWriter(std::string_view eol) : eol_(eol) {}
  void line(std::string_view text) {
    out_ += text;
    out_ += eol_;
  }
  std::string text(bool finalEol) && {
    if (!finalEol && out_.ends_with(eol_)) out_.resize(out_.size() - eol_.size());
    return std::move(out_);
  }

 private:
  std::string_view eol_;
  std::string out_;
};

inline constexpr std::string_view kCrlf = "\r\n";
inline constexpr std::string_view kLf = "\n";

struct UtcFields {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// The calendar fields of an instant (milliseconds since the epoch, UTC), to the whole second below.
UtcFields utcFields(std::int64_t ms);
// Whole seconds since the epoch, rounded down.
std::int64_t unixSeconds(std::int64_t ms);

std::string p15(double value);
std::string r17(double value);
std::string m1(double nm);

// The speed of the leg that ends at a waypoint: its own, or the route's when that is 0.
double legSpeedKn(const ExportWaypoint& w, const ExportRoute& route);

// A waypoint name as chart systems take it (ASCII-folded; the route name already is).
std::string foldedName(const ExportWaypoint& w);

}  // namespace korvanta::exchange

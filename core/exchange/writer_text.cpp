#include "exchange/writer_text.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <date/date.h>
#include <fmt/format.h>

#include "exchange/ascii_fold.hpp"
#include "geo/coord_text.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::exchange {

std::int64_t unixSeconds(std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

UtcFields utcFields(std::int64_t ms) {
  using namespace std::chrono;
  const sys_seconds t{seconds{unixSeconds(ms)}};
  const auto day = floor<date::days>(t);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss<seconds> hms{t - day};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count())};
}

std::string p15(double value) {
  if (value == 0 || !std::isfinite(value)) return "0";
  const int magnitude = static_cast<int>(std::floor(std::log10(std::abs(value))));
  return geo::decimalText(value, std::max(0, 14 - magnitude));
}

std::string r17(double value) {
  if (value == 0) return "0";
  std::string s = fmt::format("{:.15g}", value);
  if (std::strtod(s.c_str(), nullptr) != value) s = fmt::format("{:.17g}", value);
  return s;
}

std::string m1(double nm) { return geo::decimalText(nm * geo::kMetresPerNm, 1); }

double legSpeedKn(const ExportWaypoint& w, const ExportRoute& route) { return w.speedKn != 0 ? w.speedKn : route.speedKn; }

std::string foldedName(const ExportWaypoint& w) { return asciiFold(w.name); }

}  // namespace korvanta::exchange

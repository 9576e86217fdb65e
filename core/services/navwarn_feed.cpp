#include "services/navwarn_feed.hpp"

#include <date/date.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "text/utf8.hpp"

namespace korvanta::services {
namespace {

using Json = nlohmann::json;

std::optional<std::string> textField(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  std::string s = it->get<std::string>();
  if (!text::isUtf8(s)) return std::nullopt;
  return s;
}

std::optional<long long> intField(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<long long>();
}

std::optional<std::int64_t> timeField(const Json& o, const char* key) {
  const auto s = textField(o, key);
  return s ? parseIsoMs(*s) : std::nullopt;
}

std::optional<geo::LonLat> position(const Json& p) {
  if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) return std::nullopt;
  const double lon = p[0].get<double>(), lat = p[1].get<double>();
  if (!std::isfinite(lon) || !std::isfinite(lat) || std::abs(lat) > 90 || std::abs(lon) > 540) return std::nullopt;
  return geo::LonLat{geo::wrapLon(lon), lat};
}

std::optional<WarnFeature> feature(const Json& f) {
  if (!f.is_object()) return std::nullopt;
  const auto k = textField(f, "k");
  const auto c = f.find("c");
  if (!k || k->size() != 1 || c == f.end()) return std::nullopt;
  WarnFeature out{(*k)[0], {}, 0};
  if (out.kind == 'p' || out.kind == 'c') {
    const auto p = position(*c);
    if (!p) return std::nullopt;
    out.coords.push_back(*p);
    if (out.kind == 'c') {
      const auto r = f.find("r");
      if (r == f.end() || !r->is_number() || !std::isfinite(r->get<double>()) || r->get<double>() < 0) return std::nullopt;
      out.radiusNm = r->get<double>();
    }
    return out;
  }
  if (out.kind != 'l' && out.kind != 'a') return std::nullopt;
  if (!c->is_array()) return std::nullopt;
  for (const Json& pj : *c) {
    const auto p = position(pj);
    if (!p) return std::nullopt;
    out.coords.push_back(*p);
  }
  if (out.coords.size() < (out.kind == 'a' ? 3u : 2u)) return std::nullopt;
  return out;
}

std::optional<NavWarning> warning(const Json& w, std::size_t& skippedFeatures) {
  if (!w.is_object()) return std::nullopt;
  NavWarning out;
  const auto id = textField(w, "id");
  const auto area = textField(w, "a");
  const auto number = intField(w, "n");
  const auto year = intField(w, "y");
  const auto text = textField(w, "x");
  if (!id || id->empty() || !area || navareaIndex(*area) < 0 || !number || *number < 0 || *number > 1'000'000 || !year ||
      *year < 1000 || *year > 9999 || !text) {
    return std::nullopt;
  }
  out.id = *id;
  out.area = *area;
  out.series = textField(w, "s").value_or("");
  out.number = static_cast<int>(*number);
  out.year = static_cast<int>(*year);
  out.title = textField(w, "t").value_or("");
  out.text = *text;
  out.issuedMs = timeField(w, "iss");
  out.cancelsMs = timeField(w, "cx");
  out.relayed = w.value("r", Json(false)).is_boolean() && w.value("r", false);
  if (const auto f = w.find("f"); f != w.end() && f->is_array()) {
    for (const Json& fj : *f) {
      if (auto ft = feature(fj)) {
        out.features.push_back(std::move(*ft));
      } else {
        ++skippedFeatures;
      }
    }
  }
  return out;
}

}  // namespace

const std::vector<NavareaInfo>& navareas() {
  static const std::vector<NavareaInfo> kTable = {
      {"I", "NE Atlantic & Baltic", "United Kingdom"},
      {"II", "E Atlantic, Biscay to Guinea", "France"},
      {"III", "Mediterranean & Black Sea", "Spain"},
      {"IV", "W North Atlantic & Caribbean", "United States"},
      {"V", "W South Atlantic", "Brazil"},
      {"VI", "SW Atlantic", "Argentina"},
      {"VII", "Southern Africa", "South Africa"},
      {"VIII", "N Indian Ocean", "India"},
      {"IX", "Arabian Sea, Red Sea & Gulf", "Pakistan"},
      {"X", "Australia", "Australia"},
      {"XI", "E Asia & W Pacific", "Japan"},
      {"XII", "E North Pacific", "United States"},
      {"XIII", "NW Pacific", "Russian Federation"},
      {"XIV", "SW Pacific", "New Zealand"},
      {"XV", "SE Pacific", "Chile"},
      {"XVI", "E Pacific", "Peru"},
      {"XVII", "Arctic, western Canada", "Canada"},
      {"XVIII", "Arctic, eastern Canada", "Canada"},
      {"XIX", "Arctic, Norwegian side", "Norway"},
      {"XX", "Arctic, west", "Russian Federation"},
      {"XXI", "Arctic, east", "Russian Federation"},
  };
  return kTable;
}

int navareaIndex(std::string_view numeral) {
  const auto& t = navareas();
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].numeral == numeral) return static_cast<int>(i);
  }
  return -1;
}

// GCC 12 at -O3 takes a seconds field inside date::parse for uninitialised (it is set before use).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::optional<std::int64_t> parseIsoMs(std::string_view text) {
  for (const char* fmt : {"%FT%H:%M:%SZ", "%FT%H:%M:%S%Ez", "%FT%H:%MZ", "%FT%H:%M%Ez", "%FT%H:%M:%S", "%FT%H:%M",
                          "%F %H:%M", "%F"}) {
    std::istringstream in{std::string(text)};
    date::sys_time<std::chrono::milliseconds> t;
    in >> date::parse(fmt, t);
    if (!in.fail() && in.peek() == std::char_traits<char>::eof()) return t.time_since_epoch().count();
  }
  return std::nullopt;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::optional<NavwarnFeed> readNavwarnFeed(std::string_view json, std::string& error) {
  const Json doc = Json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "the warnings feed is not JSON";
    return std::nullopt;
  }
  if (intField(doc, "v") != 1) {
    error = "the warnings feed is not of format version 1";
    return std::nullopt;
  }
  NavwarnFeed feed;
  const auto generated = timeField(doc, "generated");
  const auto warnings = doc.find("warnings");
  if (!generated || warnings == doc.end() || !warnings->is_array()) {
    error = "the warnings feed has no generation time or no warning list";
    return std::nullopt;
  }
  feed.generatedMs = *generated;
  if (const auto areas = doc.find("areas"); areas != doc.end() && areas->is_object()) {
    for (const auto& [numeral, a] : areas->items()) {
      if (navareaIndex(numeral) < 0 || !a.is_object()) continue;
      NavArea area;
      area.status = textField(a, "status").value_or("");
      area.asOfMs = timeField(a, "asOf");
      area.attribution = textField(a, "att").value_or("");
      const std::string link = textField(a, "link").value_or("");
      if (link.rfind("https://", 0) == 0 || link.rfind("http://", 0) == 0) area.link = link;
      area.relay = a.value("relay", Json(false)).is_boolean() && a.value("relay", false);
      feed.areas[numeral] = std::move(area);
    }
  }
  for (const Json& w : *warnings) {
    if (auto nw = warning(w, feed.skippedFeatures)) {
      feed.warnings.push_back(std::move(*nw));
    } else {
      ++feed.skipped;
    }
  }
  return feed;
}

bool inForce(const NavWarning& w, std::int64_t nowMs) { return !w.cancelsMs || *w.cancelsMs > nowMs; }

}  // namespace korvanta::services

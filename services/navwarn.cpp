// NAVAREA warnings from the US NGA broadcast-warnings JSON ({"broadcast-warn": [{msgYear,
// msgNumber, navArea, subregion, text, status, issueDate, authority, cancelDate, …}]}).
//
// NGA is the coordinator of NAVAREAs IV and XII ("4", "12"); its HYDROLANT, HYDROPAC and
// HYDROARC series ("A", "P", "C") carry warnings of other areas second-hand, and are kept only
// when their text names the NAVAREA they belong to.
#include <array>
#include <regex>

#include "feeds.hpp"

namespace korvanta::services {
namespace {

constexpr std::array<const char*, 21> kNumerals = {"I",   "II",  "III",  "IV",  "V",   "VI",    "VII",
                                                   "VIII", "IX", "X",    "XI",  "XII", "XIII",  "XIV",
                                                   "XV",  "XVI", "XVII", "XVIII", "XIX", "XX", "XXI"};
constexpr const char* kAttribution = "US NGA Maritime Safety Information";
constexpr const char* kLink = "https://msi.nga.mil/NavWarnings";

std::optional<std::string> numeralOf(const std::string& text) {
  for (const char* n : kNumerals) {
    if (text == n) return std::string(n);
  }
  return std::nullopt;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

int monthOf(const std::string& mon) {
  static constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (mon == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

// "081653Z MAY 2024" (or a two-digit year) → ISO text.
std::optional<std::string> ngaTime(const std::string& day, const std::string& hour, const std::string& minute,
                                   const std::string& mon, const std::string& year) {
  int y = std::stoi(year);
  if (year.size() == 2) y += 2000;
  const auto ms = utcMs(y, monthOf(upper(mon)), std::stoi(day), std::stoi(hour), std::stoi(minute));
  if (!ms) return std::nullopt;
  return isoTime(*ms);
}

std::optional<std::string> ngaDate(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  static const std::regex kDate(R"(^\s*(\d{2})(\d{2})(\d{2})Z\s+([A-Za-z]{3})\s+(\d{4}|\d{2})\s*$)");
  std::smatch m;
  const std::string text = value.get<std::string>();
  if (!std::regex_match(text, m, kDate)) return std::nullopt;
  return ngaTime(m[1], m[2], m[3], m[4], m[5]);
}

std::optional<std::string> cancelInText(const std::string& text) {
  static const std::regex kCancel(R"(CANCEL\s+THIS\s+MSG\s+(\d{2})(\d{2})(\d{2})Z\s+([A-Z]{3})\s+(\d{4}|\d{2}))");
  std::smatch m;
  if (!std::regex_search(text, m, kCancel)) return std::nullopt;
  return ngaTime(m[1], m[2], m[3], m[4], m[5]);
}

std::optional<int> intOf(const Json& w, const char* key, const char* other) {
  for (const char* k : {key, other}) {
    if (!w.contains(k)) continue;
    const Json& v = w[k];
    if (v.is_number_integer()) return v.get<int>();
    if (v.is_string()) {
      try {
        std::size_t used = 0;
        const int n = std::stoi(v.get<std::string>(), &used);
        if (used == v.get<std::string>().size()) return n;
      } catch (const std::exception&) {
      }
    }
  }
  return std::nullopt;
}

// Offset in UTF-16 code units (how the page indexes text) of byte offset `bytes` of `text`.
std::size_t utf16Offset(const std::string& text, std::size_t bytes) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < bytes && i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

struct Position {
  double lon, lat;
  std::size_t start, end;  // UTF-16 offsets in the text
};

// "36-50.00N 076-17.00W" and "36-50N 076-17W".
std::vector<Position> positionsIn(const std::string& text) {
  static const std::regex kPos(
      R"((\d{1,2})-(\d{1,2}(?:\.\d+)?)\s*([NS])\s+(\d{1,3})-(\d{1,2}(?:\.\d+)?)\s*([EW]))");
  std::vector<Position> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kPos); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    const double latDeg = std::stod(m[1]), latMin = std::stod(m[2]);
    const double lonDeg = std::stod(m[4]), lonMin = std::stod(m[5]);
    if (latDeg > 90 || lonDeg > 180 || latMin >= 60 || lonMin >= 60) continue;
    double lat = latDeg + latMin / 60, lon = lonDeg + lonMin / 60;
    if (lat > 90 || lon > 180) continue;
    if (m.str(3) == "S") lat = -lat;
    if (m.str(6) == "W") lon = -lon;
    const auto begin = static_cast<std::size_t>(m.position(0));
    out.push_back({lon, lat, utf16Offset(text, begin), utf16Offset(text, begin + static_cast<std::size_t>(m.length(0)))});
  }
  return out;
}

Json rounded(double lon, double lat) {
  auto r = [](double v) { return std::round(v * 1e5) / 1e5; };
  return Json::array({r(lon), r(lat)});
}

// The charted features of one warning and the spans of its text that are their positions.
void featuresOf(const std::string& text, Json& features, Json& spans) {
  features = Json::array();
  spans = Json::array();
  const auto positions = positionsIn(text);
  if (positions.empty()) return;
  const std::string caps = upper(text);
  static const std::regex kRadius(R"((\d+(?:\.\d+)?)\s*(?:NAUTICAL\s+)?(?:MILE|NM)S?\s*(?:RADIUS|OF))");
  std::smatch radius;
  const bool area = caps.find("BOUND") != std::string::npos && positions.size() >= 3;
  const bool line = (caps.find("TRACKLINE") != std::string::npos || caps.find("BETWEEN") != std::string::npos ||
                     caps.find("ALONG") != std::string::npos) &&
                    positions.size() >= 2;
  if (area || line) {
    Json coords = Json::array();
    for (std::size_t i = 0; i < positions.size(); ++i) {
      coords.push_back(rounded(positions[i].lon, positions[i].lat));
      spans.push_back({positions[i].start, positions[i].end, 0, i});
    }
    features.push_back({{"k", area ? "a" : "l"}, {"c", coords}});
    return;
  }
  const bool circle = std::regex_search(caps, radius, kRadius);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    Json f = {{"k", circle ? "c" : "p"}, {"c", rounded(positions[i].lon, positions[i].lat)}};
    if (circle) f["r"] = std::stod(radius[1]);
    features.push_back(f);
    spans.push_back({positions[i].start, positions[i].end, i, 0});
  }
}

}  // namespace

Json navwarnFromNga(const std::string& ngaJson) {
  const Json records = ngaRecords(ngaJson, "broadcast-warn", "the broadcast warnings");

  Json areas = Json::object();
  for (const char* own : {"IV", "XII"}) areas[own] = {{"att", kAttribution}, {"link", kLink}};
  Json warnings = Json::array();
  static const std::regex kNamed(R"(NAVAREA\s+([IVX]{1,5})\b)");
  for (const Json& w : records) {
    if (!w.is_object()) continue;
    const std::string status = upper(textOf(w, "status"));
    if (!status.empty() && status != "A" && status != "ACTIVE") continue;
    const std::string text = textOf(w, "text");
    const auto number = intOf(w, "msgNumber", "number");
    const auto year = intOf(w, "msgYear", "year");
    if (text.empty() || !number || !year || *year < 1900 || *year > 9999 || *number < 0) continue;
    const std::string source = upper(textOf(w, "navArea"));
    std::string area, series;
    bool relayed = false;
    if (source == "4" || source == "IV") {
      area = "IV";
      series = "NAVAREA IV";
    } else if (source == "12" || source == "XII") {
      area = "XII";
      series = "NAVAREA XII";
    } else if (source == "A" || source == "P" || source == "C") {
      series = source == "A" ? "HYDROLANT" : source == "P" ? "HYDROPAC" : "HYDROARC";
      std::smatch m;
      const std::string caps = upper(text);
      if (!std::regex_search(caps, m, kNamed)) continue;
      const auto named = numeralOf(m[1]);
      if (!named) continue;
      area = *named;
      relayed = area != "IV" && area != "XII";
    } else if (const auto n = numeralOf(source)) {
      area = *n;
      series = "NAVAREA " + area;
    } else {
      continue;
    }
    Json out = {{"id", "nga-" + source + "-" + std::to_string(*year) + "-" + std::to_string(*number)},
                {"a", area},
                {"s", series},
                {"n", *number},
                {"y", *year},
                {"x", text}};
    if (const auto issued = ngaDate(w.value("issueDate", Json()))) out["iss"] = *issued;
    if (const auto cancels = ngaDate(w.value("cancelDate", Json()))) {
      out["cx"] = *cancels;
    } else if (const auto inText = cancelInText(upper(text))) {
      out["cx"] = *inText;
    }
    if (relayed) {
      out["r"] = true;
      areas[area] = {{"att", std::string(kAttribution) + " (" + series + " relay)"}, {"link", kLink}, {"relay", true}};
    }
    Json features, spans;
    featuresOf(text, features, spans);
    out["f"] = features;
    out["ps"] = spans;
    warnings.push_back(out);
  }
  return {{"areas", areas}, {"warnings", warnings}};
}

Json navwarnFeed(const FeedRow& row, std::int64_t now, std::int64_t staleAfterMs) {
  Json feed = {{"v", 1}, {"generated", isoTime(now)}, {"areas", Json::object()}, {"warnings", Json::array()}};
  const std::string status = sourceStatus(row, now, staleAfterMs);
  Json stored = row.doc ? Json::parse(*row.doc, nullptr, false) : Json();
  if (!stored.is_object()) stored = Json{{"areas", {{"IV", {{"att", kAttribution}}}, {"XII", {{"att", kAttribution}}}}}};
  const Json areas = stored.value("areas", Json::object());
  for (const auto& [numeral, area] : areas.items()) {
    Json a = area;
    a["status"] = status;
    if (row.readAt > 0) a["asOf"] = isoTime(row.readAt);
    feed["areas"][numeral] = a;
  }
  if (stored.contains("warnings")) feed["warnings"] = stored["warnings"];
  return feed;
}

}  // namespace korvanta::services

// Security incidents from the US NGA anti-shipping activity messages JSON ({"asam": [{reference,
// date, latitude, longitude, navArea, subreg, hostility, victim, description}]}).
#include <cmath>
#include <regex>

#include "feeds.hpp"

namespace korvanta::services {
namespace {

constexpr const char* kSourceKey = "asam";

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<double> numberOf(const Json& w, const char* key) {
  if (!w.contains(key)) return std::nullopt;
  const Json& v = w[key];
  double d = 0;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    try {
      std::size_t used = 0;
      d = std::stod(v.get<std::string>(), &used);
      if (used != v.get<std::string>().size()) return std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// The feed's type words from the report's hostility and text.
std::string typeOf(const std::string& hostility, const std::string& text) {
  const std::string h = lower(hostility);
  const std::string all = h + " " + lower(text);
  if (all.find("hijack") != std::string::npos) return "hijack";
  if (h.find("attempt") != std::string::npos) return "attempt";
  if (h.find("suspicious") != std::string::npos || h.find("approach") != std::string::npos) return "suspicious";
  if (h.find("board") != std::string::npos || h.find("robbery") != std::string::npos ||
      h.find("theft") != std::string::npos) {
    return "boarded";
  }
  if (h.find("attack") != std::string::npos || h.find("fired") != std::string::npos ||
      h.find("assault") != std::string::npos || h.find("kidnap") != std::string::npos) {
    return "attack";
  }
  if (h.find("advisory") != std::string::npos || h.find("warning") != std::string::npos) return "advisory";
  return "other";
}

// "SINGAPORE STRAIT: On 5 January …" → "SINGAPORE STRAIT".
std::string placeOf(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 60) return {};
  std::string place = text.substr(0, colon);
  while (!place.empty() && std::isspace(static_cast<unsigned char>(place.back()))) place.pop_back();
  return place;
}

}  // namespace

Json incidentsFromAsam(const std::string& asamJson, std::int64_t now, int keepDays) {
  const Json records = ngaRecords(asamJson, "asam", "the anti-shipping activity messages");
  static const std::regex kDay(R"(^(\d{4})-(\d{2})-(\d{2}))");
  const std::int64_t oldest = now - static_cast<std::int64_t>(keepDays) * 86400000;
  Json incidents = Json::array();
  for (const Json& a : records) {
    if (!a.is_object()) continue;
    const std::string ref = textOf(a, "reference");
    const auto lat = numberOf(a, "latitude");
    const auto lon = numberOf(a, "longitude");
    std::smatch m;
    const std::string date = textOf(a, "date");
    if (ref.empty() || !lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180 ||
        !std::regex_search(date, m, kDay)) {
      continue;
    }
    const auto day = utcMs(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
    if (!day || *day < oldest || *day > now + 86400000) continue;
    const std::string hostility = textOf(a, "hostility");
    const std::string victim = textOf(a, "victim");
    const std::string text = textOf(a, "description");
    std::string title = hostility;
    if (!victim.empty()) title += (title.empty() ? "" : ": ") + victim;
    if (title.empty()) title = text.substr(0, text.find_first_of(".\n")).substr(0, 120);
    if (title.empty()) title = "Report " + ref;
    Json out = {{"id", std::string(kSourceKey) + ":" + ref},
                {"t", typeOf(hostility, text)},
                {"title", title},
                {"ref", ref},
                {"d", isoTime(*day).substr(0, 16) + "Z"},
                {"dd", true},
                {"p", Json::array({std::round(*lon * 1e5) / 1e5, std::round(*lat * 1e5) / 1e5})},
                {"src", kSourceKey},
                {"x", text},
                {"news", Json::array()}};
    if (const std::string place = placeOf(text); !place.empty()) out["place"] = place;
    if (!victim.empty()) out["ship"] = victim;
    incidents.push_back(out);
  }
  return {{"incidents", incidents}};
}

Json incidentsFeed(const FeedRow& row, std::int64_t now, std::int64_t staleAfterMs) {
  Json source = {{"name", "NGA ASAM"},
                 {"att", "Anti-Shipping Activity Messages, US NGA"},
                 {"status", sourceStatus(row, now, staleAfterMs)},
                 {"link", "https://msi.nga.mil/Piracy"}};
  if (row.readAt > 0) source["asOf"] = isoTime(row.readAt);
  Json feed = {{"v", 1}, {"generated", isoTime(now)}, {"sources", {{kSourceKey, source}}}, {"incidents", Json::array()}};
  const Json stored = row.doc ? Json::parse(*row.doc, nullptr, false) : Json();
  if (stored.is_object() && stored.contains("incidents")) feed["incidents"] = stored["incidents"];
  return feed;
}

}  // namespace korvanta::services

#include "services/incident_feed.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "geo/geodesy.hpp"
#include "services/navwarn_feed.hpp"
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

// Web addresses are kept only when they are http or https.
std::string linkField(const Json& o, const char* key) {
  const std::string s = textField(o, key).value_or("");
  return s.rfind("https://", 0) == 0 || s.rfind("http://", 0) == 0 ? s : std::string();
}

std::optional<Incident> incident(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto id = textField(j, "id");
  const auto title = textField(j, "title");
  const auto d = textField(j, "d");
  const auto p = j.find("p");
  if (!id || id->empty() || !title || !d || p == j.end() || !p->is_array() || p->size() != 2 || !(*p)[0].is_number() ||
      !(*p)[1].is_number()) {
    return std::nullopt;
  }
  const double lon = (*p)[0].get<double>(), lat = (*p)[1].get<double>();
  if (!std::isfinite(lon) || !std::isfinite(lat) || std::abs(lat) > 90 || std::abs(lon) > 540) return std::nullopt;
  const auto time = parseIsoMs(*d);
  if (!time) return std::nullopt;
  Incident out;
  out.id = *id;
  out.type = incidentTypeIndex(textField(j, "t").value_or("other"));
  out.title = *title;
  out.place = textField(j, "place").value_or("");
  out.ship = textField(j, "ship").value_or("");
  out.ref = textField(j, "ref").value_or("");
  out.timeMs = *time;
  out.dateOnly = j.value("dd", Json(false)).is_boolean() && j.value("dd", false);
  out.lon = geo::wrapLon(lon);
  out.lat = lat;
  out.source = textField(j, "src").value_or("");
  if (const auto also = j.find("also"); also != j.end() && also->is_array()) {
    for (const Json& a : *also)
      if (a.is_string() && text::isUtf8(a.get<std::string>())) out.also.push_back(a.get<std::string>());
  }
  out.text = textField(j, "x").value_or("");
  out.link = linkField(j, "link");
  if (const auto news = j.find("news"); news != j.end() && news->is_array()) {
    for (const Json& n : *news) {
      if (!n.is_object()) continue;
      IncidentNews item{linkField(n, "u"), textField(n, "t").value_or(""), textField(n, "s").value_or(""),
                        textField(n, "d").value_or(""), linkField(n, "img")};
      if (item.url.empty() && item.title.empty()) continue;
      out.news.push_back(std::move(item));
    }
  }
  return out;
}

}  // namespace

const std::array<IncidentType, 7>& incidentTypes() {
  static const std::array<IncidentType, 7> kTypes = {{
      {"attack", "Attack", "attack", "attacks", "#e5484d"},
      {"hijack", "Hijack", "hijack", "hijacks", "#c026d3"},
      {"boarded", "Boarding / robbery", "boarding", "boardings", "#f76808"},
      {"attempt", "Attempted boarding", "attempt", "attempts", "#d98a00"},
      {"suspicious", "Suspicious approach", "suspicious approach", "suspicious approaches", "#b8970a"},
      {"advisory", "Advisory", "advisory", "advisories", "#3b82f6"},
      {"other", "Other", "other report", "other reports", "#6b7280"},
  }};
  return kTypes;
}

std::size_t incidentTypeIndex(std::string_view key) {
  const auto& t = incidentTypes();
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].key == key) return i;
  return t.size() - 1;
}

std::int64_t utcDay(std::int64_t ms) {
  constexpr std::int64_t kDay = 86'400'000;
  return ms >= 0 ? ms / kDay : -((-ms + kDay - 1) / kDay);
}

std::optional<IncidentFeed> readIncidentFeed(std::string_view json, std::string& error) {
  const Json doc = Json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "the incidents feed is not JSON";
    return std::nullopt;
  }
  const auto v = doc.find("v");
  if (v == doc.end() || !v->is_number_integer() || v->get<long long>() != 1) {
    error = "the incidents feed is not of format version 1";
    return std::nullopt;
  }
  const auto sources = doc.find("sources");
  const auto incidents = doc.find("incidents");
  if (sources == doc.end() || !sources->is_object() || incidents == doc.end() || !incidents->is_array()) {
    error = "the incidents feed has no source table or no incident list";
    return std::nullopt;
  }
  IncidentFeed feed;
  if (const auto g = textField(doc, "generated")) feed.generatedMs = parseIsoMs(*g).value_or(0);
  for (const auto& [key, s] : sources->items()) {
    if (!s.is_object()) continue;
    IncidentSource src;
    src.name = textField(s, "name").value_or(key);
    src.attribution = textField(s, "att").value_or("");
    src.status = textField(s, "status").value_or("");
    src.link = linkField(s, "link");
    if (const auto a = textField(s, "asOf")) src.asOfMs = parseIsoMs(*a);
    feed.sources[key] = std::move(src);
  }
  for (const Json& j : *incidents) {
    if (auto inc = incident(j)) {
      feed.incidents.push_back(std::move(*inc));
    } else {
      ++feed.skipped;
    }
  }
  return feed;
}

}  // namespace korvanta::services

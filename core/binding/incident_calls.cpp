#include "binding/incident_calls.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/call_text.hpp"
#include "binding/json_args.hpp"
#include "geo/coord_text.hpp"
#include "geo/geodesy.hpp"
#include "services/incident_feed.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using services::Incident;
using services::IncidentFeed;

constexpr std::int64_t kCacheMs = 10LL * 60 * 1000;   // a load is shared for 10 minutes
constexpr std::int64_t kReloadMs = 30LL * 60 * 1000;  // the layer reloads every 30 minutes
constexpr const char* kUnavailableLog = "Security incidents unavailable";
constexpr std::size_t kShortRows = 4;
constexpr std::size_t kFullRows = 80;
constexpr double kGroupPx = 34, kGroupPxNear = 5, kNearZoom = 8;

// The badge symbols by type, in table order: star, padlock, ladder, broken ladder, question mark,
// "i", dot.
constexpr std::array<const char*, 7> kSymbols = {"star", "lock", "ladder", "broken-ladder", "question", "info", "dot"};

const IncidentFeed* feedOf(const std::string& body) { return lastFeed<IncidentFeed>(body, services::readIncidentFeed); }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}


// "14 Dec 2026 09:30Z", or "14 Dec 2026" when only the date is known.
std::string dateText(std::int64_t ms, bool dateOnly) {
  const date::sys_time<std::chrono::milliseconds> t{std::chrono::milliseconds(ms)};
  const auto day = std::chrono::floor<date::days>(t);
  const date::year_month_day ymd{day};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string out = fmt::format("{} {} {}", static_cast<unsigned>(ymd.day()), kMonths[static_cast<unsigned>(ymd.month()) - 1],
                                static_cast<int>(ymd.year()));
  if (!dateOnly) {
    const date::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(t - day)};
    out += fmt::format(" {:02}:{:02}Z", hms.hours().count(), hms.minutes().count());
  }
  return out;
}

std::string ageText(std::int64_t days) {
  if (days == 0) return "today";
  if (days == 1) return "yesterday";
  return fmt::format("{} days ago", days);
}

// "2 attacks · 1 boarding", types in table order.
std::string typeSummary(const IncidentFeed& feed, const std::vector<std::size_t>& members) {
  std::array<std::size_t, 7> n{};
  for (const std::size_t i : members) ++n[feed.incidents[i].type];
  std::vector<std::string> parts;
  for (std::size_t t = 0; t < n.size(); ++t) {
    if (n[t] == 0) continue;
    const auto& ty = services::incidentTypes()[t];
    parts.push_back(fmt::format("{} {}", n[t], n[t] == 1 ? ty.one : ty.many));
  }
  return joinList(parts, " \u00b7 ");
}

json rowOf(const IncidentFeed& feed, std::size_t i) {
  const Incident& x = feed.incidents[i];
  const auto& ty = services::incidentTypes()[x.type];
  std::string sub = dateText(x.timeMs, x.dateOnly);
  if (!x.place.empty()) sub += " \u00b7 " + x.place;
  return {{"i", i}, {"id", x.id}, {"t", ty.key}, {"title", x.title}, {"sub", sub}, {"label", ty.label}};
}

std::string sourceName(const IncidentFeed& feed, const std::string& key) {
  const auto it = feed.sources.find(key);
  return it == feed.sources.end() ? key : it->second.name;
}

// The feed note: sources not current, and a failed refresh.
std::string noteOf(const IncidentFeed* feed, bool failed, bool refreshFailed) {
  if (!feed) return failed ? "Incidents could not be loaded. Check your connection." : "";
  std::vector<std::string> parts;
  for (const auto& [key, s] : feed->sources) {
    if (s.status != "stale" && s.status != "unavailable") continue;
    std::string part = fmt::format("{} {}", s.name, s.status == "stale" ? "out of date" : "unavailable");
    if (s.asOfMs) part += fmt::format(" (last {})", dateText(*s.asOfMs, false));
    parts.push_back(part);
  }
  if (refreshFailed) parts.push_back(fmt::format("Could not refresh, showing the copy from {}", dateText(feed->generatedMs, false)));
  return joinList(parts, " \u00b7 ");
}

std::string credits(const IncidentFeed& feed) {
  std::vector<std::string> atts;
  for (const auto& [key, s] : feed.sources)
    if (!s.attribution.empty() && std::find(atts.begin(), atts.end(), s.attribution) == atts.end()) atts.push_back(s.attribution);
  return "Security incidents: " + joinList(atts, "; ");
}

json detailOf(const IncidentFeed& feed, std::size_t i, std::int64_t now) {
  const Incident& x = feed.incidents[i];
  const auto& ty = services::incidentTypes()[x.type];
  json facts = json::array();
  facts.push_back({{"label", "When"}, {"value", fmt::format("{} \u00b7 {}", dateText(x.timeMs, x.dateOnly), ageText(incidentAgeDays(x.timeMs, now)))}});
  facts.push_back({{"label", "Position"}, {"value", geo::positionText(x.lat, x.lon)}});
  if (!x.ship.empty()) facts.push_back({{"label", "Ship"}, {"value", x.ship}});
  if (!x.ref.empty()) facts.push_back({{"label", "Reference"}, {"value", x.ref}});
  const auto src = feed.sources.find(x.source);
  if (src != feed.sources.end() && !src->second.attribution.empty()) facts.push_back({{"label", "Source"}, {"value", src->second.attribution}});
  std::vector<std::string> also;
  for (const std::string& a : x.also) {
    const std::string name = sourceName(feed, a.substr(0, a.find(':')));
    if (std::find(also.begin(), also.end(), name) == also.end()) also.push_back(name);
  }
  if (!also.empty()) facts.push_back({{"label", "Also reported by"}, {"value", joinList(also, ", ")}});
  json stale = nullptr;
  if (src != feed.sources.end() && src->second.status != "current" && !src->second.status.empty()) {
    stale = fmt::format("{} is {}; this may not be its latest report.", src->second.name,
                        src->second.status == "unavailable" ? "unavailable" : "out of date");
  }
  json picture = nullptr;
  json news = json::array();
  for (const auto& n : x.news) {
    if (picture.is_null() && !n.image.empty()) picture = {{"src", n.image}, {"caption", fmt::format("Photo: {}", n.outlet)}};
    news.push_back({{"url", n.url}, {"title", n.title}, {"line", n.date.empty() ? n.outlet : fmt::format("{} \u00b7 {}", n.outlet, n.date)}});
  }
  const std::string link = !x.link.empty() ? x.link : (src != feed.sources.end() ? src->second.link : std::string());
  const std::string srcName = src != feed.sources.end() ? src->second.name : x.source;
  std::string where(ty.label);
  if (!x.place.empty()) where += " \u00b7 " + x.place;
  return {{"i", i},
          {"id", x.id},
          {"heading", "Security incident"},
          {"t", ty.key},
          {"title", x.title},
          {"where", where},
          {"lon", x.lon},
          {"lat", x.lat},
          {"picture", picture},
          {"facts", facts},
          {"stale", stale},
          {"text", x.text},
          {"newsHead", news.empty() ? json(nullptr) : json("In the news")},
          {"news", news},
          {"link", link.empty() ? json(nullptr) : json({{"url", link}, {"label", fmt::format("Open the report at {}", srcName)}})},
          {"caution",
           "Awareness for planning only. Not a substitute for your company security officer, flag-state advice or the reporting "
           "centre's own broadcast."}};
}

json typeTable() {
  json types = json::array();
  for (std::size_t t = 0; t < services::incidentTypes().size(); ++t) {
    const auto& ty = services::incidentTypes()[t];
    types.push_back({{"key", ty.key}, {"label", ty.label}, {"colour", ty.colour}, {"symbol", kSymbols[t]}});
  }
  return types;
}

json view(const json& a) {
  const std::string state = args::text(a, "state", "ready");
  if (state != "offline" && state != "loading" && state != "failed" && state != "ready")
    throw std::invalid_argument("state must be \"offline\", \"loading\", \"failed\" or \"ready\"");
  const IncidentFeed* feed = nullptr;
  if (const json* f = args::field(a, "feed")) {
    if (!f->is_string()) throw std::invalid_argument("feed must be the feed's text");
    feed = feedOf(f->get<std::string>());
  }
  const auto now = static_cast<std::int64_t>(args::number(a, "nowMs"));
  const int days = incidentPeriod(args::numberOr(a, "days", 30));
  const bool full = args::flag(a, "full");
  const std::string query = lower(trimmed(args::text(a, "query")));
  std::string type = args::text(a, "type");
  if (!type.empty() && services::incidentTypeIndex(type) == services::incidentTypes().size() - 1 && type != "other") type.clear();
  const bool failed = state == "failed" || state == "offline";

  json periods = json::array();
  for (const int d : {7, 30, 90}) periods.push_back({{"days", d}, {"label", fmt::format("{} days", d)}, {"on", d == days}});
  json filters = json::array({{{"value", ""}, {"label", "All types"}}});
  for (const auto& ty : services::incidentTypes()) filters.push_back({{"value", ty.key}, {"label", ty.label}});
  json out{{"days", days},
           {"periods", periods},
           {"types", typeTable()},
           {"filters", filters},
           {"note", noteOf(feed, failed, feed && args::flag(a, "refreshFailed"))},
           {"texts", {{"heading", "Security incidents"}, {"search", "Search incidents"}, {"listHead", "Security incidents"}}}};
  if (!feed) {
    out["brief"] = state == "offline" ? "Korvanta is in Offline Mode. Turn Online Mode on in Settings \u203a Internet to use this." : "";
    out["count"] = "";
    out["rows"] = json::array();
    out["more"] = nullptr;
    out["toggle"] = nullptr;
    out["empty"] = state == "loading" ? "Loading\u2026" : "Incidents could not be loaded.";
    out["markers"] = json::array();
    out["detail"] = nullptr;
    out["credits"] = nullptr;
    return out;
  }

  // The recent incidents, newest first.
  std::vector<std::size_t> recent;
  for (std::size_t i = 0; i < feed->incidents.size(); ++i)
    if (incidentAgeDays(feed->incidents[i].timeMs, now) <= days) recent.push_back(i);
  std::stable_sort(recent.begin(), recent.end(), [&](std::size_t x, std::size_t y) { return feed->incidents[x].timeMs > feed->incidents[y].timeMs; });
  out["brief"] = recent.empty() ? fmt::format("No incidents reported worldwide in the last {} days.", days)
                                : fmt::format("{} {} reported worldwide in the last {} days.", recent.size(), recent.size() == 1 ? "incident" : "incidents", days);
  out["count"] = fmt::format("{} in {} days", recent.size(), days);

  json markers = json::array();
  for (const std::size_t i : recent) {
    const Incident& x = feed->incidents[i];
    std::string tip = x.title + "\n" + dateText(x.timeMs, x.dateOnly);
    if (!x.place.empty()) tip += "\n" + x.place;
    markers.push_back({{"i", i}, {"id", x.id}, {"t", services::incidentTypes()[x.type].key}, {"lon", x.lon}, {"lat", x.lat}, {"tip", tip}});
  }
  out["markers"] = markers;

  std::vector<std::size_t> listed;
  for (const std::size_t i : recent) {
    const Incident& x = feed->incidents[i];
    const auto& ty = services::incidentTypes()[x.type];
    if (full && !type.empty() && ty.key != type) continue;
    if (full && !query.empty()) {
      const std::string hay = lower(joinList({x.title, x.place, x.ship, x.ref, std::string(ty.label)}, " "));
      if (hay.find(query) == std::string::npos) continue;
    }
    listed.push_back(i);
  }
  const std::size_t limit = full ? kFullRows : kShortRows;
  json rows = json::array();
  for (std::size_t k = 0; k < listed.size() && k < limit; ++k) rows.push_back(rowOf(*feed, listed[k]));
  out["rows"] = rows;
  out["more"] = full && listed.size() > limit ? json(fmt::format("{} more. Search to narrow the list.", listed.size() - limit)) : json(nullptr);
  out["toggle"] = full ? json("Show fewer") : (recent.size() > kShortRows ? json(fmt::format("Show all {}", recent.size())) : json(nullptr));
  out["empty"] = recent.empty() ? json(fmt::format("No incidents reported in the last {} days.", days))
                                : (listed.empty() ? json("No incidents match.") : json(nullptr));

  json detail = nullptr;
  const std::string selected = args::text(a, "selected");
  for (std::size_t i = 0; !selected.empty() && i < feed->incidents.size(); ++i) {
    if (feed->incidents[i].id == selected) {
      detail = detailOf(*feed, i, now);
      break;
    }
  }
  out["detail"] = detail;
  out["credits"] = credits(*feed);
  return out;
}

// Groups crowded markers greedily in the order given: the first ungrouped point starts a group and
// takes every later ungrouped one within 34 pixels (5 from zoom 8).
json groups(const json& a) {
  const json* f = args::field(a, "feed");
  if (f == nullptr || !f->is_string()) throw std::invalid_argument("feed must be the feed's text");
  const IncidentFeed* feed = feedOf(f->get<std::string>());
  const double zoom = args::number(a, "zoom");
  const json* pts = args::field(a, "points");
  if (pts == nullptr || !pts->is_array()) throw std::invalid_argument("points must be a list of {i, x, y}");
  struct Pt {
    std::size_t i;
    double x, y;
  };
  std::vector<Pt> points;
  for (const json& p : *pts) {
    const double i = args::number(p, "i");
    if (i < 0 || i >= static_cast<double>(feed->incidents.size())) throw std::invalid_argument("points: i is not an incident of the feed");
    points.push_back({static_cast<std::size_t>(i), args::number(p, "x"), args::number(p, "y")});
  }
  const double reach = zoom >= kNearZoom ? kGroupPxNear : kGroupPx;
  std::vector<bool> taken(points.size(), false);
  json out = json::array();
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (taken[k]) continue;
    taken[k] = true;
    std::vector<std::size_t> members{points[k].i};
    bool tight = true;
    for (std::size_t m = k + 1; m < points.size(); ++m) {
      if (taken[m]) continue;
      const double d = std::hypot(points[m].x - points[k].x, points[m].y - points[k].y);
      if (d > reach) continue;
      taken[m] = true;
      members.push_back(points[m].i);
      if (d > kGroupPxNear) tight = false;
    }
    // The mean position, longitudes unwrapped around the first member's.
    const Incident& first = feed->incidents[members[0]];
    double sLon = 0, sLat = 0, west = 1e9, east = -1e9, south = 90, north = -90;
    for (const std::size_t i : members) {
      const Incident& x = feed->incidents[i];
      const double lon = first.lon + geo::wrapLon(x.lon - first.lon);
      sLon += lon;
      sLat += x.lat;
      west = std::min(west, lon);
      east = std::max(east, lon);
      south = std::min(south, x.lat);
      north = std::max(north, x.lat);
    }
    const auto n = static_cast<double>(members.size());
    json g{{"members", members}, {"lon", geo::wrapLon(sLon / n)}, {"lat", sLat / n}, {"single", members.size() == 1}};
    if (members.size() == 1) {
      std::string tip = first.title + "\n" + dateText(first.timeMs, first.dateOnly);
      if (!first.place.empty()) tip += "\n" + first.place;
      g["t"] = services::incidentTypes()[first.type].key;
      g["id"] = first.id;
      g["tip"] = tip;
    } else {
      std::array<std::size_t, 7> count{};
      for (const std::size_t i : members) ++count[feed->incidents[i].type];
      json segments = json::array();
      std::size_t shown = 0;
      for (std::size_t t = 0; t < count.size(); ++t) {
        if (count[t] == 0) continue;
        if (segments.size() < 3) {
          segments.push_back({{"t", services::incidentTypes()[t].key}, {"n", count[t]}});
          shown += count[t];
        }
      }
      const std::string summary = typeSummary(*feed, members);
      g["segments"] = segments;
      g["more"] = shown < members.size() ? json(fmt::format("+{}", members.size() - shown)) : json(nullptr);
      g["tip"] = summary + "\nClick to see them";
      g["open"] = zoom >= kNearZoom || tight ? "list" : "zoom";
      g["bounds"] = json::array({west, south, east, north});
      g["head"] = fmt::format("{} incidents here", members.size());
      g["summary"] = summary;
      json rows = json::array();
      for (const std::size_t i : members) rows.push_back(rowOf(*feed, i));
      g["rows"] = rows;
    }
    out.push_back(std::move(g));
  }
  return out;
}

json load(const json& a) {
  const double status = args::number(a, "status");
  if (status < 200 || status >= 300) {
    return {{"ok", false}, {"error", fmt::format("incidents: {}", static_cast<long long>(status))}, {"reason", nullptr}, {"log", kUnavailableLog}};
  }
  std::string error;
  const std::optional<IncidentFeed> feed = services::readIncidentFeed(args::text(a, "body"), error);
  if (!feed) return {{"ok", false}, {"error", "incidents: unexpected file"}, {"reason", error}, {"log", kUnavailableLog}};
  return {{"ok", true}, {"incidents", feed->incidents.size()}, {"generatedMs", feed->generatedMs}};
}

}  // namespace

std::int64_t incidentAgeDays(std::int64_t incidentMs, std::int64_t nowMs) {
  return std::max<std::int64_t>(0, services::utcDay(nowMs) - services::utcDay(incidentMs));
}

int incidentPeriod(double days) { return days == 7 || days == 30 || days == 90 ? static_cast<int>(days) : 30; }

std::optional<json> incidentAnswer(std::string_view fn, const json& a) {
  if (fn == "incidentClient") {
    std::optional<std::int64_t> started;
    if (const auto s = args::optionalNumber(a, "startedMs")) started = static_cast<std::int64_t>(*s);
    const auto now = static_cast<std::int64_t>(args::number(a, "nowMs"));
    const bool due = !started || now < *started || now - *started >= kCacheMs;
    return json{{"due", due}, {"cacheMs", kCacheMs}, {"reloadMs", kReloadMs}, {"log", kUnavailableLog}};
  }
  if (fn == "incidentLoad") return load(a);
  if (fn == "incidentView") return view(a);
  if (fn == "incidentGroups") return groups(a);
  return std::nullopt;
}

}  // namespace korvanta::binding

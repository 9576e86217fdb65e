// The zone functions of the call surface.
//
// Shapes used below:
//   Stop      as voyage_calls.cpp; only `tz` (the port's, or its parent port's, time zone) and
//             `lon` are read here
//   Zone      {tz: name | null (nautical time), offMin, dst, label: "UTC+1",
//              next: {atMs, offMin, dst, label} | null}
//   Field     {text, chip: "UTC+2" | "UTC", dst, offMin: the offset the text is shown at}
//   coords    [[lon, lat]] as the route draws them
//
// | fn               | arguments                                           | answer                              |
// |------------------|-----------------------------------------------------|-------------------------------------|
// | "zoneState"      | {tz?, lon, atMs}                                    | Zone (nautical when tz is unknown)  |
// | "offsetLabel"    | {offMin}                                            | "UTC+5:30"                          |
// | "zoneColor"      | {offMin?}                                           | "#4d7cfe" ("#8496ad" without one)   |
// | "timeFields"     | {from?: Stop, to?: Stop, etdMs?, etaMs?, nowMs,     | {etd: Field, eta: Field | null,     |
// |                  |  local, clock24}                                    |  hint}                              |
// | "parseTimeField" | {text, offMin} or {text, stop: {tz?, lon}} (typed   | ms | null                           |
// |                  |  in the stop's zone at that time)                   |                                     |
// | "sunPosition"    | {atMs}                                              | {lat, lon}                          |
// | "nightStretches" | {coords, departMs, speedKn}                         | {lines: [coords], nightNm, share}   |
// | "shipClock"      | {coords, totalNm, etdMs?, speedKn}                  | [{offMin, label, alongNm, atMs|null,|
// |                  |                                                     |   change, dateLine}]                |
// | "tzCard"         | {tz?, name?, cc?: [code], region?, note?, lon,      | {title, titleFlag: code|null, sub,  |
// |                  |  atMs, clock24}  (no tz: over the sea)              |  flags: [code], more, rows:         |
// |                  |                                                     |  [{color, label, text}], footer}    |
// | "loadlineInfo"   | {}                                                  | {zones: count}                      |
// | "loadlineCard"   | {id, atMs}                                          | {label, color, now: text | null}    |
// |                  |                                                     |  | null (unknown id)                |
// | "loadlineAt"     | {lat, lon, atMs}                                    | {id, label, season, note, mark, hot}|
// |                  |                                                     |  | null                             |
// `timeFields`: the departure zone is the first stop's at the ETD (now without one), the arrival
// zone the last stop's at the ETA (else the ETD, else now). With `local` each text is shown at its
// zone's offset with its label as chip; otherwise at UTC with the chip "UTC". `eta` is null
// without an ETA. `hint` is the sentence shown under a time that does not read.
#include "binding/zone_calls.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/json_args.hpp"
#include "zones/load_lines.hpp"
#include "zones/ship_clock.hpp"
#include "zones/sun.hpp"
#include "zones/zone_time.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using args::field;
using args::flag;
using args::number;
using args::optionalNumber;
using args::text;
using args::coordList;

constexpr std::array<std::string_view, 9> kPalette = {"#e76f51", "#2a9d8f", "#4d7cfe", "#e9c46a", "#9b5de5",
                                                      "#43aa8b", "#f3722c", "#577590", "#d94f70"};
constexpr std::string_view kNoZoneColor = "#8496ad";

std::vector<zones::LoadLineZone>& loadLineZones() {
  static std::vector<zones::LoadLineZone> z;
  return z;
}

std::int64_t instant(const json& a, const char* key) { return static_cast<std::int64_t>(std::llround(number(a, key))); }

std::optional<std::int64_t> optionalInstant(const json& a, const char* key) {
  const std::optional<double> v = optionalNumber(a, key);
  if (!v) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(*v));
}

json coordsJson(const std::vector<geo::LonLat>& line) {
  json out = json::array();
  for (const geo::LonLat& p : line) out.push_back({p.lon, p.lat});
  return out;
}

json zoneJson(const zones::ZoneState& z) {
  json next = nullptr;
  if (z.next) next = {{"atMs", z.next->atMs}, {"offMin", z.next->offMin}, {"dst", z.next->dst}, {"label", zones::offsetLabel(z.next->offMin)}};
  return {{"tz", z.tz ? json(*z.tz) : json(nullptr)}, {"offMin", z.offMin}, {"dst", z.dst}, {"label", zones::offsetLabel(z.offMin)}, {"next", next}};
}

std::string_view zoneColor(std::optional<int> offMin) {
  if (!offMin) return kNoZoneColor;
  const long idx = std::lround((*offMin + 720) / 15.0);
  return kPalette[static_cast<std::size_t>(((idx % 9) + 9) % 9)];
}

zones::ZoneState stopZoneOf(const json* stop, std::int64_t atMs) {
  if (stop == nullptr || !stop->is_object()) return zones::nauticalZone(0);
  const std::string tz = text(*stop, "tz");
  return zones::stopZone(tz, args::numberOr(*stop, "lon", 0), atMs);
}

json fieldJson(std::int64_t ms, const zones::ZoneState& zone, bool local, bool clock24) {
  const int off = local ? zone.offMin : 0;
  return {{"text", zones::timeFieldText(ms, off, clock24)},
          {"chip", local ? zones::offsetLabel(zone.offMin) : "UTC"},
          {"dst", local && zone.dst},
          {"offMin", off}};
}

const std::array<std::pair<std::string_view, std::string_view>, 23> kRegions = {{
    {"antarctic", "Antarctica"},
    {"arctic", "The Arctic"},
    {"atlantic-islands", "Atlantic Islands"},
    {"caribbean-panama", "Caribbean & Panama"},
    {"central-asia", "Central Asia"},
    {"e-africa", "East Africa"},
    {"e-asia", "East Asia"},
    {"indian-ocean", "Indian Ocean"},
    {"med", "Mediterranean"},
    {"n-africa", "North Africa"},
    {"n-america-east", "North America, East"},
    {"n-america-west", "North America, West"},
    {"nw-europe", "Northwest Europe"},
    {"oceania", "Oceania"},
    {"pacific-islands", "Pacific Islands"},
    {"red-sea-gulf", "Red Sea & Gulf"},
    {"s-africa", "Southern Africa"},
    {"s-america-east", "South America, East"},
    {"s-america-west", "South America, West"},
    {"s-asia", "South Asia"},
    {"se-asia", "Southeast Asia"},
    {"siberia", "Siberia & Russian Far East"},
    {"w-africa", "West Africa"},
}};

std::string regionName(std::string_view key) {
  for (const auto& [k, name] : kRegions) {
    if (k == key) return std::string(name);
  }
  return std::string(key);
}

// "Local Time: 27 Mar, 13:00" or, with the 12-hour clock, "Local Time: 27 Mar, 1:00pm".
std::string localTimeFooter(std::int64_t atMs, int offMin, bool clock24) {
  const std::int64_t local = atMs + static_cast<std::int64_t>(offMin) * zones::kMinuteMs;
  const std::int64_t day = (local >= 0 ? local : local - zones::kDayMs + 1) / zones::kDayMs;
  const std::int64_t minutes = (local - day * zones::kDayMs) / zones::kMinuteMs;
  const int h = static_cast<int>(minutes / 60), m = static_cast<int>(minutes % 60);
  const std::string date = zones::timeFieldText(day * zones::kDayMs, 0, true);  // "Mar 27, 2027 · 00:00"
  const std::string mon = date.substr(0, 3);
  const std::string dd = date.substr(4, date.find(',') - 4);
  char buf[64];
  if (clock24) std::snprintf(buf, sizeof buf, "Local Time: %02d %s, %02d:%02d", std::stoi(dd), mon.c_str(), h, m);
  else std::snprintf(buf, sizeof buf, "Local Time: %02d %s, %d:%02d%s", std::stoi(dd), mon.c_str(), h % 12 == 0 ? 12 : h % 12, m, h < 12 ? "am" : "pm");
  return buf;
}

std::string dayMonth(std::int64_t ms, int offMin) {
  const std::string t = zones::timeFieldText(ms, offMin, true);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d %s", std::stoi(t.substr(4, t.find(',') - 4)), t.substr(0, 3).c_str());
  return buf;
}

json tzCard(const json& a) {
  const std::int64_t at = instant(a, "atMs");
  const bool clock24 = flag(a, "clock24", true);
  const std::string tz = text(a, "tz");
  const double lon = number(a, "lon");
  std::optional<zones::ZoneState> z = tz.empty() ? std::nullopt : zones::namedZoneState(tz, at);
  json card;
  json rows = json::array();
  if (!z) {
    const zones::ZoneState n = zones::nauticalZone(lon);
    card = {{"title", "Nautical Zone Time"}, {"titleFlag", nullptr}, {"sub", ""}, {"flags", json::array()}, {"more", 0}};
    rows.push_back({{"color", zoneColor(n.offMin)}, {"label", zones::offsetLabel(n.offMin)}, {"text", ""}});
    card["rows"] = rows;
    card["footer"] = localTimeFooter(at, n.offMin, clock24);
    return card;
  }
  const std::string name = text(a, "name", tz);
  const std::string note = text(a, "note");
  const std::vector<std::string> cc = args::texts(a, "cc");
  if (cc.size() > 1 && note.empty()) {
    json flags = json::array();
    for (std::size_t i = 0; i < cc.size() && i < 6; ++i) flags.push_back(cc[i]);
    card = {{"title", regionName(text(a, "region"))}, {"titleFlag", nullptr}, {"sub", name}, {"flags", flags},
            {"more", cc.size() > 6 ? cc.size() - 6 : 0}};
  } else {
    card = {{"title", name.substr(0, name.find(','))}, {"titleFlag", cc.empty() ? json(nullptr) : json(cc.front())},
            {"sub", note}, {"flags", json::array()}, {"more", 0}};
  }
  if (z->next) {
    rows.push_back({{"color", zoneColor(z->offMin)}, {"label", zones::offsetLabel(z->offMin)},
                    {"text", std::string("Current / DST ") + (z->dst ? "On" : "Off")}});
    rows.push_back({{"color", zoneColor(z->next->offMin)}, {"label", zones::offsetLabel(z->next->offMin)},
                    {"text", "Starting " + dayMonth(z->next->atMs, z->next->offMin) + " / DST " + (z->next->dst ? "On" : "Off")}});
  } else {
    rows.push_back({{"color", zoneColor(z->offMin)}, {"label", zones::offsetLabel(z->offMin)},
                    {"text", z->dst ? "Current / DST On" : "Current / No DST observed"}});
  }
  card["rows"] = rows;
  card["footer"] = localTimeFooter(at, z->offMin, clock24);
  return card;
}

json timeFields(const json& a) {
  const std::int64_t now = instant(a, "nowMs");
  const bool local = flag(a, "local");
  const bool clock24 = flag(a, "clock24", true);
  const std::optional<std::int64_t> etd = optionalInstant(a, "etdMs");
  const std::optional<std::int64_t> eta = optionalInstant(a, "etaMs");
  const zones::ZoneState dep = stopZoneOf(field(a, "from"), etd.value_or(now));
  const zones::ZoneState arr = stopZoneOf(field(a, "to"), eta.value_or(etd.value_or(now)));
  json out;
  out["etd"] = etd ? fieldJson(*etd, dep, local, clock24) : json{{"text", ""}, {"chip", local ? zones::offsetLabel(dep.offMin) : "UTC"}, {"dst", local && dep.dst}, {"offMin", local ? dep.offMin : 0}};
  out["eta"] = eta ? fieldJson(*eta, arr, local, clock24) : json(nullptr);
  out["etaOffMin"] = local ? arr.offMin : 0;
  out["hint"] = local ? "Type a date and local time, e.g. Mar 14, 2025 \u00b7 08:00" : "Type a date and time in UTC, e.g. Mar 14, 2025 \u00b7 08:00";
  return out;
}

json loadLineCard(const json& a) {
  const std::string id = text(a, "id");
  for (const zones::LoadLineZone& z : loadLineZones()) {
    if (z.id != id) continue;
    const std::string now = zones::nowLine(z, instant(a, "atMs"));
    return {{"label", z.label}, {"color", zones::loadLineColor(z.category)}, {"now", now.empty() ? json(nullptr) : json(now)}};
  }
  return nullptr;
}

}  // namespace

std::optional<json> zoneAnswer(std::string_view fn, const json& a) {
  if (fn == "zoneState") return zoneJson(zones::stopZone(text(a, "tz"), number(a, "lon"), instant(a, "atMs")));
  if (fn == "offsetLabel") return json(zones::offsetLabel(static_cast<int>(std::lround(number(a, "offMin")))));
  if (fn == "zoneColor") {
    const std::optional<double> off = optionalNumber(a, "offMin");
    return json(zoneColor(off ? std::optional<int>(static_cast<int>(std::lround(*off))) : std::nullopt));
  }
  if (fn == "timeFields") return timeFields(a);
  if (fn == "parseTimeField") {
    const json* stop = field(a, "stop");
    const auto ms = stop != nullptr && stop->is_object()
                        ? zones::parseTimeFieldIn(text(a, "text"), text(*stop, "tz"), args::numberOr(*stop, "lon", 0))
                        : zones::parseTimeField(text(a, "text"), static_cast<int>(std::lround(args::numberOr(a, "offMin", 0))));
    return ms ? json(*ms) : json(nullptr);
  }
  if (fn == "sunPosition") {
    const zones::SunPosition s = zones::sunPosition(instant(a, "atMs"));
    return json{{"lat", s.latDeg}, {"lon", s.lonDeg}};
  }
  if (fn == "nightStretches") {
    const zones::NightStretches n = zones::nightStretches(coordList(a, "coords"), instant(a, "departMs"), number(a, "speedKn"));
    json lines = json::array();
    for (const auto& l : n.lines) lines.push_back(coordsJson(l));
    return json{{"lines", lines}, {"nightNm", n.nightNm}, {"share", n.share}};
  }
  if (fn == "shipClock") {
    json out = json::array();
    for (const zones::ClockEntry& e :
         zones::shipClock(coordList(a, "coords"), number(a, "totalNm"), optionalInstant(a, "etdMs"), number(a, "speedKn"))) {
      out.push_back({{"offMin", e.offMin}, {"label", e.label}, {"alongNm", e.alongNm},
                     {"atMs", e.atMs ? json(*e.atMs) : json(nullptr)}, {"change", e.change}, {"dateLine", e.dateLine}});
    }
    return out;
  }
  if (fn == "tzCard") return tzCard(a);
  if (fn == "loadlineInfo") return json{{"zones", loadLineZones().size()}};
  if (fn == "loadlineCard") return loadLineCard(a);
  if (fn == "loadlineAt") {
    const auto pos = std::make_pair(number(a, "lat"), number(a, "lon"));
    const zones::PortLoadLine p = zones::loadLineAt(loadLineZones(), pos.first, pos.second, instant(a, "atMs"));
    if (p.zone == nullptr) return json(nullptr);
    return json{{"id", p.zone->id}, {"label", p.zone->label}, {"season", p.season}, {"note", p.note}, {"mark", p.mark}, {"hot", p.hot}};
  }
  return std::nullopt;
}

std::optional<json> loadZoneData(std::string_view kind, std::string_view bytes) {
  if (kind != "loadline") return std::nullopt;
  zones::LoadLineRead read = zones::readLoadLines(bytes);
  if (read.zones.empty()) return json{{"error", read.error}};
  loadLineZones() = std::move(read.zones);
  return json{{"zones", loadLineZones().size()}};
}

const std::vector<zones::LoadLineZone>& loadLineTable() { return loadLineZones(); }

}  // namespace korvanta::binding

#include "editor/edit_commands.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <numbers>

#include "geo/geodesy.hpp"

namespace korvanta::editor {
namespace {

constexpr double kKmPerNm = 1.852;
constexpr std::string_view kNoLegBefore = "WP 1 has no leg before it. Pick later waypoints to change legs.";

CommandResult refused(std::string message) { return {std::nullopt, "", std::move(message)}; }

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

std::optional<double> numberText(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::string s(text);
  std::replace(s.begin(), s.end(), ',', '.');
  // Plain decimal text only (no exponent, hex or words that strtod would take).
  if (s.find_first_not_of("0123456789.-") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string distanceShort(double nm, geo::DistanceUnit unit) {
  return unit == geo::DistanceUnit::Km ? geo::fixedText(nm * kKmPerNm, 1) + " km" : geo::fixedText(nm, 1) + " nm";
}

std::string signedHours(double hours) {
  const long minutes = std::lround(std::abs(hours) * 60);
  return fmt::format("{}{} h {} min", hours < 0 ? "\u2212" : "+", minutes / 60, minutes % 60);
}

// Points of a lane route or a paste inserted in order before index `at`.
Waypoints insertAll(const Waypoints& wps, std::size_t at, std::span<const geo::LatLon> pts, const EditDefaults& d) {
  Waypoints out = wps;
  for (std::size_t j = 0; j < pts.size(); ++j) out = insertWaypoint(out, at + j, pts[j], d);
  return out;
}

}  // namespace

CommandResult moveCommand(const Waypoints& wps, std::size_t i, geo::LatLon p) {
  if (i >= wps.size()) return refused("There is no such waypoint");
  if (wps[i].lock & kLockPosition) return refused("This waypoint's position is locked");
  return {moveWaypoint(wps, i, p), "Move " + displayName(wps, i), ""};
}

CommandResult nudgeCommand(const Waypoints& wps, std::size_t i, int north, int east, bool big) {
  if (i >= wps.size()) return refused("There is no such waypoint");
  if (wps[i].lock & kLockPosition) return refused("This waypoint's position is locked");
  const double step = (big ? 1.0 : kNudgeMin) / 60;
  const EditWaypoint& w = wps[i];
  const double lat = std::clamp(w.lat + north * step, -kNudgeMaxLat, kNudgeMaxLat);
  const double lon = w.lon + east * step / std::max(0.2, std::cos(w.lat * std::numbers::pi / 180));
  return {moveWaypoint(wps, i, {lat, lon}), "Nudge " + displayName(wps, i), ""};
}

CommandResult insertCommand(const Waypoints& wps, std::size_t i, geo::LatLon p, const EditDefaults& d) {
  return {insertWaypoint(wps, std::min(i, wps.size()), p, d), "Add a waypoint", ""};
}

CommandResult insertMidLegCommand(const Waypoints& wps, std::size_t leg, const EditDefaults& d) {
  if (leg == 0 || leg >= wps.size()) return refused("There is no such leg");
  const geo::LatLon mid = geo::legInterpolate(wps[leg - 1].pos(), wps[leg].pos(), wps[leg].legKind(), 0.5);
  return insertCommand(wps, leg, mid, d);
}

CommandResult insertNearestCommand(const Waypoints& wps, geo::LatLon p, const EditDefaults& d) {
  if (wps.size() < 2) return insertCommand(wps, wps.size(), p, d);
  std::size_t best = 1;
  double bestDetour = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < wps.size(); ++i) {
    const geo::LatLon a = wps[i - 1].pos();
    const geo::LatLon b = wps[i].pos();
    const double detour = geo::rhumbDistanceNm(a.lat, a.lon, p.lat, p.lon) +
                          geo::rhumbDistanceNm(p.lat, p.lon, b.lat, b.lon) -
                          geo::rhumbDistanceNm(a.lat, a.lon, b.lat, b.lon);
    if (detour < bestDetour) bestDetour = detour, best = i;
  }
  return insertCommand(wps, best, p, d);
}

CommandResult deleteCommand(const Waypoints& wps, std::span<const std::size_t> indices) {
  std::vector<std::size_t> chosen;
  for (std::size_t i : indices)
    if (i < wps.size() && std::find(chosen.begin(), chosen.end(), i) == chosen.end()) chosen.push_back(i);
  std::size_t locked = 0;
  for (std::size_t i : chosen) locked += (wps[i].lock & kLockPosition) ? 1 : 0;
  if (chosen.empty()) return refused("Select the waypoints to delete first");
  if (locked == chosen.size()) return refused("Locked waypoints can't be deleted. Unlock them first.");
  std::optional<Waypoints> out = deleteWaypoints(wps, chosen);
  if (!out) return refused("A route needs at least two waypoints.");
  const std::size_t deleted = chosen.size() - locked;
  std::string who;
  if (deleted == 1) {
    for (std::size_t i : chosen)
      if (!(wps[i].lock & kLockPosition)) who = displayName(wps, i);
  }
  CommandResult r{std::move(out), deleted == 1 ? "Delete " + who : fmt::format("Delete {} waypoints", deleted),
                  deleted == 1 ? "Deleted " + who : fmt::format("Deleted {} waypoints", deleted)};
  if (locked > 0) r.message += fmt::format(" \u00b7 {} locked kept", locked);
  return r;
}

CommandResult reverseCommand(const Waypoints& wps) { return {reverseRoute(wps), "Reverse the route", ""}; }

namespace {

std::vector<std::size_t> legsOf(std::span<const std::size_t> chosen) {
  std::vector<std::size_t> legs;
  for (std::size_t i : chosen)
    if (i > 0) legs.push_back(i);
  return legs;
}

// Locks, the leg kind and the locked ETA: `text` is "1" / "0" (an ETA: UTC milliseconds, or
// empty to unlock it).
CommandResult flagCommand(const Waypoints& wps, std::span<const std::size_t> chosen, std::string_view field,
                          std::string_view text) {
  const bool on = text == "1";
  const bool one = chosen.size() == 1;
  const std::string who = one ? displayName(wps, chosen.front()) : "";
  FieldChange c;
  if (field == "posLock") {
    c.positionLock = on;
    return {setFields(wps, chosen, c),
            one ? (on ? "Lock " : "Unlock ") + who : fmt::format("{} {} waypoints", on ? "Lock" : "Unlock", chosen.size()), ""};
  }
  const std::vector<std::size_t> legs = legsOf(chosen);
  if (legs.empty()) return refused(std::string(kNoLegBefore));
  if (field == "speedLock") {
    c.speedLock = on;
    return {setFields(wps, legs, c), fmt::format("{} speed on {}", on ? "Lock" : "Unlock", plural(legs.size(), "leg", "legs")), ""};
  }
  if (field == "gc") {
    c.gc = on;
    return {setFields(wps, legs, c), fmt::format("{} on {}", on ? "Great circle" : "Rhumb line", plural(legs.size(), "leg", "legs")), ""};
  }
  // A locked ETA belongs to one waypoint.
  if (!one) return refused("Pick one waypoint to lock its ETA");
  if (text.empty()) {
    c.eta = std::optional<std::int64_t>();
    return {setFields(wps, legs, c), "Unlock ETA at " + who, ""};
  }
  const std::optional<double> ms = numberText(text);
  if (!ms || *ms <= 0) return refused("Type the ETA as a date and time");
  c.eta = std::optional<std::int64_t>(static_cast<std::int64_t>(*ms));
  return {setFields(wps, legs, c), "ETA at " + who, ""};
}

}  // namespace

CommandResult fieldCommand(const Waypoints& wps, std::span<const std::size_t> indices, std::string_view field,
                           std::string_view text, geo::DistanceUnit unit) {
  std::vector<std::size_t> chosen;
  for (std::size_t i : indices)
    if (i < wps.size()) chosen.push_back(i);
  if (chosen.empty()) return refused("Select a waypoint first");
  const bool one = chosen.size() == 1;
  const std::string who = one ? displayName(wps, chosen.front()) : "";
  FieldChange c;
  if (field == "name") {
    std::string name(text);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    // At most 40 characters (whole UTF-8 sequences).
    std::size_t chars = 0, cut = name.size();
    for (std::size_t b = 0; b < name.size(); ++b) {
      if ((static_cast<unsigned char>(name[b]) & 0xC0) != 0x80 && chars++ == kMaxNameChars) {
        cut = b;
        break;
      }
    }
    c.name = name.substr(0, cut);
    return {setFields(wps, chosen, c), one ? "Rename " + who : fmt::format("Rename {} waypoints", chosen.size()), ""};
  }
  if (field == "posLock" || field == "speedLock" || field == "gc" || field == "eta") return flagCommand(wps, chosen, field, text);
  const std::optional<double> v = numberText(text);
  if (!v) return refused("Type a number, e.g. 12.5");
  if (*v < 0) return refused("It can't be below 0");
  // Legs arrive at the chosen waypoints; the first has none.
  std::size_t legs = 0;
  for (std::size_t i : chosen) legs += i > 0 ? 1 : 0;
  if (field == "speed") {
    const double maxShown = unit == geo::DistanceUnit::Km ? kMaxSpeedKn * kKmPerNm : kMaxSpeedKn;
    if (*v <= 0 || *v > maxShown + 1e-9)
      return refused(fmt::format("Speed must be above 0 and at most {} {}", geo::fixedText(maxShown, unit == geo::DistanceUnit::Km ? 1 : 0),
                                 unit == geo::DistanceUnit::Km ? "km/h" : "kn"));
    if (legs == 0) return refused(std::string(kNoLegBefore));
    c.speedKn = unit == geo::DistanceUnit::Km ? *v / kKmPerNm : *v;
    CommandResult r{setFields(wps, chosen, c), one ? "Speed to " + who : "Speed on " + plural(legs, "leg", "legs"), ""};
    // Legs up to the last locked ETA keep their new speed when the ETA is solved again.
    std::size_t lastEta = 0;
    for (std::size_t i = 0; i < wps.size(); ++i)
      if (wps[i].lock & kLockEta) lastEta = i;
    std::vector<std::size_t> before;
    for (std::size_t i : chosen)
      if (i > 0 && i <= lastEta && !(wps[i].lock & kLockSpeed)) before.push_back(i);
    if (!before.empty()) {
      FieldChange lock;
      lock.speedLock = true;
      r.wps = setFields(*r.wps, before, lock);
      r.message = fmt::format("Speed locked on {} before a locked ETA, so the ETA still holds.", plural(before.size(), "leg", "legs"));
    }
    return r;
  }
  if (field == "xtd" || field == "xtdP" || field == "xtdS") {
    if (*v > kMaxXtdNm) return refused("XTD over 20 nm? Check the value.");
    if (legs == 0) return refused(std::string(kNoLegBefore));
    if (field != "xtdS") c.xtdP = *v;
    if (field != "xtdP") c.xtdS = *v;
    return {setFields(wps, chosen, c), one ? "XTD to " + who : "XTD port/starboard on " + plural(legs, "leg", "legs"), ""};
  }
  if (field == "radius") {
    if (*v > kMaxRadiusNm) return refused("A turn radius over 50 nm? Check the value.");
    std::vector<std::size_t> turning;
    for (std::size_t i : chosen)
      if (i > 0 && i + 1 < wps.size()) turning.push_back(i);
    if (turning.empty()) return refused("No turning waypoints selected");
    c.radiusNm = *v;
    return {setFields(wps, turning, c),
            one ? "Turn radius at " + who : "Turn radius at " + plural(turning.size(), "waypoint", "waypoints"), ""};
  }
  return refused(fmt::format("unknown field \"{}\"", field));
}

CommandResult holdXtdToLanes(CommandResult r, std::span<const std::size_t> legs,
                             const std::function<std::optional<engine::LegRoom>(std::size_t)>& roomOf) {
  if (!r.wps) return r;
  Waypoints& wps = *r.wps;
  std::size_t held = 0;
  double port = 0, stbd = 0;
  for (std::size_t i : legs) {
    if (i == 0 || i >= wps.size()) continue;
    const std::optional<engine::LegRoom> room = roomOf(i);
    if (!room) continue;
    EditWaypoint& w = wps[i];
    const bool overP = std::isfinite(room->port) && w.xtdP > room->port + kRoomSlackNm;
    const bool overS = std::isfinite(room->stbd) && w.xtdS > room->stbd + kRoomSlackNm;
    if (!overP && !overS) continue;
    if (overP) w.xtdP = std::floor(room->port * 100) / 100;
    if (overS) w.xtdS = std::floor(room->stbd * 100) / 100;
    port = w.xtdP;
    stbd = w.xtdS;
    ++held;
  }
  if (held == 1) {
    r.message = fmt::format(
        "XTD held to {} nm port, {} nm starboard: the edge of the traffic lane as drawn on Korvanta's chart. Check it on your ENC.",
        geo::fixedText(port, 2), geo::fixedText(stbd, 2));
  } else if (held > 1) {
    r.message = fmt::format("XTD held to the traffic lane on {} legs (as drawn on Korvanta's chart; check your ENC).", held);
  }
  return r;
}

PastedPositions readPastedPositions(std::string_view text) {
  PastedPositions out;
  int lineNo = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    std::vector<std::string> tries{std::string(line)};
    // Without a leading label: from the first digit or minus sign.
    if (const std::size_t d = line.find_first_of("0123456789-"); d != std::string_view::npos && d > 0)
      tries.emplace_back(line.substr(d));
    // The last two fields of a table row split by tab, semicolon or two or more spaces.
    std::vector<std::string> fields;
    std::string cur;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char ch = line[i];
      const bool split = ch == '\t' || ch == ';' || (ch == ' ' && i + 1 < line.size() && line[i + 1] == ' ');
      if (split) {
        if (!cur.empty()) fields.push_back(cur);
        cur.clear();
        while (i + 1 < line.size() && line[i + 1] == ' ') ++i;
      } else {
        cur += ch;
      }
    }
    if (!cur.empty()) fields.push_back(cur);
    if (fields.size() >= 2) tries.push_back(fields[fields.size() - 2] + " " + fields.back());
    bool read = false;
    for (const std::string& t : tries) {
      const geo::ParsedPosition p = geo::parsePosition(t);
      if (p.ok) {
        out.pts.push_back({p.lat, p.lon});
        read = true;
        break;
      }
    }
    if (!read) out.badLines.push_back(lineNo);
    if (end == text.size()) break;
  }
  return out;
}

CommandResult pasteCommand(const Waypoints& wps, std::string_view text, std::size_t at, bool replace,
                           const EditDefaults& d) {
  const PastedPositions read = readPastedPositions(text);
  if (read.pts.empty())
    return refused("No positions could be read. Put one position on each line, e.g. 29 46.40N 032 35.00E.");
  Waypoints out;
  if (replace) {
    if (read.pts.size() < 2) return refused("A route needs at least two positions.");
    out = insertAll({}, 0, read.pts, d);
    out.front().radiusNm = 0;
    out.back().radiusNm = 0;
    for (std::size_t i = 1; i + 1 < out.size(); ++i) out[i].radiusNm = d.radiusNm;
  } else {
    out = insertAll(wps, std::min(at, wps.size()), read.pts, d);
  }
  const std::string count = plural(read.pts.size(), "position", "positions");
  std::string message = count + " added";
  if (!read.badLines.empty()) {
    std::string list;
    for (std::size_t i = 0; i < read.badLines.size() && i < 6; ++i)
      list += (i ? ", " : "") + std::to_string(read.badLines[i]);
    message += fmt::format("; {} {} could not be read", read.badLines.size() == 1 ? "line" : "lines", list);
  }
  return {std::move(out), "Paste " + count, message};
}

PasteTarget pasteTarget(const Waypoints& wps, std::optional<std::size_t> selected) {
  if (wps.empty()) return {"Insert", 0};
  if (selected && *selected + 1 < wps.size()) return {"Insert after " + displayName(wps, *selected), *selected + 1};
  return {"Insert before " + displayName(wps, wps.size() - 1), wps.size() - 1};
}

CommandResult laneLegCommand(const Waypoints& wps, std::size_t leg, const std::optional<std::vector<geo::LatLon>>& lane,
                             const EditDefaults& d) {
  if (leg == 0 || leg >= wps.size()) return refused("There is no such leg");
  if (!lane || lane->size() < 2) return refused("No sea-lane route was found for that leg.");
  if (lane->size() == 2) return refused("That leg is already the sea-lane route.");
  const std::span<const geo::LatLon> inner(lane->data() + 1, lane->size() - 2);
  return {insertAll(wps, leg, inner, d), "Route the leg to " + displayName(wps, leg) + " on sea lanes",
          fmt::format("Routed on the sea lanes: {} between them", plural(inner.size(), "waypoint", "waypoints"))};
}

std::vector<std::size_t> autoRouteAnchors(std::span<const EditWaypoint> wps, std::span<const std::size_t> selected) {
  std::vector<std::size_t> out;
  for (std::size_t i : selected)
    if (i < wps.size()) out.push_back(i);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.size() < 2) return out;
  for (std::size_t i = out.front() + 1; i < out.back(); ++i)
    if (wps[i].lock & kLockPosition) out.push_back(i);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

CommandResult autoRouteCommand(const Waypoints& wps, std::span<const std::size_t> anchors,
                               std::span<const std::optional<std::vector<geo::LatLon>>> lanes, const EditDefaults& d) {
  if (anchors.size() < 2 || anchors.back() >= wps.size()) return refused("Select two or more waypoints to route them on the sea lanes");
  Waypoints out = wps;
  std::size_t added = 0, removed = 0, kept = 0;
  // From the last stretch back, so that the indices of the earlier ones still hold.
  for (std::size_t j = anchors.size() - 1; j-- > 0;) {
    const std::size_t a = anchors[j], b = anchors[j + 1];
    const auto& lane = j < lanes.size() ? lanes[j] : std::nullopt;
    if (!lane || lane->size() < 2) {
      ++kept;
      continue;
    }
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(a + 1), out.begin() + static_cast<std::ptrdiff_t>(b));
    removed += b - a - 1;
    const std::span<const geo::LatLon> inner(lane->data() + 1, lane->size() - 2);
    out = insertAll(out, a + 1, inner, d);
    added += inner.size();
  }
  if (kept == anchors.size() - 1) return refused("No sea-lane route was found between the selected waypoints.");
  std::string message = fmt::format("Routed on the sea lanes: {} between them (was {})", plural(added, "waypoint", "waypoints"), removed);
  if (kept > 0) message += fmt::format(". {} kept: no sea-lane route", plural(kept, "stretch", "stretches"));
  return {std::move(out),
          fmt::format("Auto-route {} to {}", displayName(wps, anchors.front()), displayName(wps, anchors.back())), message};
}

BulkCard bulkCard(std::span<const EditWaypoint> wps, std::span<const std::size_t> selected, geo::DistanceUnit unit) {
  BulkCard card;
  std::vector<std::size_t> chosen;
  for (std::size_t i : selected)
    if (i < wps.size()) chosen.push_back(i);
  const std::vector<std::size_t> legs = legsOf(chosen);
  card.legs = legs.size();
  const bool withFirst = std::find(chosen.begin(), chosen.end(), 0) != chosen.end();
  if (legs.empty()) card.explain = std::string(kNoLegBefore);
  else if (withFirst) card.explain = fmt::format("Changes the {} arriving at them (WP 1 has none).", plural(legs.size(), "leg", "legs"));
  else card.explain = fmt::format("Changes the {} arriving at these waypoints.", plural(legs.size(), "leg", "legs"));
  const auto common = [](const std::vector<std::string>& values) {
    if (values.empty()) return std::string();
    return std::all_of(values.begin(), values.end(), [&](const std::string& v) { return v == values.front(); }) ? values.front()
                                                                                                            : std::string("mixed");
  };
  std::vector<std::string> speed, xtdP, xtdS, radius, gc, lock;
  for (std::size_t i : legs) {
    const EditWaypoint& w = wps[i];
    speed.push_back(geo::fixedText(unit == geo::DistanceUnit::Km ? w.speedKn * kKmPerNm : w.speedKn, 1));
    xtdP.push_back(geo::fixedText(w.xtdP, 2));
    xtdS.push_back(geo::fixedText(w.xtdS, 2));
    gc.push_back(w.gc ? "1" : "0");
    lock.push_back((w.lock & kLockSpeed) ? "1" : "0");
    if (i + 1 < wps.size()) radius.push_back(geo::fixedText(w.radiusNm, 2));
  }
  card.speed = common(speed);
  card.xtdP = common(xtdP);
  card.xtdS = common(xtdS);
  card.radius = common(radius);
  card.gc = common(gc);
  card.speedLock = common(lock);
  return card;
}

std::string historyText(bool redo, std::string_view label) {
  return fmt::format("{}: {}", redo ? "Redone" : "Undone", label);
}

std::string utcShort(std::int64_t ms) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::int64_t minutes = static_cast<std::int64_t>(std::floor(static_cast<double>(ms) / 60000.0 + 0.5));
  std::int64_t days = minutes / 1440;
  std::int64_t rest = minutes % 1440;
  if (rest < 0) rest += 1440, --days;
  // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return fmt::format("{} {} {:02}:{:02} UTC", day, kMonths[static_cast<std::size_t>(month - 1)], rest / 60, rest % 60);
}

std::vector<ListRow> listRows(std::span<const EditWaypoint> wps, std::optional<std::int64_t> etdMs,
                              geo::DistanceUnit unit) {
  std::vector<ListRow> rows;
  double hours = 0;
  for (std::size_t i = 0; i < wps.size(); ++i) {
    const EditWaypoint& w = wps[i];
    ListRow r;
    r.num = std::to_string(i + 1);
    r.name = displayName(wps, i);
    r.position = geo::formatDM(w.lat, w.lon);
    if (i == 0) {
      r.leg = "Departure";
    } else {
      const double course = geo::legCourse(wps[i - 1].pos(), w.pos(), w.gc);
      r.leg = fmt::format("{:03}\u00b0 \u00b7 {} \u00b7 {}{}", static_cast<int>(std::lround(course)) % 360,
                          distanceShort(legNm(wps, i), unit), geo::speedText(w.speedKn, unit), w.gc ? " \u00b7 GC" : "");
      hours += legHours(wps, i);
    }
    if (w.eta && (w.lock & kLockEta)) r.time = utcShort(*w.eta);
    else if (etdMs) r.time = utcShort(*etdMs + static_cast<std::int64_t>(std::llround(hours * 3'600'000.0)));
    if (w.lock & kLockPosition) r.badges.emplace_back("Position locked");
    if (i > 0 && (w.lock & kLockSpeed)) r.badges.emplace_back("Speed locked");
    if (w.lock & kLockEta) r.badges.emplace_back("ETA locked");
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string changeLine(std::span<const EditWaypoint> wps, const EditOrigin& origin, bool fromFile,
                       geo::DistanceUnit unit) {
  const ChangeCount c = changeCount(wps, origin);
  std::vector<std::string> parts;
  if (c.moved) parts.push_back(fmt::format("{} moved", c.moved));
  if (c.added) parts.push_back(fmt::format("{} added", c.added));
  if (c.removed) parts.push_back(fmt::format("{} removed", c.removed));
  if (std::abs(c.nmDiff) >= 0.05)
    parts.push_back((c.nmDiff < 0 ? "\u2212" : "+") + distanceShort(std::abs(c.nmDiff), unit));
  if (std::abs(c.hoursDiff) * 60 >= 1) parts.push_back(signedHours(c.hoursDiff));
  if (parts.empty()) return "No changes yet";
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " \u00b7 ") + p;
  return out + (fromFile ? " against the file" : " against Korvanta's route");
}

std::string statusLine(std::span<const Check> checks, bool landReady) {
  if (checks.empty()) return landReady ? "No problems on the legs you changed" : "Checking for land\u2026";
  std::size_t bad = 0;
  for (const Check& c : checks) bad += c.severity == Severity::Bad ? 1 : 0;
  return fmt::format("{} \u00b7 {} to look at", plural(bad, "problem", "problems"), checks.size() - bad);
}

std::vector<std::string> dragReadout(std::span<const EditWaypoint> wps, std::size_t i, geo::DistanceUnit unit) {
  std::vector<std::string> lines;
  if (i >= wps.size()) return lines;
  const auto course = [&](std::size_t leg) {
    const double c = geo::legCourse(wps[leg - 1].pos(), wps[leg].pos(), wps[leg].gc);
    return fmt::format("{:03}\u00b0 \u00b7 {}", static_cast<int>(std::lround(c)) % 360, distanceShort(legNm(wps, leg), unit));
  };
  lines.push_back(displayName(wps, i) + " \u00b7 " + geo::formatDM(wps[i].lat, wps[i].lon));
  if (i > 0) lines.push_back("In " + course(i));
  if (i + 1 < wps.size()) lines.push_back("Out " + course(i + 1));
  double total = 0;
  for (std::size_t leg = 1; leg < wps.size(); ++leg) total += legNm(wps, leg);
  lines.push_back("\u2192 " + geo::distanceText(total, unit) + " total");
  return lines;
}

std::size_t detailStep(double tolNm) {
  // Tolerances run from the largest down; the slider starts at the last one not below tolNm.
  std::size_t step = 0;
  for (std::size_t k = 0; k < std::size(kDetailStepsNm); ++k)
    if (kDetailStepsNm[k] >= tolNm - 1e-9) step = k;
  return step;
}

std::string waypointCount(std::size_t n) { return fmt::format("{} waypoint{}", n, n == 1 ? "" : "s"); }

nlohmann::json panelTexts() {
  return nlohmann::json{
      {"title", "Edit waypoints"},
      {"editing", "Editing waypoints"},
      {"editedTag", "Edited \u00b7 {n} waypoints"},
      {"loadFailed", "The waypoint editor could not load. Check the connection and try again."},
      {"revertPlan", "Back to Korvanta's route"},
      {"revertFile", "Back to the file as opened"},
      {"revertedPlan", "Back to Korvanta's route"},
      {"revertedFile", "Back to the route file as opened"},
      {"revertAsk", "{what}? Your changes to these waypoints will be lost."},
      {"keepEditing", "Keep editing"},
      {"replanFailed", "Korvanta could not route this voyage again"},
      {"laneFailed", "The sea-lane route could not be found. Check the connection and try again."},
      {"undo", "Undo"},
      {"redo", "Redo"},
      {"done", "Done"},
      {"select", "Select"},
      {"selecting", "Selecting"},
      {"showOriginal", "Show original"},
      {"reverse", "Reverse"},
      {"routeLeg", "Route the leg on sea lanes"},
      {"routeLegTo", "Route the leg to {wp} on sea lanes"},
      {"addNext", "Add next waypoint"},
      {"addPrior", "Add prior waypoint"},
      {"delete", "Delete"},
      {"autoRoute", "Auto-route"},
      {"name", "Name"},
      {"speed", "Speed"},
      {"xtd", "XTD"},
      {"xtdPort", "XTD port"},
      {"xtdStbd", "XTD starboard"},
      {"xtdLinked", "Same both sides. Press to set port and starboard apart."},
      {"xtdApart", "Port and starboard apart. Press to set both sides the same."},
      {"radius", "Turn radius"},
      {"eta", "ETA (UTC)"},
      {"unlockEta", "Unlock ETA"},
      {"positionLocked", "Position locked"},
      {"speedLocked", "Speed locked"},
      {"greatCircleLeg", "Great circle leg"},
      {"greatCircleLegs", "Great circle legs"},
      {"pastePlaceholder", "Paste positions, one on each line"},
      {"insert", "Insert"},
      {"replaceAll", "Replace all waypoints"},
      {"colNum", "#"},
      {"colName", "Name"},
      {"colLeg", "Leg"},
      {"colTime", "Time"},
      {"menuEdit", "Edit this waypoint"},
      {"menuAddBefore", "Add a waypoint before"},
      {"menuAddAfter", "Add a waypoint after"},
      {"menuRouteNext", "Route the next leg on sea lanes"},
      {"menuLock", "Lock position"},
      {"menuUnlock", "Unlock position"},
      {"menuAddHere", "Add a waypoint here"},
      {"menuRouteLeg", "Route this leg on sea lanes"},
      {"detail", "Route detail"},
      {"fewer", "Fewer"},
      {"more", "More"},
      {"detailOff", "Fewer / More works on Korvanta's own route. Undo your changes, or start over."},
      {"detailFailed", "The route could not be redrawn at that detail."},
      // Tips, shown one at a time until the user has done what each says (bits of
      // "korvanta.wpeLearned": 1 moved, 2 added, 4 context menu, 8 several selected).
      {"tipMove", "Drag a waypoint on the chart to move it."},
      {"tipAdd", "Click a leg to add a waypoint there, or drag the leg."},
      {"tipMenu", "Right-click a waypoint or a leg for more (a long press on touch)."},
      {"tipSelect", "Ctrl-click or Shift-click waypoints to change several at once."},
      {"tipClose", "Got it"},
  };
}

}  // namespace korvanta::editor

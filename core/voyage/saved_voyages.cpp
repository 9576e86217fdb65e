/*
 * Reads, writes and shapes the saved-voyage records kept as JSON: ids drawn from random bytes,
 * checked read-back of the stored list and of the session record, rounded compact forms of stops
 * and routes, names and labels held within kMaxNameChars code points, the merged list of outbox
 * and cached copy, and the panel's texts. The readers report bad input by returning an empty
 * optional or by moving the entry into a kept list. That way a list written back through
 * voyageListText still holds the entries that could not be read. The helpers in the anonymous
 * namespace supply the rounding, UTF-8 counting and date formatting these functions share.
 */
#include "voyage/saved_voyages.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "geo/coord_text.hpp"

namespace korvanta::voyage {

namespace {

// Alphabet of 62 characters for the id body. voyageIdFromBytes maps a byte into it by b % 62, and
// validVoyageId accepts only these characters.
constexpr std::string_view kIdDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Characters after the leading 'v', so a full id is 13 characters long.
constexpr std::size_t kIdLength = 12;

// True only when `key` is present and holds a JSON string. A missing key and a non-string value
// both give false.
bool isText(const Json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string();
}

// Rejects non-numbers as well as NaN and infinities. Integers pass and are read as double.
bool isFiniteNumber(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// Rounds by scaling: rounded(12.34567, 3) is round(12345.67) / 1000 = 12.346. Halves round away
// from zero, as std::round does.
double rounded(double v, int decimals) {
  const double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}

// The first `n` code points of `s`.
std::string cutChars(std::string_view s, std::size_t n) {
  // Steps over whole UTF-8 sequences and takes each length from the lead byte: below 0x80 one
  // byte, below 0xE0 two, below 0xF0 three, else four. For "é" (C3 A9) and n = 1, i reaches 2 and
  // both bytes are kept, so no character is split.
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < s.size() && count < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++count;
  }
  // The min covers a lead byte that promises more bytes than remain at the end of `s`.
  return std::string(s.substr(0, std::min(i, s.size())));
}

// Counts code points by counting the bytes that are not continuation bytes (10xxxxxx). "a→b" is 5
// bytes but 3 characters.
std::size_t charCount(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Values below 1e12 are taken as seconds and scaled to milliseconds, so 1.7e9 becomes 1.7e12. A
// value already in milliseconds, such as 1.7e12, passes unchanged.
double updatedAtOf(const Json& v) {
  const double at = v.get<double>();
  return at < 1e12 ? at * 1000 : at;
}

// Rounds every number inside each point and leaves non-numeric members as they are. The result is
// a new array, so `pts` itself is not altered.
Json roundedPoints(const Json& pts, int decimals) {
  Json out = Json::array();
  for (const auto& p : pts) {
    Json q = Json::array();
    for (const auto& c : p) q.push_back(c.is_number() ? Json(rounded(c.get<double>(), decimals)) : c);
    out.push_back(std::move(q));
  }
  return out;
}

// The same rounding for a flat list; non-numbers pass through unchanged.
Json roundedNumbers(const Json& list, int decimals) {
  Json out = Json::array();
  for (const auto& v : list) out.push_back(v.is_number() ? Json(rounded(v.get<double>(), decimals)) : v);
  return out;
}

// Needs at least two points, each an array of at least two finite numbers, e.g. [[1.5, 2], [3,
// 4]]. Extra members in a point are allowed as long as they are finite.
bool pointList(const Json& v) {
  if (!v.is_array() || v.size() < 2) return false;
  return std::all_of(v.begin(), v.end(), [](const Json& p) {
    return p.is_array() && p.size() >= 2 && std::all_of(p.begin(), p.end(), isFiniteNumber);
  });
}

// An array of strings. An empty array passes.
bool textList(const Json& v) {
  return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& t) { return t.is_string(); });
}

// Formats a millisecond UTC time as "Mon yyyy". Flooring to days, not truncating, keeps negative
// times on the preceding day.
std::string monthYear(std::int64_t ms) {
  const date::sys_days day = date::floor<date::days>(date::sys_time<std::chrono::milliseconds>{std::chrono::milliseconds{ms}});
  const date::year_month_day ymd{day};
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return fmt::format("{} {}", kMonths[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()));
}

// The same conversion, written as the day number without a leading zero followed by the
// three-letter month.
std::string dayMonth(std::int64_t ms) {
  const date::sys_days day = date::floor<date::days>(date::sys_time<std::chrono::milliseconds>{std::chrono::milliseconds{ms}});
  const date::year_month_day ymd{day};
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return fmt::format("{} {}", static_cast<unsigned>(ymd.day()), kMonths[static_cast<unsigned>(ymd.month()) - 1]);
}

}  // namespace

// ---- ids ----

std::optional<std::string> voyageIdFromBytes(std::span<const std::uint8_t> bytes) {
  // Adds one character per accepted byte and stops reading once 'v' plus kIdLength characters are
  // present. Later bytes are ignored.
  std::string id = "v";
  for (const std::uint8_t b : bytes) {
    if (id.size() == kIdLength + 1) break;
    if (b >= 248) continue;  // 248 = 4 × 62: the bytes above would favour the first characters
    id.push_back(kIdDigits[b % 62]);
  }
  // Too few accepted bytes, such as a span shorter than 12 or one mostly ≥ 248, gives no id rather
  // than a short one.
  if (id.size() != kIdLength + 1) return std::nullopt;
  return id;
}

// Exactly 13 characters: a leading 'v', then only characters from kIdDigits. This is the shape
// voyageIdFromBytes produces.
bool validVoyageId(std::string_view id) {
  return id.size() == kIdLength + 1 && id[0] == 'v' &&
         std::all_of(id.begin() + 1, id.end(), [](char c) { return kIdDigits.find(c) != std::string_view::npos; });
}

// ---- records ----

std::optional<Json> readSummary(const Json& item) {
  // Checks only what a list row needs. The contents of id and name are not validated here.
  if (!item.is_object() || !isText(item, "id") || !isText(item, "name")) return std::nullopt;
  const auto meta = item.find("meta");
  if (meta == item.end() || !meta->is_object()) return std::nullopt;
  // updatedAt defaults to 0, so mergedList can always sort on it. A present finite value replaces
  // the default, normalised to milliseconds.
  Json out{{"id", item["id"]}, {"name", item["name"]}, {"meta", *meta}, {"updatedAt", 0}};
  const auto at = item.find("updatedAt");
  if (at != item.end() && isFiniteNumber(*at)) out["updatedAt"] = updatedAtOf(*at);
  return out;
}

std::optional<Json> readSavedVoyage(const Json& item) {
  auto out = readSummary(item);
  // Builds on readSummary and then applies the stricter rules for a stored voyage: a well-formed
  // id, a non-empty name of at most kMaxNameChars characters, and a body of version 1.
  if (!out || !validVoyageId((*out)["id"].get<std::string>())) return std::nullopt;
  const std::string& name = (*out)["name"].get_ref<const std::string&>();
  if (name.empty() || charCount(name) > kMaxNameChars) return std::nullopt;
  const auto at = item.find("updatedAt");
  // Unlike in a summary, a finite updatedAt is required here.
  if (at == item.end() || !isFiniteNumber(*at)) return std::nullopt;
  const auto body = item.find("body");
  if (body == item.end() || !body->is_object()) return std::nullopt;
  const auto v = body->find("v");
  // Only body version 1 is read. A `v` written as 1.0 parses as a float and fails the integer
  // check.
  if (v == body->end() || !v->is_number_integer() || v->get<int>() != 1) return std::nullopt;
  const auto p = body->find("p");
  const auto w = body->find("w");
  // The body needs `p` or `w` with two or more entries. What those entries contain is not checked
  // here.
  const bool hasStops = p != body->end() && p->is_array() && p->size() >= 2;
  const bool hasPositions = w != body->end() && w->is_array() && w->size() >= 2;
  if (!hasStops && !hasPositions) return std::nullopt;
  (*out)["body"] = *body;
  return out;
}

VoyageList readVoyageList(std::optional<std::string_view> stored) {
  VoyageList list;
  if (!stored) return list;
  // With exceptions off, malformed text parses to a discarded value, which is tested just below.
  const Json doc = Json::parse(*stored, nullptr, false);
  // The record must be an object with an `items` array and `v` equal to 1. Otherwise nothing is
  // read and `kept` stays empty, which is why the whole text is reported as unreadable.
  const bool shaped = !doc.is_discarded() && doc.is_object() && doc.contains("items") && doc["items"].is_array() &&
                      doc.contains("v") && doc["v"] == 1;
  if (!shaped) {
    list.unreadable = true;
    list.notice = "Your saved voyages on this PC could not be read. They are kept as they are; new saves start a fresh list.";
    return list;
  }
  // Ids already accepted. A later entry with a repeated id goes to `kept` instead of being
  // dropped. The lookup is linear, so the check grows quadratically with the list.
  std::vector<std::string> seen;
  for (const auto& item : doc["items"]) {
    auto v = readSavedVoyage(item);
    if (v) {
      const std::string id = (*v)["id"].get<std::string>();
      if (std::find(seen.begin(), seen.end(), id) == seen.end()) {
        seen.push_back(id);
        list.items.push_back(std::move(*v));
        continue;
      }
    }
    // Reached both for an entry that fails readSavedVoyage and for a duplicate id. The original
    // item is kept, not a normalised copy.
    list.kept.push_back(item);
  }
  if (list.kept.size() == 1) {
    list.notice = "One saved voyage could not be read and is left out of the list. The others are unaffected.";
  } else if (list.kept.size() > 1) {
    list.notice = fmt::format("{} saved voyages could not be read and are left out of the list. The others are unaffected.",
                              list.kept.size());
  }
  return list;
}

std::string voyageListText(const std::vector<Json>& items, const std::vector<Json>& kept) {
  Json all = Json::array();
  for (const auto& v : items) all.push_back(v);
  for (const auto& v : kept) all.push_back(v);
  // The usable items come first and the kept ones after, so a read followed by a write moves kept
  // entries to the end. The replace handler substitutes invalid UTF-8 in strings instead of
  // throwing, and non-ASCII text stays unescaped.
  return Json{{"v", 1}, {"items", std::move(all)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> readSessionRecord(std::string_view text) {
  // Parsed without exceptions; malformed text gives a discarded value.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  const auto v = doc.find("v");
  if (v == doc.end() || !v->is_number_integer() || v->get<int>() != 2) return std::nullopt;
  const auto vs = doc.find("vs");
  if (vs == doc.end() || !vs->is_array()) return std::nullopt;
  Json entries = Json::array();
  // Entries are moved out of the parsed document, and `vs` is rebuilt from the objects alone.
  // Non-object entries disappear without notice.
  for (auto& e : *vs) {
    if (e.is_object()) entries.push_back(std::move(e));
  }
  doc["vs"] = std::move(entries);
  // `a` must be an integer in [0, size of the filtered `vs`). With three objects left, an `a` of 3
  // or -1 is erased. The bound is the list after filtering, because that is the list returned.
  const auto a = doc.find("a");
  if (a != doc.end() && !(a->is_number_integer() && a->get<long long>() >= 0 &&
                          a->get<long long>() < static_cast<long long>(doc["vs"].size()))) {
    doc.erase("a");
  }
  return doc;
}

// ---- compact forms ----

Json compactStop(const Json& stop) {
  // Missing fields default to empty text and 0.
  const std::string id = stop.value("id", std::string());
  const double lat = rounded(stop.value("lat", 0.0), 4);
  const double lon = rounded(stop.value("lon", 0.0), 4);
  const std::string node = stop.value("node", std::string());
  // Facility ids have the form "term:<n>:<facility id>", as facilityStopId builds them. `t` keeps
  // what follows the second colon, so "term:3:abc" gives "abc". With no second colon, `t` is
  // everything after "term:".
  if (id.rfind("term:", 0) == 0) {
    const auto colon = id.find(':', 5);
    Json c{{"t", colon == std::string::npos ? id.substr(5) : id.substr(colon + 1)}, {"a", lat}, {"o", lon}};
    // The port's UN/LOCODE lets the reader find the facility's port again.
    if (stop.contains("locode") && stop["locode"].is_string()) c["l"] = stop["locode"];
    return c;
  }
  // "wp:c" is tested before plain "wp:" because both share that prefix. Only typed coordinates
  // carry c: 1.
  if (id.rfind("wp:c", 0) == 0) return Json{{"n", node}, {"a", lat}, {"o", lon}, {"c", 1}};
  if (id.rfind("wp:", 0) == 0) return Json{{"n", node}, {"a", lat}, {"o", lon}};
  // Any other id is a port and is stored as the bare id string.
  return Json(id);
}

Json compactRoute(const Json& route) {
  // Distances keep 3 decimals, coordinates 5 and hours 4. Passage labels are copied as they are,
  // and a missing list becomes an empty array.
  Json out{{"totalNm", rounded(route.value("totalNm", 0.0), 3)},
           {"legNm", roundedNumbers(route.value("legNm", Json::array()), 3)},
           {"coords", roundedPoints(route.value("coords", Json::array()), 5)},
           {"legPts", roundedPoints(route.value("legPts", Json::array()), 5)},
           {"wpts", roundedPoints(route.value("wpts", Json::array()), 5)},
           {"passages", route.value("passages", Json::array())},
           {"legPassages", route.value("legPassages", Json::array())}};
  // The hour fields are written only when the route has them in the expected type.
  if (route.contains("totalHours") && route["totalHours"].is_number()) out["totalHours"] = rounded(route["totalHours"].get<double>(), 4);
  if (route.contains("legHours") && route["legHours"].is_array()) out["legHours"] = roundedNumbers(route["legHours"], 4);
  return out;
}

// Any failing required part gives none, so no partly valid track is returned.
std::optional<Json> readCompactRoute(const Json& stored) {
  if (!stored.is_object()) return std::nullopt;
  const auto has = [&](const char* k) { return stored.contains(k); };
  if (!has("totalNm") || !isFiniteNumber(stored["totalNm"])) return std::nullopt;
  if (!has("legNm") || !stored["legNm"].is_array() ||
      !std::all_of(stored["legNm"].begin(), stored["legNm"].end(), isFiniteNumber)) {
    return std::nullopt;
  }
  // Each of the three point lists needs at least two points of finite numbers.
  for (const char* k : {"coords", "legPts", "wpts"}) {
    if (!has(k) || !pointList(stored[k])) return std::nullopt;
  }
  if (!has("passages") || !textList(stored["passages"])) return std::nullopt;
  if (!has("legPassages") || !stored["legPassages"].is_array() ||
      !std::all_of(stored["legPassages"].begin(), stored["legPassages"].end(), textList)) {
    return std::nullopt;
  }
  // When the optional hour fields are malformed they are dropped, rather than failing the whole
  // track.
  Json out = stored;
  if (has("totalHours") && !isFiniteNumber(stored["totalHours"])) out.erase("totalHours");
  if (has("legHours") && !(stored["legHours"].is_array() &&
                           std::all_of(stored["legHours"].begin(), stored["legHours"].end(), isFiniteNumber))) {
    out.erase("legHours");
  }
  return out;
}

// ---- names, labels, signature ----

std::string routePartOf(std::string_view from, std::string_view to) {
  // The arrow is a multi-byte character, so the cut counts code points, not bytes.
  return cutChars(fmt::format("{} → {}", from, to), kMaxNameChars);
}

std::string uniqueVoyageName(std::string_view base, std::optional<std::int64_t> etdMs,
                             const std::vector<std::string>& taken) {
  const auto free = [&](const std::string& n) { return std::find(taken.begin(), taken.end(), n) == taken.end(); };
  // The base is cut first. If the cut name is free, it is used as it stands.
  std::string name = cutChars(base, kMaxNameChars);
  if (free(name)) return name;
  // The suffix always shows: the name is shortened to leave it room (cutting the whole would
  // give a long name back unchanged, and no number would ever make it free).
  const auto withSuffix = [&](const std::string& suffix) {
    // The name's room is 80 minus the suffix length. With " (2)", which is 4 characters, at most
    // 76 characters of the name remain.
    const std::size_t room = kMaxNameChars > charCount(suffix) ? kMaxNameChars - charCount(suffix) : 0;
    return cutChars(name, room) + suffix;
  };
  if (etdMs) {
    // The dated form is tried once. If it is taken, numbering starts from the cut name, not from
    // the dated one.
    std::string dated = withSuffix(" · " + monthYear(*etdMs));
    if (free(dated)) return dated;
  }
  // Counts up until a name is free. A finite `taken` list always leaves one.
  for (int n = 2;; ++n) {
    std::string numbered = withSuffix(fmt::format(" ({})", n));
    if (free(numbered)) return numbered;
  }
}

std::string labelOf(std::string_view name, std::string_view routePart) {
  // Empty when `name` does not start with the route part. For name "A → B: Short" and route part
  // "A → B", the rest ": Short" matches ": " and the label is "Short".
  if (name.substr(0, routePart.size()) != routePart) return {};
  std::string_view rest = name.substr(routePart.size());
  // At most one separator is removed, the first that matches in this order. Surrounding spaces are
  // trimmed afterwards.
  for (std::string_view sep : {" · ", ": ", ":", " - ", " – ", " — "}) {
    if (rest.substr(0, sep.size()) == sep) {
      rest.remove_prefix(sep.size());
      break;
    }
  }
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  return std::string(rest);
}

std::size_t labelRoom(std::string_view routePart) {
  // The 3 is the length of the " · " that labelledName puts between route part and label. A
  // 20-character route part leaves 57.
  const std::size_t used = charCount(routePart) + 3;
  return used >= kMaxNameChars ? 0 : kMaxNameChars - used;
}

std::string labelledName(std::string_view routePart, std::string_view label) {
  std::string_view l = label;
  while (!l.empty() && l.front() == ' ') l.remove_prefix(1);
  while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
  // A blank label, or a route part with no room left, gives the route part alone, without a
  // separator.
  if (l.empty() || labelRoom(routePart) == 0) return std::string(routePart);
  return fmt::format("{} · {}", routePart, cutChars(l, labelRoom(routePart)));
}

std::string plannedSignature(const Json& stops, std::vector<std::string> blocked, bool optimised, double totalNm) {
  std::string s;
  for (const auto& stop : stops) {
    if (!s.empty()) s += ",";
    s += fmt::format("{}@{:.4f},{:.4f}", stop.value("node", std::string()), stop.value("lat", 0.0), stop.value("lon", 0.0));
  }
  std::sort(blocked.begin(), blocked.end());
  std::string avoid;
  for (const auto& b : blocked) avoid += (avoid.empty() ? "" : ",") + b;
  return fmt::format("{}|{}|{}|{:.1f}", s, avoid, optimised ? 1 : 0, totalNm);
}

Json voyageMeta(const MetaInput& in) {
  // nm keeps one decimal.
  Json meta{{"from", in.from}, {"to", in.to}, {"nm", rounded(in.totalNm, 1)}};
  if (in.etdMs) {
    meta["etd"] = *in.etdMs;
    // eta is set only together with etd: etd plus the hours in milliseconds, rounded. An etd of 0
    // and 1.5 hours give 5,400,000.
    if (in.hours) meta["eta"] = static_cast<std::int64_t>(std::llround(static_cast<double>(*in.etdMs) + *in.hours * 3'600'000.0));
  }
  // An edited or imported voyage carries its kind as a flag instead of a via text. Otherwise
  // avoided passages take precedence over the first passage label.
  if (in.kind.empty()) {
    std::string via;
    if (!in.avoided.empty()) {
      // With two or more avoided, the first is named and the others are counted: three give
      // "avoiding X +2".
      via = in.avoided.size() == 1 ? fmt::format("avoiding {}", in.avoided.front())
                                   : fmt::format("avoiding {} +{}", in.avoided.front(), in.avoided.size() - 1);
    } else if (!in.passages.empty()) {
      via = in.passages.front();
      // Lower-cases the leading "Via " so the label reads within a row line.
      if (via.rfind("Via ", 0) == 0) via[0] = 'v';
    }
    if (!via.empty()) meta["via"] = via;
  } else {
    meta[in.kind] = 1;
  }
  return meta;
}

// ---- synchronisation ----

std::string putOutcome(std::optional<int> status) {
  // Checked before the 2xx range. Any status not listed, such as 302 or 404, falls through to
  // "dropped".
  if (!status || *status == 401 || *status == 403 || *status >= 500) return "keep";
  if (*status >= 200 && *status < 300) return "sent";
  if (*status == 409) return "full";
  if (*status == 400 || *status == 413) return "invalid";
  return "dropped";
}

std::string deleteOutcome(std::optional<int> status) {
  // Every status other than these, 404 included, counts as "done".
  if (!status || *status == 401 || *status == 403 || *status >= 500) return "keep";
  return "done";
}

// The outbox is read first, and its ids keep the same ids out of the copy, so a pending version
// takes precedence over the cached one. Entries that fail readSummary are skipped in both lists.
Json mergedList(const Json& outbox, const Json& copyList, const std::vector<std::string>& gone, bool accountKnown) {
  std::vector<Json> rows;
  std::vector<std::string> ids;
  for (const auto& e : outbox) {
    auto s = readSummary(e);
    if (!s) continue;
    if (accountKnown) (*s)["waiting"] = true;
    ids.push_back((*s)["id"].get<std::string>());
    rows.push_back(std::move(*s));
  }
  for (const auto& e : copyList) {
    auto s = readSummary(e);
    if (!s) continue;
    const std::string id = (*s)["id"].get<std::string>();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    // Ids in `gone` are filtered from the copy only. An outbox entry with such an id still shows.
    if (std::find(gone.begin(), gone.end(), id) != gone.end()) continue;
    ids.push_back(id);
    rows.push_back(std::move(*s));
  }
  // updatedAt is always a number here because readSummary defaults it to 0. Entries without a time
  // therefore sink to the end.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Json& a, const Json& b) { return a["updatedAt"].get<double>() > b["updatedAt"].get<double>(); });
  return Json(rows);
}

// ---- texts ----

std::string saveMessage(std::string_view result, std::string_view where, bool waiting, bool updated,
                        std::string_view name) {
  // `waiting` is checked before `where`, so an entry not yet sent reads as kept on this PC even
  // when the store is the account.
  if (result == "ok") {
    const std::string done = fmt::format("{} “{}”", updated ? "Updated" : "Saved", name);
    if (waiting) return done + " on this PC · it goes to your account when Korvanta is online";
    if (where == "account") return done + " · on all your devices";
    return done;
  }
  if (result == "signed-out") return "Sign in again to save voyages";
  if (result == "full") return "Not saved: your account holds the most voyages it can. Delete some to save more";
  if (result == "invalid") return "Not saved: this voyage is too large to keep. Export it as a file instead";
  // Every other result, unknown ones included, gets the no-connection text.
  return "Not saved: no connection. Try again in a moment";
}

std::string deleteMessage(std::string_view result, std::string_view name) {
  if (result == "ok") return fmt::format("Deleted “{}”", name);
  if (result == "signed-out") return "Sign in again to delete voyages";
  // As in saveMessage, any result other than these two reads as no connection.
  return "Not deleted: no connection. Try again in a moment";
}

std::string deleteQuestion(std::string_view name) {
  return fmt::format("Delete {}? It goes from every device. Files you already exported are not touched.", name);
}

std::string countText(std::size_t n) {
  if (n == 0) return "None saved yet";
  return n == 1 ? "1 voyage" : fmt::format("{} voyages", n);
}

std::string emptyListText(bool account) {
  return account ? "Save a voyage to find it here next time, on any device." : "Save a voyage to find it here next time.";
}

std::string footerText(bool account, bool stale) {
  // Offline wins over the account text.
  if (stale) return "Offline: showing the copy on this device";
  return account ? "On all your devices" : "On this device";
}

SaveButtonFace saveButtonFace(bool saving, bool linked, bool changed, std::string_view name) {
  // Saving is checked first. A linked voyage with changes is not pressed; only a linked, unchanged
  // one is.
  if (saving) return {"Saving…", "Save this voyage", false};
  if (linked && changed) return {"Changed", "Unsaved changes — see below", false};
  if (linked) return {"Saved", fmt::format("Saved as “{}”", name), true};
  return {"Save", "Save this voyage", false};
}

Json panelTexts() {
  // "showAll" holds a literal "{n}", returned as is for the caller to fill in.
  return Json{{"title", "Saved voyages"},
              {"unsaved", "Unsaved changes to this saved voyage"},
              {"update", "Update saved voyage"},
              {"saveAsNew", "Save as new"},
              {"addLabel", "Add a label"},
              {"editLabel", "Edit label"},
              {"labelPlaceholder", "Add a label, e.g. Short or Office reco"},
              {"delete", "Delete"},
              {"cancel", "Cancel"},
              {"opening", "Opening…"},
              {"noBody", "Couldn't open it: no connection, and no copy on this device yet."},
              {"unreadable", "This voyage could not be read. Its ports may no longer exist in Korvanta."},
              {"edited", "Edited"},
              {"imported", "Imported"},
              {"waiting", "Not sent yet"},
              {"waitingTitle", "Saved on this PC. It goes to your account by itself when Korvanta is online."},
              {"showFewer", "Show fewer"},
              {"showAll", "Show all {n}"},
              {"menu", "More for this voyage"},
              {"reverse", "Reverse for the return leg"},
              {"duplicate", "Duplicate"},
              {"reverseNoBody", "Couldn't open it: no connection"},
              {"reversed", "Return leg planned. Save it to keep it"},
              {"compare", "Compare on the chart"},
              {"hideCompare", "Hide the comparison"},
              {"keepMine", "Keep mine"}};
}

std::optional<FixedTrackNote> fixedTrackNote(std::string_view id, double storedNm, double todayNm,
                                             const std::vector<std::string>& seen) {
  const double diff = todayNm - storedNm;
  // The negated comparison also rejects NaN. Stored 120.4 against today 121.2 is a difference of
  // 0.8 and gives no note; today 121.5 gives 1.1 and a note.
  if (!(std::abs(diff) >= 1)) return std::nullopt;
  // The key rounds today's distance, so dismissing the note at 121.5 nm also hides it at 121.6
  // (both 122), but not at 122.6 (123).
  std::string key = fmt::format("{}:{}", id, std::llround(todayNm));
  if (std::find(seen.begin(), seen.end(), key) != seen.end()) return std::nullopt;
  // "shorter" or "longer" follows the sign of diff; the distance shown is its magnitude.
  return FixedTrackNote{fmt::format("Korvanta's routes have changed since this voyage was saved. Planned today, it would be {} {}. "
                                    "Your saved track has not changed.",
                                    geo::distanceText(std::abs(diff), geo::DistanceUnit::Nm), diff < 0 ? "shorter" : "longer"),
                        std::move(key)};
}

std::vector<std::string> rememberSeen(std::vector<std::string> seen, const std::string& key) {
  // Any earlier copy of the key is removed first, so adding it again moves it to the end rather
  // than duplicating it.
  std::erase(seen, key);
  seen.push_back(key);
  constexpr std::size_t kMaxSeen = 50;
  // Only the newest 50 keys remain. With 51, the oldest is erased.
  if (seen.size() > kMaxSeen) seen.erase(seen.begin(), seen.end() - static_cast<std::ptrdiff_t>(kMaxSeen));
  return seen;
}

std::string rowLine(const Json& meta) {
  // A part is added only when present and of the right type. Parts keep the order distance, via,
  // ETD.
  std::vector<std::string> parts;
  if (meta.contains("nm") && isFiniteNumber(meta["nm"])) {
    parts.push_back(geo::distanceText(meta["nm"].get<double>(), geo::DistanceUnit::Nm));
  }
  if (isText(meta, "via") && !meta["via"].get_ref<const std::string&>().empty()) parts.push_back(meta["via"].get<std::string>());
  if (meta.contains("etd") && isFiniteNumber(meta["etd"])) {
    // etd is read as a double and truncated to whole milliseconds before formatting.
    parts.push_back("ETD " + dayMonth(static_cast<std::int64_t>(meta["etd"].get<double>())));
  }
  std::string line;
  for (const auto& p : parts) line += (line.empty() ? "" : " · ") + p;
  return line;
}

}  // namespace korvanta::voyage

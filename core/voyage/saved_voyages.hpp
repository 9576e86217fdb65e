// Saved voyages and the window's session record: the stored records, read back with checks (a
// damaged or foreign entry is skipped and kept as it is, never taking the others with it), voyage
// ids from random bytes, names and labels, the open route's change signature, the compact forms
// of stops and tracks, the merged list of the synchronised store, what an answer of the account
// service means for a pending send, and the texts the saved-voyages panel shows.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::voyage {

using Json = nlohmann::json;

// ---- ids ----

// Random bytes the page draws for one id: enough that the rejection of bytes ≥ 248 (which keeps
// every one of the 62 characters equally likely) leaves 12 in all but a vanishing share of draws.
inline constexpr std::size_t kVoyageIdBytes = 48;
// "v" and 12 characters from 0-9, A-Z, a-z; none when the bytes run out first.
std::optional<std::string> voyageIdFromBytes(std::span<const std::uint8_t> bytes);
bool validVoyageId(std::string_view id);

// ---- records ----

inline constexpr std::size_t kMaxNameChars = 80;

// A saved voyage {id, name, meta, updatedAt, body} as stored or answered: checked and normalised
// (`updatedAt` in seconds becomes milliseconds), or none.
std::optional<Json> readSavedVoyage(const Json& item);
// A summary {id, name, meta, updatedAt} of the service's list: none without a text id and name
// and an object meta.
std::optional<Json> readSummary(const Json& item);

// The stored "korvanta.voyages" record read back. `items` are the usable voyages; `kept` the
// entries that could not be read, held so that writing the list back never loses them;
// `unreadable` when the text as a whole is not a voyage list (the caller puts it aside before
// writing a fresh list); `notice` says what was skipped ("" when nothing was).
struct VoyageList {
  std::vector<Json> items;
  std::vector<Json> kept;
  bool unreadable = false;
  std::string notice;
};
VoyageList readVoyageList(std::optional<std::string_view> stored);
// The record to store: {"v": 1, "items": [...]} with the usable items and then the kept ones.
std::string voyageListText(const std::vector<Json>& items, const std::vector<Json>& kept);

// The session record, when it passes: `v` is 2 and `vs` a list; entries that are not objects are
// dropped, and `a` is kept only when it indexes `vs`.
std::optional<Json> readSessionRecord(std::string_view text);

// ---- compact forms ----

// A stop of the planner as stored: a port's id, {t, a, o} for a terminal or pilot stop (with `l`,
// its port's UN/LOCODE, when known), {n, a, o,
// c: 1} for typed coordinates, {n, a, o} for any other waypoint (positions to 4 decimals).
Json compactStop(const Json& stop);
// A computed route with its numbers rounded for storage.
Json compactRoute(const Json& route);
// A stored track read back, or none when any part fails the checks.
std::optional<Json> readCompactRoute(const Json& stored);

// ---- names, labels, signature ----

// "<from> → <to>", cut to 80 characters.
std::string routePartOf(std::string_view from, std::string_view to);
// `base` made unique among `taken`: with an ETD, " · <Mon yyyy>" first; then " (2)", " (3)", …
std::string uniqueVoyageName(std::string_view base, std::optional<std::int64_t> etdMs,
                             const std::vector<std::string>& taken);
// What follows the route part in a name after an optional separator (" · ", ":", "-", "–", "—").
std::string labelOf(std::string_view name, std::string_view routePart);
// "<route part> · <label>", or the route part alone for an empty label (label cut to fit 80).
std::string labelledName(std::string_view routePart, std::string_view label);
// How many characters a label may have next to `routePart`.
std::size_t labelRoom(std::string_view routePart);

// The change signature of a planned route: its stops ("<node>@<lat>,<lon>", 4 decimals), the
// avoid list sorted, 1 or 0 for optimised and the distance to 1 decimal, joined by "|".
std::string plannedSignature(const Json& stops, std::vector<std::string> blocked, bool optimised, double totalNm);

// The `meta` of a saved voyage.
struct MetaInput {
  std::string from, to;
  double totalNm = 0;
  std::optional<std::int64_t> etdMs;
  std::optional<double> hours;
  std::vector<std::string> passages;  // the route's chokepoint labels ("Via Suez Canal")
  std::vector<std::string> avoided;
  std::string kind;  // "", "edited" or "imported"
};
Json voyageMeta(const MetaInput& in);

// ---- synchronisation ----

// What an answer to a PUT means for the outbox entry: "keep" (no answer, 401, 403, ≥ 500: send
// again later), "sent" (2xx), "full" (409), "invalid" (400, 413), "dropped" (any other answer).
std::string putOutcome(std::optional<int> status);
// The same for a DELETE: "keep" or "done".
std::string deleteOutcome(std::optional<int> status);
// The list the synchronised store shows: outbox entries first (marked `waiting` when an account
// is known), then the cached copy's entries that are neither in the outbox nor pending deletion;
// newest first (a stable order keeps the outbox ahead on equal times).
Json mergedList(const Json& outbox, const Json& copyList, const std::vector<std::string>& gone, bool accountKnown);

// ---- texts ----

// The message after a save: `result` is the store's answer ("ok", "full", …), `where` "device"
// or "account", `waiting` when the entry has not reached the account yet, `updated` for an update
// under the same id.
std::string saveMessage(std::string_view result, std::string_view where, bool waiting, bool updated,
                        std::string_view name);
std::string deleteMessage(std::string_view result, std::string_view name);
std::string deleteQuestion(std::string_view name);
std::string countText(std::size_t n);
std::string emptyListText(bool account);
std::string footerText(bool account, bool stale);
// The summary card's save button: its text, title and pressed state.
struct SaveButtonFace {
  std::string text, title;
  bool pressed = false;
};
SaveButtonFace saveButtonFace(bool saving, bool linked, bool changed, std::string_view name);
// The fixed texts of the saved-voyages panel and the unsaved-changes panel, by key.
Json panelTexts();
// The note on a reopened planned voyage whose route Korvanta would plan differently today (by
// 1 nm or more): {text, key "<id>:<rounded nm>"}; none when the difference is smaller or the
// key is among those the user dismissed.
struct FixedTrackNote {
  std::string text, key;
};
std::optional<FixedTrackNote> fixedTrackNote(std::string_view id, double storedNm, double todayNm,
                                             const std::vector<std::string>& seen);
// The dismissed keys with `key` added: the last 50.
std::vector<std::string> rememberSeen(std::vector<std::string> seen, const std::string& key);

// "<nm> nm · <via> · ETD <d Mon>" of a voyage's meta (absent parts left out).
std::string rowLine(const Json& meta);

}  // namespace korvanta::voyage

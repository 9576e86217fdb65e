// The saved-voyage functions of the call surface.
//
// | fn                 | arguments                                         | answer                                  |
// |--------------------|---------------------------------------------------|-----------------------------------------|
// | "voyageId"         | {bytes: [0…255]} (random, at least 48)            | "v…" (12 characters) | null (too few)   |
// | "readVoyages"      | {stored: text | null}                             | {items, kept, unreadable, notice}       |
// | "voyagesText"      | {items, kept?}                                    | the text to store                       |
// | "readVoyage"       | {item}                                            | saved voyage | null                     |
// | "readSession"      | {stored: text | null}                             | session record | null                   |
// | "compactStops"     | {stops: [Stop]}                                   | [compact stop]                          |
// | "compactRoute"     | {route}                                           | compact computed route                  |
// | "readRoute"        | {stored}                                          | Route | null                            |
// | "voyageName"       | {from, to, label?, name?, etdMs?, taken: [text]}  | {name, routePart}                       |
// | "voyageLabel"      | {name, from, to}                                  | {label, routePart, room}                |
// | "labelledName"     | {from, to, label}                                 | text                                    |
// | "routeSignature"   | {stops, blocked?, optimised?, totalNm}            | text                                    |
// |                    |  | {edited: [EditWaypoint]} | {positions: [[lat, lon]]}                                  |
// | "fixedEntry"       | {names: [first, last], wpts?: [EditWaypoint],     | {w, n, x?, e?}: the stored parts of an  |
// |                    |  from?: "plan"|"file", orig?: Origin (edited),    |  imported or edited route               |
// |                    |  document?, points?: [[lat, lon]] (imported)}     |                                         |
// | "readFixed"        | {w, n?, x?, e?, speedKn, settings?}               | Fixed | null (fewer than 2 positions)   |
// | "reverseFixed"     | {w, n?, x?, speedKn, settings?}                   | {w, n, x} sailed the other way | null |
// | "voyageMeta"       | {from, to, totalNm, etdMs?, hours?, passages?,    | meta                                    |
// |                    |  avoided?, kind?}                                 |                                         |
// | "sendOutcome"      | {method: "PUT" | "DELETE", status: int | null}    | "keep" | "sent" | "full" | "invalid" |…  |
// | "mergedVoyages"    | {outbox, copy, gone, account}                     | [summary (+ waiting)]                   |
// | "summaries"        | {answer}                                          | {voyages, limit} (bad summaries dropped)|
// | "voyageMessage"    | {kind: "save" | "delete" | "ask", result?, where?,| text                                    |
// |                    |  waiting?, updated?, name}                        |                                         |
// | "savedListTexts"   | {count, account, stale}                           | {count, empty, footer}                  |
// | "saveButton"       | {saving, linked, changed, name}                   | {text, title, pressed}                  |
// | "savedPanelTexts"  | {}                                                | {key: text}                             |
// | "voyageRowLine"    | {meta}                                            | text                                    |
// | "fixedTrackNote"   | {id, storedNm, todayNm, seen: [key]}              | {text, key} | null                      |
// | "rememberSeen"     | {seen: [key], key}                                | [key] (the last 50)                     |
//
// Fixed {names: [first, last], document (read from `x`, else the positions with the two names),
//        speedKn (the document's, else the given one), wpts: [EditWaypoint] (the document's),
//        edit: {from, wpts, orig} | null, editRejected (an `e` that did not match), track: Route
//        (of the edited waypoints, else the straight line at speedKn), base?: {wpts, track} (an
//        edit from a file: the original points with the values of the waypoints they became, and
//        their straight line, to go back to)}
#include "binding/saved_voyage_calls.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "binding/editor_json.hpp"
#include "binding/json_args.hpp"
#include "voyage/fixed_route.hpp"
#include "voyage/route_lines.hpp"
#include "voyage/saved_voyages.hpp"

namespace korvanta::binding {

namespace {

using nlohmann::json;
using namespace args;

const json& listArg(const json& a, const char* key) {
  static const json empty = json::array();
  const json* v = field(a, key);
  if (v == nullptr) return empty;
  if (!v->is_array()) throw std::invalid_argument(std::string(key) + " must be a list");
  return *v;
}

std::optional<std::int64_t> msArg(const json& a, const char* key) {
  const auto v = optionalNumber(a, key);
  if (!v) return std::nullopt;
  return static_cast<std::int64_t>(*v);
}

std::optional<int> statusArg(const json& a) {
  const auto v = optionalNumber(a, "status");
  if (!v) return std::nullopt;
  return static_cast<int>(*v);
}

json readVoyagesFn(const json& a) {
  const json* stored = field(a, "stored");
  if (stored != nullptr && !stored->is_string()) throw std::invalid_argument("stored must be a text");
  const voyage::VoyageList list =
      voyage::readVoyageList(stored ? std::optional<std::string_view>(stored->get_ref<const std::string&>()) : std::nullopt);
  return json{{"items", list.items}, {"kept", list.kept}, {"unreadable", list.unreadable}, {"notice", list.notice}};
}

json voyageIdFn(const json& a) {
  std::vector<std::uint8_t> bytes;
  for (const auto& b : listArg(a, "bytes")) {
    if (!b.is_number_integer() || b.get<int>() < 0 || b.get<int>() > 255) throw std::invalid_argument("bytes must be 0…255");
    bytes.push_back(static_cast<std::uint8_t>(b.get<int>()));
  }
  const auto id = voyage::voyageIdFromBytes(bytes);
  return id ? json(*id) : json(nullptr);
}

json voyageNameFn(const json& a) {
  const std::string routePart = voyage::routePartOf(text(a, "from"), text(a, "to"));
  std::string base = text(a, "name");
  if (base.empty()) base = voyage::labelledName(routePart, text(a, "label"));
  return json{{"name", voyage::uniqueVoyageName(base, msArg(a, "etdMs"), textsOf(listArg(a, "taken"), "taken"))},
              {"routePart", routePart}};
}

json voyageMetaFn(const json& a) {
  voyage::MetaInput in;
  in.from = text(a, "from");
  in.to = text(a, "to");
  in.totalNm = number(a, "totalNm");
  in.etdMs = msArg(a, "etdMs");
  in.hours = optionalNumber(a, "hours");
  in.passages = textsOf(listArg(a, "passages"), "passages");
  in.avoided = textsOf(listArg(a, "avoided"), "avoided");
  in.kind = text(a, "kind");
  if (!in.kind.empty() && in.kind != "edited" && in.kind != "imported") throw std::invalid_argument("kind must be edited or imported");
  return voyage::voyageMeta(in);
}

json summariesFn(const json& a) {
  const json* answer = field(a, "answer");
  json voyages = json::array();
  json limit = nullptr;
  if (answer != nullptr && answer->is_object()) {
    if (answer->contains("voyages") && (*answer)["voyages"].is_array()) {
      for (const auto& s : (*answer)["voyages"]) {
        if (auto r = voyage::readSummary(s)) voyages.push_back(std::move(*r));
      }
    }
    if (answer->contains("limit") && (*answer)["limit"].is_number()) limit = (*answer)["limit"];
  }
  return json{{"voyages", voyages}, {"limit", limit}};
}

json voyageMessageFn(const json& a) {
  const std::string kind = text(a, "kind");
  const std::string name = text(a, "name");
  if (kind == "save") {
    return voyage::saveMessage(text(a, "result"), text(a, "where", "device"), flag(a, "waiting"), flag(a, "updated"), name);
  }
  if (kind == "delete") return voyage::deleteMessage(text(a, "result"), name);
  if (kind == "ask") return voyage::deleteQuestion(name);
  throw std::invalid_argument("kind must be save, delete or ask");
}

std::vector<geo::LatLon> pointsArg(const json& a, const char* key) {
  std::vector<geo::LatLon> out;
  for (const json& p : listArg(a, key)) {
    if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
      throw std::invalid_argument(std::string(key) + " must be a list of [lat, lon]");
    out.push_back({p[0].get<double>(), p[1].get<double>()});
  }
  return out;
}

json routeSignatureFn(const json& a) {
  if (const json* wpts = field(a, "edited")) return voyage::editedSignature(waypointsOf(*wpts));
  if (field(a, "positions") != nullptr) return voyage::importedSignature(pointsArg(a, "positions"));
  return voyage::plannedSignature(listArg(a, "stops"), textsOf(listArg(a, "blocked"), "blocked"), flag(a, "optimised"),
                                  number(a, "totalNm"));
}

json fixedEntryFn(const json& a) {
  const json& names = listArg(a, "names");
  json out{{"n", json::array({names.size() > 0 ? names[0] : json(""), names.size() > 1 ? names[1] : json("")})}};
  if (const json* list = field(a, "wpts")) {
    const editor::Waypoints wps = waypointsOf(*list);
    const json doc = voyage::documentOfWaypoints(wps);
    out["w"] = voyage::storedPositions(&doc, {});
    out["x"] = voyage::compactDocument(doc);
    if (const json* orig = field(a, "orig")) {
      out["e"] = voyage::compactEdit(voyage::editRecordOf(text(a, "from", "plan") != "file", wps, binding::originOf(*orig)));
    }
    return out;
  }
  const json* doc = field(a, "document");
  if (doc != nullptr && !doc->is_object()) throw std::invalid_argument("document must be a route document");
  out["w"] = voyage::storedPositions(doc, pointsArg(a, "points"));
  if (doc != nullptr && doc->contains("wpts") && (*doc)["wpts"].is_array() && (*doc)["wpts"].size() == out["w"].size())
    out["x"] = voyage::compactDocument(*doc);
  return out;
}

json readFixedFn(const json& a) {
  const json* w = field(a, "w");
  const auto positions = w ? voyage::readPositions(*w) : std::nullopt;
  if (!positions) return nullptr;
  const json* n = field(a, "n");
  const auto nameAt = [&](std::size_t i) {
    return n != nullptr && n->is_array() && i < n->size() && (*n)[i].is_string() ? (*n)[i].get<std::string>() : std::string();
  };
  const json* x = field(a, "x");
  std::optional<json> doc = x ? voyage::readCompactDocument(*x, *positions) : std::nullopt;
  if (!doc) {
    json wpts = json::array();
    for (std::size_t i = 0; i < positions->size(); ++i) {
      const bool end = i == 0 || i + 1 == positions->size();
      wpts.push_back({{"name", end ? nameAt(i == 0 ? 0 : 1) : std::string()}, {"lat", (*positions)[i].lat}, {"lon", (*positions)[i].lon}});
    }
    doc = json{{"wpts", std::move(wpts)}};
  }
  const settings::Settings st = settingsArg(a);
  const double voyageSpeed = number(a, "speedKn");
  const double speedKn = doc->contains("speedKn") ? (*doc)["speedKn"].get<double>() : voyageSpeed;
  const voyage::DocumentDefaults defaults{st.rtz.radiusNm, st.rtz.xtdNm, voyageSpeed};
  json out{{"names", json::array({nameAt(0), nameAt(1)})},
           {"document", *doc},
           {"speedKn", speedKn},
           {"wpts", waypointsJson(voyage::waypointsOfDocument(*doc, nullptr, defaults))},
           {"edit", nullptr},
           {"editRejected", false}};
  const json* e = field(a, "e");
  const auto edit = e ? voyage::readCompactEdit(*e, positions->size()) : std::nullopt;
  if (edit) {
    const editor::Waypoints wps = voyage::waypointsOfDocument(*doc, &*edit, defaults);
    out["edit"] = {{"from", edit->fromPlan ? "plan" : "file"}, {"wpts", waypointsJson(wps)}, {"orig", originJson(edit->orig)}};
    out["track"] = routeJson(editor::editTrack(wps));
    if (!edit->fromPlan && edit->orig.pts.size() >= 2) {
      editor::Waypoints base;
      for (std::size_t i = 0; i < edit->orig.pts.size(); ++i) {
        const auto from = std::find_if(wps.begin(), wps.end(), [&](const editor::EditWaypoint& e2) { return e2.k == static_cast<int>(i); });
        editor::EditWaypoint o = from != wps.end() ? *from : editor::EditWaypoint{};
        if (from == wps.end()) o.speedKn = speedKn;
        o.lat = edit->orig.pts[i].lat;
        o.lon = edit->orig.pts[i].lon;
        o.gc = i > 0 && edit->orig.gc[i];
        o.k = static_cast<int>(i);
        o.lock = 0;
        o.eta.reset();
        base.push_back(std::move(o));
      }
      out["base"] = {{"wpts", waypointsJson(base)}, {"track", routeJson(*voyage::straightRoute(edit->orig.pts, speedKn))}};
    }
  } else {
    out["editRejected"] = e != nullptr;
    out["track"] = routeJson(*voyage::straightRoute(*positions, speedKn));
  }
  return out;
}

using Handler = std::function<json(const json&)>;

const std::unordered_map<std::string_view, Handler>& table() {
  static const std::unordered_map<std::string_view, Handler> handlers = {
      {"voyageId", voyageIdFn},
      {"readVoyages", readVoyagesFn},
      {"voyagesText",
       [](const json& a) {
         const json& items = listArg(a, "items");
         const json& kept = listArg(a, "kept");
         return json(voyage::voyageListText({items.begin(), items.end()}, {kept.begin(), kept.end()}));
       }},
      {"readVoyage",
       [](const json& a) {
         const json* item = field(a, "item");
         const auto v = item ? voyage::readSavedVoyage(*item) : std::nullopt;
         return v ? *v : json(nullptr);
       }},
      {"readSession",
       [](const json& a) {
         const json* stored = field(a, "stored");
         const auto r = stored && stored->is_string() ? voyage::readSessionRecord(stored->get_ref<const std::string&>()) : std::nullopt;
         return r ? *r : json(nullptr);
       }},
      {"compactStops",
       [](const json& a) {
         json out = json::array();
         for (const auto& s : listArg(a, "stops")) {
           if (!s.is_object()) throw std::invalid_argument("stops must be stop records");
           out.push_back(voyage::compactStop(s));
         }
         return out;
       }},
      {"compactRoute",
       [](const json& a) {
         const json* r = field(a, "route");
         if (r == nullptr || !r->is_object()) throw std::invalid_argument("route must be a route record");
         return voyage::compactRoute(*r);
       }},
      {"readRoute",
       [](const json& a) {
         const json* r = field(a, "stored");
         const auto route = r ? voyage::readCompactRoute(*r) : std::nullopt;
         return route ? *route : json(nullptr);
       }},
      {"voyageName", voyageNameFn},
      {"voyageLabel",
       [](const json& a) {
         const std::string routePart = voyage::routePartOf(text(a, "from"), text(a, "to"));
         return json{{"label", voyage::labelOf(text(a, "name"), routePart)},
                     {"routePart", routePart},
                     {"room", voyage::labelRoom(routePart)}};
       }},
      {"labelledName",
       [](const json& a) {
         return json(voyage::labelledName(voyage::routePartOf(text(a, "from"), text(a, "to")), text(a, "label")));
       }},
      {"routeSignature", routeSignatureFn},
      {"fixedEntry", fixedEntryFn},
      {"readFixed", readFixedFn},
      {"reverseFixed",
       [](const json& a) {
         const settings::Settings st = settingsArg(a);
         const auto r = voyage::reversedFixed(a, {st.rtz.radiusNm, st.rtz.xtdNm, number(a, "speedKn")});
         return r ? *r : json(nullptr);
       }},
      {"voyageMeta", voyageMetaFn},
      {"sendOutcome",
       [](const json& a) {
         const std::string method = text(a, "method");
         if (method == "PUT") return json(voyage::putOutcome(statusArg(a)));
         if (method == "DELETE") return json(voyage::deleteOutcome(statusArg(a)));
         throw std::invalid_argument("method must be PUT or DELETE");
       }},
      {"mergedVoyages",
       [](const json& a) {
         return voyage::mergedList(listArg(a, "outbox"), listArg(a, "copy"), textsOf(listArg(a, "gone"), "gone"),
                                   flag(a, "account"));
       }},
      {"summaries", summariesFn},
      {"voyageMessage", voyageMessageFn},
      {"savedListTexts",
       [](const json& a) {
         const bool account = flag(a, "account");
         return json{{"count", voyage::countText(static_cast<std::size_t>(number(a, "count")))},
                     {"empty", voyage::emptyListText(account)},
                     {"footer", voyage::footerText(account, flag(a, "stale"))}};
       }},
      {"saveButton",
       [](const json& a) {
         const auto f = voyage::saveButtonFace(flag(a, "saving"), flag(a, "linked"), flag(a, "changed"), text(a, "name"));
         return json{{"text", f.text}, {"title", f.title}, {"pressed", f.pressed}};
       }},
      {"savedPanelTexts", [](const json&) { return voyage::panelTexts(); }},
      {"fixedTrackNote",
       [](const json& a) {
         const auto note = voyage::fixedTrackNote(text(a, "id"), number(a, "storedNm"), number(a, "todayNm"),
                                                  textsOf(listArg(a, "seen"), "seen"));
         return note ? json{{"text", note->text}, {"key", note->key}} : json(nullptr);
       }},
      {"rememberSeen",
       [](const json& a) { return json(voyage::rememberSeen(textsOf(listArg(a, "seen"), "seen"), text(a, "key"))); }},
      {"voyageRowLine",
       [](const json& a) {
         const json* meta = field(a, "meta");
         return json(meta && meta->is_object() ? voyage::rowLine(*meta) : std::string());
       }},
  };
  return handlers;
}

}  // namespace

std::optional<json> savedVoyageAnswer(std::string_view fn, const json& args) {
  const auto it = table().find(fn);
  if (it == table().end()) return std::nullopt;
  return it->second(args);
}

}  // namespace korvanta::binding

#include "voyage/fixed_route.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace korvanta::voyage {

namespace {

double rounded(double v, int decimals) {
  const double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}

bool finiteNumber(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// A document value that reads: a finite number ≥ 0.
std::optional<double> value(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !finiteNumber(*it) || it->get<double>() < 0) return std::nullopt;
  return it->get<double>();
}

// The document keys of an entry's values, in entry order (the kind flag follows them).
constexpr const char* kEntryKeys[] = {"radiusNm", "xtdPortNm", "xtdStbdNm", "speedKn", "speedMinKn", "speedMaxKn"};
constexpr std::size_t kValues = std::size(kEntryKeys) + 1;

Json entryValues(const Json& w) {
  Json values = Json::array();
  for (const char* key : kEntryKeys) {
    const auto v = value(w, key);
    values.push_back(v ? Json(rounded(*v, 6)) : Json(nullptr));
  }
  const auto gc = w.find("gc");
  values.push_back(gc != w.end() && gc->is_boolean() && gc->get<bool>() ? Json(1) : Json(nullptr));
  while (!values.empty() && values.back().is_null()) values.erase(values.size() - 1);
  return values;
}

Json pointJson(const geo::LatLon& p, int decimals) { return Json::array({rounded(p.lat, decimals), rounded(p.lon, decimals)}); }

// Trailing zeros removed; empty when every value is zero.
template <typename T>
Json trimmed(const std::vector<T>& values) {
  std::size_t n = values.size();
  while (n > 0 && values[n - 1] == 0) --n;
  return Json(std::vector<T>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n)));
}

}  // namespace

// ---- route documents ----

Json documentOfWaypoints(std::span<const editor::EditWaypoint> wps) {
  Json list = Json::array();
  for (std::size_t i = 0; i < wps.size(); ++i) {
    const editor::EditWaypoint& w = wps[i];
    Json o{{"name", w.name}, {"lat", w.lat}, {"lon", w.lon}, {"radiusNm", w.radiusNm}};
    if (i > 0) {
      o["xtdPortNm"] = w.xtdP;
      o["xtdStbdNm"] = w.xtdS;
      o["speedKn"] = w.speedKn;
      if (w.smin) o["speedMinKn"] = *w.smin;
      if (w.smax) o["speedMaxKn"] = std::max(*w.smax, w.speedKn);
      if (w.gc) o["gc"] = true;
    }
    list.push_back(std::move(o));
  }
  return Json{{"wpts", std::move(list)}};
}

Json compactDocument(const Json& doc) {
  Json entries = Json::array();
  Json previous;
  const auto wpts = doc.find("wpts");
  if (wpts != doc.end() && wpts->is_array()) {
    for (const Json& w : *wpts) {
      const Json values = w.is_object() ? entryValues(w) : Json::array();
      const std::string name = w.is_object() ? w.value("name", std::string()) : std::string();
      if (!entries.empty() && values == previous) {
        entries.push_back(Json::array({name, "="}));
      } else {
        Json entry = Json::array({name});
        for (const Json& v : values) entry.push_back(v);
        entries.push_back(std::move(entry));
      }
      previous = values;
    }
  }
  Json out{{"w", std::move(entries)}};
  if (const auto s = value(doc, "speedKn"); s && *s > 0) out["s"] = rounded(*s, 6);
  return out;
}

std::optional<Json> readCompactDocument(const Json& x, std::span<const geo::LatLon> positions) {
  if (!x.is_object()) return std::nullopt;
  const auto w = x.find("w");
  if (w == x.end() || !w->is_array() || w->size() != positions.size()) return std::nullopt;
  Json wpts = Json::array();
  Json previous;  // the last entry's values, as a document waypoint without name and position
  for (std::size_t i = 0; i < w->size(); ++i) {
    const Json& entry = (*w)[i];
    if (!entry.is_array() || entry.empty() || !entry[0].is_string()) return std::nullopt;
    Json values = Json::object();
    if (entry.size() >= 2 && entry[1] == "=") {
      if (i == 0) return std::nullopt;
      values = previous;
    } else {
      for (std::size_t j = 1; j < entry.size() && j <= kValues; ++j) {
        const Json& v = entry[j];
        if (!finiteNumber(v) || v.get<double>() < 0) continue;
        if (j < kValues) values[kEntryKeys[j - 1]] = v.get<double>();
        else if (v.get<double>() == 1) values["gc"] = true;
      }
    }
    previous = values;
    Json o = values;
    if (i == 0) o.erase("gc");
    o["name"] = entry[0];
    o["lat"] = positions[i].lat;
    o["lon"] = positions[i].lon;
    wpts.push_back(std::move(o));
  }
  Json doc{{"wpts", std::move(wpts)}};
  if (const auto s = value(x, "s"); s && *s > 0) doc["speedKn"] = *s;
  return doc;
}

// ---- positions ----

Json storedPositions(const Json* document, std::span<const geo::LatLon> points) {
  Json out = Json::array();
  const Json* wpts = document != nullptr && document->is_object() && document->contains("wpts") ? &(*document)["wpts"] : nullptr;
  if (wpts != nullptr && wpts->is_array() && !wpts->empty()) {
    for (const Json& w : *wpts) {
      if (w.is_object() && finiteNumber(w.value("lat", Json())) && finiteNumber(w.value("lon", Json())))
        out.push_back(pointJson({w["lat"].get<double>(), w["lon"].get<double>()}, 7));
    }
    return out;
  }
  for (const geo::LatLon& p : points) out.push_back(pointJson(p, 6));
  return out;
}

std::optional<std::vector<geo::LatLon>> readPositions(const Json& w) {
  if (!w.is_array()) return std::nullopt;
  std::vector<geo::LatLon> out;
  for (const Json& p : w) {
    if (!p.is_array() || p.size() < 2 || !finiteNumber(p[0]) || !finiteNumber(p[1])) continue;
    const double lat = p[0].get<double>();
    const double lon = p[1].get<double>();
    if (std::abs(lat) > 90 || std::abs(lon) > 180) continue;
    out.push_back({lat, lon});
  }
  if (out.size() < 2) return std::nullopt;
  return out;
}

// ---- edit record ----

EditRecord editRecordOf(bool fromPlan, std::span<const editor::EditWaypoint> wps, const editor::EditOrigin& orig) {
  EditRecord e;
  e.fromPlan = fromPlan;
  e.orig = orig;
  for (const editor::EditWaypoint& w : wps) {
    e.lock.push_back(w.lock & editor::kLockBits);
    e.k.push_back(w.k);
    e.eta.push_back((w.lock & editor::kLockEta) && w.eta ? *w.eta : 0);
  }
  return e;
}

Json compactEdit(const EditRecord& e) {
  Json o = Json::array();
  for (std::size_t i = 0; i < e.orig.pts.size(); ++i) {
    Json p = pointJson(e.orig.pts[i], 7);
    if (i < e.orig.gc.size() && e.orig.gc[i]) p.push_back(1);
    o.push_back(std::move(p));
  }
  Json out{{"f", e.fromPlan ? "p" : "f"}, {"o", std::move(o)}, {"on", rounded(e.orig.nm, 3)}, {"oh", rounded(e.orig.hours, 3)}};
  if (Json l = trimmed(e.lock); !l.empty()) out["l"] = std::move(l);
  bool identity = e.k.size() == e.orig.pts.size();
  for (std::size_t i = 0; identity && i < e.k.size(); ++i) identity = e.k[i] == static_cast<int>(i);
  if (!identity) out["k"] = e.k;
  if (Json eta = trimmed(e.eta); !eta.empty()) out["e"] = std::move(eta);
  return out;
}

std::optional<EditRecord> readCompactEdit(const Json& e, std::size_t count) {
  if (!e.is_object()) return std::nullopt;
  const auto o = e.find("o");
  if (o == e.end() || !o->is_array()) return std::nullopt;
  EditRecord r;
  r.fromPlan = e.value("f", Json()) != "f";
  for (const Json& p : *o) {
    if (!p.is_array() || p.size() < 2 || !finiteNumber(p[0]) || !finiteNumber(p[1])) return std::nullopt;
    r.orig.pts.push_back({p[0].get<double>(), p[1].get<double>()});
    r.orig.gc.push_back(p.size() >= 3 && p[2] == 1 && r.orig.pts.size() > 1);
  }
  const auto number = [&](const char* key) {
    const auto it = e.find(key);
    return it != e.end() && finiteNumber(*it) ? it->get<double>() : 0.0;
  };
  r.orig.nm = number("on");
  r.orig.hours = number("oh");
  const int origCount = static_cast<int>(r.orig.pts.size());
  if (const auto k = e.find("k"); k != e.end() && k->is_array()) {
    for (const Json& v : *k) {
      const int i = finiteNumber(v) && v.get<double>() == std::floor(v.get<double>()) ? static_cast<int>(v.get<double>()) : editor::kAdded;
      r.k.push_back(i >= 0 && i < origCount ? i : editor::kAdded);
    }
  } else {
    for (int i = 0; i < origCount; ++i) r.k.push_back(i);
  }
  if (r.k.size() != count) return std::nullopt;
  const auto list = [&](const char* key, std::size_t i) {
    const auto it = e.find(key);
    if (it == e.end() || !it->is_array() || i >= it->size() || !finiteNumber((*it)[i])) return 0.0;
    return (*it)[i].get<double>();
  };
  for (std::size_t i = 0; i < count; ++i) {
    const double l = list("l", i);
    const double eta = list("e", i);
    unsigned lock = l > 0 ? static_cast<unsigned>(l) & editor::kLockBits : 0;
    const std::int64_t at = eta > 0 ? static_cast<std::int64_t>(eta) : 0;
    if (at <= 0) lock &= ~editor::kLockEta;
    r.lock.push_back(lock);
    r.eta.push_back((lock & editor::kLockEta) ? at : 0);
  }
  return r;
}

// ---- back to waypoints and a track ----

editor::Waypoints waypointsOfDocument(const Json& doc, const EditRecord* edit, const DocumentDefaults& d) {
  editor::Waypoints out;
  const auto wpts = doc.find("wpts");
  if (wpts == doc.end() || !wpts->is_array()) return out;
  const double docSpeed = value(doc, "speedKn").value_or(0);
  const std::size_t n = wpts->size();
  for (std::size_t i = 0; i < n; ++i) {
    const Json& w = (*wpts)[i];
    editor::EditWaypoint e;
    e.name = w.value("name", std::string());
    e.lat = w.value("lat", 0.0);
    e.lon = geo::wrapLon(w.value("lon", 0.0));
    const bool end = i == 0 || i + 1 == n;
    e.radiusNm = end ? 0 : value(w, "radiusNm").value_or(d.radiusNm);
    e.xtdP = value(w, "xtdPortNm").value_or(d.xtdNm);
    e.xtdS = value(w, "xtdStbdNm").value_or(d.xtdNm);
    const double speed = value(w, "speedKn").value_or(0);
    e.speedKn = speed > 0 ? speed : docSpeed > 0 ? docSpeed : d.speedKn;
    e.gc = i > 0 && w.value("gc", false);
    e.smin = value(w, "speedMinKn");
    e.smax = value(w, "speedMaxKn");
    e.k = static_cast<int>(i);
    if (edit != nullptr && i < edit->k.size()) {
      e.k = edit->k[i];
      e.lock = edit->lock[i];
      if ((e.lock & editor::kLockEta) && edit->eta[i] > 0) e.eta = edit->eta[i];
      else e.lock &= ~editor::kLockEta;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<Json> reversedFixed(const Json& stored, const DocumentDefaults& d) {
  const auto positions = stored.contains("w") ? readPositions(stored["w"]) : std::nullopt;
  if (!positions) return std::nullopt;
  Json doc;
  if (const auto x = stored.find("x"); x != stored.end()) {
    if (auto read = readCompactDocument(*x, *positions)) doc = std::move(*read);
  }
  if (doc.is_null()) {
    doc = Json{{"wpts", Json::array()}};
    for (const geo::LatLon& p : *positions) doc["wpts"].push_back({{"name", ""}, {"lat", p.lat}, {"lon", p.lon}});
  }
  const editor::Waypoints back = editor::reverseRoute(waypointsOfDocument(doc, nullptr, d));
  Json reversedDoc = documentOfWaypoints(back);
  if (doc.contains("speedKn")) reversedDoc["speedKn"] = doc["speedKn"];
  Json names = Json::array({"", ""});
  if (const auto n = stored.find("n"); n != stored.end() && n->is_array() && n->size() == 2) names = Json::array({(*n)[1], (*n)[0]});
  return Json{{"w", storedPositions(&reversedDoc, {})}, {"n", std::move(names)}, {"x", compactDocument(reversedDoc)}};
}

// ---- signatures ----

std::string editedSignature(std::span<const editor::EditWaypoint> wps) {
  // The first waypoint has no leg: its leg fields are not stored, so they take no part in the
  // signature (a reopened route would otherwise differ from the one saved).
  editor::Waypoints signed_(wps.begin(), wps.end());
  if (!signed_.empty()) {
    signed_.front().xtdP = signed_.front().xtdS = signed_.front().speedKn = 0;
    signed_.front().gc = false;
  }
  return "e|" + editor::signature(signed_);
}

std::string importedSignature(std::span<const geo::LatLon> pts) {
  std::string out = "i|";
  for (std::size_t i = 0; i < pts.size(); ++i) out += fmt::format("{}{:.5f},{:.5f}", i ? ";" : "", pts[i].lat, pts[i].lon);
  return out;
}

}  // namespace korvanta::voyage

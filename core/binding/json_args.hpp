// Readers of a call's JSON arguments, shared by the call-surface tables. Each throws
// std::invalid_argument with a sentence naming the argument ("speedKn must be a number"); the
// surface answers it as {"error": "<fn>: <sentence>"}. An argument that is null counts as absent.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::binding::args {

using nlohmann::json;

inline const json* field(const json& obj, const char* key) {
  const auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

inline double number(const json& args, const char* key) {
  const json* v = field(args, key);
  if (v == nullptr || !v->is_number() || !std::isfinite(v->get<double>())) {
    throw std::invalid_argument(std::string(key) + " must be a number");
  }
  return v->get<double>();
}

inline double numberOr(const json& args, const char* key, double fallback) {
  return field(args, key) != nullptr ? number(args, key) : fallback;
}

inline std::optional<double> optionalNumber(const json& args, const char* key) {
  if (field(args, key) == nullptr) return std::nullopt;
  return number(args, key);
}

inline bool flag(const json& args, const char* key, bool fallback = false) {
  const json* v = field(args, key);
  if (v == nullptr) return fallback;
  if (!v->is_boolean()) throw std::invalid_argument(std::string(key) + " must be true or false");
  return v->get<bool>();
}

inline std::string text(const json& args, const char* key, std::string fallback = {}) {
  const json* v = field(args, key);
  if (v == nullptr) return fallback;
  if (!v->is_string()) throw std::invalid_argument(std::string(key) + " must be a text");
  return v->get<std::string>();
}

// A position as the planner takes it: latitude within ±90°, longitude within ±540° (one turn
// either side of the usual range, as unwrapped lines carry them). `where` starts the sentence.
inline void checkPosition(double lat, double lon, const std::string& where) {
  if (!geo::validPosition(lat, lon)) throw std::invalid_argument(where + "lat must lie within ±90° and lon within ±540°");
}

// A list of texts given as a value; null is an empty list.
inline std::vector<std::string> textsOf(const json& v, const std::string& what) {
  std::vector<std::string> out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw std::invalid_argument(what + " must be a list of texts");
  out.reserve(v.size());
  for (const json& e : v) {
    if (!e.is_string()) throw std::invalid_argument(what + " must be a list of texts");
    out.push_back(e.get<std::string>());
  }
  return out;
}

// The list of texts under `key`; absent is an empty list.
inline std::vector<std::string> texts(const json& args, const char* key) {
  const json* v = field(args, key);
  return v != nullptr ? textsOf(*v, key) : std::vector<std::string>{};
}

// A list of [lon, lat] (a line as the chart draws it).
inline std::vector<geo::LonLat> coordList(const json& a, const char* key) {
  const json* v = field(a, key);
  if (v == nullptr || !v->is_array()) throw std::invalid_argument(std::string(key) + " must be a list of [lon, lat]");
  std::vector<geo::LonLat> out;
  out.reserve(v->size());
  for (const json& p : *v) {
    if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
      throw std::invalid_argument(std::string(key) + " must be a list of [lon, lat]");
    out.push_back(geo::LonLat{p[0].get<double>(), p[1].get<double>()});
  }
  return out;
}

}  // namespace korvanta::binding::args

#include "settings/settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "text/utf8.hpp"

namespace korvanta::settings {

namespace {

using nlohmann::json;

// ---- Text ------------------------------------------------------------------------------------

using text::appendUtf8;
using text::nextCodePoint;

// The first maxChars characters of s as valid UTF-8.
std::string cutText(std::string_view s, std::size_t maxChars) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  for (std::size_t n = 0; i < s.size() && n < maxChars; ++n) appendUtf8(out, nextCodePoint(s, i));
  return out;
}

// White space as a browser's String.prototype.trim sees it.
bool isTrimmedSpace(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string trimText(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    if (!isTrimmedSpace(nextCodePoint(s, i))) {
      if (!seen) begin = at, seen = true;
      end = i;
    }
  }
  return seen ? std::string(s.substr(begin, end - begin)) : std::string();
}

// ---- Field readers -----------------------------------------------------------------------------
// Each takes the stored record and a key; a missing key or a refused value keeps `current`, the
// field of the base record (the defaults, with the side keys applied).

const json* field(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<double> finiteNumber(const json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Half-up rounding, as the page rounds (halves towards +∞).
double roundHalfUp(double x) { return std::floor(x + 0.5); }

// "false only when stored exactly false" / "true only when stored exactly true": `current` is
// the other value.
bool flagUnlessExactly(const json& obj, const char* key, bool exact, bool current) {
  const json* v = field(obj, key);
  return v && v->is_boolean() && v->get<bool>() == exact ? exact : current;
}

double clamped(const json& obj, const char* key, double lo, double hi, double current) {
  auto d = finiteNumber(field(obj, key));
  return d ? std::clamp(*d, lo, hi) : current;
}

int clampedRounded(const json& obj, const char* key, int lo, int hi, int current) {
  auto d = finiteNumber(field(obj, key));
  if (!d) return current;
  return static_cast<int>(std::clamp(roundHalfUp(*d), static_cast<double>(lo), static_cast<double>(hi)));
}

template <std::size_t N>
std::string oneOf(const json& obj, const char* key, const std::array<std::string_view, N>& accepted,
                  const std::string& current) {
  const json* v = field(obj, key);
  if (!v || !v->is_string()) return current;
  const auto& s = v->get_ref<const std::string&>();
  for (std::string_view a : accepted)
    if (s == a) return s;
  return current;
}

std::string textCut(const json& obj, const char* key, std::size_t maxChars, const std::string& current) {
  const json* v = field(obj, key);
  if (!v || !v->is_string()) return current;
  return cutText(v->get_ref<const std::string&>(), maxChars);
}

// The canonical list filtered to the members present in the stored list.
template <std::size_t N>
std::vector<std::string> canonicalSubset(const json& obj, const char* key,
                                         const std::array<std::string_view, N>& canonical,
                                         const std::vector<std::string>& current) {
  const json* v = field(obj, key);
  if (!v || !v->is_array()) return current;
  std::vector<std::string> out;
  for (std::string_view c : canonical) {
    const bool present = std::any_of(v->begin(), v->end(), [&](const json& e) {
      return e.is_string() && e.get_ref<const std::string&>() == c;
    });
    if (present) out.emplace_back(c);
  }
  return out;
}

ExportScope readScope(const json& obj, const char* key, const ExportScope& current, bool withSplit) {
  const json* v = field(obj, key);
  if (!v || !v->is_object()) return current;
  ExportScope s;
  s.on = flagUnlessExactly(*v, "on", false, current.on);
  s.scope = oneOf(*v, "scope", std::array<std::string_view, 3>{"cross", "near", "all"}, current.scope);
  s.nm = clampedRounded(*v, "nm", 1, 999, current.nm);
  s.split = withSplit && flagUnlessExactly(*v, "split", true, current.split);
  return s;
}

Vessel readVessel(const json& obj, const Vessel& current) {
  const json* v = field(obj, "vessel");
  if (!v || !v->is_object()) return current;
  Vessel out;
  out.name = textCut(*v, "name", kVesselNameChars, current.name);
  out.callSign = textCut(*v, "callSign", kCallSignChars, current.callSign);
  if (const json* m = field(*v, "mmsi"); m && m->is_string()) {
    // Cut first, then keep the digits: fewer than nine digits may remain.
    for (char c : cutText(m->get_ref<const std::string&>(), kMmsiChars))
      if (c >= '0' && c <= '9') out.mmsi += c;
  } else {
    out.mmsi = current.mmsi;
  }
  out.type = oneOf(*v, "type", kVesselTypes, current.type);
  out.draftM = clamped(*v, "draftM", 0, kMaxDraftM, current.draftM);
  out.roughM = current.roughM;
  if (auto r = finiteNumber(field(*v, "roughM"))) {
    for (const auto& t : kRoughSeaThresholds)
      if (*r == t.metres) out.roughM = t.metres;
  }
  return out;
}

Rtz readRtz(const json& obj, const Rtz& current) {
  const json* v = field(obj, "rtz");
  if (!v || !v->is_object()) return current;
  Rtz out;
  out.radiusNm = clamped(*v, "radiusNm", 0.1, 10, current.radiusNm);
  out.xtdNm = clamped(*v, "xtdNm", 0.1, 20, current.xtdNm);
  out.tolNm = clamped(*v, "tolNm", 0.1, 10, current.tolNm);
  out.fileName = current.fileName;
  if (const json* f = field(*v, "fileName"); f && f->is_string()) {
    std::string name = trimText(cutText(f->get_ref<const std::string&>(), kFileNameChars));
    out.fileName = name.empty() ? std::string(kDefaultFileName) : std::move(name);
  }
  return out;
}

Exp readExp(const json& obj, const Exp& current) {
  const json* v = field(obj, "exp");
  if (!v || !v->is_object()) return current;
  Exp out;
  out.zoneWpts = flagUnlessExactly(*v, "zoneWpts", false, current.zoneWpts);
  out.zoneCats = canonicalSubset(*v, "zoneCats", kZoneCategories, current.zoneCats);
  out.co = flagUnlessExactly(*v, "co", true, current.co);
  out.coH = clampedRounded(*v, "coH", 1, 24, current.coH);
  out.routeFmt = textCut(*v, "routeFmt", kFormatChars, current.routeFmt);
  out.chartFmt = textCut(*v, "chartFmt", kFormatChars, current.chartFmt);
  out.incEnded = flagUnlessExactly(*v, "incEnded", false, current.incEnded);
  out.warn = flagUnlessExactly(*v, "warn", false, current.warn);
  out.env = readScope(*v, "env", current.env, true);
  out.sec = readScope(*v, "sec", current.sec, false);
  return out;
}

}  // namespace

bool Settings::layerOn(std::string_view id) const {
  for (std::size_t i = 0; i < kLayers.size(); ++i)
    if (kLayers[i].id == id) return layers[i];
  return false;
}

Settings defaultSettings(const SideKeys& side) {
  Settings s;
  s.theme = side.theme && *side.theme == "light" ? "day" : "night";
  if (side.wxThreshold) {
    // The side key is text as the store keeps it; only an exact table value counts.
    const json parsed = json::parse(*side.wxThreshold, nullptr, false);
    for (const auto& t : kRoughSeaThresholds)
      if (parsed.is_number() && parsed.get<double>() == t.metres) s.vessel.roughM = t.metres;
  }
  auto setLayer = [&](std::string_view id, const std::optional<std::string>& key) {
    if (!key || *key != "1") return;
    for (std::size_t i = 0; i < kLayers.size(); ++i)
      if (kLayers[i].id == id) s.layers[i] = true;
  };
  setLayer("countries", side.countries);
  setLayer("timezones", side.timezones);
  setLayer("loadline", side.loadline);
  return s;
}

Settings normaliseSettings(const json& stored, const Settings& base) {
  if (!stored.is_object()) return base;
  Settings s;
  s.units = oneOf(stored, "units", std::array<std::string_view, 2>{"nm", "km"}, base.units);
  s.speedKn = clamped(stored, "speedKn", kMinSpeedKn, kMaxSpeedKn, base.speedKn);
  s.departNow = flagUnlessExactly(stored, "departNow", false, base.departNow);
  s.pilotDefault = flagUnlessExactly(stored, "pilotDefault", false, base.pilotDefault);
  s.theme = oneOf(stored, "theme", std::array<std::string_view, 3>{"day", "night", "system"}, base.theme);
  s.wind = oneOf(stored, "wind", std::array<std::string_view, 3>{"kn", "ms", "bft"}, base.wind);
  s.coords = oneOf(stored, "coords", std::array<std::string_view, 3>{"dm", "dms", "dec"}, base.coords);
  s.clock24 = flagUnlessExactly(stored, "clock24", false, base.clock24);
  s.timeLocal = flagUnlessExactly(stored, "timeLocal", true, base.timeLocal);
  s.navwarnNm = base.navwarnNm;
  if (const json* n = field(stored, "navwarnNm")) {
    // Rounded first; a value of at least 1 is taken and capped, anything else is the default.
    auto d = finiteNumber(n);
    const double r = d ? roundHalfUp(*d) : 0;
    if (r >= 1) s.navwarnNm = static_cast<int>(std::min(r, static_cast<double>(kMaxNavwarnNm)));
  }
  s.navwarnHidden = canonicalSubset(stored, "navwarnHidden", kNavareas, base.navwarnHidden);
  s.incidents = flagUnlessExactly(stored, "incidents", true, base.incidents);
  s.incidentsDays = base.incidentsDays;
  if (const json* d = field(stored, "incidentsDays")) {
    auto v = finiteNumber(d);
    if (v && (*v == 7 || *v == 30 || *v == 90)) s.incidentsDays = static_cast<int>(*v);
  }
  s.navtexBand = oneOf(stored, "navtexBand", std::array<std::string_view, 3>{"intl", "local", "both"},
                       base.navtexBand);
  s.vessel = readVessel(stored, base.vessel);
  s.rtz = readRtz(stored, base.rtz);
  s.exp = readExp(stored, base.exp);
  s.layers = base.layers;
  if (const json* l = field(stored, "layers"); l && l->is_object()) {
    for (std::size_t i = 0; i < kLayers.size(); ++i) {
      auto it = l->find(std::string(kLayers[i].id));
      if (it != l->end() && it->is_boolean()) s.layers[i] = it->get<bool>();
    }
  }
  s.avoid = base.avoid;
  if (const json* a = field(stored, "avoid"); a && a->is_array()) {
    s.avoid.clear();
    for (const json& e : *a) {
      if (s.avoid.size() == kMaxAvoid) break;
      // A name longer than any passage's is no passage name (cutting it would not make one).
      if (e.is_string() && e.get_ref<const std::string&>().size() <= kMaxPassageNameBytes) {
        s.avoid.push_back(cutText(e.get_ref<const std::string&>(), SIZE_MAX));
      }
    }
  }
  s.allowArctic = flagUnlessExactly(stored, "allowArctic", true, base.allowArctic);
  s.hemi = base.hemi;
  if (const json* h = field(stored, "hemi"); h && h->is_object()) {
    auto letter = [&](const char* key, char special, char usual) {
      const json* v = field(*h, key);
      return v && v->is_string() && v->get_ref<const std::string&>() == std::string(1, special) ? special : usual;
    };
    s.hemi.ns = letter("ns", 'S', base.hemi.ns);
    s.hemi.ew = letter("ew", 'W', base.hemi.ew);
  }
  return s;
}

Settings loadSettings(const std::optional<std::string>& storedText, const SideKeys& side) {
  Settings base = defaultSettings(side);
  if (!storedText) return base;
  json stored = json::parse(*storedText, nullptr, /*allow_exceptions=*/false);
  if (stored.is_discarded()) return base;
  return normaliseSettings(stored, base);
}

std::string settingsJson(const Settings& s) {
  using ojson = nlohmann::ordered_json;
  auto scope = [](const ExportScope& e, bool withSplit) {
    ojson o{{"on", e.on}, {"scope", e.scope}, {"nm", e.nm}};
    if (withSplit) o["split"] = e.split;
    return o;
  };
  ojson layers = ojson::object();
  for (std::size_t i = 0; i < kLayers.size(); ++i) layers[std::string(kLayers[i].id)] = s.layers[i];
  ojson out{
      {"units", s.units},
      {"speedKn", s.speedKn},
      {"departNow", s.departNow},
      {"pilotDefault", s.pilotDefault},
      {"theme", s.theme},
      {"wind", s.wind},
      {"coords", s.coords},
      {"clock24", s.clock24},
      {"timeLocal", s.timeLocal},
      {"navwarnNm", s.navwarnNm},
      {"navwarnHidden", s.navwarnHidden},
      {"incidents", s.incidents},
      {"incidentsDays", s.incidentsDays},
      {"navtexBand", s.navtexBand},
      {"vessel",
       {{"name", s.vessel.name},
        {"callSign", s.vessel.callSign},
        {"mmsi", s.vessel.mmsi},
        {"type", s.vessel.type},
        {"draftM", s.vessel.draftM},
        {"roughM", s.vessel.roughM}}},
      {"rtz",
       {{"radiusNm", s.rtz.radiusNm},
        {"xtdNm", s.rtz.xtdNm},
        {"tolNm", s.rtz.tolNm},
        {"fileName", s.rtz.fileName}}},
      {"exp",
       {{"zoneWpts", s.exp.zoneWpts},
        {"zoneCats", s.exp.zoneCats},
        {"co", s.exp.co},
        {"coH", s.exp.coH},
        {"routeFmt", s.exp.routeFmt},
        {"chartFmt", s.exp.chartFmt},
        {"incEnded", s.exp.incEnded},
        {"warn", s.exp.warn},
        {"env", scope(s.exp.env, true)},
        {"sec", scope(s.exp.sec, false)}}},
      {"layers", layers},
      {"avoid", s.avoid},
      {"allowArctic", s.allowArctic},
      {"hemi", {{"ns", std::string(1, s.hemi.ns)}, {"ew", std::string(1, s.hemi.ew)}}},
  };
  // Every text in the record went through the UTF-8 checks of the readers, or is ours; a record
  // built in code with broken text still serialises (replacement characters) rather than throws.
  return out.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

bool isLightTheme(const Settings& settings, bool platformPrefersLight) {
  if (settings.theme == "system") return platformPrefersLight;
  return settings.theme == "day";
}

std::string_view themeSideValue(bool light) { return light ? "light" : "dark"; }

}  // namespace korvanta::settings

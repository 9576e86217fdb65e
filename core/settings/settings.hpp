// The user-preference record: every setting of the program, its defaults, and the field-by-field
// normalisation applied when it is read back from the key-value store ("korvanta.settings").
//
// Whatever the store holds (a damaged text, a record written by another program, a value of the
// wrong type, out of range or outside its list), loading never fails: each field takes its
// accepted value, its clamped value or its default, so nothing unchecked reaches the rest of the
// program. Writing gives the whole record back as JSON text in a fixed field order.
//
// Texts are UTF-8. Length limits count characters (Unicode code points), never bytes, and a cut
// never splits a character; byte sequences that are not UTF-8 become U+FFFD.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace korvanta::settings {

// The rough-sea thresholds: significant wave height (m) at which the sea counts as rough for
// this ship, with the label the settings panel shows.
struct RoughSeaThreshold {
  double metres;
  std::string_view label;
};
inline constexpr std::array<RoughSeaThreshold, 3> kRoughSeaThresholds{{
    {2.5, "Small (<5,000 GT)"},
    {4, "Handysize / Supramax"},
    {6, "Panamax and above"},
}};

// Vessel types offered by the settings panel ("" = not set).
inline constexpr std::array<std::string_view, 10> kVesselTypes{
    "", "Bulk carrier", "Container", "Tanker", "General cargo", "Ro-Ro",
    "Passenger", "Offshore", "Tug", "Other"};

// NAVAREA numerals in canonical order.
inline constexpr std::array<std::string_view, 21> kNavareas{
    "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI",
    "XII", "XIII", "XIV", "XV", "XVI", "XVII", "XVIII", "XIX", "XX", "XXI"};

// Zone categories that exports can mark, in canonical order.
inline constexpr std::array<std::string_view, 9> kZoneCategories{
    "eca", "hra", "war-risk", "warlike", "piracy", "vra", "corridor", "special-area", "pssa"};

// The start-up layers: id and the label of the settings panel and the layers list, in order.
struct LayerInfo {
  std::string_view id;
  std::string_view label;
};
inline constexpr std::array<LayerInfo, 11> kLayers{{
    {"ports", "Ports"},
    {"gates", "Passage gates"},
    {"night", "Day / night"},
    {"coords", "Coordinates"},
    {"countries", "Countries"},
    {"timezones", "Time zones"},
    {"loadline", "Load lines"},
    {"navarea", "NAVAREAs"},
    {"navwarn", "NAVAREA warnings"},
    {"navtex", "NAVTEX stations"},
    {"dsc", "MF/HF DSC stations"},
}};

// Limits of the accepted values.
inline constexpr double kMinSpeedKn = 1, kMaxSpeedKn = 40, kDefaultSpeedKn = 14;
inline constexpr int kDefaultNavwarnNm = 50, kMaxNavwarnNm = 500;
inline constexpr std::size_t kMaxAvoid = 200;
inline constexpr std::size_t kMaxPassageNameBytes = 200;  // longer `avoid` entries are dropped
inline constexpr std::size_t kVesselNameChars = 64, kCallSignChars = 16, kMmsiChars = 9;
inline constexpr double kMaxDraftM = 40;
inline constexpr std::size_t kFileNameChars = 120, kFormatChars = 40;
inline constexpr std::string_view kDefaultFileName = "{from} - {to}";

struct Vessel {
  std::string name;       // ≤ 64 characters
  std::string callSign;   // ≤ 16 characters
  std::string mmsi;       // digits only, ≤ 9
  std::string type;       // one of kVesselTypes
  double draftM = 0;      // metres, 0…40; 0 = no draft check
  double roughM = 4;      // one of kRoughSeaThresholds
  friend bool operator==(const Vessel&, const Vessel&) = default;
};

struct Rtz {
  double radiusNm = 2;   // turn radius, 0.1…10
  double xtdNm = 2;      // cross-track limit, 0.1…20
  double tolNm = 1;      // tolerance, 0.1…10
  std::string fileName = std::string(kDefaultFileName);  // never empty, ≤ 120 characters
  friend bool operator==(const Rtz&, const Rtz&) = default;
};

// What an export adds for one family of zones: crossing, near or all zones within `nm`.
struct ExportScope {
  bool on = true;
  std::string scope = "cross";  // "cross", "near" or "all"
  int nm = 100;                 // 1…999
  bool split = false;           // only meaningful for `env`
  friend bool operator==(const ExportScope&, const ExportScope&) = default;
};

struct Exp {
  bool zoneWpts = true;
  std::vector<std::string> zoneCats{"eca", "hra"};  // canonical order, members of kZoneCategories
  bool co = false;
  int coH = 2;                       // change-over hours, 1…24
  std::string routeFmt = "rtz";      // ≤ 40 characters
  std::string chartFmt = "furuno-xml";
  bool incEnded = true;
  bool warn = true;
  ExportScope env;
  ExportScope sec;                   // `split` is never set here
  friend bool operator==(const Exp&, const Exp&) = default;
};

struct Hemi {
  char ns = 'N';  // 'N' or 'S'
  char ew = 'E';  // 'E' or 'W'
  friend bool operator==(const Hemi&, const Hemi&) = default;
};

struct Settings {
  std::string units = "nm";          // "nm" or "km"
  double speedKn = kDefaultSpeedKn;  // 1…40
  bool departNow = true;
  bool pilotDefault = true;
  std::string theme = "night";       // "day", "night" or "system"
  std::string wind = "kn";           // "kn", "ms" or "bft"
  std::string coords = "dm";         // "dm", "dms" or "dec"
  bool clock24 = true;
  bool timeLocal = false;
  int navwarnNm = kDefaultNavwarnNm;  // 1…500
  std::vector<std::string> navwarnHidden;  // canonical order, members of kNavareas
  bool incidents = false;
  int incidentsDays = 30;            // 7, 30 or 90
  std::string navtexBand = "both";   // "intl", "local" or "both"
  Vessel vessel;
  Rtz rtz;
  Exp exp;
  std::array<bool, kLayers.size()> layers{};  // in kLayers order
  std::vector<std::string> avoid;    // passage names, ≤ 200 of ≤ 200 bytes each
  bool allowArctic = false;          // plan through the Arctic passages (avoided by default)
  Hemi hemi;

  // The flag of a layer by id; false for an unknown id.
  bool layerOn(std::string_view id) const;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// Side keys of the store, read before the record so that they act as defaults which a stored
// record then overrides. Absent keys are empty optionals.
struct SideKeys {
  std::optional<std::string> theme;        // "korvanta.theme": "light" → theme "day", else "night"
  std::optional<std::string> wxThreshold;  // "korvanta.wxThreshold": a threshold → vessel.roughM
  std::optional<std::string> countries;    // "korvanta.countries": "1" → layer on
  std::optional<std::string> timezones;    // "korvanta.timezones": "1" → layer on
  std::optional<std::string> loadline;     // "korvanta.loadline": "1" → layer on
};

inline constexpr std::string_view kStoreKey = "korvanta.settings";
inline constexpr std::string_view kThemeKey = "korvanta.theme";

// The default record with the side keys applied.
Settings defaultSettings(const SideKeys& side = {});

// Normalises a stored record over `base` (the defaults with the side keys applied): each field
// that is missing, of the wrong type, or outside its list keeps its value in `base`; numbers out
// of range are clamped. A value that is not an object leaves `base` as it is.
Settings normaliseSettings(const nlohmann::json& stored, const Settings& base);

// Load: the defaults with the side keys, then the stored text normalised over them. A missing
// text (nullopt), one that is not JSON or not an object gives the defaults.
Settings loadSettings(const std::optional<std::string>& storedText, const SideKeys& side = {});

// The whole record as a JSON object, fields in the order of the record.
std::string settingsJson(const Settings& settings);

// Effective theme: "system" follows the platform ("dark unless it reports a light preference"),
// "night" is dark, "day" is light.
bool isLightTheme(const Settings& settings, bool platformPrefersLight);

// The value written to "korvanta.theme" whenever the effective theme changes: "light" or "dark".
std::string_view themeSideValue(bool light);

}  // namespace korvanta::settings

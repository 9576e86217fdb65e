#include "wpi_ports.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "json_text.hpp"

namespace korvanta::databuild {
namespace {

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

std::optional<double> number(std::string_view text) {
  const std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc{} || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Base letters of the Latin-1 supplement (U+00C0 … U+00FF), by the second UTF-8 byte − 0x80.
constexpr const char* kFolded[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", " ", "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", " ", "o", "u", "u", "u", "u", "y", "th", "y"};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<std::vector<std::string>> parseCsv(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool any = false;  // the current row has content
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
      }
      row.clear();
      field.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  if (any || !field.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string normaliseLocode(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    if (c == ' ') continue;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (out.size() != 5) return {};
  for (int i = 0; i < 5; ++i) {
    const char c = out[static_cast<std::size_t>(i)];
    const bool letter = c >= 'A' && c <= 'Z';
    const bool digit = c >= '2' && c <= '9';
    if (!(letter || (i >= 2 && digit))) return {};
  }
  return out;
}

std::string normaliseName(std::string_view name) {
  std::string folded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      folded += static_cast<char>(std::tolower(c));
    } else if (c == 0xC3 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      folded += (next >= 0x80 && next <= 0xBF) ? kFolded[next - 0x80] : " ";
      ++i;
    } else {
      folded += ' ';
    }
  }
  std::string out;
  bool space = false;
  for (char c : folded) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (space && !out.empty()) out += ' ';
      out += c;
      space = false;
    } else {
      space = true;
    }
  }
  return out;
}

void CountryCodes::addIsoCodes(std::string_view isoJson) {
  const auto doc = nlohmann::json::parse(isoJson);
  for (const auto& entry : doc.at("3166-1")) {
    const std::string code = entry.value("alpha_2", "");
    for (const char* key : {"name", "official_name", "common_name"}) {
      if (entry.contains(key)) add(entry.at(key).get<std::string>(), code);
    }
  }
}

void CountryCodes::addAliases(std::string_view csv) {
  for (const auto& row : parseCsv(csv)) {
    if (row.size() < 2 || row[0].empty() || row[0][0] == '#' || row[0] == "name") continue;
    add(row[0], trim(row[1]));
  }
}

void CountryCodes::add(std::string_view name, std::string_view code) {
  const std::string key = normaliseName(name);
  if (!key.empty() && code.size() == 2) byName_.try_emplace(key, std::string(code));
}

std::string CountryCodes::lookup(std::string_view name) const {
  auto it = byName_.find(normaliseName(name));
  return it == byName_.end() ? std::string{} : it->second;
}

std::vector<PortOverride> parseOverrides(std::string_view csv) {
  std::vector<PortOverride> out;
  for (const auto& row : parseCsv(csv)) {
    if (row.size() < 3 || row[0].empty() || row[0][0] == '#' || row[0] == "wpi") continue;
    out.push_back({trim(row[0]), trim(row[1]), trim(row[2])});
  }
  return out;
}

std::vector<PortRecord> readWorldPortIndex(std::string_view csv, const CountryCodes& codes,
                                           const std::vector<PortOverride>& overrides, PortReadReport* report) {
  PortReadReport local;
  const auto rows = parseCsv(csv);
  if (rows.empty()) throw std::runtime_error("the World Port Index file is empty");
  std::unordered_map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < rows[0].size(); ++i) column[trim(rows[0][i])] = i;
  auto col = [&](const char* name) {
    auto it = column.find(name);
    if (it == column.end()) throw std::runtime_error(std::string("the World Port Index file has no column \"") + name + "\"");
    return it->second;
  };
  const std::size_t cNumber = col("World Port Index Number"), cName = col("Main Port Name"), cLocode = col("UN/LOCODE"),
                    cCountry = col("Country Code"), cWater = col("World Water Body"), cLat = col("Latitude"),
                    cLon = col("Longitude"), cSize = col("Harbor Size");
  const std::size_t cDepths[] = {col("Channel Depth (m)"), col("Cargo Pier Depth (m)"), col("Oil Terminal Depth (m)"),
                                 col("Liquified Natural Gas Terminal Depth (m)")};
  const std::size_t cLength = col("Maximum Vessel Length (m)"), cBeam = col("Maximum Vessel Beam (m)"),
                    cDraft = col("Maximum Vessel Draft (m)");
  const std::size_t cOffLength = col("Offshore Maximum Vessel Length (m)"), cOffBeam = col("Offshore Maximum Vessel Beam (m)"),
                    cOffDraft = col("Offshore Maximum Vessel Draft (m)");
  const std::pair<std::size_t, const char*> restrictions[] = {
      {col("Entrance Restriction - Tide"), "tide"},
      {col("Entrance Restriction - Heavy Swell"), "heavy_swell"},
      {col("Entrance Restriction - Ice"), "ice"},
      {col("Entrance Restriction - Other"), "other"},
      {col("Overhead Limits"), "overhead_limits"}};

  std::vector<PortRecord> ports;
  std::unordered_map<std::string, int> idUses;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    ++local.rows;
    auto cell = [&row](std::size_t c) { return c < row.size() ? trim(row[c]) : std::string{}; };
    PortRecord p;
    p.wpiNumber = cell(cNumber);
    p.name = cell(cName);
    p.countryName = cell(cCountry);
    std::string rawLocode = cell(cLocode);
    std::string lat = cell(cLat), lon = cell(cLon);
    for (const auto& o : overrides) {
      if (o.wpiNumber != p.wpiNumber) continue;
      if (o.field == "name") p.name = o.value;
      else if (o.field == "locode") rawLocode = o.value;
      else if (o.field == "country") p.countryName = o.value;
      else if (o.field == "lat") lat = o.value;
      else if (o.field == "lon") lon = o.value;
      else throw std::runtime_error("port override of unknown field \"" + o.field + "\"");
    }
    const auto la = number(lat), lo = number(lon);
    if (!la || !lo || std::fabs(*la) > 90 || std::fabs(*lo) > 180 || p.name.empty()) {
      ++local.skipped;
      local.notes.push_back("row " + std::to_string(r + 1) + ": no usable name or position, skipped");
      continue;
    }
    p.lat = *la;
    p.lon = *lo;
    const int use = ++idUses[p.wpiNumber];
    p.id = "wpi-";
    p.id += p.wpiNumber;
    if (use > 1) {
      p.id += '-';
      p.id += std::to_string(use);
    }
    p.locode = normaliseLocode(rawLocode);
    if (p.locode.empty() && !rawLocode.empty()) {
      ++local.badLocodes;
      local.notes.push_back(p.id + " " + p.name + ": UN/LOCODE \"" + rawLocode + "\" dropped");
    }
    p.size = lower(cell(cSize));
    double depth = 0;
    for (std::size_t c : cDepths) depth = std::max(depth, number(cell(c)).value_or(0));
    if (depth > 0) p.depthM = depth;
    auto vessel = [&](std::size_t cl, std::size_t cb, std::size_t cd) {
      std::string text;
      const std::pair<std::size_t, const char*> parts[] = {{cl, "length"}, {cb, "beam"}, {cd, "draft"}};
      for (const auto& [c, word] : parts) {
        const double v = number(cell(c)).value_or(0);
        if (v <= 0) continue;
        if (!text.empty()) text += ", ";
        text += std::string(word) + " " + fixedNumber(v, 1) + " m";
      }
      return text;
    };
    p.maxVessel = vessel(cLength, cBeam, cDraft);
    if (p.maxVessel.empty()) {
      const std::string offshore = vessel(cOffLength, cOffBeam, cOffDraft);
      if (!offshore.empty()) p.maxVessel = "offshore: " + offshore;
    }
    for (const auto& [c, code] : restrictions) {
      if (cell(c) == "Yes") p.restrict.push_back(code);
    }
    const std::string water = cell(cWater);
    p.waterBody = trim(water.substr(0, water.find(';')));
    ports.push_back(std::move(p));
  }

  // The prefix most locodes of each country name carry, for names the tables do not know.
  std::unordered_map<std::string, std::map<std::string, int>> prefixes;
  for (const auto& p : ports) {
    if (!p.locode.empty() && !p.countryName.empty()) ++prefixes[normaliseName(p.countryName)][p.locode.substr(0, 2)];
  }
  for (auto& p : ports) {
    std::string byName = codes.lookup(p.countryName);
    if (byName.empty()) {
      auto it = prefixes.find(normaliseName(p.countryName));
      if (it != prefixes.end()) {
        byName = std::max_element(it->second.begin(), it->second.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; })->first;
      }
    }
    if (!p.locode.empty()) {
      p.country = p.locode.substr(0, 2);
      if (!byName.empty() && byName != p.country)
        local.notes.push_back(p.id + " " + p.name + ": UN/LOCODE " + p.locode + " names another country than \"" +
                              p.countryName + "\" (" + byName + ")");
    } else if (!byName.empty()) {
      p.country = byName;
      ++local.countryFromName;
    } else {
      ++local.noCountry;
      local.notes.push_back(p.id + " " + p.name + ": no country code for \"" + p.countryName + "\"");
    }
  }
  if (report) *report = std::move(local);
  return ports;
}

}  // namespace korvanta::databuild

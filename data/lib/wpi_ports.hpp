// Port records from the NGA World Port Index (Publication 150, CSV form).
//
// Fields taken: the index number (the stable id "wpi-<number>", "-2", "-3" … added when the
// source repeats a number), the main port name, latitude and longitude, the UN/LOCODE ("NL RTM"
// → "NLRTM"; anything that is not two letters and three letters or digits 2–9 is dropped), the
// country (the UN/LOCODE's first two letters, else the country name of the record looked up in
// the ISO 3166-1 names), the harbour size in lower case, the deepest of the channel, cargo pier,
// oil and LNG terminal depths, the largest vessel admitted (length, beam, draft), the entrance
// restrictions answered "Yes", and the first named water body (for naming closed waters).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::databuild {

// RFC 4180 CSV: fields separated by commas, quoted fields may hold commas, line breaks and
// doubled quotes. A leading UTF-8 byte-order mark is skipped. Blank lines are dropped.
std::vector<std::vector<std::string>> parseCsv(std::string_view text);

// "NL RTM" → "NLRTM"; the empty text when the result is not a UN/LOCODE.
std::string normaliseLocode(std::string_view raw);

// Lower case, accents folded to their base letters, every run of other characters than a–z
// and 0–9 one space, trimmed: "Côte d'Ivoire" → "cote d ivoire".
std::string normaliseName(std::string_view name);

// Country name → ISO 3166-1 alpha-2 code.
class CountryCodes {
 public:
  // Names, official names and common names of the iso-codes JSON file (iso_3166-1.json).
  void addIsoCodes(std::string_view isoJson);
  // Lines "name,code" (a header line and lines starting with "#" are skipped).
  void addAliases(std::string_view csv);
  void add(std::string_view name, std::string_view code);
  // The code for a name, or the empty text.
  std::string lookup(std::string_view name) const;

 private:
  std::map<std::string, std::string> byName_;
};

struct PortRecord {
  std::string id;
  std::string name;
  double lat = 0;
  double lon = 0;
  std::string locode;
  std::string country;
  std::string size;
  std::optional<double> depthM;
  std::string maxVessel;
  std::vector<std::string> restrict;
  std::string waterBody;
  std::string countryName;  // as the source writes it
  std::string wpiNumber;
};

struct PortReadReport {
  std::size_t rows = 0;
  std::size_t skipped = 0;                  // rows without a usable position
  std::size_t badLocodes = 0;               // locodes dropped as malformed
  std::size_t countryFromName = 0;          // countries found from the name (no locode)
  std::size_t noCountry = 0;
  std::vector<std::string> notes;           // one line per row that needed attention
};

// One correction of a source record, by index number: field "name", "locode" (empty to drop
// it), "country", "lat" or "lon".
struct PortOverride {
  std::string wpiNumber;
  std::string field;
  std::string value;
};
// Lines "wpi,field,value,why" (a header line and lines starting with "#" are skipped).
std::vector<PortOverride> parseOverrides(std::string_view csv);

// Reads every port of the CSV text. Countries: locode prefix first; for a record without a
// locode, the country name through `codes`, then through the prefix most locodes of that
// country name carry.
std::vector<PortRecord> readWorldPortIndex(std::string_view csv, const CountryCodes& codes,
                                           const std::vector<PortOverride>& overrides, PortReadReport* report = nullptr);

}  // namespace korvanta::databuild

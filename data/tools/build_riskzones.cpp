// build_riskzones: the zone table zones.json from the digitised zone sources.
//   build_riskzones --out zones.json --checked YYYY-MM-DD [--decimals 5] SOURCE.geojson…
// Every feature of every source is one zone; adding a zone is adding a feature to a source.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_io.hpp"
#include "zone_documents.hpp"

using namespace korvanta::databuild;

namespace {

constexpr const char* kCredit =
    "IMO MARPOL and resolution texts, 50 CFR 224.105 (NOAA Fisheries), NOAA Office of Coast Survey, JWC listed "
    "areas and the industry HRA as restated by Korvanta; coasts from Natural Earth";

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string out, checked;
    int decimals = 5;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if ((a == "--out" || a == "--checked" || a == "--decimals") && i + 1 < argc) {
        const std::string v = argv[++i];
        if (a == "--out") out = v;
        else if (a == "--checked") checked = v;
        else decimals = std::stoi(v);
      } else {
        files.push_back(a);
      }
    }
    if (out.empty() || files.empty()) throw std::runtime_error("usage: build_riskzones --out FILE [--checked DATE] SOURCE…");
    std::vector<nlohmann::json> sources;
    for (const std::string& f : files) sources.push_back(nlohmann::json::parse(readFile(f)));
    RiskZoneHeader header;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &utc);
    header.generatedAt = day;
    header.checkedAt = checked;
    header.credit = kCredit;
    const std::string doc = writeRiskZoneJson(sources, header, decimals);
    writeFileAtomic(out, doc);
    std::printf("%s: %zu sources, %.2f MB\n", out.c_str(), files.size(), static_cast<double>(doc.size()) / 1e6);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_riskzones: %s\n", e.what());
    return 1;
  }
}

// build_reference: the static reference layers (navareas.json, countries.json, pilots.json, the
// port facility table facilities.json, navtex.json, dsc.json).
//   build_reference --navareas navareas.geojson --countries ne_50m_admin_0_countries.json
//                   --iso iso_3166-1.json --pilots osm_pilot_boarding.geojson --wpi UpdatedPub150.csv
//                   --overrides port_overrides.csv --aliases country_aliases.csv
//                   --navtex navtex_stations.csv --schedule navtex_b1_schedule.csv
//                   --dsc dsc_coast_stations.csv --radio-countries radio_countries.csv
//                   --generated YYYY-MM-DD --out DIR
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "file_io.hpp"
#include "reference_layers.hpp"
#include "tool_args.hpp"
#include "wpi_ports.hpp"

using namespace korvanta::databuild;

int main(int argc, char** argv) {
  try {
    const ToolArgs args(argc, argv);
    const std::filesystem::path out = args.get("out");
    const std::string generated = args.get("generated");
    const std::string iso = readFile(args.get("iso"));
    auto write = [&](const char* name, const std::string& doc, const std::string& what) {
      writeFileAtomic(out / name, doc);
      std::printf("%s: %s, %.2f MB\n", name, what.c_str(), static_cast<double>(doc.size()) / 1e6);
    };

    const nlohmann::json navareas = nlohmann::json::parse(readFile(args.get("navareas")));
    write("navareas.json", writeNavareasJson(navareas, 3), std::to_string(navareas.at("features").size()) + " areas");

    const nlohmann::json countries = nlohmann::json::parse(readFile(args.get("countries")));
    write("countries.json", writeCountriesJson(countries, nlohmann::json::parse(iso), 3),
          std::to_string(countries.at("features").size()) + " countries");

    CountryCodes codes;
    codes.addIsoCodes(iso);
    codes.addAliases(readFile(args.get("aliases")));
    const std::string wpi = readFile(args.get("wpi"));
    const std::vector<PortRecord> ports = readWorldPortIndex(wpi, codes, parseOverrides(readFile(args.get("overrides"))));
    std::vector<PilotPlace> places = readPilotPlaces(nlohmann::json::parse(readFile(args.get("pilots"))));
    joinPilotPlaces(places, ports, 15, 60);
    std::size_t joined = 0;
    for (const PilotPlace& p : places) joined += p.port >= 0;
    write("pilots.json", writePilotsJson(places, ports, readPilotage(wpi), generated),
          std::to_string(places.size()) + " pilot boarding places, " + std::to_string(joined) + " joined to ports");
    write("facilities.json", writeFacilityTable(places, ports), std::to_string(joined) + " pilot places");

    RadioCountries radio;
    radio.addIsoCodes(iso);
    radio.addAliases(readFile(args.get("radio-countries")));
    const std::string navtex = writeNavtexJson(readFile(args.get("navtex")), readFile(args.get("schedule")), radio, generated);
    write("navtex.json", navtex, std::to_string(nlohmann::json::parse(navtex).at("navtex").size()) + " NAVTEX stations");
    const std::string dsc = writeDscJson(readFile(args.get("dsc")), radio, generated);
    write("dsc.json", dsc, std::to_string(nlohmann::json::parse(dsc).at("stations").size()) + " DSC coast stations");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_reference: %s\n", e.what());
    return 1;
  }
}

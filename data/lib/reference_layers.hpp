// The static reference layers the page draws and the along-route lists read: NAVAREA limits,
// country borders and names, pilot boarding places (with the port facility table that joins them
// to ports), NAVTEX stations and MF/HF DSC coast stations. Each writer returns the document as
// fixed compact JSON text.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "wpi_ports.hpp"

namespace korvanta::databuild {

// navareas.json from the NAVAREA polygons (features with `navarea` and `coordinator`):
// `areas` (id, coordinator, colour index `c` 0–4 chosen so that touching areas differ, label
// position `at`, `polys`), `limits` (every outline as a line) and `lines` (none in this source).
std::string writeNavareasJson(const nlohmann::json& navareas, int decimals);

// The colour indexes 0–4 of the areas, greedily in list order: each takes the lowest index no
// earlier touching area has (two areas touch when a vertex of one lies within `touchDeg` of a
// vertex of the other).
std::vector<int> areaColours(const std::vector<std::vector<std::pair<double, double>>>& vertices, double touchDeg);

// countries.json from Natural Earth admin-0 countries: `borders` (the stretches of outline two
// countries share, as lines) and `labels` (`n` the ISO 3166-1 short name where the country has
// an ISO code, else Natural Earth's name; `lon`, `lat` Natural Earth's label point; `r` its label
// rank).
std::string writeCountriesJson(const nlohmann::json& countries, const nlohmann::json& isoCodes, int decimals);

// Country codes of the radio lists: the ISO 3166-1 alpha-2 code for a source's country name or
// three-letter code (ISO alpha-3 first, then the alias lines "code,alpha2,what" of the radio
// country table for the lists' own codes such as ITU's "G" or fldigi's "ENG").
class RadioCountries {
 public:
  void addIsoCodes(std::string_view isoJson);
  void addAliases(std::string_view csv);
  // The alpha-2 code, or the empty text when neither the code nor the name is known.
  std::string lookup(std::string_view code, std::string_view name = {}) const;

 private:
  std::map<std::string, std::string> byCode_;
  CountryCodes names_;
};

// One pilot boarding place of the OpenStreetMap extract, joined to a port where the rule finds one.
struct PilotPlace {
  std::string osmId;
  std::string name;  // seamark:name, may be empty
  double lat = 0;
  double lon = 0;
  std::string category;  // seamark:pilot_boarding:category, may be empty
  int port = -1;         // index into the ports, -1 when joined to none
  double portNm = 0;     // distance to that port
};

// Reads the points of the extract (features with `osm_id`, `other_tags` in OSM's hstore text).
std::vector<PilotPlace> readPilotPlaces(const nlohmann::json& osm);

// The join: a place whose name matches a port's name (normalised; one contains the other, at
// least 4 letters) within `nameNm` joins the nearest such port; else the nearest port within
// `nearNm`; else none.
void joinPilotPlaces(std::vector<PilotPlace>& places, const std::vector<PortRecord>& ports, double nearNm, double nameNm);

// The facility id of a pilot place: "PILOT-" and the OSM id as 12 hexadecimal digits.
std::string pilotFacilityId(std::string_view osmId);

// The WPI pilotage answers of one port ("Yes"/"No"/"Unknown" per field), by WPI number.
struct Pilotage {
  std::string compulsory, available, localAssistance, advisable;
};
std::map<std::string, Pilotage> readPilotage(std::string_view wpiCsv);
// "Pilotage compulsory (World Port Index, Rotterdam)" style note; empty when nothing is known.
std::string pilotageNote(const Pilotage& p, std::string_view portName);

// pilots.json: `generated`, `count`, `attribution`, `stations` (every place; `c` the joined
// port's country, else the country of the nearest port; notes from the joined port's pilotage).
std::string writePilotsJson(const std::vector<PilotPlace>& places, const std::vector<PortRecord>& ports,
                            const std::map<std::string, Pilotage>& pilotage, std::string_view generated);

// The port facility table: port id → its pilot places [{id, n, la, lo, t: ["pilot"]}], the
// places' name, else "Pilot boarding place".
std::string writeFacilityTable(const std::vector<PilotPlace>& places, const std::vector<PortRecord>& ports);

// navtex.json from the station list (CSV with name, country, src_country_code, freq_khz, b1,
// lat, lon, navarea, language_code) and the B1 slot schedule (b1, start_times_utc): the rows of
// one name and position are one station with one service per row; times are the letter's usual
// slot; ranges and status are absent (the list does not publish them).
std::string writeNavtexJson(std::string_view stationsCsv, std::string_view scheduleCsv, const RadioCountries& countries,
                            std::string_view generated);

// dsc.json from the crowd-sourced coast list (CSV mmsi, country, name, lat, lon, position_known):
// coast-station identities ("00" + MID) with a position, test transmitters dropped; `pq`
// "crowd"; no measuring window and no counts (none are published).
std::string writeDscJson(std::string_view coastCsv, const RadioCountries& countries, std::string_view generated);

// The language name of a two-letter list code ("EE" → "English"), pairs "EE/SS" joined by " / ";
// empty when unknown.
std::string navtexLanguage(std::string_view code);

}  // namespace korvanta::databuild

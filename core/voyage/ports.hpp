// The port list: the records of the "ports" data set as the planner reads them, the clean-up done
// once at start (merging duplicates, filling missing countries), the order of the list and its
// lookup maps, and the precomputed keys the port search scans.
//
// Distances are great-circle nautical miles (geo::gcDistanceNm).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::voyage {

// One element of the "ports" array. Text fields are empty when the record has none.
struct Port {
  std::string id;         // unique, opaque; facilities are keyed by it
  std::string name;       // may be empty (such ports are kept but never merged)
  double lat = 0;         // degrees
  double lon = 0;         // degrees
  std::string locode;     // UN/LOCODE, 5 characters, upper case ("NLRTM")
  std::string locodeSrc;  // where the locode came from
  std::string country;    // two-letter code or a country name in free form
  bool poi = false;       // a named position rather than a port
  std::string size;       // "major" … "very small" in any case
  std::optional<double> depthM;   // charted maximum depth, metres (> 0)
  std::string maxVessel;
  std::vector<std::string> restrict;  // entry limits, codes with "_" between words
  std::string source;     // "network" ranks higher and wins the locode of a merge
  bool sameAs = false;    // the record names another: less preferred as a merge's representative
  std::string tz;         // time-zone name
  std::string node;       // lane-graph node id
  std::optional<geo::LatLon> laneEnd;  // where the sea lanes stop short of the port
  std::string cutoff;     // water body without sea lanes
};

inline constexpr double kMergeRadiusNm = 25;      // same-name ports closer than this are one
inline constexpr double kCountryFillRadiusNm = 50;

// Size rank for the search bonus: major 5, large 5, medium 4, minor 3, small 2, very small 1,
// anything else 0 (any case).
int sizeRank(std::string_view size);

struct ParsedPorts {
  bool ok = false;
  std::vector<Port> ports;
  std::size_t skipped = 0;  // elements that were not a usable port record
  std::string error;        // a plain sentence when !ok
};

// Reads the "ports" JSON array. An element that is not an object, has no text `id`, repeats an
// earlier id or lacks a finite `lat`/`lon` within range is skipped and counted; optional fields
// of the wrong type are ignored. A UN/LOCODE is kept upper-cased and without spaces ("nl rtm" →
// "NLRTM") when it then reads as two letters and three letters or digits; otherwise dropped.
// Errors: "The port list is not valid JSON." and "The port list is not a JSON array.".
ParsedPorts parsePorts(std::string_view jsonText);

struct MergeResult {
  std::vector<Port> ports;  // representatives and unmerged ports, in input order of their first member
  std::vector<std::pair<std::string, std::string>> absorbed;  // merged-away id → representative id
};

// Merges same-name ports within kMergeRadiusNm of a cluster's first member: the representative
// is a copy of the member with the best score (8 not a position, +2 size, +1 depth, +1 max vessel,
// −0.5 sameAs; first on ties), takes the locode of a "network" member (dropping locodeSrc), then
// fills locode, country, depthM, maxVessel, size and restrict from the first member that has them.
MergeResult mergeDuplicates(std::vector<Port> ports);

// Gives each port without country the country of the nearest port that had one, when strictly
// closer than kCountryFillRadiusNm. Returns the number of ports filled.
std::size_t fillCountries(std::vector<Port>& ports);

// The list order: collationKey of the name (see name_text.hpp), then the raw name bytes, then id.
bool listOrderLess(const Port& a, const Port& b);

// Precomputed search keys of one port, offsets into PortList::keyText.
struct PortKey {
  std::uint32_t nameOff = 0;
  std::uint32_t nameLen = 0;    // bytes of the lower-cased name
  std::uint32_t codeOff = 0;
  std::uint32_t codeLen = 0;    // bytes of the lower-cased locode
  std::uint32_t nameChars = 0;  // characters of the lower-cased name
  std::int32_t staticBonus = 0; // +14 locode, +10 "network", +3 × size rank
};

struct PortList {
  std::vector<Port> ports;  // merged, country-filled, in list order
  std::unordered_map<std::string, std::uint32_t> byId;      // merged-away ids point to their port
  std::unordered_map<std::string, std::uint32_t> byLocode;  // first port in list order
  std::string keyText;      // every lower-cased name and locode, back to back
  std::vector<PortKey> keys;  // in list order
  // Per port: another port has the same name (trimmed, lower case), locode and country, so the
  // search sub-line shows the position.
  std::vector<std::uint8_t> twin;
  std::size_t positions = 0;  // `poi` records
  std::size_t inputRecords = 0;
  std::size_t skippedRecords = 0;
  std::size_t countriesFilled = 0;

  std::string_view nameKey(std::size_t i) const { return {keyText.data() + keys[i].nameOff, keys[i].nameLen}; }
  std::string_view codeKey(std::size_t i) const { return {keyText.data() + keys[i].codeOff, keys[i].codeLen}; }
  const Port* findById(std::string_view id) const;
  const Port* findByLocode(std::string_view locode) const;  // either case, spaces ignored
  // An id, else a UN/LOCODE.
  const Port* find(std::string_view idOrLocode) const;
  std::size_t indexOf(const Port& port) const { return static_cast<std::size_t>(&port - ports.data()); }
};

// Merges, fills countries, sorts and indexes.
PortList buildPortList(std::vector<Port> ports);

struct LoadedPorts {
  bool ok = false;
  PortList list;
  std::string error;
};

// parsePorts then buildPortList.
LoadedPorts loadPortList(std::string_view jsonText);

// Whole number with English digit grouping: 14203 → "14,203".
std::string groupedCount(std::size_t n);

// The data list entry of the settings view: "<total> (<n> ports, <m> positions)".
std::string portCountsText(const PortList& list);

// The placeholder of a via row: "Search <count> ports…"; departure and arrival rows show examples.
std::string searchPlaceholder(const PortList& list);
inline constexpr std::string_view kDeparturePlaceholder = "e.g. Cebu";
inline constexpr std::string_view kArrivalPlaceholder = "e.g. Rio De Janeiro";

// The data credit of the port list.
inline constexpr std::string_view kPortsCredit = "Ports: NGA World Port Index";

}  // namespace korvanta::voyage

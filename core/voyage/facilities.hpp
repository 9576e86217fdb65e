// Port facilities: terminals and pilot places, from the facility table shipped with the user
// interface (a JSON object: port id → [{id, n, la, lo, t}]), with their kinds, labels and the
// three indexes the search, the port card and stop restoring use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvanta::voyage {

enum class FacilityKind : std::uint8_t { Pilot, Bulk, Gen, Cont, Pax, Chem, Oil, Lng, Lpg, Roro, Off, Other };

struct FacilityKindInfo {
  FacilityKind kind;
  std::string_view code;   // as in the table: "pilot", "bulk", …
  std::string_view label;  // "" for a pilot place
};
inline constexpr std::array<FacilityKindInfo, 12> kFacilityKinds{{
    {FacilityKind::Pilot, "pilot", ""},
    {FacilityKind::Bulk, "bulk", "Bulk"},
    {FacilityKind::Gen, "gen", "General"},
    {FacilityKind::Cont, "cont", "Container"},
    {FacilityKind::Pax, "pax", "Pax"},
    {FacilityKind::Chem, "chem", "Chem"},
    {FacilityKind::Oil, "oil", "Oil"},
    {FacilityKind::Lng, "lng", "LNG"},
    {FacilityKind::Lpg, "lpg", "LPG"},
    {FacilityKind::Roro, "roro", "Ro-Ro"},
    {FacilityKind::Off, "off", "Offshore"},
    {FacilityKind::Other, "other", "Other"},
}};

std::optional<FacilityKind> facilityKindOf(std::string_view code);
std::string_view facilityKindLabel(FacilityKind kind);

struct Facility {
  std::string id;    // "<UN/LOCODE>-<4 digits>" (terminal) or "PILOT-<12 hex digits>" (pilot place)
  std::string name;
  double lat = 0;    // degrees
  double lon = 0;
  std::vector<FacilityKind> kinds;  // known kinds only, in table order

  bool has(FacilityKind k) const;
  bool isPilot() const { return has(FacilityKind::Pilot); }
};

struct FacilityTable {
  std::vector<Facility> facilities;  // grouped by port, each port's facilities in table order
  std::vector<std::uint32_t> portOfFacility;  // index into portIds, per facility
  std::vector<std::string> portIds;
  // port id → [first, last) range of facilities
  std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> byPort;
  std::unordered_map<std::string, std::uint32_t> byId;  // facility id → facility

  std::span<const Facility> forPort(std::string_view portId) const;
  const Facility* find(std::string_view facilityId) const;
  // The id of the port a facility belongs to; empty when the facility is unknown.
  std::string_view portIdOf(std::string_view facilityId) const;
  std::size_t pilotCount(std::string_view portId) const;
};

struct LoadedFacilities {
  bool ok = false;
  FacilityTable table;
  std::size_t skipped = 0;  // entries without a text id, a repeated id, or no finite position
  std::string error;        // a plain sentence when !ok
};

// Reads a facility table. Unknown kinds are dropped; a facility with no known kind is a terminal
// labelled "Terminal". Errors: "The facility table is not valid JSON." and "The facility table is
// not a JSON object.".
LoadedFacilities parseFacilityTable(std::string_view jsonText);

// The table shipped with the program. Empty for now: ports have no facility rows yet.
std::string_view shippedFacilityTable();

// Row label: "Pilot station" for a pilot place; else the labels of its kinds other than `other`
// joined with " · " and followed by " terminal" ("Oil · Chem terminal"), or "Terminal".
std::string facilityLabel(const Facility& f);

// Badge: the label of the first kind that is not `other` (empty when it has none, or when that
// kind is the pilot place, whose row label already says so).
std::string_view facilityBadge(const Facility& f);

// Kind chips of the port card: the labels of its kinds, pilot place left out.
std::vector<std::string_view> facilityChips(const Facility& f);

// The kinds a vessel type is served by; empty for "Tug", "Other", "" and unknown types (no filter).
std::span<const FacilityKind> vesselKinds(std::string_view vesselType);

// A terminal is dimmed on the port card when the vessel type maps to kinds, the terminal has none
// of them and is not of kind `other`. Pilot places are never dimmed.
bool dimmedForVessel(const Facility& f, std::string_view vesselType);

}  // namespace korvanta::voyage

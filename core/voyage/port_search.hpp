// Port search: the ranked hits for the text typed in a stop row, and the rows of the list that
// shows them (port rows, and under an expanded port its pilot stations and terminals).
//
// Scoring of a port with lower-case name n and locode c for the query q (the input trimmed and
// lower-cased, at least 2 characters):
//   n = q 700; else c = q 600; else n starts with q 500; else q follows a character other than
//   a–z or 0–9 in n (a word start) 400; else c starts with q 300; else n contains q 200;
//   else c contains q 100; else no hit.
// plus 14 with a locode, 10 for source "network", 3 × size rank, and
//   max(0, 8 − (chars(n) − chars(q)) / 4)   (a short name is a closer match).
// Hits are ordered by score, highest first, then in list order (by name), and cut to 30.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geo/coord_text.hpp"
#include "voyage/facilities.hpp"
#include "voyage/ports.hpp"

namespace korvanta::voyage {

inline constexpr std::size_t kMaxSearchHits = 30;
inline constexpr std::size_t kMinQueryChars = 2;

struct SearchHit {
  std::uint32_t port = 0;  // index into PortList::ports
  double score = 0;
};

// The query as scored: trimmed and lower-cased. The list stays closed (no hits) when it has fewer
// than kMinQueryChars characters.
std::string searchQuery(std::string_view input);

// Match score of one port's keys (both lower case) for a prepared query, before the bonuses;
// 0 when the port is not a hit.
int matchScore(std::string_view name, std::string_view code, std::string_view query);

// Scans every port and fills `hits` with at most 30, best first. `hits` keeps its capacity from
// call to call: a search allocates nothing per port, and nothing at all once the vector has grown.
void searchPorts(const PortList& list, std::string_view input, std::vector<SearchHit>& hits);
std::vector<SearchHit> searchPorts(const PortList& list, std::string_view input);

// The sub-line of a port row: the position (for a `poi`, or when another port has the same name,
// locode and country), the locode and the country name, joined with " · "; when all are empty
// "<lat>, <lon>" with 2 decimals.
std::string portSubLine(const PortList& list, std::size_t port, geo::CoordFormat coords);

enum class RowKind : std::uint8_t { Port, Heading, Facility };

struct SearchRow {
  RowKind kind = RowKind::Port;
  std::uint32_t port = 0;              // the port of the row (the parent port for facility rows)
  const Facility* facility = nullptr;  // facility rows
  std::string text;                    // port name, heading or facility name
  // Port rows
  bool positionTag = false;            // the "position" tag of a `poi`
  std::string sub;
  std::size_t facilityCount = 0;       // 0: no expand button
  bool expanded = false;
  std::string expandTitle;             // "Show the <n> terminals in <name>" / "Hide the …"
  // Facility rows
  std::string label;                   // "Pilot station", "Oil · Chem terminal", "Terminal"
  std::string badge;
  std::string accessibleName;          // "<facility> — <label in lower case> in <port name>"
};

// The list for a set of hits: each port row; after a port whose id is in `expandedIds`, its pilot
// places under the heading "Pilot station", then its terminals under "Terminals" (table order).
// Without a facility table (not loaded, or failed) ports have no expand button.
std::vector<SearchRow> searchRows(const PortList& list, std::span<const SearchHit> hits,
                                  const FacilityTable* facilities, std::span<const std::string> expandedIds,
                                  geo::CoordFormat coords);

}  // namespace korvanta::voyage

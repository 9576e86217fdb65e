/*
 * Finds ports for the search box and lays out its rows. searchPorts trims and lowers the input,
 * then scores each port's name and code keys in the PortList with matchScore. It adds the port's
 * static bonus and a length bonus, and keeps the best kMaxSearchHits in hitBefore order.
 * searchRows turns those hits into port rows; a port whose id is in expandedIds is followed by
 * heading and facility rows.
 */
#include "voyage/port_search.hpp"

#include <algorithm>

#include "voyage/countries.hpp"
#include "voyage/name_text.hpp"

namespace korvanta::voyage {

namespace {

bool isWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool hitBefore(const SearchHit& a, const SearchHit& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.port < b.port;  // list order, which is name order
}

SearchRow facilityRow(std::uint32_t port, const Port& p, const Facility& f) {
  SearchRow row;
  row.kind = RowKind::Facility;
  row.port = port;
  row.facility = &f;
  row.text = f.name;
  row.label = facilityLabel(f);
  row.badge = std::string(facilityBadge(f));
  row.accessibleName = f.name + " \u2014 " + lowerText(row.label) + " in " + p.name;
  return row;
}

SearchRow headingRow(std::uint32_t port, std::string_view text) {
  SearchRow row;
  row.kind = RowKind::Heading;
  row.port = port;
  row.text = std::string(text);
  return row;
}

}  // namespace

std::string searchQuery(std::string_view input) { return lowerText(trimText(input)); }

// Tiers from best to worst: n equals q, c equals q, n starts with q, q starts a later word of n, c
// starts with q, n contains q, c contains q; 0 means no match.
int matchScore(std::string_view n, std::string_view c, std::string_view q) {
  if (n == q) return 700;
  if (c == q) return 600;
  const std::size_t first = n.find(q);
  if (first == 0) return 500;
  // first is not 0 here, so at − 1 is in range; any non-word byte before an occurrence, including
  // part of a multibyte character, counts as a word start.
  for (std::size_t at = first; at != std::string_view::npos; at = n.find(q, at + 1))
    if (!isWordChar(n[at - 1])) return 400;
  if (c.starts_with(q)) return 300;
  if (first != std::string_view::npos) return 200;
  if (c.find(q) != std::string_view::npos) return 100;
  return 0;
}

void searchPorts(const PortList& list, std::string_view input, std::vector<SearchHit>& hits) {
  // Cleared first so a caller can pass the same vector again.
  hits.clear();
  const std::string q = searchQuery(input);
  const std::size_t qChars = charCount(q);
  if (qChars < kMinQueryChars) return;
  const auto n = static_cast<std::uint32_t>(list.keys.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    const int match = matchScore(list.nameKey(i), list.codeKey(i), q);
    if (match == 0) continue;
    const PortKey& k = list.keys[i];
    // Names close to the query's length rank higher: a 10-char name and a 4-char query give 8 −
    // 6/4 = 6.5; at 36 chars the bonus reaches 0 and stays there.
    const double lengthBonus =
        std::max(0.0, 8 - (static_cast<double>(k.nameChars) - static_cast<double>(qChars)) / 4);
    hits.push_back({i, match + k.staticBonus + lengthBonus});
  }
  // With more hits than the cap, only the best kMaxSearchHits are fully ordered.
  if (hits.size() > kMaxSearchHits) {
    std::partial_sort(hits.begin(), hits.begin() + kMaxSearchHits, hits.end(), hitBefore);
    hits.resize(kMaxSearchHits);
  } else {
    std::sort(hits.begin(), hits.end(), hitBefore);
  }
}

std::vector<SearchHit> searchPorts(const PortList& list, std::string_view input) {
  std::vector<SearchHit> hits;
  searchPorts(list, input, hits);
  return hits;
}

std::string portSubLine(const PortList& list, std::size_t port, geo::CoordFormat coords) {
  const Port& p = list.ports[port];
  std::string sub;
  auto add = [&](std::string_view part) {
    if (part.empty()) return;
    if (!sub.empty()) sub += " \u00b7 ";
    sub += part;
  };
  // The position is shown for a poi and for ports marked in list.twin.
  if (p.poi || list.twin[port]) add(geo::positionText(p.lat, p.lon, coords));
  add(p.locode);
  add(countryName(p.locode, p.country));
  // Two-decimal coordinates are used when there is no other text.
  if (sub.empty()) sub = geo::fixedText(p.lat, 2) + ", " + geo::fixedText(p.lon, 2);
  return sub;
}

std::vector<SearchRow> searchRows(const PortList& list, std::span<const SearchHit> hits,
                                  const FacilityTable* facilities, std::span<const std::string> expandedIds,
                                  geo::CoordFormat coords) {
  std::vector<SearchRow> rows;
  rows.reserve(hits.size());
  for (const SearchHit& hit : hits) {
    const Port& p = list.ports[hit.port];
    SearchRow row;
    row.kind = RowKind::Port;
    row.port = hit.port;
    row.text = p.name;
    row.positionTag = p.poi;
    row.sub = portSubLine(list, hit.port, coords);
    std::span<const Facility> own = facilities ? facilities->forPort(p.id) : std::span<const Facility>();
    row.facilityCount = own.size();
    // Only a port with facilities can be expanded; the title counts all of them, pilots included.
    if (!own.empty()) {
      row.expanded = std::find(expandedIds.begin(), expandedIds.end(), p.id) != expandedIds.end();
      row.expandTitle = std::string(row.expanded ? "Hide the " : "Show the ") + std::to_string(own.size()) +
                        " terminals in " + p.name;
    }
    // Read before the move, since row is moved from.
    const bool expanded = row.expanded;
    rows.push_back(std::move(row));
    if (!expanded) continue;
    auto pilots = std::count_if(own.begin(), own.end(), [](const Facility& f) { return f.isPilot(); });
    // Each group gets its heading only when it has members, with pilots first.
    if (pilots > 0) {
      rows.push_back(headingRow(hit.port, "Pilot station"));
      for (const Facility& f : own)
        if (f.isPilot()) rows.push_back(facilityRow(hit.port, p, f));
    }
    if (static_cast<std::size_t>(pilots) < own.size()) {
      rows.push_back(headingRow(hit.port, "Terminals"));
      for (const Facility& f : own)
        if (!f.isPilot()) rows.push_back(facilityRow(hit.port, p, f));
    }
  }
  return rows;
}

}  // namespace korvanta::voyage

/*
 * Turns the JSON "ports" array into a searchable PortList. loadPortList runs parsePorts, which
 * reads each element with readPort and drops unusable or repeated-id records. It then runs
 * buildPortList, which merges same-name neighbours (mergeDuplicates), fills missing countries from
 * nearby ports (fillCountries), sorts into list order, and builds the id and locode maps, the
 * packed lower-case search keys and the twin flags. The merge runs before the country fill and the
 * sort, because both work on the merged ports, and list indices are fixed only after the sort.
 */
#include "voyage/ports.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <rapidjson/document.h>

#include "voyage/name_text.hpp"

namespace korvanta::voyage {

namespace {

// The port list is read at start-up, so it is read with RapidJSON (several times faster than the
// general reader; numbers to the nearest double all the same).
using Value = rapidjson::Value;

// Returns a pointer into obj, which is valid only while the document lives; it is null when the
// key is absent.
const Value* member(const Value& obj, const char* key) {
  const auto it = obj.FindMember(key);
  return it == obj.MemberEnd() ? nullptr : &it->value;
}

// Uses the stored length, so a string with embedded NUL bytes is copied whole.
std::string textOf(const Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

std::string textField(const Value& obj, const char* key) {
  const Value* v = member(obj, key);
  return v && v->IsString() ? textOf(*v) : std::string();
}

// Integer and real JSON numbers are both read as double, and a non-finite result is treated as
// missing.
std::optional<double> finiteField(const Value& obj, const char* key) {
  const Value* v = member(obj, key);
  if (!v || !v->IsNumber()) return std::nullopt;
  const double d = v->GetDouble();
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// A value a script would take as true: not null, false, 0 or "".
bool truthy(const Value& v) {
  if (v.IsNull()) return false;
  if (v.IsBool()) return v.GetBool();
  if (v.IsNumber()) return v.GetDouble() != 0;
  if (v.IsString()) return v.GetStringLength() > 0;
  // Arrays and objects, even empty ones, fall through to true.
  return true;
}

// "nl rtm" → "NLRTM"; empty unless two letters and three letters or digits remain.
std::string cleanLocode(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    if (c == ' ') continue;
    // Only ASCII a–z is raised, by subtracting 32; other bytes, tabs included, stay as they are
    // and then fail the shape check.
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto alnum = [&](char c) { return letter(c) || (c >= '0' && c <= '9'); };
  // Worked: "nl rtm" becomes "NLRTM", which has five characters with two letters first, so it is
  // kept; "nl-rtm" keeps its hyphen, is six long and yields "".
  if (out.size() != 5 || !letter(out[0]) || !letter(out[1]) || !alnum(out[2]) || !alnum(out[3]) || !alnum(out[4]))
    return {};
  return out;
}

std::optional<Port> readPort(const Value& e) {
  if (!e.IsObject()) return std::nullopt;
  Port p;
  p.id = textField(e, "id");
  auto lat = finiteField(e, "lat");
  auto lon = finiteField(e, "lon");
  // A record needs a non-empty text id and finite coordinates. A latitude beyond ±90 rejects the
  // record, while a longitude out of range is wrapped on the next line instead.
  if (p.id.empty() || !lat || !lon || std::abs(*lat) > 90) return std::nullopt;
  p.lat = *lat;
  p.lon = *lon >= -180 && *lon <= 180 ? *lon : geo::wrapLon(*lon);
  p.name = textField(e, "name");
  p.locode = cleanLocode(textField(e, "locode"));
  p.locodeSrc = textField(e, "locodeSrc");
  p.country = std::string(trimText(textField(e, "country")));
  // poi takes only a JSON true; unlike sameAs below, 1 or "yes" leave it false.
  if (const Value* v = member(e, "poi")) p.poi = v->IsBool() && v->GetBool();
  p.size = textField(e, "size");
  // A depth of zero or less leaves depthM empty, which also drops the depth point from mergeScore.
  if (auto d = finiteField(e, "depthM"); d && *d > 0) p.depthM = *d;
  p.maxVessel = textField(e, "maxVessel");
  if (const Value* v = member(e, "restrict"); v && v->IsArray()) {
    for (const Value& r : v->GetArray())
      if (r.IsString() && r.GetStringLength() > 0) p.restrict.push_back(textOf(r));
  }
  p.source = textField(e, "source");
  if (const Value* v = member(e, "sameAs")) p.sameAs = truthy(*v);
  p.tz = textField(e, "tz");
  // A node id may be text or an integer, and integers become decimal text; any other type, such as
  // a fractional number, leaves node empty.
  if (const Value* v = member(e, "node")) {
    if (v->IsString()) p.node = textOf(*v);
    else if (v->IsInt64()) p.node = std::to_string(v->GetInt64());
    else if (v->IsUint64()) p.node = std::to_string(v->GetUint64());
  }
  if (const Value* v = member(e, "laneEnd"); v && v->IsArray() && v->Size() == 2) {
    const Value& la = (*v)[0];
    const Value& lo = (*v)[1];
    // Both members must be numbers and form a valid position, otherwise laneEnd stays empty.
    if (la.IsNumber() && lo.IsNumber() && geo::validPosition(la.GetDouble(), lo.GetDouble()))
      p.laneEnd = geo::LatLon{la.GetDouble(), lo.GetDouble()};
  }
  p.cutoff = textField(e, "cutoff");
  return p;
}

// The merge's preference for a cluster's representative.
double mergeScore(const Port& p) {
  // Worked: a non-position with size and depth scores 8 + 2 + 1 = 11, and a position record with
  // sameAs scores −0.5, so any non-position outranks every position.
  return (p.poi ? 0 : 8) + (p.size.empty() ? 0 : 2) + (p.depthM ? 1 : 0) + (p.maxVessel.empty() ? 0 : 1) -
         (p.sameAs ? 0.5 : 0);
}

// Names that differ only in case or surrounding spaces share a group; an all-space name gives an
// empty key and is never merged.
std::string groupKey(std::string_view name) { return lowerText(trimText(name)); }

// 1° grid cell of a position: latitude cell floor(lat), longitude cell floor of the longitude in
// −180…180, packed into one key.
int cellKey(int latCell, int lonCell) { return (latCell + 91) * 360 + (lonCell + 180); }
// The clamp folds a wrapped longitude of exactly 180 into cell 179.
int lonCellOf(double lon) {
  const int c = static_cast<int>(std::floor(geo::wrapLon(lon)));
  return std::clamp(c, -180, 179);
}
// Brings a cell index that ran past either edge back into −180…179, e.g. 181 → −179 and −181 →
// 179; the second modulo handles C++'s negative remainder.
int wrapLonCell(int c) { return ((c + 180) % 360 + 360) % 360 - 180; }

}  // namespace

int sizeRank(std::string_view size) {
  const std::string s = lowerText(size);
  // The comparison is made after lower-casing, so "Major" and "LARGE" both rank 5.
  if (s == "major" || s == "large") return 5;
  if (s == "medium") return 4;
  if (s == "minor") return 3;
  if (s == "small") return 2;
  if (s == "very small") return 1;
  return 0;
}

ParsedPorts parsePorts(std::string_view jsonText) {
  ParsedPorts out;
  rapidjson::Document doc;
  // Full precision reads coordinates to the nearest double, the iterative flag avoids recursion on
  // deep nesting, and encoding validation turns invalid UTF-8 into the "not valid JSON" error.
  doc.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
      jsonText.data(), jsonText.size());
  if (doc.HasParseError()) {
    out.error = "The port list is not valid JSON.";
    return out;
  }
  if (!doc.IsArray()) {
    out.error = "The port list is not a JSON array.";
    return out;
  }
  out.ports.reserve(doc.Size());
  std::unordered_map<std::string, bool> seen;
  seen.reserve(doc.Size());
  for (const Value& e : doc.GetArray()) {
    auto p = readPort(e);
    // An id is recorded only for usable records, so an invalid record does not block a later valid
    // one with the same id; among usable records, the second with an id is the one skipped.
    if (!p || !seen.emplace(p->id, true).second) {
      ++out.skipped;
      continue;
    }
    out.ports.push_back(std::move(*p));
  }
  out.ok = true;
  return out;
}

MergeResult mergeDuplicates(std::vector<Port> ports) {
  MergeResult out;
  const std::size_t n = ports.size();
  std::vector<std::string> keys(n);
  std::unordered_map<std::string, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = groupKey(ports[i].name);
    // Ports with an empty key stay out of groups and pass through unmerged below.
    if (!keys[i].empty()) groups[keys[i]].push_back(i);
  }
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> cluster;
  out.ports.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (keys[i].empty()) {
      out.ports.push_back(std::move(ports[i]));
      continue;
    }
    // A taken port was already placed in an earlier seed's cluster.
    if (taken[i]) continue;
    // i is the first port of its group not yet taken: it seeds a cluster of every later port of
    // the group within the radius of it (of the seed, not of each other).
    taken[i] = true;
    cluster.assign(1, i);
    for (std::size_t j : groups[keys[i]]) {
      if (j <= i || taken[j]) continue;
      // The test is ≤, so a port exactly kMergeRadiusNm from the seed still joins.
      if (geo::gcDistanceNm(ports[i].lat, ports[i].lon, ports[j].lat, ports[j].lon) <= kMergeRadiusNm) {
        taken[j] = true;
        cluster.push_back(j);
      }
    }
    if (cluster.size() == 1) {
      out.ports.push_back(std::move(ports[i]));
      continue;
    }
    std::size_t best = cluster[0];
    for (std::size_t m : cluster)
      if (mergeScore(ports[m]) > mergeScore(ports[best])) best = m;
    // The representative is a copy, so it carries the best member's id, and ports[best] stays
    // intact for the fills below.
    Port rep = ports[best];
    for (std::size_t m : cluster) {
      // A "network" member's locode replaces the representative's own even when it already has
      // one; the first such member in cluster order wins, and locodeSrc is cleared.
      if (ports[m].source == "network" && !ports[m].locode.empty()) {
        rep.locode = ports[m].locode;
        rep.locodeSrc.clear();
        break;
      }
    }
    // A field is filled only while it is still empty, so the first member in cluster order (seed
    // first, then input order) that has it supplies it; restrict is taken whole, not combined.
    for (std::size_t m : cluster) {
      const Port& p = ports[m];
      if (rep.locode.empty()) rep.locode = p.locode;
      if (rep.country.empty()) rep.country = p.country;
      if (!rep.depthM) rep.depthM = p.depthM;
      if (rep.maxVessel.empty()) rep.maxVessel = p.maxVessel;
      if (rep.size.empty()) rep.size = p.size;
      if (rep.restrict.empty()) rep.restrict = p.restrict;
    }
    for (std::size_t m : cluster)
      if (m != best) out.absorbed.emplace_back(ports[m].id, rep.id);
    out.ports.push_back(std::move(rep));
  }
  return out;
}

std::size_t fillCountries(std::vector<Port>& ports) {
  // Grid of the ports that have a country before any is filled: a filled country never spreads.
  std::unordered_map<int, std::vector<std::uint32_t>> grid;
  std::vector<std::uint32_t> missing;
  for (std::uint32_t i = 0; i < ports.size(); ++i) {
    const Port& p = ports[i];
    if (p.country.empty()) {
      missing.push_back(i);
    } else {
      grid[cellKey(static_cast<int>(std::floor(p.lat)), lonCellOf(p.lon))].push_back(i);
    }
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> fills;  // port ← donor
  for (std::uint32_t i : missing) {
    const Port& p = ports[i];
    const int cy = static_cast<int>(std::floor(p.lat));
    const int cx = lonCellOf(p.lon);
    // Longitude cells to either side so that the search reaches about one degree of latitude's
    // distance east and west: 1/cos(lat) cells, at most the whole circle.
    const double k = std::min(180.0, std::ceil(1 / std::max(0.01, std::cos(p.lat * geo::kDegToRad))));
    const int kx = static_cast<int>(k);
    const int from = 2 * kx + 1 > 360 ? -180 : -kx;
    const int to = 2 * kx + 1 > 360 ? 179 : kx;
    // Starting at the radius means only candidates strictly closer than kCountryFillRadiusNm
    // count, and on ties the first found in scan order stays.
    double bestNm = kCountryFillRadiusNm;
    std::optional<std::uint32_t> donor;
    // One cell row above and below is searched, since a degree of latitude is about 60 nm, more
    // than the fill radius.
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = from; dx <= to; ++dx) {
        auto it = grid.find(cellKey(cy + dy, wrapLonCell(cx + dx)));
        if (it == grid.end()) continue;
        for (std::uint32_t j : it->second) {
          const double d = geo::gcDistanceNm(p.lat, p.lon, ports[j].lat, ports[j].lon);
          if (d < bestNm) bestNm = d, donor = j;
        }
      }
    }
    if (donor) fills.emplace_back(i, *donor);
  }
  // Countries are written only after every search, and donors come from the grid built beforehand,
  // so ports filled here never act as donors.
  for (auto [i, j] : fills) ports[i].country = ports[j].country;
  return fills.size();
}

bool listOrderLess(const Port& a, const Port& b) {
  const std::string ka = collationKey(a.name);
  const std::string kb = collationKey(b.name);
  if (ka != kb) return ka < kb;
  // When collation keys are equal, the raw byte comparison and then the id make the order total.
  if (a.name != b.name) return a.name < b.name;
  return a.id < b.id;
}

const Port* PortList::findById(std::string_view id) const {
  auto it = byId.find(std::string(id));
  return it == byId.end() ? nullptr : &ports[it->second];
}

const Port* PortList::findByLocode(std::string_view locode) const {
  // Input is normalised like parsed records, so "nl rtm" finds NLRTM; a code that fails the shape
  // check returns null without a lookup.
  const std::string code = cleanLocode(locode);
  if (code.empty()) return nullptr;
  auto it = byLocode.find(code);
  return it == byLocode.end() ? nullptr : &ports[it->second];
}

const Port* PortList::find(std::string_view idOrLocode) const {
  // An id match wins over a locode match when a string could be both.
  if (const Port* p = findById(idOrLocode)) return p;
  return findByLocode(idOrLocode);
}

PortList buildPortList(std::vector<Port> input) {
  PortList list;
  list.inputRecords = input.size();
  MergeResult merged = mergeDuplicates(std::move(input));
  // Countries are filled after the merge, so the countries a representative gains from its cluster
  // already count as present.
  list.countriesFilled = fillCountries(merged.ports);

  // Sort once on precomputed collation keys.
  const std::size_t n = merged.ports.size();
  std::vector<std::string> sortKeys(n);
  for (std::size_t i = 0; i < n; ++i) sortKeys[i] = collationKey(merged.ports[i].name);
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // The order is the same as listOrderLess, but collation keys are computed once per port instead
  // of twice per comparison.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (sortKeys[a] != sortKeys[b]) return sortKeys[a] < sortKeys[b];
    const Port& pa = merged.ports[a];
    const Port& pb = merged.ports[b];
    if (pa.name != pb.name) return pa.name < pb.name;
    return pa.id < pb.id;
  });
  list.ports.reserve(n);
  for (std::uint32_t i : order) list.ports.push_back(std::move(merged.ports[i]));

  list.byId.reserve(n + merged.absorbed.size());
  list.byLocode.reserve(n);
  list.keys.resize(n);
  list.twin.assign(n, 0);
  std::unordered_map<std::string, std::vector<std::uint32_t>> sameFace;
  for (std::uint32_t i = 0; i < n; ++i) {
    const Port& p = list.ports[i];
    // emplace keeps the first port in list order when several share a locode.
    list.byId.emplace(p.id, i);
    if (!p.locode.empty()) list.byLocode.emplace(p.locode, i);
    if (p.poi) ++list.positions;

    PortKey& k = list.keys[i];
    const std::string name = lowerText(p.name);
    const std::string code = lowerText(p.locode);
    k.nameOff = static_cast<std::uint32_t>(list.keyText.size());
    k.nameLen = static_cast<std::uint32_t>(name.size());
    // nameLen counts bytes for slicing keyText, while nameChars counts characters for the length
    // term of the search score.
    k.nameChars = static_cast<std::uint32_t>(charCount(name));
    list.keyText += name;
    k.codeOff = static_cast<std::uint32_t>(list.keyText.size());
    k.codeLen = static_cast<std::uint32_t>(code.size());
    list.keyText += code;
    // Worked: a port with a locode, source "network" and size "major" gets 14 + 10 + 15 = 39.
    k.staticBonus = (p.locode.empty() ? 0 : 14) + (p.source == "network" ? 10 : 0) + 3 * sizeRank(p.size);

    std::string face = groupKey(p.name);
    // The 0x1f separator keeps fields apart, so ("ab", "c") and ("a", "bc") stay distinct. The
    // name is trimmed and lower case, but the locode and country are compared as stored.
    face += '\x1f';
    face += p.locode;
    face += '\x1f';
    face += p.country;
    sameFace[face].push_back(i);
  }
  for (const auto& [from, to] : merged.absorbed) {
    auto it = list.byId.find(to);
    // emplace does not replace an existing entry, and an absorbed id whose representative is not
    // found is dropped.
    if (it != list.byId.end()) list.byId.emplace(from, it->second);
  }
  // Every member of a shared face is flagged, not only the later ones.
  for (const auto& [face, members] : sameFace)
    if (members.size() > 1)
      for (std::uint32_t i : members) list.twin[i] = 1;
  return list;
}

LoadedPorts loadPortList(std::string_view jsonText) {
  LoadedPorts out;
  ParsedPorts parsed = parsePorts(jsonText);
  if (!parsed.ok) {
    out.error = std::move(parsed.error);
    return out;
  }
  const std::size_t records = parsed.ports.size() + parsed.skipped;
  out.list = buildPortList(std::move(parsed.ports));
  // Replaces the count set by buildPortList, so inputRecords also includes the records parsePorts
  // skipped.
  out.list.inputRecords = records;
  out.list.skippedRecords = parsed.skipped;
  out.ok = true;
  return out;
}

std::string groupedCount(std::size_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Worked: 14203 has five digits, so a comma goes before index 2, where three digits remain,
    // giving "14,203".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string portCountsText(const PortList& list) {
  const std::size_t total = list.ports.size();
  // The port count is the total less the poi records.
  return groupedCount(total) + " (" + groupedCount(total - list.positions) + " ports, " +
         groupedCount(list.positions) + " positions)";
}

std::string searchPlaceholder(const PortList& list) {
  return "Search " + groupedCount(list.ports.size()) + " ports\u2026";
}

}  // namespace korvanta::voyage

// Fixed tracks in the stored records: imported and edited routes as the session record and saved
// voyages keep them. A fixed route is stored as its positions (`w`), the names of its two ends
// (`n`), its compact route document (`x`) and, once edited, the compact edit record (`e`):
//
//   document entry  [name, radiusNm, xtdPortNm, xtdStbdNm, speedKn, speedMinKn, speedMaxKn, 1 (gc)]
//                   absent values null, numbers to 6 decimals, trailing nulls removed; an entry
//                   equal in values to the one before it is written [name, "="]
//   document        {w: [entry], s: route speed (when the document has one)}
//   edit record     {f: "p" | "f", o: [[lat, lon] | [lat, lon, 1]] (7 decimals), on, oh (3 decimals),
//                    l: lock bits (trailing zeros removed; absent when empty),
//                    k: original indices (absent when 0, 1, 2 … for every original point),
//                    e: locked ETAs (trailing zeros removed; absent when none)}
//
// Everything read back is checked: a part that fails makes the record (or that part) absent,
// never a half-read route.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/edit_waypoint.hpp"
#include "engine/voyage_router.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::voyage {

using Json = nlohmann::json;

// ---- route documents ----
// A route document as the page holds it: {speedKn?, wpts: [{name, lat, lon, radiusNm?,
// xtdPortNm?, xtdStbdNm?, speedKn?, speedMinKn?, speedMaxKn?, gc?}]}.

// The document of an edited list: every waypoint's name, position and radius, and from the second
// on its leg's XTD, speed, speed bounds (speedMaxKn at least the leg speed) and kind (only when gc).
Json documentOfWaypoints(std::span<const editor::EditWaypoint> wps);

Json compactDocument(const Json& doc);
// `x` read back against the stored positions: the document with the positions filled in, or none
// when the entry count differs, an entry is no list starting with a text, or "=" comes first.
std::optional<Json> readCompactDocument(const Json& x, std::span<const geo::LatLon> positions);

// ---- positions ----

// [lat, lon] pairs: from the document to 7 decimals when there is one, else the points to 6.
Json storedPositions(const Json* document, std::span<const geo::LatLon> points);
// Pairs outside ±90 / ±180 (or not numbers) are dropped; none when fewer than 2 remain.
std::optional<std::vector<geo::LatLon>> readPositions(const Json& w);

// ---- edit record ----

struct EditRecord {
  bool fromPlan = true;
  std::vector<unsigned> lock;       // per current waypoint
  std::vector<int> k;               // per current waypoint, editor::kAdded for an added one
  std::vector<std::int64_t> eta;    // per current waypoint, 0 where none
  editor::EditOrigin orig;
};

EditRecord editRecordOf(bool fromPlan, std::span<const editor::EditWaypoint> wps, const editor::EditOrigin& orig);
Json compactEdit(const EditRecord& e);
// None without a list `o`, with a point that is not numeric, or when the `k` count differs from
// `count`; `k` out of range becomes editor::kAdded, locks are masked to the three bits, and the
// ETA lock is cleared where no positive ETA is stored.
std::optional<EditRecord> readCompactEdit(const Json& e, std::size_t count);

// ---- back to waypoints and a track ----

struct DocumentDefaults {
  double radiusNm = 2;  // rtz.radiusNm
  double xtdNm = 2;     // rtz.xtdNm
  double speedKn = 14;  // the voyage speed
};

// The document's waypoints: radius defaulting to the radius setting on intermediates (0 at the
// ends), XTD to the XTD setting, speed the waypoint's (> 0), else the document's, else the voyage
// speed, gc from the second waypoint on; locks, `k` and ETAs from `edit` (identity `k` without).
editor::Waypoints waypointsOfDocument(const Json& doc, const EditRecord* edit, const DocumentDefaults& d);

// The stored parts {w, n, x} of a fixed route sailed the other way: positions reversed, the end
// names swapped, and the document reversed with each leg keeping its values travelled backwards
// (XTD port and starboard swapped). None when the positions do not read.
std::optional<Json> reversedFixed(const Json& stored, const DocumentDefaults& d);

// ---- signatures ----

// "e|" and the waypoint signature of an edited list (the first waypoint's leg fields, which mean
// nothing and are not stored, left out).
std::string editedSignature(std::span<const editor::EditWaypoint> wps);
// "i|" and each position as "lat,lon" with 5 decimals, joined by ";".
std::string importedSignature(std::span<const geo::LatLon> pts);

}  // namespace korvanta::voyage

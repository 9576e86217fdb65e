#include "zones/zone_objects.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "exchange/ascii_fold.hpp"
#include "zones/zone_time.hpp"

namespace korvanta::zones {
namespace {

constexpr std::size_t kNameChars = 63;
constexpr std::string_view kHraLabel = "Somali Basin / Gulf of Aden - former HRA (withdrawn 2023)";
constexpr std::array<std::string_view, 9> kTreatyLines{"eca-na-pac", "eca-na-atl", "eca-na-hi",  "eca-us-carib",    "eca-nseca",
                                                       "eca-baltic", "sa-baltic",  "sa-north-sea", "pssa-baltic-sea"};

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The attribution kind of a zone: B, H, K, P, T, then by category W, S, C, D, F, G, E1, E2, E3, A.
std::string_view kindOf(const RiskZone& z) {
  if (std::find(kTreatyLines.begin(), kTreatyLines.end(), z.id) != kTreatyLines.end()) return "B";
  if (startsWith(z.id, "deca-")) return "H";
  if (startsWith(z.id, "seca-kr-")) return "K";
  if (z.id == "whale-pa-gulf-of-panama") return "P";
  if (startsWith(z.id, "narw-gsl-")) return "T";
  const std::string& c = z.category;
  if (c == "speed-zone") return "W";
  if (c == "scrubber-ban") return "S";
  if (c == "war-risk") return "C";
  if (c == "warlike") return "D";
  if (c == "hra") return "F";
  if (c == "piracy") return "G";
  if (c == "vra") return z.id == "vra-mdat-gog" ? "E2" : "E1";
  if (c == "corridor") return "E3";
  return "A";
}

// The source before its first semicolon, "(not yet in effect)" removed, no spaces round slashes.
std::string reducedSource(const std::string& source) {
  std::string s = source.substr(0, source.find(';'));
  for (const std::string_view cut : {" (not yet in effect)", "(not yet in effect)"}) {
    for (std::size_t at; (at = s.find(cut)) != std::string::npos;) s.erase(at, cut.size());
  }
  for (std::size_t at; (at = s.find(" /")) != std::string::npos;) s.erase(at, 1);
  for (std::size_t at; (at = s.find("/ ")) != std::string::npos;) s.erase(at + 1, 1);
  return s;
}

std::string inEffect(const RiskZone& z) { return z.effective ? " (in effect " + zoneDateText(*z.effective) + ")" : ""; }

std::string exportName(const RiskZone& z) {
  std::string name = exchange::asciiFold(z.id == "hra-somalia" ? std::string(kHraLabel) : z.label);
  if (name.size() > kNameChars) name.resize(kNameChars);
  return name;
}

}  // namespace

std::string zoneDateText(const std::string& ymd) {
  if (ymd.size() != 10 || ymd[4] != '-' || ymd[7] != '-') return ymd;
  try {
    const int month = std::stoi(ymd.substr(5, 2)), day = std::stoi(ymd.substr(8, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return ymd;
    return fmt::format("{} {} {}", day, monthAbbr(month), ymd.substr(0, 4));
  } catch (const std::exception&) {
    return ymd;
  }
}

std::string shortAttribution(const RiskZone& z) {
  const std::string_view k = kindOf(z);
  if (k == "B") return z.id == "pssa-baltic-sea" ? "Treaty lines; coast VLIZ CC BY 4.0, mod. Korvanta" : "IMO limits; coast VLIZ CC BY 4.0, mod. Korvanta";
  if (k == "C") return "JWC JWLA-035 16Sep26. Korvanta drawing, planning only";
  if (k == "D") return "IBF list 1Oct26, ends 22Oct26. Korvanta drawing";
  if (k == "E1") return "UKMTO VRA (chart Q6099). Korvanta box, planning only";
  if (k == "E2") return "MDAT-GoG VRA (chart Q6114). Korvanta box, planning only";
  if (k == "E3") return "IRTC per IMO SN.1/Circ.281. Korvanta drawing";
  if (k == "F") return "FORMER HRA 2019, withdrawn 2023. Korvanta, ref only";
  if (k == "G") return "Korvanta estimate (IMB/ReCAAP data). Not official";
  if (k == "H") return "China MOT DECA scheme 2018. Korvanta drawing";
  if (k == "K") return "Korea MOF SECA notice. Korvanta drawing";
  if (k == "W") return "NOAA SMA, 50 CFR 224.105. Simplified by Korvanta";
  if (k == "P") return "IMO TSS note, ACP Advisory A-24-2026. Korvanta drawing";
  if (k == "T") return "Canada NARW Interim Order 2026. Korvanta drawing";
  if (k == "S") return "MPA port limits (S 215/2010). Korvanta drawing";
  return "IMO " + reducedSource(z.source) + ". Korvanta drawing, planning only";
}

std::string longAttribution(const RiskZone& z) {
  const std::string_view k = kindOf(z);
  if (k == "B") {
    std::string s = z.id == "pssa-baltic-sea"
                        ? "Limits as in the IMO instrument" + inEffect(z) +
                              ": the Baltic Sea east of the parallel of the Skaw, Russian waters excluded along the maritime boundaries."
                        : "Seaward limits as printed in the IMO instrument" + inEffect(z) + ".";
    s += " Coast from the Marine Regions ECA layer (Flanders Marine Institute, CC BY 4.0), modified by Korvanta (islands removed, simplified).";
    if (z.id == "sa-baltic" || z.id == "pssa-baltic-sea") s += " Outline reused from eca-baltic.";
    if (z.id == "sa-north-sea") s += " Outline reused from eca-nseca.";
    return s + " No legal value; planning only.";
  }
  if (k == "C")
    return "Restated from the Joint War Committee listed areas circular JWLA-035 (16 Sep 2026). Territorial-sea exclusions are "
           "approximate 12 nm bands. An insurance listing, not a navigational area. Planning only.";
  if (k == "D")
    return "Restated from the IBF list of designated risk areas of 1 Oct 2026, valid until 22 Oct 2026. Designations expire; "
           "check the current list. Planning only.";
  if (k == "E1")
    return "UKMTO Voluntary Reporting Area (Indian Ocean / Red Sea): Suez, 10S, 78E, as published by UKMTO and MSCIO. The "
           "authoritative extent is ADMIRALTY chart Q6099. Simplified box drawn by Korvanta; not a UKHO or UKMTO product. Planning only.";
  if (k == "E2")
    return "MDAT-GoG Voluntary Reporting Area (Gulf of Guinea). The authoritative extent is ADMIRALTY chart Q6114 / SHOM 8801CSD. "
           "Simplified box drawn by Korvanta; not a UKHO, SHOM or MDAT-GoG product. Planning only.";
  if (k == "E3")
    return "Internationally Recommended Transit Corridor (Gulf of Aden), lane limits per IMO SN.1/Circ.281 and MSCIO. Drawn by "
           "Korvanta. Planning only.";
  if (k == "F")
    return "Former industry High Risk Area: limits of 1 May 2019, reduced 1 Sep 2021, withdrawn 1 Jan 2023. Historical reference only.";
  if (k == "G")
    return "Approximate hotspot informed by public ICC-IMB and ReCAAP reporting. Not official or endorsed by either. Planning only.";
  if (k == "H")
    return "China Domestic Emission Control Area per the Ministry of Transport scheme of 30 Nov 2018; coastline from Natural Earth. "
           "Planning only.";
  if (k == "K") return "Korean national SECA (0.10% S) per the Special Act on air quality in port areas, Art. 10" + inEffect(z) + ". Planning only.";
  if (k == "W")
    return "North Atlantic right whale Seasonal Management Area, 50 CFR 224.105" + inEffect(z) +
           ": 10 knots or less in season for vessels 65 ft and over. The CFR text is the legal definition. Planning only.";
  if (k == "P")
    return "Gulf of Panama scheme: seasonal 10-knot restriction 1 Aug to 30 Nov north of 8°00'N in both lanes; outline cut at 8N. "
           "Planning only.";
  if (k == "T")
    return "Right whale static zone of the 2026 Interim Order for the Gulf of St. Lawrence" + inEffect(z) +
           ": 10 knots for vessels over 13 m, 22 Apr to 15 Nov 2026; dynamic zones A-E cut out. Planning only.";
  if (k == "S")
    return "Singapore port limits (79 positions, WGS84); open-loop scrubber wash water prohibited from 1 Jan 2020. Planning only.";
  return "Boundary restated from IMO " + z.source + inEffect(z) +
         ". Coordinates as adopted by the IMO; coastline sides drawn by Korvanta from Natural Earth (public domain). Not an IMO "
         "product; not endorsed by the IMO. Planning only - not for navigation. Check the current MARPOL text and MEPC.1/Circ.778.";
}

ZoneObjects zoneChartObjects(const RiskZoneSet& set, const std::vector<std::size_t>& chosen) {
  ZoneObjects out;
  std::vector<std::size_t> list = chosen;
  if (list.empty()) {
    for (std::size_t i = 0; i < set.zones.size(); ++i) list.push_back(i);
  }
  for (const std::size_t i : list) {
    if (i >= set.zones.size()) continue;
    const RiskZone& z = set.zones[i];
    if (z.category == "corridor") {
      out.skipped.emplace_back(z.id, kCorridorSkipped);
      continue;
    }
    const ZoneCategory* cat = zoneCategory(z.category);
    const std::string name = exportName(z);
    std::vector<std::string> lines{name, std::string(cat->description) + "."};
    if (!z.source.empty()) lines.push_back("Source: " + z.source + ".");
    if (z.effective) lines.push_back("In effect " + zoneDateText(*z.effective) + ".");
    if (z.category == "warlike")
      lines.push_back(fmt::format("IBF list of {}, valid until {}.", zoneDateText(kWarlikeListed), zoneDateText(kWarlikeEnds)));
    if (!z.annexes.empty()) {
      std::string a;
      for (const std::string& x : z.annexes) a += (a.empty() ? "" : " / ") + x;
      lines.push_back("MARPOL Annex " + a + ".");
    }
    lines.insert(lines.end(), {"", longAttribution(z), kZoneClosingLine});
    std::string note;
    for (const std::string& l : lines) note += (note.empty() ? "" : "\n") + l;

    // Without a current boundary-line table the rings are the boundary: one area each.
    out.stale.push_back(z.id);
    std::vector<std::vector<geo::LonLat>> areas;
    for (const ZoneRing& r : z.rings) {
      std::vector<geo::LonLat> pts = r.pts;
      if (pts.size() > 1 && pts.front() == pts.back()) pts.pop_back();
      if (pts.size() >= 3) areas.push_back(std::move(pts));
    }
    for (std::size_t k = 0; k < areas.size(); ++k) {
      ZoneChartObject o;
      o.area = true;
      o.points = std::move(areas[k]);
      o.warningId = z.id;
      o.name = o.label = name;
      o.title = cat->description;
      o.note = note;
      if (z.category == "warlike") o.cancels = kWarlikeEnds;
      o.series = z.category;
      o.danger = z.category == "piracy" || z.category == "hra" || z.category == "war-risk" || z.category == "warlike";
      o.summary = shortAttribution(z);
      if (areas.size() > 1) o.part = std::pair{static_cast<int>(k), static_cast<int>(areas.size())};
      out.objects.push_back(std::move(o));
    }
  }
  return out;
}

}  // namespace korvanta::zones

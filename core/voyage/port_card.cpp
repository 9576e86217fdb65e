/*
 * Builds a PortCard from a Port, the optional facility table and the settings, and renders it as
 * text lines. portCard gathers the facts, splits the port's facilities into pilot and terminal
 * lists with facilityList, and adds the notes from laneMessage and draftMessage; portCardLines
 * only reads the finished card. Facility entries keep pointers into the table's facilities, so the
 * table must outlive the card.
 */
#include "voyage/port_card.hpp"

#include <fmt/format.h>

#include "geo/coord_text.hpp"
#include "voyage/countries.hpp"
#include "voyage/name_text.hpp"

namespace korvanta::voyage {

namespace {

// A number as the page prints it: the shortest text that reads back as the same value
// (12 → "12", 12.5 → "12.5").
std::string numberText(double v) { return fmt::format("{}", v == 0 ? 0.0 : v); }

// Keeps, in table order, only the facilities whose isPilot equals `pilots`; only terminals can be
// dimmed, and the heading counts the kept entries.
CardFacilityList facilityList(std::span<const Facility> own, bool pilots, std::string_view vesselType) {
  CardFacilityList list;
  for (const Facility& f : own) {
    if (f.isPilot() != pilots) continue;
    list.entries.push_back({&f, facilityChips(f), !pilots && dimmedForVessel(f, vesselType)});
  }
  list.heading = std::string(pilots ? "Pilot stations" : "Terminals") + " \u00b7 " + std::to_string(list.entries.size());
  list.buttonTitle = pilots ? "Set this pilot station as the stop" : "Set this terminal as the stop";
  return list;
}

}  // namespace

std::string sizeText(std::string_view size) {
  std::string s = lowerText(trimText(size));
  // Only an ASCII first letter is capitalised: "  VERY SMALL " gives "Very small".
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 32);
  return s;
}

CardNote laneMessage(const Port& port, std::string_view title, geo::DistanceUnit unit) {
  // A cutoff outranks a lane end; with neither, the note stays NoteLevel::None.
  if (!port.cutoff.empty())
    return {NoteLevel::Alert, fmt::format("No sea route reaches {}: Korvanta has no sea lanes on the {}.", title,
                                          port.cutoff)};
  if (port.laneEnd) {
    const double nm = geo::gcDistanceNm(port.lat, port.lon, port.laneEnd->lat, port.laneEnd->lon);
    return {NoteLevel::Caution, fmt::format("Sea lanes end {} from {}; the route and distance stop there.",
                                            geo::distanceText(nm, unit), title)};
  }
  return {};
}

CardNote draftMessage(const Port& port, double draftM) {
  // The negated test also turns the check off for a NaN draft.
  if (!port.depthM || !(draftM > 0)) return {};
  const double depth = *port.depthM;
  if (depth < draftM)
    return {NoteLevel::Alert,
            fmt::format("Charted {} m is less than your {} m draft", numberText(depth), numberText(draftM))};
  // Depth 10 m, draft 9.5 m: not below 9.5 but below 10.45, so the caution reads "Only 0.5 m under
  // your 9.5 m draft".
  if (depth < 1.1 * draftM)
    return {NoteLevel::Caution, fmt::format("Only {} m under your {} m draft", geo::fixedText(depth - draftM, 1),
                                            numberText(draftM))};
  return {};
}

PortCard portCard(const Port& port, const FacilityTable* facilities, const settings::Settings& settings) {
  PortCard card;
  // A poi gets no flag and shows its position as a fact instead.
  card.flagCode = port.poi ? std::string() : flagCode(port.locode, port.country);
  card.name = port.name;
  card.positionTag = port.poi;
  const std::string country = countryName(port.locode, port.country);
  card.countryLine = country;
  card.locode = port.locode;

  // Empty values are skipped, so a fact appears only for data the port has.
  auto fact = [&](std::string_view label, std::string value) {
    if (!value.empty()) card.facts.push_back({std::string(label), std::move(value)});
  };
  if (port.poi) fact("Position", geo::positionText(port.lat, port.lon, geo::coordFormatOf(settings.coords)));
  fact("Country", country);
  fact("UN/LOCODE", port.locode);
  fact("Port size", sizeText(port.size));
  if (port.depthM) fact("Max depth", numberText(*port.depthM) + " m");
  fact("Max vessel", port.maxVessel);
  std::string limits;
  // Codes are joined with ", " and underscores become spaces: {"a_b", "c"} gives "a b, c".
  for (const std::string& code : port.restrict) {
    if (!limits.empty()) limits += ", ";
    for (char c : code) limits += c == '_' ? ' ' : c;
  }
  fact("Entry limits", limits);

  std::span<const Facility> own = facilities ? facilities->forPort(port.id) : std::span<const Facility>();
  card.pilots = facilityList(own, true, settings.vessel.type);
  card.terminals = facilityList(own, false, settings.vessel.type);
  card.lane = laneMessage(port, port.name, geo::distanceUnitOf(settings.units));
  card.draft = draftMessage(port, settings.vessel.draftM);
  return card;
}

std::vector<std::string> portCardLines(const PortCard& card) {
  std::vector<std::string> lines;
  lines.push_back(card.name + (card.positionTag ? "  [position]" : ""));
  if (!card.flagCode.empty()) lines.push_back("Flag: " + card.flagCode);
  if (!card.countryLine.empty() || !card.locode.empty()) {
    std::string line = card.countryLine;
    if (!card.locode.empty()) line += (line.empty() ? "" : "  ") + std::string("[") + card.locode + "]";
    lines.push_back(line);
  }
  // Printed only when every fact was empty.
  if (card.facts.empty()) lines.emplace_back(kNoFacts);
  for (const CardFact& f : card.facts) lines.push_back(f.label + ": " + f.value);
  // Pilot stations come before terminals; an empty list prints nothing, heading included.
  for (const CardFacilityList* list : {&card.pilots, &card.terminals}) {
    if (list->entries.empty()) continue;
    lines.push_back(list->heading);
    for (const CardFacility& e : list->entries) {
      std::string line = "  " + e.facility->name;
      for (std::string_view chip : e.chips) line += std::string(" [") + std::string(chip) + "]";
      if (e.dimmed) line += "  (not for your vessel type)";
      lines.push_back(std::move(line));
    }
  }
  auto note = [&](const CardNote& n) {
    if (n.level == NoteLevel::None) return;
    lines.push_back(std::string(n.level == NoteLevel::Alert ? "Alert: " : "Caution: ") + n.text);
  };
  note(card.lane);
  note(card.draft);
  // The footer closes every card, after any notes.
  lines.push_back(card.footer);
  return lines;
}

}  // namespace korvanta::voyage

// The port card: the chart pop-up of one port with its flag, facts, facility lists, lane and draft
// messages, as plain data for the page (and as text for the command-line tool).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "geo/coord_text.hpp"
#include "settings/settings.hpp"
#include "voyage/facilities.hpp"
#include "voyage/ports.hpp"

namespace korvanta::voyage {

struct CardFact {
  std::string label;  // "Position", "Country", "UN/LOCODE", "Port size", "Max depth", …
  std::string value;
};

struct CardFacility {
  const Facility* facility = nullptr;
  std::vector<std::string_view> chips;  // kind labels
  bool dimmed = false;                  // class "off": not a kind the user's vessel type uses
};

struct CardFacilityList {
  std::string heading;       // "Pilot stations · <n>" / "Terminals · <n>"
  std::string buttonTitle;   // "Set this pilot station as the stop" / "Set this terminal as the stop"
  std::vector<CardFacility> entries;
};

enum class NoteLevel { None, Caution, Alert };

struct CardNote {
  NoteLevel level = NoteLevel::None;
  std::string text;
};

inline constexpr std::string_view kNoFacts = "No further details on file.";
inline constexpr std::string_view kCardFooter =
    "For planning only. Confirm with your ENCs onboard or port authorities.";

struct PortCard {
  std::string flagCode;     // empty: no flag (always for a `poi`)
  std::string name;
  bool positionTag = false;  // "position" tag of a `poi`
  std::string countryLine;
  std::string locode;        // badge; empty for none
  std::vector<CardFact> facts;  // empty: show kNoFacts
  CardFacilityList pilots;      // entries empty: not shown
  CardFacilityList terminals;
  CardNote lane;   // alert for `cutoff`, caution for `laneEnd`
  CardNote draft;  // against the vessel draft setting
  std::string footer = std::string(kCardFooter);
};

// "Very small" for "VERY SMALL": the size as the card shows it.
std::string sizeText(std::string_view size);

// The lane message of a stop (a port here): for `cutoff` "No sea route reaches <title>: Korvanta
// has no sea lanes on the <cutoff>." (alert); for `laneEnd` "Sea lanes end <distance> from <title>;
// the route and distance stop there." (caution), the distance in the user's unit.
CardNote laneMessage(const Port& port, std::string_view title, geo::DistanceUnit unit);

// The draft check against `draftM` (0 = off): depth < draft is an alert "Charted <depth> m is less
// than your <draft> m draft"; depth < 1.1 × draft a caution "Only <depth − draft, 1 decimal> m
// under your <draft> m draft".
CardNote draftMessage(const Port& port, double draftM);

// The card of one port. `facilities` may be null (table not loaded or failed).
PortCard portCard(const Port& port, const FacilityTable* facilities, const settings::Settings& settings);

// The card as plain text lines, one fact or entry per line (the command-line tool prints these).
std::vector<std::string> portCardLines(const PortCard& card);

}  // namespace korvanta::voyage

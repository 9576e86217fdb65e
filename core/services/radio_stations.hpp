// NAVTEX and MF/HF DSC coast stations: the two shipped station lists (navtex.json, dsc.json),
// the band filter, the NAVTEX reach and colours, the DSC answer rate with its colour and words,
// the station cards' texts, and the stations in reach along a route.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::services {

struct Attribution {
  std::string text, licence, url;
};

struct NavtexService {
  double f = 518;             // kHz
  std::string b;              // B1 letter
  std::string t;              // transmission times (UTC) as published
  bool tx = false;            // the times are not the usual slot for this letter
  std::optional<double> r;    // declared range, nm
  std::string lg;             // language
  std::string st;             // status; empty when the list does not publish one
  std::string sd;             // date of the status
  int sa = 0;                 // attribution index of the status source (0 none)
  std::string sn;             // note
};

struct NavtexStation {
  std::string n, c, na;
  double la = 0, lo = 0;
  std::vector<NavtexService> sv;
};

struct NavtexList {
  std::string generated;
  std::vector<Attribution> attribution;
  std::vector<int> credits;
  std::vector<NavtexStation> stations;
};

struct DscStation {
  std::string n, c, m;
  double la = 0, lo = 0;
  std::string pq;                   // "imo" or "crowd"
  std::optional<int> k, ok;         // test calls counted, answered
  std::vector<double> bb;           // kHz it answered on
  bool mf = false;
  std::string hf, w;
  bool automated = false;
  std::optional<double> pb;         // the operator's test-call frequency, kHz
};

struct DscWindow {
  std::string from, to;
  int receivers = 0, calls = 0;
  double hours = 0;
};

struct DscList {
  std::string generated;
  std::vector<Attribution> attribution;
  std::vector<int> credits;
  std::optional<DscWindow> window;
  std::vector<DscStation> stations;
};

// Reading: none with `error` set to "The NAVTEX station list is not valid JSON." (or "… has no
// station list.") and the same for "The DSC coast station list …". Stations without a finite
// position are skipped.
std::optional<NavtexList> parseNavtexList(std::string_view json, std::string* error = nullptr);
std::optional<DscList> parseDscList(std::string_view json, std::string* error = nullptr);

// ---- NAVTEX ----

// The label of a status ("On air", …; "Status unknown" for "unknown"); for a service without a
// status, "Status not published in the shipped list".
std::string statusLabel(std::string_view status);
bool serviceLive(const NavtexService& s);

enum class NavtexBand { Intl, Local, Both };
std::optional<NavtexBand> navtexBandOf(std::string_view text);
// The station with only the services of the band, or none when none remain.
std::optional<NavtexStation> filterBand(const NavtexStation& s, NavtexBand band);

inline constexpr double kDefaultReachNm = 150;
// The largest declared range of the live services, or 150 nm when none has one.
double reachNm(const NavtexStation& s);
// Whether the reach comes from a declared range.
bool reachDeclared(const NavtexStation& s);

struct ColourPair {
  std::string_view night, day;
};
extern const std::array<ColourPair, 17> kNavtexPalette;
// The palette index of each station (see the colouring rule: neighbours by distance over the sum
// of reaches below 1.6, most-connected first, the colour farthest from coloured neighbours, ties
// by least use).
std::vector<int> navtexColours(const std::vector<NavtexStation>& stations);

// "518 kHz · international", "490 kHz · national", "4209.5 kHz · HF", else "<f> kHz".
std::string frequencyLabel(double khz);
// The B1 letters grouped by frequency: "A B · C".
std::string b1Label(const NavtexStation& s);
// "NAVTEX · <country> · NAVAREA <na>".
std::string navtexSubtitle(const NavtexStation& s);
inline constexpr std::string_view kNavtexCaution = "For planning only. Stations change — check the current NAVAREA warnings.";
inline constexpr std::string_view kNotPublished = "not published in the shipped list";
// "NAVTEX stations: " + the credited attributions joined by "; ".
std::string navtexCredits(const NavtexList& list);

// ---- DSC ----

// ok / k when counted; automated 0.9; an operator frequency 0.35; else none (not measured).
std::optional<double> answerRate(const DscStation& s);
// The ramp colour of a rate ("#8496ad" when not measured).
std::string rateColour(std::optional<double> rate);
// "Always answers (automated)", "Answers on <pb> kHz, per the operator", "Not measured", or by
// rate "Usually answers", "Often answers", "Sometimes answers", "Rarely answered".
std::string rateWords(const DscStation& s);
// The name without its bracketed part, and the bracketed part.
std::string dscName(const DscStation& s);
std::string dscDescription(const DscStation& s);

// ---- Along a route ----

struct StationOnRoute {
  std::size_t station = 0;   // index into the list
  std::size_t firstPos = 0;  // the first route position in reach (route order)
  double nearestNm = 0;      // least distance from the station to the route
  double reachNm = 0;
  bool declared = false;     // the reach is a declared range
};

// The stations whose reach meets the route (given as [longitude, latitude] positions, joined by
// great-circle legs), in the order the route meets them. NAVTEX stations are filtered to the band
// first; a DSC station's reach is `dscReachNm` (the list publishes none).
std::vector<StationOnRoute> navtexOnRoute(const NavtexList& list, const std::vector<geo::LonLat>& coords, NavtexBand band);
std::vector<StationOnRoute> dscOnRoute(const DscList& list, const std::vector<geo::LonLat>& coords, double dscReachNm);

}  // namespace korvanta::services

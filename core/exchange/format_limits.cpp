#include "exchange/format_limits.hpp"

#include <array>
#include <initializer_list>

namespace korvanta::exchange {
namespace {

FormatLimits limits(std::string_view who, std::string_view source) {
  FormatLimits l;
  l.who = who;
  l.source = source;
  return l;
}

FormatLimits rtzLimits(std::string_view source) {
  FormatLimits l = limits("the RTZ standard", source);
  l.xtdNm = l.radiusNm = Range{0, 9.99};
  return l;
}

FormatLimits jrcLimits(std::string_view source) {
  FormatLimits l = limits("JRC ECDIS", source);
  l.maxWpts = 511;
  l.xtdNm = Range{0.01, 5};
  l.radiusNm = Range{0.01, 9.99};
  l.speedKn = Range{1, 99.9};
  l.keepLastRadius = true;
  return l;
}

bool isOneOf(std::string_view id, std::initializer_list<std::string_view> ids) {
  for (std::string_view x : ids) {
    if (x == id) return true;
  }
  return false;
}

}  // namespace

FormatLimits formatLimits(std::string_view id) {
  if (isOneOf(id, {"rtz", "mecysRtz"})) return rtzLimits("RTZ 1.0 schema: radius and XTD below 10.0 nm (maxExclusive 10)");
  if (id == "furuno3000") {
    FormatLimits l = rtzLimits("RTZ 1.0 schema; Furuno FMD-3005/3200/3300 operator's manual OME-44730-S4 §9.1");
    l.maxWpts = 1000;
    l.maxWptsWords = "Furuno FMD takes at most 1,000";
    return l;
  }
  if (isOneOf(id, {"furuno", "ascii", "asciiAsym", "csv"})) {
    FormatLimits l = limits("Furuno FMD", "Furuno FMD-3005/3200/3300 operator's manual OME-44730-S4 §9.1 (1,000 waypoints per route)");
    l.maxWpts = 1000;
    if (id != "csv") l.radiusStepNm = 0.1;
    return l;
  }
  if (id == "furunoGpx") {
    FormatLimits l = limits("Furuno GP-170", "Furuno GP-170 operator's manual OME-44820 §4.1.1 (XTL and arrival radius "
                                             "0.001-9.999 NM, 1,000 waypoints a route)");
    l.maxWpts = 1000;
    l.xtdNm = l.radiusNm = Range{0.001, 9.999};
    l.keepLastRadius = true;
    return l;
  }
  if (id == "jrcCsv") {
    FormatLimits l = jrcLimits("JRC JAN-7201S/9201S function manual §7.6.2 p. 7-24 (XTL 0.01-5.00 nm, radius "
                               "0.01-9.99 nm, speed 1.0-99.9 kn) and §7.12 p. 7-73 (511 waypoints)");
    l.turnRadiusMinNm = 0.1;
    return l;
  }
  if (isOneOf(id, {"jrcRtm", "jrcRtn", "jrcRta"})) {
    return jrcLimits("JRC JAN-7201S/9201S function manual §7.6.2 and §7.12, borrowed for .rtn and .rta");
  }
  if (id == "sperry") {
    FormatLimits l = limits("Sperry VisionMaster", "VisionMaster FT Ship's Manual Vol. 2 (off-track limit at most 9,999 m, 5.39 nm)");
    l.xtdNm = Range{0, 5.39};
    return l;
  }
  if (id == "nacos") {
    FormatLimits l = limits("NACOS Platinum", "ECDISPILOT Platinum operating instructions §5.3.2 (turning radius at most 3 NM)");
    l.radiusNm = Range{0, 3};
    return l;
  }
  if (id == "totem") {
    FormatLimits l = limits("TOTEM", "the TOTEM CSV's fixed 299-row table");
    l.maxWpts = 299;
    l.maxWptsWords = "a TOTEM route file holds at most 299";
    return l;
  }
  if (id == "rt4") {
    FormatLimits l = limits("iSailor", "the .rt4 defaults element (one turn radius for the route)");
    l.routeWideRadius = true;
    return l;
  }
  return {};
}

bool carriesNoRadius(std::string_view formatId) {
  return isOneOf(formatId, {"csv", "kml", "admiralty", "eglobeCb", "spos", "chartPilot", "bonVoyage", "maxSeaWpt"});
}

}  // namespace korvanta::exchange

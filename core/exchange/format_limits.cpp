#include "exchange/format_limits.hpp"

#include <array>

namespace korvanta::exchange {
namespace {

struct Row {
  std::array<std::string_view, 3> ids;
  FormatLimits limits;
};

const std::array<Row, 11>& rows() {
  static const std::array<Row, 11> table{{
      {{"rtz", "mecysRtz"},
       {.who = "the RTZ standard", .xtdNm = Range{0, 9.99}, .radiusNm = Range{0, 9.99},
        .source = "RTZ 1.0 schema: radius and XTD below 10.0 nm (maxExclusive 10)"}},
      {{"furuno3000"},
       {.who = "the RTZ standard", .maxWpts = 1000, .maxWptsWords = "Furuno FMD takes at most 1,000",
        .xtdNm = Range{0, 9.99}, .radiusNm = Range{0, 9.99},
        .source = "RTZ 1.0 schema; Furuno FMD-3005/3200/3300 operator's manual OME-44730-S4 §9.1 (1,000 waypoints)"}},
      {{"furuno", "ascii", "asciiAsym"},
       {.who = "Furuno FMD", .maxWpts = 1000, .radiusStepNm = 0.1,
        .source = "Furuno FMD-3005/3200/3300 operator's manual OME-44730-S4 §9.1 (1,000 waypoints per route)"}},
      {{"csv"}, {.who = "Furuno FMD", .maxWpts = 1000, .source = "Furuno OME-44730-S4 §9.1"}},
      {{"furunoGpx"},
       {.who = "Furuno GP-170", .maxWpts = 1000, .xtdNm = Range{0.001, 9.999}, .radiusNm = Range{0.001, 9.999},
        .keepLastRadius = true,
        .source = "Furuno GP-170 operator's manual OME-44820 §4.1.1 (XTL and arrival radius 0.001-9.999 NM, 1,000 waypoints)"}},
      {{"jrcCsv"},
       {.who = "JRC ECDIS", .maxWpts = 511, .xtdNm = Range{0.01, 5}, .radiusNm = Range{0.01, 9.99},
        .speedKn = Range{1, 99.9}, .keepLastRadius = true, .turnRadiusMinNm = 0.1,
        .source = "JRC JAN-7201S/9201S function manual §7.6.2 p. 7-24 and §7.12 p. 7-73 (511 waypoints)"}},
      {{"jrcRtm", "jrcRtn", "jrcRta"},
       {.who = "JRC ECDIS", .maxWpts = 511, .xtdNm = Range{0.01, 5}, .radiusNm = Range{0.01, 9.99},
        .speedKn = Range{1, 99.9}, .keepLastRadius = true,
        .source = "JRC JAN-7201S/9201S function manual §7.6.2 and §7.12, borrowed for .rtn and .rta"}},
      {{"sperry"},
       {.who = "Sperry VisionMaster", .xtdNm = Range{0, 5.39},
        .source = "VisionMaster FT Ship's Manual Vol. 2 (off-track limit at most 9,999 m, 5.39 nm)"}},
      {{"nacos"},
       {.who = "NACOS Platinum", .radiusNm = Range{0, 3},
        .source = "ECDISPILOT Platinum operating instructions §5.3.2 (turning radius at most 3 NM)"}},
      {{"totem"},
       {.who = "TOTEM", .maxWpts = 299, .maxWptsWords = "a TOTEM route file holds at most 299",
        .source = "the TOTEM CSV's fixed 299-row table"}},
      {{"rt4"}, {.who = "iSailor", .routeWideRadius = true, .source = "the .rt4 defaults element (one turn radius)"}},
  }};
  return table;
}

}  // namespace

FormatLimits formatLimits(std::string_view formatId) {
  for (const Row& r : rows()) {
    for (std::string_view id : r.ids) {
      if (!id.empty() && id == formatId) return r.limits;
    }
  }
  return {};
}

bool carriesNoRadius(std::string_view formatId) {
  constexpr std::array<std::string_view, 8> ids{"csv", "kml", "admiralty", "eglobeCb",
                                               "spos", "chartPilot", "bonVoyage", "maxSeaWpt"};
  for (std::string_view id : ids) {
    if (id == formatId) return true;
  }
  return false;
}

}  // namespace korvanta::exchange

// The RTZ writers: the standard IEC 61174 RTZ 1.0 route file and two ECDIS dialects of it
// (MECys, with a default waypoint; Furuno 3000, with Furuno extension blocks). Each writes a
// fitted ExportRoute as fixed text lines, UTF-8 with LF line ends.
//
// Number forms: r6/lon6 (ascii_fold.hpp) in the standard file; fixed decimals in the dialects;
// a longitude of 180 is always written as −180.
#pragma once

#include <string>
#include <string_view>

#include "exchange/export_route.hpp"

namespace korvanta::exchange {

inline constexpr std::string_view kRtz10Namespace = "http://www.cirm.org/RTZ/1/0";
inline constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

struct RtzVessel {
  std::string name;  // vessel.name; written when its folded form holds a letter or digit
  std::string mmsi;  // vessel.mmsi; written when it is exactly nine digits
};

// The standard file. `route.name` is written as the routeName as it is (already a file-name-safe
// text); waypoint names of a planned route are written only on inserted waypoints.
std::string writeRtz(const ExportRoute& route, const RtzVessel& vessel = {});
// The MECys dialect: TAB indents, no final line end.
std::string writeMecysRtz(const ExportRoute& route);
// The Furuno 3000 dialect.
std::string writeFuruno3000Rtz(const ExportRoute& route);

}  // namespace korvanta::exchange

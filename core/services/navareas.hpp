// NAVAREA limits (navareas.json): the areas with their coordinators, label positions and
// outlines, the areas a route runs through in route order, and the texts of an area's card.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geodesy.hpp"

namespace korvanta::services {

struct Navarea {
  std::string id;           // the numeral, "I" … "XXI"
  std::string coordinator;
  int c = 0;                // colour index (modulo 5)
  geo::LonLat at;           // label position
  std::vector<std::vector<std::vector<geo::LonLat>>> polys;  // polygons of rings
};

// The area fill colour of a colour index.
std::string_view navareaColour(int c);

// Reads navareas.json; none with `error` "The NAVAREA limits are not valid JSON." or "The NAVAREA
// limits have no areas.".
std::optional<std::vector<Navarea>> parseNavareas(std::string_view json, std::string* error = nullptr);

// Whether the position lies inside the area (ray casting, the longitude normalised to
// −180 … 180 and also tried shifted by ±360° for rings written past the meridian; inside any ring
// of any polygon).
bool inNavarea(const Navarea& a, double lat, double lon);

struct NavareaOnRoute {
  std::size_t area = 0;      // index into the areas
  std::size_t firstPos = 0;  // the first route position inside it
};
// The areas the route's positions lie in, in the order the route first enters them (only the
// positions are tested, not the legs between them).
std::vector<NavareaOnRoute> navareasOnRoute(const std::vector<Navarea>& areas, const std::vector<geo::LonLat>& coords);

// Card texts: "NAVAREA <id>" and "Coordinator: <coordinator>".
std::string navareaTitle(const Navarea& a);
std::string navareaCoordinatorLine(const Navarea& a);

}  // namespace korvanta::services

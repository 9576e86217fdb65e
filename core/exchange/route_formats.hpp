// The route format catalogue: every route file the planner writes and reads, in catalogue order
// (menus group them by `group`; import walks them in order from "mecysRtz" on), with what the
// menus show. A format's limits are formatLimits(id) (format_limits.hpp); its reader and
// recognition test are the import entry of the same id (import_readers.hpp).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace korvanta::exchange {

struct RouteFormat {
  std::string_view id;     // key, stored in settings as exp.routeFmt
  std::string_view label;  // menu title
  std::string_view sub;    // one-line description under the title
  std::string_view ext;    // extension without dot; empty for files that have none
  std::string_view group;  // "Standard", "ECDIS", "Chartplotter", "Routing & weather", "Office"
  std::string_view mark;   // provenance line beside the format in the menu
  std::size_t trackNameChars = 0;  // inserted waypoint names shortened to this many characters; 0: none
};

std::span<const RouteFormat> routeFormats();
// The format of an id, or nullptr.
const RouteFormat* findRouteFormat(std::string_view id);

}  // namespace korvanta::exchange

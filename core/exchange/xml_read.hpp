// A tolerant XML reader for route files written by many tools: comments, processing instructions
// and DOCTYPE declarations are skipped; element and attribute names lose any namespace prefix;
// attribute values may be single- or double-quoted; the five named entities and decimal or hex
// character references are decoded; a closing tag closes the nearest open element of its name
// and elements left open stay open. Text is collected per element.
//
// Names are compared without regard to case. Nodes are kept in document order, so that every
// element's descendants follow it contiguously.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvanta::exchange::xml {

struct Node {
  std::string name;                                        // local name
  std::vector<std::pair<std::string, std::string>> attrs;  // local names, decoded values
  std::string text;                                        // character data directly inside
  std::size_t parent = 0;                                  // the root's parent is itself
  std::size_t end = 0;                                     // one past the last descendant
};

struct Document {
  std::vector<Node> nodes;  // nodes[0] is a synthetic document node holding the top elements
  bool wellFormed = true;   // every closing tag matched the innermost open element; none left open

  // The first descendant of `at` named `name` (depth first, document order).
  std::optional<std::size_t> first(std::size_t at, std::string_view name) const;
  // All descendants of `at` named `name`, in document order.
  std::vector<std::size_t> all(std::size_t at, std::string_view name) const;
  // The direct children of `at` (optionally only those named `name`).
  std::vector<std::size_t> children(std::size_t at, std::string_view name = {}) const;
  // An attribute of a node, or none.
  std::optional<std::string_view> attr(std::size_t at, std::string_view name) const;
  // The text of the first descendant named `name`, or none.
  std::optional<std::string_view> childText(std::size_t at, std::string_view name) const;
};

Document parse(std::string_view text);

bool sameName(std::string_view a, std::string_view b);
// Entity and character references decoded.
std::string decodeEntities(std::string_view text);

}  // namespace korvanta::exchange::xml

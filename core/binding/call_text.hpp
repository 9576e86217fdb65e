// Small helpers shared by the call-surface modules: joining texts, and reading a feed's text once
// while the page keeps asking with the same text.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvanta::binding {

// The parts joined by `sep` (no separator before the first text).
inline std::string joinList(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// The feed read from `body` by `read(body, error)`, kept for the next call with the same text (one
// per feed type); a text that does not read throws std::invalid_argument with the reader's reason.
template <class Feed, class Read>
const Feed* lastFeed(const std::string& body, Read read) {
  static std::string lastText;
  static std::unique_ptr<Feed> last;
  if (last && body == lastText) return last.get();
  std::string error;
  std::optional<Feed> feed = read(body, error);
  if (!feed) throw std::invalid_argument(error);
  last = std::make_unique<Feed>(std::move(*feed));
  lastText = body;
  return last.get();
}

}  // namespace korvanta::binding

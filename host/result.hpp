// A value or the plain sentence that says why there is none.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace korvanta::host {

template <class T>
struct Result {
  std::optional<T> value;
  std::string error;

  static Result ok(T v) { return {std::move(v), {}}; }
  static Result fail(std::string text) { return {std::nullopt, std::move(text)}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace korvanta::host

// The desktop program's fixed identity and window, built once at start-up and read-only
// afterwards. Everything here is a constant of the build; nothing is configured from outside.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "assets.hpp"
#include "korvanta_version.hpp"

namespace korvanta::host {

inline constexpr std::string_view kProductName = "Korvanta";
inline constexpr std::string_view kVersion = korvanta::kProgramVersion;
// Also the name of the per-user settings folder and of the web view's profile folder.
inline constexpr std::string_view kIdentifier = "com.korvanta.app";
inline constexpr std::string_view kDescription = "Korvanta — marine voyage planner";
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Korvanta";

// Logical pixels.
inline constexpr double kWindowWidthPx = 1280.0;
inline constexpr double kWindowHeightPx = 820.0;
inline constexpr double kMinWindowWidthPx = 900.0;
inline constexpr double kMinWindowHeightPx = 600.0;

// The context is built on a thread of its own with this stack (it holds the asset table).
inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Fixed failure texts of start-up.
inline constexpr std::string_view kThreadFailure = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kRunFailure = "error while running Korvanta";

// The application context: the identity above plus the page's asset table, indexed.
struct AppContext {
  AssetIndex assets;
};

// Builds the context; throws std::runtime_error when the table has no start page.
AppContext buildAppContext(std::span<const AssetEntry> assets);

}  // namespace korvanta::host

// The page's asset table, generated at build time from the page folder (KORVANTA_PAGE_DIR).
#pragma once

#include <span>

#include "assets.hpp"

namespace korvanta::host {

std::span<const AssetEntry> pageAssets();

}  // namespace korvanta::host

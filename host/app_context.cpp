#include "app_context.hpp"

#include <stdexcept>

namespace korvanta::host {

AppContext buildAppContext(std::span<const AssetEntry> assets) {
  AppContext ctx{AssetIndex(assets)};
  if (!ctx.assets.find("/index.html")) throw std::runtime_error("the asset table has no /index.html");
  return ctx;
}

}  // namespace korvanta::host

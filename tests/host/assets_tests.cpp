#include "assets.hpp"

#include <gtest/gtest.h>

#include "app_context.hpp"
#include "page_assets.hpp"

namespace korvanta::host {
namespace {

TEST(AssetTable, MediaTypeComesFromTheExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/app-1a2b.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.MJS", "text/javascript; charset=utf-8"},
      {"/assets/app.css", "text/css; charset=utf-8"},
      {"/data/loadline.json", "application/json"},
      {"/data/land.geojson", "application/geo+json"},
      {"/data/currents/m01.png", "image/png"},
      {"/data/forecast.webp", "image/webp"},
      {"/fonts/DejaVuSans.ttf", "font/ttf"},
      {"/fonts/x.woff2", "font/woff2"},
      {"/data/seamask.bin", "application/octet-stream"},
      {"/LICENSE", "application/octet-stream"},
      {"/dir.v2/noext", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mediaTypeFor(path), type) << path;
}

TEST(AssetTable, LooksUpByPathAndServesTheRootAsIndex) {
  const std::string html = "<!doctype html><title>Korvanta</title>";
  const std::string js = std::string(10000, 'a') + "console.log('°')";
  const std::string packedHtml = compressAsset(html);
  const std::string packedJs = compressAsset(js);
  auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  const AssetEntry entries[] = {
      {"/index.html", "text/html; charset=utf-8", bytes(packedHtml), packedHtml.size(), html.size()},
      {"/assets/app.js", "text/javascript; charset=utf-8", bytes(packedJs), packedJs.size(), js.size()},
  };
  const AssetIndex index(entries);
  EXPECT_EQ(index.find("/"), index.find("/index.html"));
  EXPECT_EQ(decompressAsset(*index.find("/")), html);
  EXPECT_EQ(decompressAsset(*index.find("/assets/app.js")), js);
  EXPECT_LT(packedJs.size(), js.size() / 10);
  for (const char* missing : {"/missing.js", "/assets/", "", "index.html", "/INDEX.HTML"}) {
    EXPECT_EQ(index.find(missing), nullptr) << missing;
  }

  const AssetEntry damaged{"/x", "", bytes(packedJs), packedJs.size() / 2, js.size()};
  EXPECT_EQ(decompressAsset(damaged), std::nullopt);
  const AssetEntry wrongSize{"/x", "", bytes(packedJs), packedJs.size(), js.size() + 1};
  EXPECT_EQ(decompressAsset(wrongSize), std::nullopt);
}

TEST(AssetTable, TheBuiltPageHasAStartPageAndEveryEntryUnpacks) {
  const AppContext context = buildAppContext(pageAssets());
  EXPECT_GE(context.assets.size(), 1u);
  for (const AssetEntry& e : pageAssets()) {
    EXPECT_EQ(e.path.front(), '/');
    EXPECT_EQ(e.mediaType, mediaTypeFor(e.path));
    const auto bytes = decompressAsset(e);
    ASSERT_TRUE(bytes) << e.path;
    EXPECT_EQ(bytes->size(), e.originalSize);
  }
  EXPECT_TRUE(isHtml(context.assets.find("/")->mediaType));
  EXPECT_THROW(buildAppContext({}), std::runtime_error);
}

}  // namespace
}  // namespace korvanta::host

#include <gtest/gtest.h>

#include "files.hpp"
#include "host_fixtures.hpp"

namespace korvanta::host {
namespace {

using testing::ScratchDir;
using testing::writeText;

// The page reads the installed climatology under /data/currents/; nothing else of the install
// folder is served, whatever the path.
TEST(InstalledCurrentsFile, ServesTheManifestAndMonthImagesOnly) {
  ScratchDir install;
  writeText(install / "data/currents/manifest.json", "{\"months\": [\"01\"]}");
  writeText(install / "data/currents/01.png", "png bytes");
  writeText(install / "data/graph.enc", "data set");
  writeText(install / "data/currents/notes.txt", "text");

  const auto manifest = installedCurrentsFile(install.path(), "/data/currents/manifest.json");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->bytes, "{\"months\": [\"01\"]}");
  EXPECT_EQ(manifest->mediaType, "application/json; charset=utf-8");
  const auto image = installedCurrentsFile(install.path(), "/data/currents/01.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mediaType, "image/png");

  for (const char* path : {"/data/currents/02.png", "/data/currents/notes.txt", "/data/graph.enc",
                           "/data/currents/../graph.enc", "/data/currents/..png", "/data/currents/../currents/01.png",
                           "/data/currents/.png", "/data/currents/a/b.png", "/data/currents/01.png/", "/data/currents/"}) {
    EXPECT_FALSE(installedCurrentsFile(install.path(), path)) << path;
  }
}

}  // namespace
}  // namespace korvanta::host

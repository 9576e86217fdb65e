#include "dataset/container.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvanta::dataset {
namespace {

TEST(DataSetContainer, CompressedAndPlainGiveTheSameDocument) {
  const std::string doc = R"({"nodes":{"a":[1,2]},"edges":[]})";
  for (bool compress : {false, true}) {
    const Opened o = openContainer(encodeContainer(doc, compress));
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.bytes, doc);
  }
  EXPECT_TRUE(openContainer(encodeContainer("", true)).ok);
}

TEST(DataSetContainer, DamagedContainersAreRefusedWithAReason) {
  std::string good = encodeContainer(std::string(100000, 'x'), true);
  struct Case {
    std::string bytes;
    std::string error;
  };
  std::string badVersion = good;
  badVersion[4] = 2;
  std::string badLength = good.substr(0, good.size() - 1);
  std::string notGzip = encodeContainer("plain", false);
  notGzip[5] = 1;  // claims gzip
  std::string badCrc = good;
  badCrc[badCrc.size() - 6] ^= 0x55;
  const Case cases[] = {
      {"", "not a Korvanta data set"},
      {"KVSM" + std::string(20, '\0'), "not a Korvanta data set"},
      {badVersion, "unsupported data set version 2"},
      {badLength, "data set is truncated"},
      {notGzip, "incorrect header check"},
      {badCrc, "incorrect data check"},
  };
  for (const Case& c : cases) {
    const Opened o = openContainer(c.bytes);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, c.error);
  }
}

TEST(DataSetContainer, LoadChecksTheNameExactlyAndReportsMissingFiles) {
  const auto dir = std::filesystem::temp_directory_path() / "korvanta-container-test";
  std::filesystem::create_directories(dir / "data");
  {
    std::ofstream(dir / "data" / "graph.enc", std::ios::binary) << encodeContainer("{}", true);
  }
  EXPECT_EQ(loadDataSet(dir, "graph").bytes, "{}");
  EXPECT_EQ(loadDataSet(dir, "Graph").error, "unknown dataset: Graph");
  EXPECT_EQ(loadDataSet(dir, "ports").error, "read ports.enc: No such file or directory");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvanta::dataset

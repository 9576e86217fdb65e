// The shipped sea mask and coastline as the data build writes them: known sea, land, lakes,
// canals and straits. Skipped when the data build has not run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "engine/land_check.hpp"
#include "engine/land_test.hpp"
#include "engine/sea_mask.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::engine {
namespace {

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::filesystem::path kDataDir = std::filesystem::path(KORVANTA_DATA_ROOT) / "data";

// Loaded once per test program; the coastline index takes a moment to build.
class RealData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    maskBytes_ = readFile(kDataDir / "seamask.bin");
    if (maskBytes_) {
      SeaMaskDecode d = decodeSeaMask(*maskBytes_);
      if (d.mask) mask_ = std::make_unique<SeaMask>(std::move(*d.mask));
      maskError_ = d.error;
    }
  }
  static void TearDownTestSuite() {
    mask_.reset();
    land_.reset();
  }
  void SetUp() override {
    if (!maskBytes_) GTEST_SKIP() << "no " << (kDataDir / "seamask.bin") << ": run the data build first";
    ASSERT_TRUE(mask_) << maskError_;
  }
  // The coastline is read by the tests that use it only (CTest runs each test on its own).
  void needLand() {
    if (!land_ && landError_.empty()) {
      const auto text = readFile(kDataDir / "land.geojson");
      if (!text) GTEST_SKIP() << "no " << (kDataDir / "land.geojson");
      LandTestBuild b = buildLandTest(*text);
      land_ = b.test;
      landError_ = b.error;
    }
    ASSERT_TRUE(land_) << landError_;
  }

  static inline std::optional<std::string> maskBytes_;
  static inline std::unique_ptr<SeaMask> mask_;
  static inline std::string maskError_;
  static inline std::shared_ptr<LandTest> land_;
  static inline std::string landError_;
};

TEST_F(RealData, HeaderAndPolarRows) {
  EXPECT_EQ(mask_->n, 20);
  EXPECT_EQ(mask_->cols, 7200);
  EXPECT_EQ(mask_->rows, 3600);
  EXPECT_DOUBLE_EQ(mask_->cellDeg(), 0.05);
  EXPECT_EQ(mask_->toggles.at(0), 0);  // row 0 is open polar sea from column 0
  EXPECT_EQ(mask_->rowStart[3598], mask_->rowStart[3600]);  // the last two rows are land
}

TEST_F(RealData, OneByteMoreOrLessIsTheTrailingBytesFailure) {
  const std::string& bytes = *maskBytes_;
  EXPECT_EQ(decodeSeaMask(bytes + '\0').error, kSeaMaskTrailingBytes);
  EXPECT_EQ(decodeSeaMask(std::string_view(bytes).substr(0, bytes.size() - 1)).error, kSeaMaskTrailingBytes);
}

TEST_F(RealData, KnownCellsOfTheMask) {
  const struct {
    const char* where;
    double lat, lon;
    bool safe;
  } cases[] = {
      {"0°N 0°E (a marked unsafe square)", 0, 0, false},
      {"0°N 0.5°E", 0, 0.5, true},
      {"0°N 0.5°W", 0, -0.5, true},
      {"Antarctica", -89, 0, false},
      {"Arctic Ocean", 89.9, 0, true},
      {"mid-Atlantic", 30, -40, true},
      {"North Sea", 56, 3, true},
      {"Paris", 48.8566, 2.3522, false},
      {"Suez Canal", 30.5, 32.34, false},
      {"Strait of Dover", 51.0, 1.45, false},
      {"Strait of Gibraltar", 35.95, -5.6, false},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_->safeAt(c.lat, c.lon), c.safe) << c.where;
  for (double lat = -0.125; lat < 0.15; lat += 0.05) {
    for (double lon = -0.125; lon < 0.15; lon += 0.05) EXPECT_FALSE(mask_->safeAt(lat, lon)) << lat << ", " << lon;
  }
  EXPECT_EQ(mask_->safeAt(-40.02, 180), mask_->safeAt(-40.02, -180));
}

TEST_F(RealData, LinesOverOpenSeaAndIntoLand) {
  EXPECT_TRUE(mask_->lineSafe(35, -45, 35, -35));            // about 490 nm of open Atlantic
  EXPECT_FALSE(mask_->lineSafe(46, -10, 48.8566, 2.3522));   // Biscay to Paris
  EXPECT_FALSE(mask_->lineSafe(50.3, 0.0, 51.6, 2.3));       // through the Strait of Dover
  EXPECT_TRUE(nearPathClear(*mask_, 30, -40, 30.1, -40.1));
}

TEST_F(RealData, LandNeedsTheMaskAndThePolygons) {
  needLand();
  if (IsSkipped() || HasFatalFailure()) return;
  const struct {
    const char* where;
    double lat, lon;
    bool isLand, land;
  } cases[] = {
      {"mid-Atlantic", 30, -40, false, false},
      {"Paris", 48.8566, 2.3522, true, true},
      {"central Sahara", 23, 12, true, true},
      // The coastline draws Lake Geneva as land; the mask calls it water, so it is not land in
      // the sense of the predicate.
      {"Lake Geneva", 46.45, 6.55, true, false},
      {"North Sea", 56, 3, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(land_->isLand(c.lat, c.lon), c.isLand);
    EXPECT_EQ(land(mask_.get(), *land_, c.lat, c.lon), c.land);
  }
}

// The safe radius promises that everything that close is in a safe cell; the sampled land
// checks skip samples on that promise, so a radius one cell too generous would let a leg
// through land. Checked all round random positions, at the radius's edge too.
TEST_F(RealData, EverythingWithinTheSafeRadiusIsSafe) {
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> lat(-75, 80), lon(-180, 180), unit(0, 1);
  int withRadius = 0, unsafe = 0;
  double total = 0;
  for (int i = 0; i < 20000; ++i) {
    const double la = lat(rng), lo = lon(rng);
    const double r = mask_->safeRadiusNm(la, lo);
    if (!mask_->safeAt(la, lo)) {
      ++unsafe;
      ASSERT_EQ(r, 0) << la << ", " << lo;
      continue;
    }
    ASSERT_LE(r, 60);
    if (r <= 0) continue;
    ++withRadius;
    total += r;
    for (int k = 0; k < 16; ++k) {
      const double dist = k < 8 ? r * 0.9999 : r * unit(rng);
      const geo::LatLon q = geo::destinationPoint(la, lo, k * 22.5 + unit(rng) * 10, dist);
      ASSERT_TRUE(mask_->safeAt(q.lat, q.lon)) << la << ", " << lo << " r " << r << " → " << q.lat << ", " << q.lon;
    }
  }
  EXPECT_GT(unsafe, 1000);  // land and coastal cells were drawn too
  EXPECT_GT(withRadius, 10000);
  EXPECT_GT(total / withRadius, 1.0);  // open sea gives room to skip
}

}  // namespace
}  // namespace korvanta::engine

// The monthly current field: manifest reading, decoding of the month images, sampling, and the
// month loader's fallback and cache. Images are made here with stb's PNG writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#define STBIW_ONLY_PNG
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "services/current_field.hpp"

namespace korvanta::services {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Px {
  unsigned char r, g, b, a;
};
constexpr Px kLand{128, 128, 0, 0};
constexpr Px kStill{128, 128, 0, 255};

void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Rows north to south.
std::string png(int w, int h, const std::vector<Px>& px) {
  std::string out;
  stbi_write_png_to_func(append, &out, w, h, 4, px.data(), w * 4);
  return out;
}

std::string manifestText(int w, int h, const std::string& grid, const std::string& months = R"(["01", "02", "03", "04"])",
                         double uvMax = 2.3) {
  return fmt::format(R"({{"source": "test", "units": "m/s", "grid": {{"width": {}, "height": {}, {}}}, "uvMax": {}, )"
                     R"("speedMaxMs": 2.0, "months": {}}})",
                     w, h, grid, uvMax, months);
}

// A 3 × 3 grid over 0…2 E, 0…2 N (1 degree apart).
const std::string kGrid3 = R"("lonMin": 0, "lonMax": 2, "latMin": 0, "latMax": 2)";

CurrentManifest manifest3() {
  ManifestRead r = readCurrentManifest(manifestText(3, 3, kGrid3));
  EXPECT_TRUE(r.manifest) << r.error;
  return *r.manifest;
}

std::shared_ptr<const GridCurrentField> field3(const std::vector<Px>& px) {
  FieldDecode d = decodeCurrentImage(manifest3(), png(3, 3, px));
  EXPECT_TRUE(d.field) << d.error;
  return d.field;
}

TEST(CurrentManifest, ReadsTheFields) {
  ManifestRead r = readCurrentManifest(manifestText(2160, 1020,
      R"("lonMin": -179.9582977294922, "lonMax": 179.875, "latMin": -79.95829772949219, "latMax": 89.875)"));
  ASSERT_TRUE(r.manifest) << r.error;
  EXPECT_EQ(r.manifest->grid.width, 2160);
  EXPECT_DOUBLE_EQ(r.manifest->grid.latMax, 89.875);
  EXPECT_DOUBLE_EQ(r.manifest->uvMax, 2.3);
  EXPECT_THAT(r.manifest->months, ElementsAre("01", "02", "03", "04"));
}

TEST(CurrentManifest, RefusesWhatCannotBeSampledOrNamesFilesElsewhere) {
  struct Case {
    std::string text;
    std::string why;
  };
  const Case cases[] = {
      {"[1, 2]", "not a JSON object"},
      {R"({"units": "kn", "grid": {}})", "units"},
      {manifestText(1, 3, kGrid3), "from 2 x 2"},
      {manifestText(3, 3, R"("lonMin": 2, "lonMax": 0, "latMin": 0, "latMax": 2)"), "out of order"},
      {manifestText(3, 3, R"("lonMin": 0, "lonMax": 2, "latMin": 0, "latMax": 95)"), "out of order"},
      {manifestText(3, 3, kGrid3, "[]"), "no months"},
      {manifestText(3, 3, kGrid3, R"(["../01"])"), "other than letters"},
      {manifestText(3, 3, kGrid3, R"(["01/../../x"])"), "other than letters"},
  };
  for (const Case& c : cases) {
    ManifestRead r = readCurrentManifest(c.text);
    EXPECT_FALSE(r.manifest) << c.text;
    EXPECT_THAT(r.error, HasSubstr(c.why)) << c.text;
  }
  EXPECT_THAT(readCurrentManifest(manifestText(3, 3, kGrid3, R"(["01"])", 0)).error, HasSubstr("uvMax"));
}

TEST(CurrentField, FullScaleBytesDecodeToPlusAndMinusUvMax) {
  std::vector<Px> px(9, kStill);
  px[4] = {255, 0, 0, 255};  // 1 N 1 E
  const auto f = field3(px);
  const auto s = f->sample(1, 1);
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->eastMs, 2.3, 1e-5);
  EXPECT_NEAR(s->northMs, -2.3, 1e-5);
  // Byte 128 is the nearest to zero: +0.009 m/s.
  const auto still = f->sample(2, 2);
  ASSERT_TRUE(still);
  EXPECT_NEAR(still->eastMs, (128 / 255.0 * 2 - 1) * 2.3, 1e-5);
}

TEST(CurrentField, InterpolatesBetweenTheFourGridPoints) {
  std::vector<Px> px(9, kStill);
  px[0] = {255, 128, 0, 255};  // 2 N 0 E: u = +2.3
  px[3] = {0, 128, 0, 255};    // 1 N 0 E: u = −2.3
  const auto f = field3(px);
  const double zero = (128 / 255.0 * 2 - 1) * 2.3;
  // A quarter of the way east from 0 E and half way between 1 N and 2 N:
  // north row 0.75·2.3 + 0.25·zero, south row 0.75·(−2.3) + 0.25·zero; their mean.
  const auto s = f->sample(0.25, 1.5);
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->eastMs, 0.25 * zero, 1e-5);
  const auto n = f->sample(0.25, 1.75);
  ASSERT_TRUE(n);
  EXPECT_NEAR(n->eastMs, 0.75 * (0.75 * 2.3 + 0.25 * zero) + 0.25 * (0.75 * -2.3 + 0.25 * zero), 1e-5);
}

TEST(CurrentField, NothingOffTheGridOrNextToLand) {
  std::vector<Px> px(9, kStill);
  px[8] = kLand;  // 0 N 2 E
  const auto f = field3(px);
  EXPECT_FALSE(f->sample(1.5, 0.5));  // three water cells and one land cell
  EXPECT_TRUE(f->sample(0.5, 0.5));
  EXPECT_FALSE(f->sample(1, 2.01));   // north of latMax
  EXPECT_FALSE(f->sample(1, -0.01));  // south of latMin
  EXPECT_TRUE(f->sample(1, 2));       // on the last row
  EXPECT_TRUE(f->sample(-0.5, 1));    // west of lonMin: the first two columns
  EXPECT_FALSE(f->sample(2.5, 0.5));  // east of lonMax: the last column, which touches land
  // A regional grid says nothing about waters more than a grid step beyond its ends.
  EXPECT_FALSE(f->sample(-1.5, 1));
  EXPECT_FALSE(f->sample(-120, 1));
  EXPECT_FALSE(f->sample(3.01, 1));
}

TEST(CurrentField, OpenArcticWaterHasAValueAndTheFarSouthNone) {
  ManifestRead r = readCurrentManifest(manifestText(3, 3, R"("lonMin": -10, "lonMax": 10, "latMin": -79.95829772949219, "latMax": 89.875)"));
  ASSERT_TRUE(r.manifest);
  FieldDecode d = decodeCurrentImage(*r.manifest, png(3, 3, std::vector<Px>(9, kStill)));
  ASSERT_TRUE(d.field);
  EXPECT_TRUE(d.field->sample(0, 85));
  EXPECT_FALSE(d.field->sample(0, -81));
}

TEST(CurrentField, RefusesImagesThatDoNotFit) {
  const CurrentManifest m = manifest3();
  EXPECT_THAT(decodeCurrentImage(m, "GIF89a").error, HasSubstr("not a PNG"));
  EXPECT_THAT(decodeCurrentImage(m, png(4, 3, std::vector<Px>(12, kStill))).error, HasSubstr("4 x 3 pixels"));
  std::string cut = png(3, 3, std::vector<Px>(9, kStill));
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(decodeCurrentImage(m, cut).field);
}

// Months whose images differ in their eastward byte: 10, 20, 30, 40.
std::map<std::string, std::string> fourMonths(const std::string& months) {
  std::map<std::string, std::string> files{{"manifest.json", manifestText(3, 3, kGrid3, months)}};
  for (int m = 1; m <= 4; ++m) {
    std::vector<Px> px(9, {static_cast<unsigned char>(10 * m), 128, 0, 255});
    files[fmt::format("{:02}.png", m)] = png(3, 3, px);
  }
  return files;
}

double eastByte(const std::shared_ptr<const GridCurrentField>& f) {
  return std::round((f->sample(1, 1)->eastMs / 2.3 + 1) / 2 * 255);
}

TEST(CurrentMonths, MissingMonthsFallBackToTheFirstImage) {
  const auto files = fourMonths(R"(["01", "02", "03"])");
  int reads = 0;
  CurrentMonths months([&](const std::string& name) -> std::optional<std::string> {
    ++reads;
    const auto it = files.find(name);
    return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
  });
  ASSERT_TRUE(months.month(2));
  EXPECT_EQ(eastByte(months.month(2)), 30);
  EXPECT_EQ(eastByte(months.month(3)), 10);   // the manifest lists three months
  EXPECT_EQ(eastByte(months.month(12)), 10);  // no such month index
  const auto manifest = months.manifest();
  ASSERT_TRUE(manifest);
  EXPECT_EQ(engine::monthKeyOf(*manifest, 12), "01");
  EXPECT_EQ(reads, 3);  // the manifest once, two images
}

TEST(CurrentMonths, KeepsTheLastThreeMonthsDecoded) {
  const auto files = fourMonths(R"(["01", "02", "03", "04"])");
  std::vector<std::string> read;
  CurrentMonths months([&](const std::string& name) -> std::optional<std::string> {
    read.push_back(name);
    return files.at(name);
  });
  for (int m = 0; m < 4; ++m) ASSERT_TRUE(months.month(m));
  EXPECT_THAT(months.cachedMonths(), ElementsAre("02", "03", "04"));
  ASSERT_TRUE(months.month(0));  // dropped: read again
  EXPECT_THAT(read, ElementsAre("manifest.json", "01.png", "02.png", "03.png", "04.png", "01.png"));
}

TEST(CurrentMonths, AFailedManifestIsTriedAgain) {
  bool present = false;
  const auto files = fourMonths(R"(["01"])");
  CurrentMonths months([&](const std::string& name) -> std::optional<std::string> {
    if (!present) return std::nullopt;
    return files.at(name);
  });
  EXPECT_FALSE(months.manifest());
  EXPECT_THAT(months.error(), HasSubstr("manifest cannot be read"));
  present = true;
  EXPECT_TRUE(months.manifest());
  EXPECT_FALSE(months.field("../../etc/passwd"));
  EXPECT_THAT(months.error(), HasSubstr("has no month"));
}

}  // namespace
}  // namespace korvanta::services

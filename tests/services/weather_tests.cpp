// A GRIB2 run made here from ecCodes' own sample template (GFS-like fields on a 10° global
// grid) becomes the forecast manifest and PNG step images with the documented packing.
#include <eccodes.h>

#include <cmath>
#include <cstdio>

#include "png.hpp"
#include "service_fixture.hpp"

namespace korvanta::services::testing {
namespace {

constexpr long kNi = 36, kNj = 19;  // 0…350 E by 90…-90, 10° steps
constexpr double kMissing = 9999;

// Land for the wave fields: 20…40 E, 0…20 N.
bool land(long i, long j) {
  const double lon = static_cast<double>(i) * 10, lat = 90 - static_cast<double>(j) * 10;
  return lon >= 20 && lon <= 40 && lat >= 0 && lat <= 20;
}

void writeField(FILE* out, const char* shortName, long step, double value, bool masked) {
  codes_handle* h = codes_grib_handle_new_from_samples(nullptr, "GRIB2");
  ASSERT_NE(h, nullptr);
  codes_set_long(h, "Ni", kNi);
  codes_set_long(h, "Nj", kNj);
  codes_set_double(h, "latitudeOfFirstGridPointInDegrees", 90);
  codes_set_double(h, "longitudeOfFirstGridPointInDegrees", 0);
  codes_set_double(h, "latitudeOfLastGridPointInDegrees", -90);
  codes_set_double(h, "longitudeOfLastGridPointInDegrees", 350);
  codes_set_double(h, "iDirectionIncrementInDegrees", 10);
  codes_set_double(h, "jDirectionIncrementInDegrees", 10);
  codes_set_long(h, "dataDate", 20251009);
  codes_set_long(h, "dataTime", 0);
  codes_set_long(h, "forecastTime", step);
  size_t len = std::strlen(shortName);
  ASSERT_EQ(codes_set_string(h, "shortName", shortName, &len), 0) << shortName;
  std::vector<double> values(static_cast<std::size_t>(kNi * kNj), value);
  if (masked) {
    codes_set_long(h, "bitmapPresent", 1);
    codes_set_double(h, "missingValue", kMissing);
    for (long j = 0; j < kNj; ++j) {
      for (long i = 0; i < kNi; ++i) {
        if (land(i, j)) values[static_cast<std::size_t>(j * kNi + i)] = kMissing;
      }
    }
  }
  ASSERT_EQ(codes_set_double_array(h, "values", values.data(), values.size()), 0);
  const void* message = nullptr;
  size_t size = 0;
  codes_get_message(h, &message, &size);
  std::fwrite(message, 1, size, out);
  codes_handle_delete(h);
}

class WeatherTest : public ServiceTest {};

TEST_P(WeatherTest, GribRunBecomesManifestAndPngSteps) {
  // Without a run the manifest is missing.
  EXPECT_EQ(client().Get("/latest/manifest.json")->status, 404);

  const std::string path = "/tmp/korvanta-gfs-" + std::to_string(::getpid()) + ".grib2";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  for (long step : {0L, 6L}) {
    writeField(out, "10u", step, 10, false);
    writeField(out, "10v", step, step == 0 ? -5 : -10, false);
    writeField(out, "gust", step, 20, false);
    writeField(out, "prmsl", step, 101325, false);
    writeField(out, "swh", step, 2, true);
  }
  std::fclose(out);
  const std::string summary = ingestWeather(app_->store(), {path}, clock_->load(), WeatherGrid{72, 36, 36, 19});
  std::remove(path.c_str());
  EXPECT_EQ(summary, "forecast run 20251009T00: 10 images");

  auto res = client().Get("/latest/manifest.json");
  ASSERT_EQ(res->status, 200);
  const Json m = Json::parse(res->body);
  EXPECT_EQ(m["runMs"], 1759968000000);
  EXPECT_EQ(m["grid"], (Json{{"width", 72}, {"height", 36}}));
  EXPECT_EQ(m["gridLo"], (Json{{"width", 36}, {"height", 19}}));
  EXPECT_EQ(m["bounds"], (Json{{"lonMin", -180}, {"lonMax", 180}, {"latMin", -90}, {"latMax", 90}}));
  ASSERT_EQ(m["steps"].size(), 2u);
  EXPECT_EQ(m["steps"][1]["timeMs"], 1759968000000 + 6 * 3600 * 1000);
  EXPECT_EQ(m["steps"][1]["windLo"], "20251009T00-f006-windLo.png");
  for (const char* key : {"wind", "wave", "atm", "windLo", "waveLo"}) EXPECT_TRUE(m["steps"][0].contains(key)) << key;

  auto png = [&](const std::string& name) {
    auto r = client().Get("/latest/" + name);
    EXPECT_EQ(r->status, 200) << name;
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
    auto image = decodePng(r->body);
    EXPECT_TRUE(image.has_value());
    return *image;
  };
  auto pixel = [](const Rgba& img, int i, int j) {
    const auto* p = img.pixels.data() + (static_cast<std::size_t>(j) * static_cast<std::size_t>(img.width) + i) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const double uvMax = m["uvMax"], gustMax = m["gustMax"], hsMax = m["hsMax"];
  const Rgba windLo = png(m["steps"][1]["windLo"]);
  ASSERT_EQ(windLo.width, 36);
  ASSERT_EQ(windLo.height, 19);
  // Column 18 is 0° E, row 9 the equator: u 10, v -10, gust 20 (m/s).
  const auto w = pixel(windLo, 18, 9);
  EXPECT_EQ(w[0], std::lround((10 / uvMax + 1) / 2 * 255));
  EXPECT_EQ(w[1], std::lround((-10 / uvMax + 1) / 2 * 255));
  EXPECT_EQ(w[2], std::lround(20 / gustMax * 255));
  EXPECT_EQ(w[3], 255);

  const Rgba waveLo = png(m["steps"][0]["waveLo"]);
  const auto sea = pixel(waveLo, 18, 9);  // 0° E, 0° N: sea
  EXPECT_EQ(sea[0], std::lround(2 / hsMax * 255));
  EXPECT_GT(sea[3], 127);
  const auto shore = pixel(waveLo, 21, 8);  // 30° E, 10° N: inside the land box
  EXPECT_LE(shore[3], 127) << "land is masked";

  const Rgba atm = png(m["steps"][0]["atm"]);
  const auto a = pixel(atm, 36, 18);
  const double p = double(m["prmslMin"]) + (a[0] * 256 + a[1]) / 65535.0 * (double(m["prmslMax"]) - double(m["prmslMin"]));
  EXPECT_NEAR(p, 1013.25, 0.01);

  EXPECT_EQ(client().Get("/latest/nothing.png")->status, 404);
  EXPECT_EQ(client().Get("/latest/..%2Fetc%2Fpasswd")->status, 404);
}

TEST_P(WeatherTest, FilesWithoutForecastFieldsAreRefused) {
  const std::string path = "/tmp/korvanta-not-grib-" + std::to_string(::getpid());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fputs("GRIB but not really", out);
  std::fclose(out);
  EXPECT_THROW(ingestWeather(app_->store(), {path}, clock_->load()), std::runtime_error);
  std::remove(path.c_str());
  EXPECT_EQ(client().Get("/latest/manifest.json")->status, 404);
}

KORVANTA_BOTH_BACKENDS(WeatherTest);

}  // namespace
}  // namespace korvanta::services::testing

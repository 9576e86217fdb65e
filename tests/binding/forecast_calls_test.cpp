// The marine forecast: manifest reading, the low-resolution images decoded and sampled (wrapping
// round the world, the wave mask), the point forecast's units and directions, blending between
// steps, the route's sample positions, the rough-stretch rule, and the along-route check with its
// texts through the call surface. Images are made here with stb's PNG writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#define STBIW_ONLY_PNG
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <nlohmann/json.hpp>

#include "binding/ask.hpp"
#include "binding/engine_session.hpp"
#include "binding/forecast_calls.hpp"
#include "services/forecast.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using services::ForecastImage;
using services::ForecastManifest;
using services::PointForecast;
using services::RouteSample;

constexpr std::int64_t kT0 = 1797336000000;  // Tue 15 Dec 2026 12:00 UTC
constexpr std::int64_t kHour = 3600000;

struct Px {
  unsigned char r, g, b, a;
};

void append(void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size)); }

std::string png(int w, int h, const std::vector<Px>& px) {
  std::string out;
  stbi_write_png_to_func(append, &out, w, h, 4, px.data(), w * 4);
  return out;
}

ForecastImage image(int w, int h, const std::vector<Px>& px) {
  ForecastImage img{w, h, {}};
  for (const Px& p : px) img.rgba.insert(img.rgba.end(), {p.r, p.g, p.b, p.a});
  return img;
}

// A 2 × 2 grid over the world: columns at 180° W and 0°, rows at 60° N and 60° S.
ForecastManifest world2() {
  ForecastManifest m;
  m.loWidth = m.loHeight = 2;
  m.lonMin = -180;
  m.lonMax = 180;
  m.latMin = -60;
  m.latMax = 60;
  m.uvMax = 10;
  m.gustMax = 20;
  m.hsMax = 10.2;
  m.periodMax = 25.5;
  return m;
}

TEST(Forecast, WindFromTheNorthAndGusts) {
  // u bytes 127 and 128 average to 127.5 (no east component) halfway between the columns; v byte 0
  // is −10 m/s (blowing toward the south).
  const ForecastManifest m = world2();
  const ForecastImage wind = image(2, 2, {{127, 0, 255, 255}, {128, 0, 255, 255}, {127, 0, 255, 255}, {128, 0, 255, 255}});
  const auto p = services::pointForecast(m, &wind, nullptr, -90, 0, kT0);
  ASSERT_TRUE(p);
  EXPECT_NEAR(*p->windKn, 19.43844, 1e-9);
  EXPECT_NEAR(std::fmod(*p->windFromDeg, 360), 0, 1e-9);  // from the north
  EXPECT_NEAR(*p->gustKn, 20 * 1.943844, 1e-9);
  EXPECT_FALSE(p->waveM);
  // Wrapping: at 90° E the columns are 0° (x = 1) and 180° W again (x = 2 → column 0).
  EXPECT_NEAR(*services::pointForecast(m, &wind, nullptr, 90, 0, kT0)->windKn, 19.43844, 1e-9);
  // Off the grid's latitudes: nothing.
  EXPECT_FALSE(services::pointForecast(m, &wind, nullptr, 0, 61, kT0));
}

TEST(Forecast, WaveMaskNearTheCoast) {
  const ForecastManifest m = world2();
  // Height byte 125 is 5.0 m, direction byte 0 from the north, period byte 128 is 12.8 s; the
  // south-east texel is land.
  const ForecastImage wave = image(2, 2, {{125, 0, 128, 255}, {125, 0, 128, 255}, {125, 0, 128, 255}, {125, 0, 128, 0}});
  const ForecastImage wind = image(2, 2, std::vector<Px>(4, {128, 128, 0, 255}));
  // Columns 0 and 1 (x = 0.5), rows 0 and 1: one land texel, so no sea state; the wind is still there.
  const auto coast = services::pointForecast(m, &wind, &wave, -90, 0, kT0);
  ASSERT_TRUE(coast);
  EXPECT_FALSE(coast->waveM);
  EXPECT_TRUE(coast->windKn);
  // On the top row the fraction toward row 1 is 0, but the mask still takes all four texels.
  EXPECT_EQ(services::sampleLow(wave, m, -90, 60, true), std::nullopt);
  const ForecastImage open = image(2, 2, std::vector<Px>(4, {125, 0, 128, 255}));
  const auto sea = services::pointForecast(m, nullptr, &open, -90, 0, kT0);
  ASSERT_TRUE(sea);
  EXPECT_NEAR(*sea->waveM, 5.0, 1e-9);
  EXPECT_NEAR(*sea->wavePeriodS, 12.8, 1e-9);
  EXPECT_NEAR(*sea->waveFromDeg, 0, 1e-9);
  EXPECT_FALSE(sea->windKn);
  EXPECT_FALSE(services::pointForecast(m, nullptr, nullptr, 0, 0, kT0));
}

TEST(Forecast, BlendingBetweenStepsTakesTheShorterArc) {
  const ForecastManifest m = world2();
  // Direction bytes 240 (338.8°) and 15 (21.2°): halfway along the shorter arc is north.
  auto a = std::make_shared<const ForecastImage>(image(2, 2, std::vector<Px>(4, {50, 240, 100, 255})));
  auto b = std::make_shared<const ForecastImage>(image(2, 2, std::vector<Px>(4, {150, 15, 100, 255})));
  const services::RouteSampler s(m, {{kT0, nullptr, a}, {kT0 + 6 * kHour, nullptr, b}});
  const auto mid = s.sampleAt(10, 0, kT0 + 3 * kHour);
  ASSERT_TRUE(mid);
  EXPECT_NEAR(*mid->waveM, 100.0 / 255 * 10.2, 1e-9);
  EXPECT_NEAR(std::fmod(*mid->waveFromDeg + 180, 360) - 180, 0, 1e-9);
  EXPECT_EQ(mid->timeMs, kT0 + 3 * kHour);
  EXPECT_FALSE(s.sampleAt(10, 0, kT0 - 1));            // before the first step
  EXPECT_FALSE(s.sampleAt(10, 0, kT0 + 6 * kHour + 1));  // after the last
  EXPECT_NEAR(*s.sampleAt(10, 0, kT0 + 6 * kHour)->waveM, 6.0, 1e-9);  // the final time uses the last pair
}

TEST(Forecast, ChoosingSteps) {
  ForecastManifest m = world2();
  for (int h : {0, 3, 6, 9, 12}) m.steps.push_back({kT0 + h * kHour, "", "", "", "", ""});
  EXPECT_EQ(services::chooseSteps(m, kT0 + 4 * kHour, kT0 + 7 * kHour), (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(services::chooseSteps(m, kT0 + 3 * kHour, kT0 + 6 * kHour), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(services::chooseSteps(m, kT0 - kHour, kT0 + 20 * kHour), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

// A line along the equator of `nm` nautical miles.
std::vector<geo::LonLat> equator(double nm) { return {{0, 0}, {nm / 3440.065 * 180 / std::numbers::pi, 0}}; }

TEST(Forecast, RouteSamplePositions) {
  // 2,000 nm at 10 kn: every 60 nm, 34 samples, and one at the end since 20 nm (> 15) remain.
  const auto s2000 = services::routeSamples(equator(2000), kT0, 10);
  ASSERT_EQ(s2000.size(), 35u);
  EXPECT_NEAR(s2000[33].nm, 1980, 1e-6);
  EXPECT_NEAR(s2000[34].nm, 2000, 1e-6);
  EXPECT_EQ(s2000[1].timeMs, kT0 + 6 * kHour);
  // 2,010 nm: 30 nm remain after 1,980 — still more than a quarter step; 1,990 nm: 10 remain, no end sample.
  EXPECT_EQ(services::routeSamples(equator(1990), kT0, 10).size(), 34u);
  // 6,000 nm at 10 kn: only up to 384 hours of steaming (3,840 nm), 65 samples, none at the end.
  const auto s6000 = services::routeSamples(equator(6000), kT0, 10);
  ASSERT_EQ(s6000.size(), 65u);
  EXPECT_NEAR(s6000.back().nm, 3840, 1e-6);
  // A longer horizon widens the step so that at most 80 samples are made.
  EXPECT_EQ(services::routeSamples(equator(6000), kT0, 10, 600).size(), 80u);
  EXPECT_TRUE(services::routeSamples(equator(100), kT0, 0).empty());
  EXPECT_TRUE(services::routeSamples({{0, 0}}, kT0, 10).empty());
  // Across the 180° meridian positions are interpolated the short way round.
  const auto dateline = services::routeSamples({{179, 0}, {-179, 0}}, kT0, 10);
  for (const auto& s : dateline) EXPECT_GE(std::abs(s.lon), 179 - 1e-9) << s.lon;
}

TEST(Forecast, RoughStretchRule) {
  std::vector<RouteSample> samples;
  for (int k = 0; k < 9; ++k) samples.push_back({0, static_cast<double>(k), 60.0 * k, kT0 + k * 6 * kHour});
  const auto sea = [](std::optional<double> m, double wind = 20) {
    PointForecast p;
    p.waveM = m;
    p.windKn = wind;
    return std::optional<PointForecast>(p);
  };
  // 4.1 then 3.9 against 4: a stretch of one sample; 4.5 and 5.0 (wind 30 at the peak) then a
  // sample without sea state; 4.2; then two samples with no forecast at all.
  const auto w = services::routeWeather(samples, {sea(3.0), sea(4.1), sea(3.9), sea(4.5), sea(5.0, 30), sea(std::nullopt), sea(4.2), std::nullopt, std::nullopt}, 4);
  ASSERT_EQ(w.rough.size(), 3u);
  EXPECT_EQ(w.rough[0].fromMs, w.rough[0].toMs);
  EXPECT_EQ(w.rough[0].fromNm, 60);
  EXPECT_EQ(w.rough[1].fromNm, 180);
  EXPECT_EQ(w.rough[1].toNm, 240);
  EXPECT_EQ(w.rough[1].peakM, 5.0);
  EXPECT_EQ(w.rough[1].peakWindKn, 30);
  EXPECT_EQ(w.rough[1].lat, 4);
  EXPECT_EQ(w.rough[2].fromNm, 360);
  EXPECT_EQ(w.maxWaveM, 5.0);
  EXPECT_EQ(w.maxWindKn, 30);
  EXPECT_EQ(w.unforecastFromNm, 420);  // the first of the final run without a forecast
  EXPECT_FALSE(services::routeWeather(samples, std::vector<std::optional<PointForecast>>(9, sea(1)), 4).unforecastFromNm);
}

TEST(Forecast, Texts) {
  const std::vector<std::pair<double, const char*>> states = {{0.05, "Calm"}, {0.1, "Smooth"}, {0.49, "Smooth"}, {0.5, "Slight"}, {1.25, "Moderate"},
                                                              {2.5, "Rough"}, {4, "Very rough"}, {6, "High"}, {9, "Very high"}, {14, "Phenomenal"}};
  for (const auto& [m, name] : states) EXPECT_EQ(seaStateName(m), name) << m;
  const std::vector<std::pair<double, int>> bf = {{0.5, 0}, {1, 1}, {3.9, 1}, {4, 2}, {33.9, 7}, {34, 8}, {63.9, 11}, {64, 12}, {120, 12}};
  for (const auto& [kn, n] : bf) EXPECT_EQ(beaufort(kn), n) << kn;
  EXPECT_EQ(windSpeedText(19.43844, "kn"), "19 kn");
  EXPECT_EQ(windSpeedText(19.43844, "ms"), "10.0 m/s");
  EXPECT_EQ(windSpeedText(19.43844, "bft"), "BF 5");
  const std::vector<std::pair<double, const char*>> points = {{0, "N"}, {11.2, "N"}, {11.3, "NNE"}, {90, "E"}, {200, "SSW"}, {348.7, "NNW"}, {349, "N"}, {-22.5, "NNW"}};
  for (const auto& [deg, name] : points) EXPECT_EQ(compassPoint(deg), name) << deg;
  EXPECT_EQ(forecastTime(kT0 + 6 * kHour + 5 * 60000, true), "Tue 15 Dec 18:05Z");
  EXPECT_EQ(forecastTime(kT0 + 6 * kHour + 5 * 60000, false), "Tue 15 Dec 6:05 PM Z");
  EXPECT_EQ(forecastTime(kT0 - 12 * kHour - 10 * 24 * kHour, false), "Sat 05 Dec 12:00 AM Z");
  EXPECT_EQ(forecastTime(kT0, false), "Tue 15 Dec 12:00 PM Z");
}

// The call surface with a run handed over: a 4 × 3 low-resolution grid over the world, the sea
// 5.0 m from the north with a 12.8 s period everywhere, a breath of wind from the south-west.
std::string manifestJson(const std::vector<int>& hours) {
  json steps = json::array();
  for (int h : hours)
    steps.push_back({{"timeMs", kT0 + h * kHour}, {"wave", fmt::format("wave_{}.png", h)}, {"windLo", fmt::format("lo/wind_{}.png", h)}, {"waveLo", fmt::format("lo/wave_{}.png", h)}});
  return json{{"source", "GFS"}, {"runMs", kT0 - 6 * kHour}, {"steps", steps}, {"grid", {{"width", 1440}, {"height", 721}}}, {"gridLo", {{"width", 4}, {"height", 3}}},
              {"bounds", {{"lonMin", -180}, {"lonMax", 180}, {"latMin", -60}, {"latMax", 60}}}, {"uvMax", 10}, {"gustMax", 20}, {"hsMax", 10.2}, {"periodMax", 25.5}}
      .dump();
}

void handOver(const std::vector<int>& hours) {
  const json m = json::parse(loadData("forecast", manifestJson(hours)));
  ASSERT_FALSE(m.contains("error")) << m.dump();
  const std::string wind = png(4, 3, std::vector<Px>(12, {128, 128, 0, 255}));
  const std::string wave = png(4, 3, std::vector<Px>(12, {125, 0, 128, 255}));
  const json needed = ask("forecastNeeds", {{"fromMs", kT0}, {"toMs", kT0 + 30 * kHour}});
  for (const json& fj : needed["files"]) {
    const std::string f = fj.get<std::string>();
    const json r = json::parse(loadData("forecast/" + f, f.find("wind") != std::string::npos ? wind : wave));
    ASSERT_FALSE(r.contains("error")) << r.dump();
  }
  EXPECT_TRUE(ask("forecastNeeds", {{"fromMs", kT0}, {"toMs", kT0 + 30 * kHour}})["files"].empty());
}

// 300 nm along the equator with a via point at 140 nm.
json routeArgs(double threshold) {
  const auto line = equator(300);
  const double via = equator(140)[1].lon;
  return {{"coords", json::array({{line[0].lon, 0}, {via, 0}, {line[1].lon, 0}})},
          {"etdMs", kT0},
          {"speedKn", 10},
          {"thresholdM", threshold},
          {"stops", json::array({{{"name", "Rotterdam"}, {"lon", 0}, {"lat", 0}}, {{"lon", via}, {"lat", 0}}, {{"name", "Singapore"}, {"lon", line[1].lon}, {"lat", 0}}})}};
}

TEST(ForecastCalls, AlongTheRouteBeyondTheRun) {
  // The run ends 12 hours after departure: 300 nm at 10 kn is sampled at 0, 60 … 300 nm; the
  // samples from 180 nm (18 h) on have no forecast.
  handOver({0, 12});
  const json r = ask("forecastRoute", routeArgs(4));
  ASSERT_EQ(r["samples"].size(), 6u);
  EXPECT_EQ(r["summary"], "1 rough stretch over 4 m \u2014 peak sea 5.0 m, max wind 0 kn (BF 0).");
  EXPECT_EQ(r["beyond"], "Beyond the forecast horizon after 180 nm \u2014 that stretch is unforecast.");
  EXPECT_EQ(r["rough"][0]["name"], "Very rough \u00b7 5.0 m");
  EXPECT_EQ(r["rough"][0]["duration"], "12 h");
  EXPECT_EQ(r["rough"][0]["start"], "Tue 15 Dec 12:00 PM Z");
  // The waypoints, each with the sample nearest in distance (the via point's is at 120 nm).
  ASSERT_EQ(r["waypoints"].size(), 3u);
  EXPECT_EQ(r["waypoints"][0]["name"], "Rotterdam");
  EXPECT_EQ(r["waypoints"][0]["weather"], "0 kn SW \u00b7 5.0 m 13 s \u2193");
  EXPECT_EQ(r["waypoints"][1]["name"], "Waypoint 2");
  EXPECT_EQ(r["waypoints"][1]["time"], "Wed 16 Dec 2:00 AM Z");
  EXPECT_EQ(r["waypoints"][1]["forecast"]["timeMs"], kT0 + 12 * kHour);
  EXPECT_EQ(r["waypoints"][2]["weather"], "beyond forecast");
  // The first leg's middle (70 nm, 7 h) has 5 m of sea: orange; the second's (220 nm, 22 h) has
  // no forecast.
  ASSERT_EQ(r["orange"]["geometry"]["coordinates"].size(), 1u);
  EXPECT_EQ(r["orange"]["geometry"]["coordinates"][0].size(), 2u);
  EXPECT_EQ(r["badge"]["count"], 1);
}

TEST(ForecastCalls, AlongTheRouteWithinTheRun) {
  handOver({0, 24, 48});
  const json rough = ask("forecastRoute", routeArgs(4));
  EXPECT_TRUE(rough["beyond"].is_null());
  EXPECT_EQ(rough["rough"][0]["duration"], "1 d 6 h");
  ASSERT_EQ(rough["orange"]["geometry"]["coordinates"].size(), 1u);
  EXPECT_EQ(rough["orange"]["geometry"]["coordinates"][0].size(), 3u);  // both legs in one line
  const json calm = ask("forecastRoute", routeArgs(6));
  EXPECT_EQ(calm["summary"], "No seas over 6 m \u2014 peak sea 5.0 m, max wind 0 kn (BF 0).");
  EXPECT_TRUE(calm["orange"]["geometry"]["coordinates"].empty());
  EXPECT_EQ(ask("forecastRoute", routeArgs(3))["thresholdM"], 4);  // not a size class: reads as 4
  // At half a knot the arrival (600 h) lies beyond the 384-hour horizon: no weather there, even
  // though the last sample (192 nm) is the nearest one.
  json slow = routeArgs(4);
  slow["speedKn"] = 0.5;
  const json crawl = ask("forecastRoute", slow);
  EXPECT_NEAR(crawl["samples"].back()["nm"].get<double>(), 192, 1e-6);
  EXPECT_EQ(crawl["waypoints"][2]["weather"], "beyond forecast");
  json far = routeArgs(4);
  far["etdMs"] = kT0 + 100 * kHour;
  EXPECT_EQ(ask("forecastRoute", far)["summary"], "No forecast for this route.");
}

TEST(ForecastCalls, OverlayFrameAndLegend) {
  handOver({0, 12});
  const json mid = ask("forecastFrame", {{"variable", "wave"}, {"timeMs", kT0 + 6 * kHour}});
  EXPECT_EQ(mid["a"], "wave_0.png");
  EXPECT_EQ(mid["b"], "wave_12.png");
  EXPECT_DOUBLE_EQ(mid["f"].get<double>(), 0.5);
  EXPECT_TRUE(mid["around"].empty());  // nothing either side of the only pair
  EXPECT_TRUE(mid["isobars"].is_null());  // no pressure images in this run
  EXPECT_TRUE(mid["legend"]["held"].is_null());
  EXPECT_EQ(mid["legend"]["name"], "Wave height");
  EXPECT_EQ(mid["legend"]["foot"], "GFS 15 Dec 06Z \u00b7 +12 h \u00b7 valid Tue 15 Dec 6:00 PM Z");
  // Ticks sit at equal widths per band: 1.25 m ends the second of eleven bands, 4 m the sixth.
  EXPECT_NEAR(mid["legend"]["ticks"][1]["at"].get<double>(), 2.0 / 11, 1e-12);
  EXPECT_NEAR(mid["legend"]["ticks"][3]["at"].get<double>(), 6.0 / 11, 1e-12);
  EXPECT_EQ(mid["legend"]["marks"].back()["label"], "Rough seas over 4 m");
  EXPECT_EQ(mid["tile"], "Showing waves");
  const json before = ask("forecastFrame", {{"variable", "wave"}, {"timeMs", kT0 - kHour}});
  EXPECT_EQ(before["a"], "wave_0.png");
  EXPECT_EQ(before["legend"]["held"], "Outside the animated forecast \u2014 frame held.");
  // No step has a wind image: the overlay has nothing to show.
  EXPECT_EQ(ask("forecastFrame", {{"variable", "wind"}, {"timeMs", kT0}})["tile"], "Unavailable right now");
}

TEST(ForecastCalls, RefusedManifestsAndImages) {
  const std::vector<std::string> bad = {
      "{", R"({"grid": {"width": 4, "height": 3}, "steps": []})",
      R"({"grid": {"width": 4, "height": 3}, "gridLo": {"width": 4, "height": 3}, "bounds": {"lonMin": -180, "lonMax": 180, "latMin": -60, "latMax": 60}, "uvMax": 10, "hsMax": 10, "steps": [{"timeMs": 1, "windLo": "../secret"}]})",
      R"({"grid": {"width": 4, "height": 3}, "gridLo": {"width": 4, "height": 3}, "bounds": {"lonMin": -180, "lonMax": 180, "latMin": -60, "latMax": 60}, "uvMax": 10, "hsMax": 10, "steps": [{"timeMs": 2}, {"timeMs": 1}]})",
  };
  for (const auto& text : bad) EXPECT_TRUE(json::parse(loadData("forecast", text)).contains("error")) << text;
  handOver({0, 12});
  EXPECT_TRUE(json::parse(loadData("forecast/lo/wind_0.png", png(2, 2, std::vector<Px>(4, {0, 0, 0, 255})))).contains("error"));  // wrong size
  EXPECT_TRUE(json::parse(loadData("forecast/other.png", png(4, 3, std::vector<Px>(12, {0, 0, 0, 255})))).contains("error"));    // not in the run
  EXPECT_TRUE(json::parse(loadData("forecast/lo/wind_0.png", "not a png")).contains("error"));
}

}  // namespace
}  // namespace korvanta::binding

#include "services/forecast.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "services/navwarn_feed.hpp"

namespace korvanta::services {
namespace {

using json = nlohmann::json;

constexpr int kMaxSide = 16384;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr double kStepHours = 6;
constexpr std::size_t kMaxSamples = 80;
constexpr double kHourMs = 3600e3;

std::optional<double> number(const json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::string textOf(const json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool size(const json& o, const char* key, int& w, int& h) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_object()) return false;
  const auto ww = number(*it, "width"), hh = number(*it, "height");
  if (!ww || !hh || *ww < 2 || *hh < 2 || *ww > kMaxSide || *hh > kMaxSide || *ww != std::floor(*ww) || *hh != std::floor(*hh)) return false;
  w = static_cast<int>(*ww);
  h = static_cast<int>(*hh);
  return true;
}

double norm360(double d) {
  d = std::fmod(d, 360.0);
  return d < 0 ? d + 360 : d;
}

std::optional<double> lerpOpt(std::optional<double> a, std::optional<double> b, double f) {
  if (a && b) return *a + (*b - *a) * f;
  return a ? a : b;
}

std::optional<double> lerpDir(std::optional<double> a, std::optional<double> b, double f) {
  if (a && b) {
    double d = std::fmod(*b - *a, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return norm360(*a + d * f);
  }
  return a ? a : b;
}

}  // namespace

bool safeForecastFile(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '/' || name.find("..") != std::string_view::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '/';
  });
}

std::optional<ForecastManifest> readForecastManifest(std::string_view text, std::string& error) {
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "the forecast manifest is not JSON";
    return std::nullopt;
  }
  ForecastManifest m;
  m.attribution = textOf(doc, "attribution");
  m.source = textOf(doc, "source");
  m.runMs = static_cast<std::int64_t>(number(doc, "runMs").value_or(0));
  if (!size(doc, "grid", m.width, m.height) || !size(doc, "gridLo", m.loWidth, m.loHeight)) {
    error = "the forecast manifest has no valid grid sizes";
    return std::nullopt;
  }
  const auto b = doc.find("bounds");
  if (b == doc.end() || !b->is_object()) {
    error = "the forecast manifest has no bounds";
    return std::nullopt;
  }
  const auto lonMin = number(*b, "lonMin"), lonMax = number(*b, "lonMax"), latMin = number(*b, "latMin"), latMax = number(*b, "latMax");
  if (!lonMin || !lonMax || !latMin || !latMax || *lonMax <= *lonMin || *latMax <= *latMin || *latMin < -90 || *latMax > 90) {
    error = "the forecast manifest's bounds are not valid";
    return std::nullopt;
  }
  m.lonMin = *lonMin;
  m.lonMax = *lonMax;
  m.latMin = *latMin;
  m.latMax = *latMax;
  const auto positive = [&](const char* key, double& out, bool required) {
    const auto v = number(doc, key);
    if (!v) return !required;
    if (*v <= 0) return false;
    out = *v;
    return true;
  };
  if (!positive("uvMax", m.uvMax, true) || !positive("hsMax", m.hsMax, true) || !positive("gustMax", m.gustMax, false) ||
      !positive("periodMax", m.periodMax, false) || !positive("prateMax", m.prateMax, false)) {
    error = "the forecast manifest's packing ceilings are not valid";
    return std::nullopt;
  }
  if (const auto lo = number(doc, "prmslMin"), hi = number(doc, "prmslMax"); lo && hi && *hi > *lo) {
    m.prmslMin = *lo;
    m.prmslMax = *hi;
  }
  const auto steps = doc.find("steps");
  if (steps == doc.end() || !steps->is_array()) {
    error = "the forecast manifest has no steps";
    return std::nullopt;
  }
  for (const json& s : *steps) {
    if (!s.is_object()) continue;
    const auto t = number(s, "timeMs");
    if (!t) continue;
    ForecastStep step{static_cast<std::int64_t>(*t), textOf(s, "wind"), textOf(s, "wave"), textOf(s, "atm"), textOf(s, "windLo"), textOf(s, "waveLo")};
    for (std::string* f : {&step.wind, &step.wave, &step.atm, &step.windLo, &step.waveLo}) {
      if (!f->empty() && !safeForecastFile(*f)) {
        error = "the forecast manifest names a file that is not a plain relative name: " + *f;
        return std::nullopt;
      }
    }
    if (!m.steps.empty() && step.timeMs <= m.steps.back().timeMs) {
      error = "the forecast manifest's steps are not in ascending time";
      return std::nullopt;
    }
    m.steps.push_back(std::move(step));
  }
  return m;
}

std::optional<ForecastImage> decodeForecastImage(std::string_view png, int width, int height, std::string& error) {
  if (png.size() < sizeof kPngSignature || std::memcmp(png.data(), kPngSignature, sizeof kPngSignature) != 0) {
    error = "the forecast image is not a PNG";
    return std::nullopt;
  }
  if (png.size() > static_cast<std::size_t>(INT32_MAX)) {
    error = "the forecast image is too large";
    return std::nullopt;
  }
  int w = 0, h = 0, channels = 0;
  const auto* data = reinterpret_cast<const stbi_uc*>(png.data());
  if (!stbi_info_from_memory(data, static_cast<int>(png.size()), &w, &h, &channels)) {
    error = "the forecast image cannot be read";
    return std::nullopt;
  }
  if (w != width || h != height) {
    error = "the forecast image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, the manifest's grid " +
            std::to_string(width) + " x " + std::to_string(height);
    return std::nullopt;
  }
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, static_cast<int>(png.size()), &w, &h, &channels, 4),
                                                   stbi_image_free);
  if (!pixels || w != width || h != height) {
    error = "the forecast image is damaged";
    return std::nullopt;
  }
  ForecastImage img{w, h, {}};
  img.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  return img;
}

std::optional<std::array<double, 3>> sampleLow(const ForecastImage& img, const ForecastManifest& m, double lon, double lat, bool mask) {
  if (!(lat >= m.latMin && lat <= m.latMax) || img.width <= 0 || img.height <= 0) return std::nullopt;
  const double x = (lon - m.lonMin) / (m.lonMax - m.lonMin) * img.width;
  const double y = (m.latMax - lat) / (m.latMax - m.latMin) * (img.height - 1);
  const double cf = std::floor(x);
  const int r0 = std::clamp(static_cast<int>(std::floor(y)), 0, img.height - 1);
  const int r1 = std::min(img.height - 1, r0 + 1);
  const auto wrap = [&](double c) {
    const double w = img.width;
    return static_cast<int>(std::fmod(std::fmod(c, w) + w, w));
  };
  const int c0 = wrap(cf), c1 = wrap(cf + 1);
  const auto px = [&](int r, int c) { return img.rgba.data() + (static_cast<std::size_t>(r) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(c)) * 4; };
  const std::uint8_t* p00 = px(r0, c0);
  const std::uint8_t* p01 = px(r0, c1);
  const std::uint8_t* p10 = px(r1, c0);
  const std::uint8_t* p11 = px(r1, c1);
  if (mask && (p00[3] <= 127 || p01[3] <= 127 || p10[3] <= 127 || p11[3] <= 127)) return std::nullopt;
  const double fx = x - cf, fy = y - r0;
  std::array<double, 3> out{};
  for (int k = 0; k < 3; ++k) {
    const double top = p00[k] + (p01[k] - p00[k]) * fx;
    const double bottom = p10[k] + (p11[k] - p10[k]) * fx;
    out[static_cast<std::size_t>(k)] = (top + (bottom - top) * fy) / 255.0;
  }
  return out;
}

std::optional<PointForecast> pointForecast(const ForecastManifest& m, const ForecastImage* windLo, const ForecastImage* waveLo,
                                           double lon, double lat, std::int64_t timeMs) {
  const auto wave = waveLo ? sampleLow(*waveLo, m, lon, lat, true) : std::nullopt;
  const auto wind = windLo ? sampleLow(*windLo, m, lon, lat, false) : std::nullopt;
  if (!wave && !wind) return std::nullopt;
  PointForecast p;
  p.timeMs = timeMs;
  if (wind) {
    const double u = ((*wind)[0] * 2 - 1) * m.uvMax, v = ((*wind)[1] * 2 - 1) * m.uvMax;
    p.windKn = std::hypot(u, v) * kMsToKn;
    p.windFromDeg = norm360(std::atan2(-u, -v) * 180 / std::numbers::pi);
    p.gustKn = (*wind)[2] * m.gustMax * kMsToKn;
  }
  if (wave) {
    p.waveM = (*wave)[0] * m.hsMax;
    p.waveFromDeg = norm360((*wave)[1] * 360);
    p.wavePeriodS = (*wave)[2] * m.periodMax;
  }
  return p;
}

std::vector<std::size_t> chooseSteps(const ForecastManifest& m, std::int64_t fromMs, std::int64_t toMs) {
  std::vector<std::size_t> out;
  if (m.steps.empty()) return out;
  std::size_t first = 0;
  for (std::size_t i = 0; i < m.steps.size(); ++i)
    if (m.steps[i].timeMs <= fromMs) first = i;
  std::size_t last = m.steps.size() - 1;
  for (std::size_t i = m.steps.size(); i-- > 0;)
    if (m.steps[i].timeMs >= toMs) last = i;
  for (std::size_t i = first; i <= last; ++i) out.push_back(i);
  return out;
}

std::optional<PointForecast> RouteSampler::sampleAt(double lon, double lat, std::int64_t t) const {
  if (steps_.empty() || t < steps_.front().timeMs || t > steps_.back().timeMs) return std::nullopt;
  const auto at = [&](const Step& s) { return pointForecast(m_, s.windLo.get(), s.waveLo.get(), lon, lat, s.timeMs); };
  if (steps_.size() == 1) return at(steps_.front());
  std::size_t k = 0;
  while (k + 2 < steps_.size() && steps_[k + 1].timeMs <= t) ++k;
  const Step& sa = steps_[k];
  const Step& sb = steps_[k + 1];
  const auto a = at(sa), b = at(sb);
  if (!a || !b) return a ? a : b;
  const double f = sb.timeMs == sa.timeMs ? 0 : static_cast<double>(t - sa.timeMs) / static_cast<double>(sb.timeMs - sa.timeMs);
  PointForecast p;
  p.timeMs = t;
  p.windKn = lerpOpt(a->windKn, b->windKn, f);
  p.gustKn = lerpOpt(a->gustKn, b->gustKn, f);
  p.waveM = lerpOpt(a->waveM, b->waveM, f);
  p.wavePeriodS = lerpOpt(a->wavePeriodS, b->wavePeriodS, f);
  p.windFromDeg = lerpDir(a->windFromDeg, b->windFromDeg, f);
  p.waveFromDeg = lerpDir(a->waveFromDeg, b->waveFromDeg, f);
  return p;
}

std::vector<RouteSample> routeSamples(const std::vector<geo::LonLat>& line, std::int64_t departMs, double speedKn, double horizonHours) {
  std::vector<RouteSample> out;
  if (line.size() < 2 || !(speedKn > 0)) return out;
  std::vector<double> cum(line.size(), 0);
  for (std::size_t i = 1; i < line.size(); ++i)
    cum[i] = cum[i - 1] + geo::gcDistanceNm(line[i - 1].lat, line[i - 1].lon, line[i].lat, line[i].lon);
  const double total = cum.back();
  const double steamH = total / speedKn;
  const double limitedH = std::min(steamH, horizonHours);
  double stepH = kStepHours;
  if (limitedH / stepH + 1 > static_cast<double>(kMaxSamples)) stepH = limitedH / static_cast<double>(kMaxSamples - 1);
  const double stepNm = stepH * speedKn;
  const double horizonNm = horizonHours * speedKn;
  const auto at = [&](double nm) {
    std::size_t i = 1;
    while (i + 1 < line.size() && cum[i] < nm) ++i;
    const double seg = cum[i] - cum[i - 1];
    const double f = seg > 0 ? std::clamp((nm - cum[i - 1]) / seg, 0.0, 1.0) : 0.0;
    const geo::LonLat& a = line[i - 1];
    const geo::LonLat& b = line[i];
    const double lon = geo::wrapLon(a.lon + geo::wrapLon(b.lon - a.lon) * f);
    return RouteSample{lon, a.lat + (b.lat - a.lat) * f, nm, departMs + static_cast<std::int64_t>(std::llround(nm / speedKn * kHourMs))};
  };
  double last = 0;
  for (std::size_t k = 0;; ++k) {
    const double nm = static_cast<double>(k) * stepNm;
    if (nm > total + 1e-9 || nm > horizonNm + 1e-9) break;
    out.push_back(at(nm));
    last = nm;
  }
  if (steamH <= horizonHours && total - last > stepNm / 4) out.push_back(at(total));
  return out;
}

RouteWeather routeWeather(const std::vector<RouteSample>& samples, std::vector<std::optional<PointForecast>> forecasts, double thresholdM) {
  RouteWeather w;
  w.thresholdM = thresholdM;
  w.forecasts = std::move(forecasts);
  w.forecasts.resize(samples.size());
  std::optional<RoughStretch> open;
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const auto& f = w.forecasts[k];
    if (f && f->waveM) w.maxWaveM = std::max(w.maxWaveM.value_or(*f->waveM), *f->waveM);
    if (f && f->windKn) w.maxWindKn = std::max(w.maxWindKn.value_or(*f->windKn), *f->windKn);
    if (f && f->waveM && *f->waveM >= thresholdM) {
      const RouteSample& s = samples[k];
      if (!open) open = RoughStretch{s.timeMs, s.timeMs, s.nm, s.nm, *f->waveM, f->windKn, s.lat, s.lon};
      open->toMs = s.timeMs;
      open->toNm = s.nm;
      if (*f->waveM > open->peakM) {
        open->peakM = *f->waveM;
        open->peakWindKn = f->windKn;
        open->lat = s.lat;
        open->lon = s.lon;
      }
    } else if (open) {
      w.rough.push_back(*open);
      open.reset();
    }
  }
  if (open) w.rough.push_back(*open);
  if (!samples.empty() && !w.forecasts.back()) {
    std::size_t k = samples.size() - 1;
    while (k > 0 && !w.forecasts[k - 1]) --k;
    w.unforecastFromNm = samples[k].nm;
  }
  return w;
}

}  // namespace korvanta::services

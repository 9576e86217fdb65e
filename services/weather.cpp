#include "weather.hpp"

#include <eccodes.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "feeds.hpp"
#include "png.hpp"

namespace korvanta::services {
namespace {

// Packing ceilings written into the manifest.
constexpr double kUvMax = 50, kGustMax = 80, kHsMax = 20, kPeriodMax = 25;
constexpr double kPrmslMin = 940, kPrmslMax = 1060, kPrateMax = 50;

enum class Var { U, V, Gust, Prmsl, Prate, Hs, Dir, Period };

std::optional<Var> varOf(const std::string& shortName, const std::string& level, long height) {
  if (shortName == "10u" || (shortName == "u" && level == "heightAboveGround" && height == 10)) return Var::U;
  if (shortName == "10v" || (shortName == "v" && level == "heightAboveGround" && height == 10)) return Var::V;
  if (shortName == "gust" || shortName == "i10fg") return Var::Gust;
  if (shortName == "prmsl" || shortName == "msl") return Var::Prmsl;
  if (shortName == "prate") return Var::Prate;
  if (shortName == "swh") return Var::Hs;
  if (shortName == "dirpw" || shortName == "mwd" || shortName == "wvdir") return Var::Dir;
  if (shortName == "perpw" || shortName == "mwp" || shortName == "wvper") return Var::Period;
  return std::nullopt;
}

// One field on a regular latitude/longitude grid, sampled bilinearly; NaN where it is missing.
struct Field {
  long ni = 0, nj = 0;
  double lat0 = 0, lon0 = 0, dLat = 0, dLon = 0;  // first point and signed steps
  bool wraps = false;
  std::vector<double> values;  // NaN for missing

  double at(long i, long j) const { return values[static_cast<std::size_t>(j * ni + i)]; }

  double sample(double lon, double lat) const {
    double fy = (lat - lat0) / dLat;
    if (fy < -1e-9 || fy > static_cast<double>(nj - 1) + 1e-9) return NAN;
    fy = std::clamp(fy, 0.0, static_cast<double>(nj - 1));
    double fx = std::fmod(lon - lon0, 360.0);
    if (dLon < 0) fx = -fx;
    if (fx < 0) fx += 360.0;
    fx /= std::abs(dLon);
    const long i0 = static_cast<long>(std::floor(fx));
    long i1 = i0 + 1;
    if (i0 >= ni) {
      if (!wraps) return NAN;
    }
    if (i1 >= ni) {
      if (!wraps) {
        if (i0 == ni - 1 && fx - static_cast<double>(i0) < 1e-9) i1 = i0;
        else return NAN;
      } else {
        i1 %= ni;
      }
    }
    const long a = i0 % ni;
    const long j0 = static_cast<long>(std::floor(fy));
    const long j1 = std::min(j0 + 1, nj - 1);
    const double tx = fx - std::floor(fx), ty = fy - static_cast<double>(j0);
    const double v00 = at(a, j0), v10 = at(i1, j0), v01 = at(a, j1), v11 = at(i1, j1);
    if (std::isnan(v00) || std::isnan(v10) || std::isnan(v01) || std::isnan(v11)) {
      // Near a coast: the nearest valid corner, so that the sea reaches the shore.
      const double nearest[4] = {v00, v10, v01, v11};
      const int order = (tx < 0.5 ? 0 : 1) + (ty < 0.5 ? 0 : 2);
      return nearest[order];
    }
    return (v00 * (1 - tx) + v10 * tx) * (1 - ty) + (v01 * (1 - tx) + v11 * tx) * ty;
  }
};

struct HandleDeleter {
  void operator()(codes_handle* h) const { codes_handle_delete(h); }
};

std::string getString(codes_handle* h, const char* key) {
  char buf[128] = {};
  size_t len = sizeof buf;
  if (codes_get_string(h, key, buf, &len) != 0) return {};
  return buf;
}

long getLong(codes_handle* h, const char* key, long fallback = 0) {
  long v = fallback;
  if (codes_get_long(h, key, &v) != 0) return fallback;
  return v;
}

double getDouble(codes_handle* h, const char* key) {
  double v = NAN;
  if (codes_get_double(h, key, &v) != 0) return NAN;
  return v;
}

std::optional<std::int64_t> msOfDateTime(long date, long time) {
  return utcMs(static_cast<int>(date / 10000), static_cast<int>(date / 100 % 100), static_cast<int>(date % 100),
               static_cast<int>(time / 100), static_cast<int>(time % 100));
}

std::optional<Field> fieldOf(codes_handle* h) {
  if (getString(h, "gridType") != "regular_ll") return std::nullopt;
  Field f;
  f.ni = getLong(h, "Ni");
  f.nj = getLong(h, "Nj");
  if (f.ni < 2 || f.nj < 2 || f.ni * f.nj > 20'000'000) return std::nullopt;
  f.lat0 = getDouble(h, "latitudeOfFirstGridPointInDegrees");
  f.lon0 = getDouble(h, "longitudeOfFirstGridPointInDegrees");
  const double lat1 = getDouble(h, "latitudeOfLastGridPointInDegrees");
  const double lon1 = getDouble(h, "longitudeOfLastGridPointInDegrees");
  f.dLat = (lat1 - f.lat0) / static_cast<double>(f.nj - 1);
  double span = lon1 - f.lon0;
  if (getLong(h, "iScansNegatively") != 0) {
    if (span > 0) span -= 360;
  } else if (span < 0) {
    span += 360;
  }
  f.dLon = span / static_cast<double>(f.ni - 1);
  if (!std::isfinite(f.dLat) || !std::isfinite(f.dLon) || f.dLat == 0 || f.dLon == 0) return std::nullopt;
  f.wraps = std::abs(std::abs(f.dLon) * static_cast<double>(f.ni) - 360.0) < std::abs(f.dLon) * 0.5;
  size_t count = 0;
  codes_get_size(h, "values", &count);
  if (count != static_cast<size_t>(f.ni * f.nj)) return std::nullopt;
  f.values.resize(count);
  if (codes_get_double_array(h, "values", f.values.data(), &count) != 0) return std::nullopt;
  if (getLong(h, "bitmapPresent") != 0) {
    const double missing = getDouble(h, "missingValue");
    for (double& v : f.values) {
      if (v == missing) v = NAN;
    }
  }
  // A grid stored with its rows or columns in another order is read through its own steps;
  // only "j consecutive" layouts are refused.
  if (getLong(h, "jPointsAreConsecutive") != 0) return std::nullopt;
  return f;
}

std::uint8_t byteOf(double unit) {
  if (!std::isfinite(unit)) return 0;
  return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

using Fields = std::map<Var, Field>;

// Fills an image whose pixel (i, j) lies at `lonOf(i)`, `latOf(j)`.
template <class Lon, class Lat, class Pixel>
Rgba paint(int width, int height, Lon lonOf, Lat latOf, Pixel pixel) {
  Rgba img{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
  for (int j = 0; j < height; ++j) {
    const double lat = latOf(j);
    for (int i = 0; i < width; ++i) {
      pixel(lonOf(i), lat, img.pixels.data() + (static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + i) * 4);
    }
  }
  return img;
}

double sampleOf(const Fields& f, Var v, double lon, double lat) {
  const auto it = f.find(v);
  return it == f.end() ? NAN : it->second.sample(lon, lat);
}

void windPixel(const Fields& f, double lon, double lat, std::uint8_t* px) {
  const double u = sampleOf(f, Var::U, lon, lat), v = sampleOf(f, Var::V, lon, lat);
  px[0] = byteOf(std::isnan(u) ? 0.5 : (u / kUvMax + 1) / 2);
  px[1] = byteOf(std::isnan(v) ? 0.5 : (v / kUvMax + 1) / 2);
  px[2] = byteOf(sampleOf(f, Var::Gust, lon, lat) / kGustMax);
  px[3] = 255;
}

void wavePixel(const Fields& f, double lon, double lat, std::uint8_t* px) {
  const double hs = sampleOf(f, Var::Hs, lon, lat);
  if (std::isnan(hs)) {
    px[0] = px[1] = px[2] = px[3] = 0;
    return;
  }
  double dir = sampleOf(f, Var::Dir, lon, lat);
  if (std::isfinite(dir)) dir = std::fmod(std::fmod(dir, 360.0) + 360.0, 360.0);
  px[0] = byteOf(hs / kHsMax);
  px[1] = byteOf(dir / 360.0);
  px[2] = byteOf(sampleOf(f, Var::Period, lon, lat) / kPeriodMax);
  px[3] = 255;
}

void atmPixel(const Fields& f, double lon, double lat, std::uint8_t* px) {
  const double pa = sampleOf(f, Var::Prmsl, lon, lat);
  const double unit = std::isnan(pa) ? 0.5 : std::clamp((pa / 100.0 - kPrmslMin) / (kPrmslMax - kPrmslMin), 0.0, 1.0);
  const auto packed = static_cast<unsigned>(std::lround(unit * 65535.0));
  px[0] = static_cast<std::uint8_t>(packed >> 8);
  px[1] = static_cast<std::uint8_t>(packed & 0xFF);
  px[2] = byteOf(sampleOf(f, Var::Prate, lon, lat) * 3600.0 / kPrateMax);  // kg m-2 s-1 = mm/s
  px[3] = 255;
}

// "006" for forecast hour 6, "120" for 120.
std::string forecastHour(long hours) {
  char b[24];
  std::snprintf(b, sizeof b, "%03ld", hours);
  return b;
}

}  // namespace

WeatherRun buildWeatherRun(const std::vector<std::string>& paths, const WeatherGrid& grid) {
  std::map<std::int64_t, Fields> steps;
  std::optional<std::int64_t> runMs;
  for (const auto& path : paths) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw std::runtime_error("could not open " + path);
    int err = 0;
    for (;;) {
      std::unique_ptr<codes_handle, HandleDeleter> h(codes_handle_new_from_file(nullptr, file.get(), PRODUCT_GRIB, &err));
      if (!h) {
        if (err != 0) throw std::runtime_error(path + " is not a readable GRIB file");
        break;
      }
      const auto var = varOf(getString(h.get(), "shortName"), getString(h.get(), "typeOfLevel"), getLong(h.get(), "level"));
      if (!var) continue;
      const auto valid = msOfDateTime(getLong(h.get(), "validityDate"), getLong(h.get(), "validityTime"));
      const auto run = msOfDateTime(getLong(h.get(), "dataDate"), getLong(h.get(), "dataTime"));
      if (!valid || !run) continue;
      auto field = fieldOf(h.get());
      if (!field) continue;
      runMs = runMs ? std::max(*runMs, *run) : *run;
      steps[*valid][*var] = std::move(*field);
    }
  }
  if (steps.empty() || !runMs) {
    throw std::runtime_error("no wind, wave or pressure field on a regular latitude/longitude grid was found");
  }

  WeatherRun out;
  out.runMs = *runMs;
  const std::string stamp = isoTime(*runMs);  // 2024-05-01T06:00:00Z
  out.runId = stamp.substr(0, 4) + stamp.substr(5, 2) + stamp.substr(8, 2) + "T" + stamp.substr(11, 2);
  const double W = grid.width, H = grid.height, lw = grid.loWidth, lh = grid.loHeight;
  auto fullLon = [W](int i) { return -180.0 + (i + 0.5) * 360.0 / W; };
  auto fullLat = [H](int j) { return 90.0 - (j + 0.5) * 180.0 / H; };
  auto loLon = [lw](int i) { return -180.0 + i * 360.0 / lw; };
  auto loLat = [lh](int j) { return 90.0 - j * 180.0 / (lh - 1); };

  nlohmann::ordered_json stepList = nlohmann::ordered_json::array();
  for (const auto& [timeMs, fields] : steps) {
    const long hours = static_cast<long>((timeMs - *runMs) / 3600000);
    const std::string prefix = out.runId + "-f" + forecastHour(hours) + "-";
    nlohmann::ordered_json step = {{"timeMs", timeMs}};
    auto add = [&](const char* key, const Rgba& image) {
      const std::string name = prefix + key + ".png";
      out.files.push_back({name, encodePng(image)});
      step[key] = name;
    };
    const bool wind = fields.count(Var::U) && fields.count(Var::V);
    const bool wave = fields.count(Var::Hs) > 0;
    const bool atm = fields.count(Var::Prmsl) > 0 || fields.count(Var::Prate) > 0;
    auto windAt = [&](double lon, double lat, std::uint8_t* px) { windPixel(fields, lon, lat, px); };
    auto waveAt = [&](double lon, double lat, std::uint8_t* px) { wavePixel(fields, lon, lat, px); };
    auto atmAt = [&](double lon, double lat, std::uint8_t* px) { atmPixel(fields, lon, lat, px); };
    if (wind) add("wind", paint(grid.width, grid.height, fullLon, fullLat, windAt));
    if (wave) add("wave", paint(grid.width, grid.height, fullLon, fullLat, waveAt));
    if (atm) add("atm", paint(grid.width, grid.height, fullLon, fullLat, atmAt));
    if (wind) add("windLo", paint(grid.loWidth, grid.loHeight, loLon, loLat, windAt));
    if (wave) add("waveLo", paint(grid.loWidth, grid.loHeight, loLon, loLat, waveAt));
    if (step.size() > 1) stepList.push_back(step);
  }
  if (stepList.empty()) throw std::runtime_error("the forecast files hold no complete wind or wave field");
  const nlohmann::ordered_json manifest = {
      {"attribution", "Forecast: NOAA GFS / GFS-Wave"},
      {"source", "GFS"},
      {"runMs", *runMs},
      {"steps", stepList},
      {"grid", {{"width", grid.width}, {"height", grid.height}}},
      {"gridLo", {{"width", grid.loWidth}, {"height", grid.loHeight}}},
      {"bounds", {{"lonMin", -180}, {"lonMax", 180}, {"latMin", -90}, {"latMax", 90}}},
      {"uvMax", kUvMax},
      {"gustMax", kGustMax},
      {"hsMax", kHsMax},
      {"periodMax", kPeriodMax},
      {"prmslMin", kPrmslMin},
      {"prmslMax", kPrmslMax},
      {"prateMax", kPrateMax},
  };
  out.manifest = manifest.dump();
  return out;
}

}  // namespace korvanta::services

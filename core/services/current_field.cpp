#include "services/current_field.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace korvanta::services {
namespace {

using json = nlohmann::json;

constexpr int kMaxWidth = 8640;
constexpr int kMaxHeight = 4320;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::optional<double> number(const json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> whole(const json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return std::nullopt;
  const auto v = it->get<std::int64_t>();
  if (v < 0 || v > 1'000'000) return std::nullopt;
  return static_cast<int>(v);
}

float lerp(float a, float b, double f) { return static_cast<float>(a + (b - a) * f); }

}  // namespace

bool safeMonthName(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

ManifestRead readCurrentManifest(std::string_view text) {
  ManifestRead out;
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    out.error = "the currents manifest is not a JSON object";
    return out;
  }
  CurrentManifest m;
  if (const auto it = doc.find("source"); it != doc.end() && it->is_string()) m.source = it->get<std::string>();
  if (const auto it = doc.find("units"); it != doc.end() && it->is_string()) m.units = it->get<std::string>();
  if (m.units != "m/s") {
    out.error = "the currents manifest's units are not \"m/s\"";
    return out;
  }
  const auto g = doc.find("grid");
  if (g == doc.end() || !g->is_object()) {
    out.error = "the currents manifest has no grid";
    return out;
  }
  const std::optional<int> w = whole(*g, "width"), h = whole(*g, "height");
  if (!w || !h || *w < 2 || *h < 2 || *w > kMaxWidth || *h > kMaxHeight) {
    out.error = "the currents manifest's grid must be from 2 x 2 to 8640 x 4320 points";
    return out;
  }
  const std::optional<double> lonMin = number(*g, "lonMin"), lonMax = number(*g, "lonMax");
  const std::optional<double> latMin = number(*g, "latMin"), latMax = number(*g, "latMax");
  if (!lonMin || !lonMax || !latMin || !latMax || !(*lonMin < *lonMax) || !(*latMin < *latMax) || *latMin < -90 ||
      *latMax > 90 || *lonMin < -180 || *lonMax > 180) {
    out.error = "the currents manifest's grid limits are missing or out of order";
    return out;
  }
  m.grid = {*w, *h, *lonMin, *lonMax, *latMin, *latMax};
  const std::optional<double> uvMax = number(doc, "uvMax");
  if (!uvMax || !(*uvMax > 0)) {
    out.error = "the currents manifest's uvMax must be a positive number";
    return out;
  }
  m.uvMax = *uvMax;
  m.speedMaxMs = number(doc, "speedMaxMs").value_or(0);
  const auto months = doc.find("months");
  if (months == doc.end() || !months->is_array() || months->empty()) {
    out.error = "the currents manifest lists no months";
    return out;
  }
  for (const json& name : *months) {
    if (!name.is_string() || !safeMonthName(name.get<std::string>())) {
      out.error = "the currents manifest names a month image with characters other than letters, digits, - and _";
      return out;
    }
    m.months.push_back(name.get<std::string>());
  }
  out.manifest = std::move(m);
  return out;
}

GridCurrentField::GridCurrentField(const CurrentGrid& grid, double uvMax, std::vector<float> fu, std::vector<float> fv,
                                   std::vector<std::uint8_t> water)
    : grid_(grid), uvMax_(uvMax), fu_(std::move(fu)), fv_(std::move(fv)), water_(std::move(water)) {}

std::optional<engine::CurrentSample> GridCurrentField::sample(double lon, double lat) const {
  const CurrentGrid& g = grid_;
  if (!std::isfinite(lon) || !std::isfinite(lat)) return std::nullopt;
  if (lat > g.latMax || lat < g.latMin) return std::nullopt;
  // A grid that covers only part of the world has nothing beyond one grid step past its ends (a
  // world grid's ends are one step apart across the antimeridian, so it leaves no gap).
  const double step = (g.lonMax - g.lonMin) / (g.width - 1);
  if (lon < g.lonMin - step || lon > g.lonMax + step) return std::nullopt;
  const double x = (lon - g.lonMin) / (g.lonMax - g.lonMin) * (g.width - 1);
  const double y = (g.latMax - lat) / (g.latMax - g.latMin) * (g.height - 1);
  const int c0 = static_cast<int>(std::clamp(std::floor(x), 0.0, static_cast<double>(g.width - 1)));
  const int r0 = static_cast<int>(std::clamp(std::floor(y), 0.0, static_cast<double>(g.height - 1)));
  const int c1 = std::min(g.width - 1, c0 + 1);
  const int r1 = std::min(g.height - 1, r0 + 1);
  const auto at = [&g](int r, int c) { return static_cast<std::size_t>(r) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(c); };
  const std::size_t i00 = at(r0, c0), i01 = at(r0, c1), i10 = at(r1, c0), i11 = at(r1, c1);
  if (!water_[i00] || !water_[i01] || !water_[i10] || !water_[i11]) return std::nullopt;
  const double fx = x - c0;
  const double fy = y - r0;
  const float u = lerp(lerp(fu_[i00], fu_[i01], fx), lerp(fu_[i10], fu_[i11], fx), fy);
  const float v = lerp(lerp(fv_[i00], fv_[i01], fx), lerp(fv_[i10], fv_[i11], fx), fy);
  return engine::CurrentSample{u, v};
}

FieldDecode decodeCurrentImage(const CurrentManifest& manifest, std::string_view png) {
  FieldDecode out;
  if (png.size() < sizeof kPngSignature || std::memcmp(png.data(), kPngSignature, sizeof kPngSignature) != 0) {
    out.error = "the currents image is not a PNG";
    return out;
  }
  if (png.size() > static_cast<std::size_t>(INT32_MAX)) {
    out.error = "the currents image is too large";
    return out;
  }
  const CurrentGrid& g = manifest.grid;
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()), &w, &h,
                             &channels)) {
    out.error = "the currents image cannot be read";
    return out;
  }
  if (w != g.width || h != g.height) {
    out.error = "the currents image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, the manifest's grid " +
                std::to_string(g.width) + " x " + std::to_string(g.height);
    return out;
  }
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()), &w, &h, &channels, 4),
      stbi_image_free);
  if (!pixels || w != g.width || h != g.height) {
    out.error = "the currents image is damaged";
    return out;
  }
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<float> fu(n), fv(n);
  std::vector<std::uint8_t> water(n);
  const double scale = manifest.uvMax;
  for (std::size_t i = 0; i < n; ++i) {
    const stbi_uc* p = pixels.get() + 4 * i;
    fu[i] = static_cast<float>((p[0] / 255.0 * 2 - 1) * scale);
    fv[i] = static_cast<float>((p[1] / 255.0 * 2 - 1) * scale);
    water[i] = p[3] > 127 ? 1 : 0;
  }
  out.field = std::make_shared<const GridCurrentField>(g, manifest.uvMax, std::move(fu), std::move(fv), std::move(water));
  return out;
}

CurrentMonths::CurrentMonths(Reader read) : read_(std::move(read)) {}

bool CurrentMonths::haveManifest() {
  if (manifest_) return true;
  const std::optional<std::string> text = read_("manifest.json");
  if (!text) {
    error_ = "the currents manifest cannot be read";
    return false;
  }
  ManifestRead r = readCurrentManifest(*text);
  if (!r.manifest) {
    error_ = r.error;
    return false;
  }
  manifest_ = std::move(r.manifest);
  return true;
}

std::optional<std::vector<std::pair<int, std::string>>> CurrentMonths::manifest() {
  if (!haveManifest()) return std::nullopt;
  std::vector<std::pair<int, std::string>> out;
  for (std::size_t i = 0; i < manifest_->months.size() && i < 12; ++i)
    out.emplace_back(static_cast<int>(i) + 1, manifest_->months[i]);
  return out;
}

std::shared_ptr<const engine::CurrentField> CurrentMonths::load(const std::string& key) { return field(key); }

std::shared_ptr<const GridCurrentField> CurrentMonths::month(int index) {
  if (!haveManifest()) return nullptr;
  const std::vector<std::string>& names = manifest_->months;
  const bool listed = index >= 0 && static_cast<std::size_t>(index) < names.size();
  return field(listed ? names[static_cast<std::size_t>(index)] : names.front());
}

std::shared_ptr<const GridCurrentField> CurrentMonths::field(const std::string& key) {
  if (!haveManifest()) return nullptr;
  for (const auto& [name, f] : cache_) {
    if (name == key) return f;
  }
  if (std::find(manifest_->months.begin(), manifest_->months.end(), key) == manifest_->months.end()) {
    error_ = "the currents manifest has no month '" + key + "'";
    return nullptr;
  }
  const std::optional<std::string> png = read_(key + ".png");
  if (!png) {
    error_ = "the currents image " + key + ".png cannot be read";
    return nullptr;
  }
  FieldDecode d = decodeCurrentImage(*manifest_, *png);
  if (!d.field) {
    error_ = key + ".png: " + d.error;
    return nullptr;
  }
  if (cache_.size() >= kCachedMonths) cache_.pop_front();
  cache_.emplace_back(key, d.field);
  return d.field;
}

std::vector<std::string> CurrentMonths::cachedMonths() const {
  std::vector<std::string> out;
  for (const auto& entry : cache_) out.push_back(entry.first);
  return out;
}

}  // namespace korvanta::services

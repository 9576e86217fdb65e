#include "binding/current_calls.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

#include <date/date.h>
#include <fmt/format.h>

#include "binding/json_args.hpp"
#include "services/current_field.hpp"
#include "services/current_particles.hpp"
#include "voyage/voyage_text.hpp"

namespace korvanta::binding {
namespace {

using json = nlohmann::json;
using args::number;
using args::text;

struct HandedCurrents {
  std::map<std::string, std::string, std::less<>> files;  // by name relative to currents/
  std::unique_ptr<services::CurrentMonths> months;

  void reset() {
    months = std::make_unique<services::CurrentMonths>([this](const std::string& name) -> std::optional<std::string> {
      const auto it = files.find(name);
      if (it == files.end()) return std::nullopt;
      return it->second;
    });
  }
};

HandedCurrents& handed() {
  static HandedCurrents h;
  return h;
}

json errorOf(const std::string& text) { return {{"error", text}}; }

std::unique_ptr<services::CurrentParticles>& overlay() {
  static std::unique_ptr<services::CurrentParticles> o;
  return o;
}

json startOverlay(const json& args) {
  HandedCurrents& h = handed();
  if (!h.months) return errorOf("the currents manifest has not been loaded");
  std::shared_ptr<const services::GridCurrentField> f = h.months->field(text(args, "month"));
  if (!f) return errorOf(h.months->error());
  const double seed = args.contains("seed") ? number(args, "seed") : 1.0;
  const double count = args.contains("count") ? number(args, "count") : services::CurrentParticles::kParticles;
  if (!(count >= 0 && count <= 100000)) return errorOf("the particle count must be 0 to 100000");
  overlay() = std::make_unique<services::CurrentParticles>(
      std::move(f), static_cast<std::uint64_t>(std::fabs(seed)), static_cast<int>(count));
  return json{{"particles", overlay()->count()}, {"slots", services::CurrentParticles::kSlots}};
}

// The currents tile of the weather group: what it shows when off, and the present month's
// average when on.
json currentsTile(const json& args) {
  const bool on = args.value("on", false);
  std::string sub = "Monthly climatology";
  if (on) {
    const double nowMs = number(args, "nowMs");
    const auto days = static_cast<int>(std::floor(nowMs / 86400000.0));
    const date::year_month_day ymd{date::sys_days{date::days{days}}};
    const unsigned month = static_cast<unsigned>(ymd.month());
    sub = voyage::monthName(fmt::format("{:02}", month)) + " average";
  }
  return json{{"label", "Ocean currents"}, {"sub", sub}};
}

json currentsLegend() {
  json stops = json::array();
  for (int i = 0; i <= 10; ++i) {
    const double s = 2.0 * i / 10.0;
    const std::array<std::uint8_t, 3> c = services::currentSpeedColour(s);
    stops.push_back({{"at", i / 10.0}, {"color", fmt::format("rgb({},{},{})", c[0], c[1], c[2])}});
  }
  // Ticks in knots along the scale of 0 to 2 m/s (3.9 kn; faster currents take its end colour).
  json ticks = json::array();
  for (int kn : {0, 1, 2, 3})
    ticks.push_back({{"at", kn * 0.514444 / 2.0}, {"text", kn == 3 ? std::string("3 kn") : std::to_string(kn)}});
  return json{{"title", "Surface current"}, {"stops", stops}, {"ticks", ticks}};
}

}  // namespace

std::optional<json> loadCurrentData(std::string_view kind, std::string_view bytes) {
  HandedCurrents& h = handed();
  if (kind == "currents") {
    services::ManifestRead r = services::readCurrentManifest(bytes);
    if (!r.manifest) return errorOf(r.error);
    h.files.clear();
    h.files.emplace("manifest.json", std::string(bytes));
    h.reset();
    h.months->manifest();
    const services::CurrentManifest& m = *r.manifest;
    return json{{"months", m.months}, {"width", m.grid.width}, {"height", m.grid.height}, {"uvMax", m.uvMax}};
  }
  if (!kind.starts_with("currents/")) return std::nullopt;
  const std::string name(kind.substr(9));
  if (!h.months || !h.months->loadedManifest()) return errorOf("the currents manifest has not been loaded");
  if (!services::safeMonthName(name)) return errorOf("'" + name + "' is not a month image name");
  const services::FieldDecode d = services::decodeCurrentImage(*h.months->loadedManifest(), bytes);
  if (!d.field) return errorOf(name + ".png: " + d.error);
  h.files[name + ".png"] = std::string(bytes);
  return json{{"month", name}, {"width", d.field->grid().width}, {"height", d.field->grid().height}};
}

std::shared_ptr<const engine::CurrentField> handedCurrentField(const std::string& month, std::string& error) {
  HandedCurrents& h = handed();
  if (!h.months) {
    error = "the currents manifest has not been loaded";
    return nullptr;
  }
  std::shared_ptr<const services::GridCurrentField> f = h.months->field(month);
  if (!f) error = h.months->error();
  return f;
}

const services::CurrentParticles* currentOverlayFrame(const services::ParticleView& view, int frames) {
  services::CurrentParticles* o = overlay().get();
  if (o == nullptr) return nullptr;
  o->frame(view, std::clamp(frames, 0, 1000));
  return o;
}

std::optional<json> currentAnswer(std::string_view fn, const json& args) {
  if (fn == "currentOverlay") return startOverlay(args);
  if (fn == "currentOverlayStop") {
    overlay().reset();
    return json::object();
  }
  if (fn == "currentsTile") return currentsTile(args);
  if (fn == "currentsLegend") return currentsLegend();
  if (fn != "currentSample") return std::nullopt;
  HandedCurrents& h = handed();
  if (!h.months) return errorOf("the currents manifest has not been loaded");
  std::shared_ptr<const services::GridCurrentField> f;
  if (args.contains("month")) {
    f = h.months->field(text(args, "month"));
  } else {
    f = h.months->month(static_cast<int>(number(args, "index")));
  }
  if (!f) return errorOf(h.months->error());
  const std::optional<engine::CurrentSample> s = f->sample(number(args, "lon"), number(args, "lat"));
  if (!s) return json(nullptr);
  return json::array({s->eastMs, s->northMs});
}

}  // namespace korvanta::binding

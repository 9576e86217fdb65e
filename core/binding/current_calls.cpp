#include "binding/current_calls.hpp"

#include <nlohmann/json.hpp>

#include <map>

#include "binding/json_args.hpp"
#include "services/current_field.hpp"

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

std::optional<json> currentAnswer(std::string_view fn, const json& args) {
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

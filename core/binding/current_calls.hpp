// The monthly current climatology on the JSON call surface: the page hands over the manifest
// and the month images it fetched, and asks for samples; the engine session loads a month's
// tables from here ("loadCurrents").
//
// Loading (`loadData` kinds):
//   "currents"         currents/manifest.json   → {months: [name], width, height, uvMax}
//   "currents/<name>"  currents/<name>.png      → {month: name, width, height} (decoded at once)
// A file that does not read answers {"error": TEXT} and keeps what was handed over before; a new
// manifest drops the images and decoded months of the old one.
//
// Functions:
//   "currentSample"  {month: name | index: 0…11, lon, lat} → [u, v] m/s | null (land, no data,
//                    off the grid) | {error} (no such month handed over)
//   "currentOverlay" {month: name, seed, count?} → {particles, slots} | {error}: starts the
//                    animated overlay over that month's field (frames: currentOverlayFrame)
//   "currentOverlayStop" {} → {}
//   "currentsTile"   {on, nowMs} → {label, sub}: the weather group's currents tile
//   "currentsLegend" {} → {title, stops: [{at, color}], ticks: [{at, text}]}
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/currents.hpp"
#include "services/current_particles.hpp"

namespace korvanta::binding {

std::optional<nlohmann::json> loadCurrentData(std::string_view kind, std::string_view bytes);
std::optional<nlohmann::json> currentAnswer(std::string_view fn, const nlohmann::json& args);

// Advances the running overlay `frames` frames over the view and answers it (none when no overlay
// runs).
const services::CurrentParticles* currentOverlayFrame(const services::ParticleView& view, int frames);

// The decoded field of a month handed over, or none with the reason in `error`.
std::shared_ptr<const engine::CurrentField> handedCurrentField(const std::string& month, std::string& error);

}  // namespace korvanta::binding

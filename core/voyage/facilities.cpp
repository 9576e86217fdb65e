#include "voyage/facilities.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "geo/geodesy.hpp"

namespace korvanta::voyage {

namespace {

using nlohmann::json;

constexpr FacilityKind kBulk[] = {FacilityKind::Bulk};
constexpr FacilityKind kCont[] = {FacilityKind::Cont};
constexpr FacilityKind kTanker[] = {FacilityKind::Oil, FacilityKind::Chem, FacilityKind::Lng, FacilityKind::Lpg,
                                    FacilityKind::Off};
constexpr FacilityKind kGen[] = {FacilityKind::Gen};
constexpr FacilityKind kRoro[] = {FacilityKind::Roro, FacilityKind::Pax};
constexpr FacilityKind kPax[] = {FacilityKind::Pax};
constexpr FacilityKind kOff[] = {FacilityKind::Off};

}  // namespace

std::optional<FacilityKind> facilityKindOf(std::string_view code) {
  for (const auto& k : kFacilityKinds)
    if (k.code == code) return k.kind;
  return std::nullopt;
}

std::string_view facilityKindLabel(FacilityKind kind) {
  return kFacilityKinds[static_cast<std::size_t>(kind)].label;
}

bool Facility::has(FacilityKind k) const { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); }

std::span<const Facility> FacilityTable::forPort(std::string_view portId) const {
  auto it = byPort.find(std::string(portId));
  if (it == byPort.end()) return {};
  return std::span<const Facility>(facilities).subspan(it->second.first, it->second.second - it->second.first);
}

const Facility* FacilityTable::find(std::string_view facilityId) const {
  auto it = byId.find(std::string(facilityId));
  return it == byId.end() ? nullptr : &facilities[it->second];
}

std::string_view FacilityTable::portIdOf(std::string_view facilityId) const {
  auto it = byId.find(std::string(facilityId));
  return it == byId.end() ? std::string_view() : std::string_view(portIds[portOfFacility[it->second]]);
}

std::size_t FacilityTable::pilotCount(std::string_view portId) const {
  auto list = forPort(portId);
  return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [](const Facility& f) { return f.isPilot(); }));
}

LoadedFacilities parseFacilityTable(std::string_view jsonText) {
  LoadedFacilities out;
  const json doc = json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    out.error = "The facility table is not valid JSON.";
    return out;
  }
  if (!doc.is_object()) {
    out.error = "The facility table is not a JSON object.";
    return out;
  }
  FacilityTable& t = out.table;
  for (const auto& [portId, list] : doc.items()) {
    if (!list.is_array() || portId.empty()) {
      ++out.skipped;
      continue;
    }
    const auto first = static_cast<std::uint32_t>(t.facilities.size());
    const auto portIndex = static_cast<std::uint32_t>(t.portIds.size());
    for (const json& e : list) {
      if (!e.is_object()) {
        ++out.skipped;
        continue;
      }
      Facility f;
      auto text = [&](const char* key) {
        auto it = e.find(key);
        return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
      };
      auto number = [&](const char* key) {
        auto it = e.find(key);
        return it != e.end() && it->is_number() ? it->get<double>() : NAN;
      };
      f.id = text("id");
      f.name = text("n");
      f.lat = number("la");
      f.lon = number("lo");
      if (f.id.empty() || !geo::validPosition(f.lat, f.lon) ||
          t.byId.count(f.id) != 0) {
        ++out.skipped;
        continue;
      }
      if (auto it = e.find("t"); it != e.end() && it->is_array()) {
        for (const json& k : *it) {
          if (!k.is_string()) continue;
          if (auto kind = facilityKindOf(k.get_ref<const std::string&>()); kind && !f.has(*kind))
            f.kinds.push_back(*kind);
        }
      }
      t.byId.emplace(f.id, static_cast<std::uint32_t>(t.facilities.size()));
      t.facilities.push_back(std::move(f));
      t.portOfFacility.push_back(portIndex);
    }
    const auto last = static_cast<std::uint32_t>(t.facilities.size());
    if (last > first) {
      t.portIds.push_back(portId);
      t.byPort.emplace(portId, std::make_pair(first, last));
    }
  }
  out.ok = true;
  return out;
}

std::string_view shippedFacilityTable() { return "{}"; }

std::string facilityLabel(const Facility& f) {
  if (f.isPilot()) return "Pilot station";
  std::string label;
  for (FacilityKind k : f.kinds) {
    if (k == FacilityKind::Other) continue;
    if (!label.empty()) label += " \u00b7 ";
    label += facilityKindLabel(k);
  }
  return label.empty() ? "Terminal" : label + " terminal";
}

std::string_view facilityBadge(const Facility& f) {
  for (FacilityKind k : f.kinds)
    if (k != FacilityKind::Other) return facilityKindLabel(k);
  return {};
}

std::vector<std::string_view> facilityChips(const Facility& f) {
  std::vector<std::string_view> chips;
  for (FacilityKind k : f.kinds)
    if (k != FacilityKind::Pilot) chips.push_back(facilityKindLabel(k));
  return chips;
}

std::span<const FacilityKind> vesselKinds(std::string_view vesselType) {
  if (vesselType == "Bulk carrier") return kBulk;
  if (vesselType == "Container") return kCont;
  if (vesselType == "Tanker") return kTanker;
  if (vesselType == "General cargo") return kGen;
  if (vesselType == "Ro-Ro") return kRoro;
  if (vesselType == "Passenger") return kPax;
  if (vesselType == "Offshore") return kOff;
  return {};
}

bool dimmedForVessel(const Facility& f, std::string_view vesselType) {
  if (f.isPilot() || f.has(FacilityKind::Other)) return false;
  auto wanted = vesselKinds(vesselType);
  if (wanted.empty()) return false;
  return std::none_of(wanted.begin(), wanted.end(), [&](FacilityKind k) { return f.has(k); });
}

}  // namespace korvanta::voyage

#include "settings/layer_groups.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "zones/risk_zones.hpp"

namespace korvanta::settings {
namespace {

bool has(const std::vector<std::string>& list, std::string_view key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

bool itemExists(const LayerGroup& g, std::string_view key) {
  return std::any_of(g.items.begin(), g.items.end(), [&](const GroupItem& i) { return i.key == key; });
}

std::string zoneLabel(std::string_view id) {
  const zones::ZoneCategory* c = zones::zoneCategory(id);
  return c ? std::string(c->chip) : std::string(id);
}

// Keeps only the keys that are items of the group, in the given order, without repeats.
std::vector<std::string> existing(const LayerGroup& g, const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  for (const std::string& k : keys)
    if (itemExists(g, k) && !has(out, k)) out.push_back(k);
  return out;
}

}  // namespace

std::vector<LayerGroup> layerGroups(const GroupServices& services) {
  std::vector<LayerGroup> out;
  out.push_back({"chart", "Chart",
                 {{"ports", "Ports"}, {"gates", "Passage gates"}, {"night", "Day / night"}, {"coords", "Coordinates"},
                  {"countries", "Countries"}, {"timezones", "Time zones"}, {"loadline", "Load lines"}},
                 {"ports"}, {}, false, false});
  LayerGroup warn{"warn", "Warnings", {}, {"navwarn", "navarea"}, {"navwarn", "navarea"}, false, false};
  if (services.navwarn) warn.items.push_back({"navwarn", "NAVAREA warnings"});
  warn.items.push_back({"navarea", "NAVAREA limits"});
  warn.items.push_back({"navtex", "NAVTEX stations"});
  out.push_back(std::move(warn));
  LayerGroup sec{"sec", "Piracy & security", {}, {}, {}, false, true};
  for (std::string_view id : {"hra", "piracy", "war-risk", "warlike", "vra", "corridor"}) sec.items.push_back({std::string(id), zoneLabel(id)});
  if (services.incidents) sec.items.push_back({"incidents", "Latest incidents"});
  for (const GroupItem& i : sec.items) sec.dflt.push_back(i.key);
  out.push_back(std::move(sec));
  LayerGroup env{"env", "Environment", {}, {"eca", "speed-zone", "special-area", "pssa"}, {}, false, false};
  for (std::string_view id : {"eca", "speed-zone", "hfo-ban", "scrubber-ban", "special-area", "pssa"})
    env.items.push_back({std::string(id), zoneLabel(id)});
  out.push_back(std::move(env));
  LayerGroup wx{"wx", "Weather", {{"currents", "Ocean currents"}}, {"currents"}, {}, true, false};
  if (services.weather) wx.items.push_back({"weather", "Marine forecast"});
  out.push_back(std::move(wx));
  out.push_back({"adc", "ADPs",
                 {{"enpsd", "Sailing Directions"}, {"adrs2", "ADRS 2"}, {"adrs1345", "ADRS 1/3/4/5"}, {"adrs6", "ADRS 6"},
                  {"adll", "ADLL"}, {"totaltide", "TotalTide"}},
                 {"enpsd"}, {}, true, false});
  out.push_back({"dsc", "DSC", {{"dsc", "DSC coast stations"}}, {"dsc"}, {}, false, false});
  return out;
}

const LayerGroup* findGroup(const std::vector<LayerGroup>& groups, std::string_view id) {
  for (const LayerGroup& g : groups)
    if (g.id == id) return &g;
  return nullptr;
}

bool groupOn(const ItemsOn& on, std::string_view group) {
  auto it = on.find(std::string(group));
  return it != on.end() && !it->second.empty();
}

int countOn(const ItemsOn& on) {
  int n = 0;
  for (const auto& [g, keys] : on) n += static_cast<int>(keys.size());
  return n;
}

std::vector<std::string> itemsToSwitchOn(const LayerGroup& g, const ItemsOn& on, const Memory& memory) {
  if (groupOn(on, g.id) || g.items.empty()) return {};
  std::vector<std::string> picked;
  if (auto it = memory.find(g.id); it != memory.end()) picked = existing(g, it->second);
  if (picked.empty()) picked = existing(g, g.dflt);
  if (picked.empty()) picked.push_back(g.items.front().key);
  std::vector<std::string> out = existing(g, g.firm);
  for (const std::string& k : picked)
    if (!has(out, k)) out.push_back(k);
  if (g.one && out.size() > 1) out.resize(1);
  return out;
}

ItemsOn setGroup(const std::vector<LayerGroup>& groups, ItemsOn on, std::string_view group, bool switchOn, const Memory& memory) {
  const LayerGroup* g = findGroup(groups, group);
  if (!g) return on;
  if (!switchOn) {
    on.erase(g->id);
    return on;
  }
  for (const std::string& k : itemsToSwitchOn(*g, on, memory)) on[g->id].insert(k);
  return on;
}

ItemsOn setItem(const std::vector<LayerGroup>& groups, ItemsOn on, std::string_view group, std::string_view key, bool switchOn) {
  const LayerGroup* g = findGroup(groups, group);
  if (!g || !itemExists(*g, key)) return on;
  if (!switchOn) {
    if (auto it = on.find(g->id); it != on.end()) {
      it->second.erase(std::string(key));
      if (it->second.empty()) on.erase(it);
    }
    return on;
  }
  if (g->one) on[g->id].clear();
  on[g->id].insert(std::string(key));
  return on;
}

PinChange setPinned(const std::set<std::string>& pins, const ItemsOn& on, std::string_view group, bool pinned) {
  PinChange out{pins, false};
  if (group == "chart") return out;
  if (pinned) {
    out.pins.insert(std::string(group));
    out.switchOn = !groupOn(on, group);
  } else {
    out.pins.erase(std::string(group));
  }
  return out;
}

ItemsOn follow(const std::vector<LayerGroup>& groups, ItemsOn on, std::string_view tool, bool switchOthers,
               const std::set<std::string>& pins, const Memory& memory) {
  std::string_view own;
  for (const RailTool& t : kRailTools)
    if (t.id == tool) own = t.group;
  for (const LayerGroup& g : groups) {
    if (g.id == "chart") continue;
    if (g.id == own) {
      on = setGroup(groups, std::move(on), g.id, true, memory);
      const std::vector<std::string> extra = g.openAll && !g.one ? [&] {
        std::vector<std::string> all;
        for (const GroupItem& i : g.items) all.push_back(i.key);
        return all;
      }()
                                                                  : existing(g, g.firm);
      for (const std::string& k : extra) on[g.id].insert(k);
    } else if (switchOthers && !pins.count(g.id)) {
      on.erase(g.id);
    }
  }
  return on;
}

Memory rememberBatch(const ItemsOn& before, const ItemsOn& after, Memory memory) {
  for (const auto& [g, keys] : before)
    if (!keys.empty() && !groupOn(after, g)) memory[g] = std::vector<std::string>(keys.begin(), keys.end());
  return memory;
}

std::string groupSummary(const LayerGroup& g, const ItemsOn& on) {
  auto it = on.find(g.id);
  std::vector<std::string> labels;
  if (it != on.end())
    for (const GroupItem& i : g.items)
      if (it->second.count(i.key)) labels.push_back(i.label);
  if (labels.empty()) return "Off";
  if (labels.size() == g.items.size() && g.items.size() > 2) return "All on";
  std::string out;
  for (const std::string& l : labels) out += (out.empty() ? "" : " · ") + l;
  return out;
}

std::string countLabel(int n) { return n > 0 ? std::to_string(n) + " on" : std::string(); }

std::string pinTitle(const LayerGroup& g, bool pinned) {
  return pinned ? "Kept on the chart. Click to let " + g.name + " go when another tool opens"
                : "Keep " + g.name + " on the chart when another tool is open";
}

std::string paneSwitchTitle(const LayerGroup& g) { return "Show or hide everything from " + g.name + " on the chart"; }

Memory parseMemory(std::string_view text, const std::vector<LayerGroup>& groups) {
  Memory out;
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  for (const auto& [g, keys] : doc.items()) {
    if (!findGroup(groups, g) || !keys.is_array()) continue;
    std::vector<std::string> list;
    for (const auto& k : keys)
      if (k.is_string()) list.push_back(k.get<std::string>());
    out[g] = std::move(list);
  }
  return out;
}

std::set<std::string> parsePins(std::string_view text, const std::vector<LayerGroup>& groups) {
  std::set<std::string> out;
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return out;
  for (const auto& g : doc)
    if (g.is_string() && g.get<std::string>() != "chart" && findGroup(groups, g.get<std::string>())) out.insert(g.get<std::string>());
  return out;
}

}  // namespace korvanta::settings

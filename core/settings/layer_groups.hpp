// The tool rail and its layer groups: the tools in rail order, the seven groups of chart layers
// with their items, and the rules that switch groups on and off when a tool opens, remember what
// each group last had on and keep pinned groups on. The item states themselves belong to the
// layers; these functions take them in and answer what to switch.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::settings {

struct RailTool {
  std::string_view id;
  std::string_view title;
  std::string_view group;  // the tool's layer group, empty for none
};
inline constexpr std::array<RailTool, 8> kRailTools{{
    {"plan", "Voyage planner", ""},
    {"warn", "NAVAREA warnings", "warn"},
    {"sec", "Piracy & security", "sec"},
    {"env", "Environment", "env"},
    {"wx", "Weather", "wx"},
    {"adc", "ADPs / Sailing Directions", "adc"},
    {"dsc", "DSC coast stations", "dsc"},
    {"exp", "Export for the bridge", ""},
}};

struct GroupItem {
  std::string key;
  std::string label;
};

struct LayerGroup {
  std::string id;
  std::string name;
  std::vector<GroupItem> items;  // only the items that exist now
  std::vector<std::string> dflt;
  std::vector<std::string> firm;
  bool one = false;
  bool openAll = false;
};

// Which optional services exist now (their items are left out otherwise).
struct GroupServices {
  bool navwarn = false;
  bool incidents = false;
  bool weather = false;
};

// The seven groups in order: chart, warn, sec, env, wx, adc, dsc.
std::vector<LayerGroup> layerGroups(const GroupServices& services);
const LayerGroup* findGroup(const std::vector<LayerGroup>& groups, std::string_view id);

// Item states: group id → the keys that are on.
using ItemsOn = std::map<std::string, std::set<std::string>>;
// Remembered items: group id → the keys last on.
using Memory = std::map<std::string, std::vector<std::string>>;

// Whether any item of the group is on; the number of items on over all groups.
bool groupOn(const ItemsOn& on, std::string_view group);
int countOn(const ItemsOn& on);

// The items switching the group on turns on (empty when an item is already on): the remembered
// items that still exist, else the default ones that exist, else the first item; the firm items
// first and without repeats; only the first of them for a one-item group.
std::vector<std::string> itemsToSwitchOn(const LayerGroup& g, const ItemsOn& on, const Memory& memory);

// The whole item state after a change. setGroup switches every item off when `on` is false.
ItemsOn setGroup(const std::vector<LayerGroup>& groups, ItemsOn on, std::string_view group, bool switchOn, const Memory& memory);
// One item; unknown groups and keys leave the state as it is. Switching an item of a one-item
// group on switches its other items off.
ItemsOn setItem(const std::vector<LayerGroup>& groups, ItemsOn on, std::string_view group, std::string_view key, bool switchOn);
// The pin set after pinning or unpinning ("chart" is never pinned), and whether the group must be
// switched on (pinning a group that is off).
struct PinChange {
  std::set<std::string> pins;
  bool switchOn = false;
};
PinChange setPinned(const std::set<std::string>& pins, const ItemsOn& on, std::string_view group, bool pinned);

// Opening a tool: its own group on (then every item for an openAll group that is not one-item,
// else the firm items), every other group but "chart" off when `switchOthers` and not pinned.
ItemsOn follow(const std::vector<LayerGroup>& groups, ItemsOn on, std::string_view tool, bool switchOthers,
               const std::set<std::string>& pins, const Memory& memory);

// After a batch: a group that had items on before and none after remembers those items.
Memory rememberBatch(const ItemsOn& before, const ItemsOn& after, Memory memory);

// The legend's summary of a group: "All on" (every item on and more than two items), else the
// labels of the items on joined by " · ", else "Off".
std::string groupSummary(const LayerGroup& g, const ItemsOn& on);
// "<n> on", or empty at 0.
std::string countLabel(int n);
// The pin button's title.
std::string pinTitle(const LayerGroup& g, bool pinned);
// The pane switch's title: "Show or hide everything from <name> on the chart".
std::string paneSwitchTitle(const LayerGroup& g);

// Reading the stored keys: the memory object and the pin list, dropping what is not a group id,
// keys that are not text and "chart" from the pins.
Memory parseMemory(std::string_view json, const std::vector<LayerGroup>& groups);
std::set<std::string> parsePins(std::string_view json, const std::vector<LayerGroup>& groups);

}  // namespace korvanta::settings

// The tool rail's layer groups: switching groups and items, remembering, pinning and following
// the opened tool.
#include "settings/layer_groups.hpp"

#include <gtest/gtest.h>

namespace korvanta::settings {
namespace {

const std::vector<LayerGroup> kAll = layerGroups({true, true, true});

std::set<std::string> keys(const ItemsOn& on, const std::string& g) {
  auto it = on.find(g);
  return it == on.end() ? std::set<std::string>{} : it->second;
}

TEST(LayerGroups, GroupsAndOptionalItems) {
  ASSERT_EQ(kAll.size(), 7u);
  EXPECT_EQ(kAll[1].items.front().key, "navwarn");
  EXPECT_EQ(kAll[2].items.back().label, "Latest incidents");
  const auto offline = layerGroups({});
  EXPECT_EQ(findGroup(offline, "warn")->items.size(), 2u);  // navarea, navtex
  EXPECT_EQ(findGroup(offline, "sec")->items.size(), 6u);
  EXPECT_EQ(findGroup(offline, "wx")->items.size(), 1u);
  EXPECT_EQ(findGroup(kAll, "adc")->items.front().key, "enpsd");
}

TEST(LayerGroups, SwitchingOnUsesMemoryThenDefaultsWithFirmItemsFirst) {
  // Weather remembered: the forecast comes on, not the currents.
  ItemsOn on = setGroup(kAll, {}, "wx", true, {{"wx", {"weather"}}});
  EXPECT_EQ(keys(on, "wx"), (std::set<std::string>{"weather"}));
  // A one-item group takes only the first of its defaults.
  EXPECT_EQ(keys(setGroup(kAll, {}, "wx", true, {}), "wx"), (std::set<std::string>{"currents"}));
  // Remembered NAVTEX: the firm warnings and limits come on with it.
  on = setGroup(kAll, {}, "warn", true, {{"warn", {"navtex"}}});
  EXPECT_EQ(keys(on, "warn"), (std::set<std::string>{"navwarn", "navarea", "navtex"}));
  // Remembered items that no longer exist fall back to the defaults.
  on = setGroup(kAll, {}, "env", true, {{"env", {"gone"}}});
  EXPECT_EQ(keys(on, "env"), (std::set<std::string>{"eca", "speed-zone", "special-area", "pssa"}));
  // Already on: nothing changes.
  on = setGroup(kAll, {{"env", {"hfo-ban"}}}, "env", true, {});
  EXPECT_EQ(keys(on, "env"), (std::set<std::string>{"hfo-ban"}));
  EXPECT_FALSE(groupOn(setGroup(kAll, on, "env", false, {}), "env"));
}

TEST(LayerGroups, OpeningAToolSwitchesItsGroupAndOthersOff) {
  // Opening "sec" with nothing remembered: all seven security items.
  ItemsOn on = follow(kAll, {{"chart", {"ports"}}}, "sec", true, {}, {});
  EXPECT_EQ(keys(on, "sec").size(), 7u);
  EXPECT_EQ(countOn(on), 8);
  // Opening "warn" always switches the warnings and limits on, even with NAVTEX remembered alone.
  on = follow(kAll, on, "warn", true, {}, {{"warn", {"navtex"}}});
  EXPECT_EQ(keys(on, "warn"), (std::set<std::string>{"navwarn", "navarea", "navtex"}));
  EXPECT_FALSE(groupOn(on, "sec"));
  EXPECT_TRUE(groupOn(on, "chart"));  // never switched off by a tool
  // A tool without a group switches every unpinned group but the chart off.
  on = follow(kAll, {{"chart", {"ports"}}, {"env", {"eca"}}, {"dsc", {"dsc"}}}, "plan", true, {"dsc"}, {});
  EXPECT_FALSE(groupOn(on, "env"));
  EXPECT_TRUE(groupOn(on, "dsc"));
  EXPECT_TRUE(groupOn(on, "chart"));
  // During start-up the others stay.
  on = follow(kAll, {{"env", {"eca"}}}, "dsc", false, {}, {});
  EXPECT_TRUE(groupOn(on, "env"));
  EXPECT_TRUE(groupOn(on, "dsc"));
}

TEST(LayerGroups, PinnedGroupStaysUnpinnedOneRemembers) {
  const ItemsOn start{{"env", {"eca", "pssa"}}};
  EXPECT_TRUE(groupOn(follow(kAll, start, "warn", true, {"env"}, {}), "env"));
  const ItemsOn after = follow(kAll, start, "warn", true, {}, {});
  EXPECT_FALSE(groupOn(after, "env"));
  const Memory memory = rememberBatch(start, after, {});
  EXPECT_EQ(memory.at("env"), (std::vector<std::string>{"eca", "pssa"}));
  EXPECT_EQ(keys(follow(kAll, after, "env", true, {}, memory), "env"), (std::set<std::string>{"eca", "pssa"}));
}

TEST(LayerGroups, PinsAndItems) {
  PinChange p = setPinned({}, {}, "env", true);
  EXPECT_EQ(p.pins, (std::set<std::string>{"env"}));
  EXPECT_TRUE(p.switchOn);
  EXPECT_TRUE(setPinned({}, {}, "chart", true).pins.empty());
  EXPECT_TRUE(setPinned({"env"}, {}, "env", false).pins.empty());
  ItemsOn on = setItem(kAll, {}, "wx", "currents", true);
  on = setItem(kAll, on, "wx", "weather", true);
  EXPECT_EQ(keys(on, "wx"), (std::set<std::string>{"weather"}));
  EXPECT_EQ(setItem(kAll, on, "wx", "nonsense", true), on);
}

TEST(LayerGroups, TextsAndStoredKeys) {
  const LayerGroup& sec = *findGroup(kAll, "sec");
  EXPECT_EQ(groupSummary(sec, follow(kAll, {}, "sec", true, {}, {})), "All on");
  EXPECT_EQ(groupSummary(*findGroup(kAll, "wx"), {{"wx", {"currents"}}}), "Ocean currents");
  EXPECT_EQ(groupSummary(*findGroup(kAll, "warn"), {{"warn", {"navtex", "navarea"}}}), "NAVAREA limits · NAVTEX stations");
  EXPECT_EQ(groupSummary(sec, {}), "Off");
  EXPECT_EQ(countLabel(3), "3 on");
  EXPECT_EQ(countLabel(0), "");
  EXPECT_EQ(pinTitle(sec, false), "Keep Piracy & security on the chart when another tool is open");
  EXPECT_EQ(pinTitle(sec, true), "Kept on the chart. Click to let Piracy & security go when another tool opens");
  EXPECT_EQ(paneSwitchTitle(sec), "Show or hide everything from Piracy & security on the chart");
  EXPECT_EQ(parsePins(R"(["chart","env","nope",3])", kAll), (std::set<std::string>{"env"}));
  EXPECT_EQ(parseMemory(R"({"wx":["weather",1],"zz":["a"]})", kAll), (Memory{{"wx", {"weather"}}}));
  EXPECT_TRUE(parseMemory("not json", kAll).empty());
}

}  // namespace
}  // namespace korvanta::settings

#include "network_mode.hpp"

#include <gtest/gtest.h>

#include "host_fixtures.hpp"

namespace korvanta::host {
namespace {

using testing::FakePc;
using testing::readText;
using testing::writeText;

// A folder this process cannot create files in. A read-only folder stops ordinary users; a
// process with root's rights writes there anyway, so it gets a folder of a read-only file
// system instead.
std::filesystem::path unwritableFolder(const std::filesystem::path& scratch) {
  const auto dir = scratch / "read-only";
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto probe = dir / "probe";
  if (!std::ofstream(probe)) return dir;
  std::filesystem::remove(probe);
  return "/sys";
}

std::string stateJson(const Outcome& o) { return o.ok() ? o.value.dump() : "error: " + o.error; }

TEST(NetworkMode, StoredSettingIsReadFromObjectOrArrayAndAnythingElseIsNotAsked) {
  struct Case {
    std::string text;
    NetSetting expected;
  };
  const NetSetting none{};
  const Case cases[] = {
      {R"({"online":true,"asked":true,"kind":"laptop"})", {true, true, "laptop"}},
      {R"({"asked":true,"online":false,"kind":"bridge"})", {false, true, "bridge"}},
      {R"({"online":true,"asked":true})", {true, true, std::nullopt}},
      {R"({"online":true,"asked":true,"kind":null,"later":1})", {true, true, std::nullopt}},
      {R"([true, true, "laptop"])", {true, true, "laptop"}},
      {R"([false, true, null])", {false, true, std::nullopt}},
      {R"([true, true])", {true, true, std::nullopt}},
      {"", none},
      {"{", none},
      {"null", none},
      {"42", none},
      {R"("online")", none},
      {R"({"online":true})", none},
      {R"({"online":"yes","asked":true})", none},
      {R"({"online":true,"asked":true,"kind":5})", none},
      {R"([true])", none},
      {R"([true, true, "laptop", 1])", none},
      {R"([1, 1, "laptop"])", none},
  };
  for (const Case& c : cases) EXPECT_EQ(parseNetSetting(c.text), c.expected) << c.text;
}

TEST(NetworkMode, SettingIsWrittenCompactlyInFieldOrder) {
  EXPECT_EQ(formatNetSetting({true, true, "laptop"}), R"({"online":true,"asked":true,"kind":"laptop"})");
  EXPECT_EQ(formatNetSetting({}), R"({"online":false,"asked":false,"kind":null})");
}

TEST(NetworkMode, StateIsDerivedFromTheSettingAndTheLock) {
  struct Case {
    std::optional<std::string> file;  // internet.json, absent when nothing
    bool lock;
    std::string state;
  };
  const Case cases[] = {
      {std::nullopt, false, R"({"online":false,"locked":false,"asked":false,"kind":null})"},
      {R"({"online":true,"asked":true,"kind":"laptop"})", false,
       R"({"online":true,"locked":false,"asked":true,"kind":"laptop"})"},
      {R"({"online":true,"asked":true,"kind":"laptop"})", true,
       R"({"online":false,"locked":true,"asked":true,"kind":"bridge"})"},
      {std::nullopt, true, R"({"online":false,"locked":true,"asked":true,"kind":"bridge"})"},
      {R"({"online":false,"asked":true,"kind":"bridge"})", false,
       R"({"online":false,"locked":false,"asked":true,"kind":"bridge"})"},
      {"[true, true, \"laptop\"]", false, R"({"online":true,"locked":false,"asked":true,"kind":"laptop"})"},
      {"corrupt{", false, R"({"online":false,"locked":false,"asked":false,"kind":null})"},
  };
  for (const Case& c : cases) {
    FakePc pc;
    if (c.file) writeText(pc.settingFile(), *c.file);
    if (c.lock) writeText(pc.lockFile(), "anything");
    EXPECT_EQ(stateJson(pc.run("net_state")), c.state) << c.file.value_or("(no file)") << " lock " << c.lock;
  }
}

// The transitions a PC goes through, each from a prepared start, with the file written after.
TEST(NetworkMode, CommandsMoveBetweenTheStates) {
  const std::string laptopOnline = R"({"online":true,"asked":true,"kind":"laptop"})";
  const std::string laptopOffline = R"({"online":false,"asked":true,"kind":"laptop"})";
  const std::string locked = R"({"online":false,"locked":true,"asked":true,"kind":"bridge"})";
  struct Case {
    std::string what;
    std::optional<std::string> file;
    bool lock;
    std::string cmd;
    Json args;
    std::string result;  // state JSON, or "error: …"
    std::optional<std::string> fileAfter;
    bool lockAfter;
  };
  const Case cases[] = {
      {"unasked, laptop", std::nullopt, false, "net_choose", {{"kind", "laptop"}, {"lock", false}},
       R"({"online":true,"locked":false,"asked":true,"kind":"laptop"})", laptopOnline, false},
      {"unasked, laptop with lock ticked does not lock", std::nullopt, false, "net_choose",
       {{"kind", "laptop"}, {"lock", true}}, R"({"online":true,"locked":false,"asked":true,"kind":"laptop"})",
       laptopOnline, false},
      {"unasked, bridge unlocked", std::nullopt, false, "net_choose", {{"kind", "bridge"}, {"lock", false}},
       R"({"online":false,"locked":false,"asked":true,"kind":"bridge"})",
       R"({"online":false,"asked":true,"kind":"bridge"})", false},
      {"unasked, bridge locked", std::nullopt, false, "net_choose", {{"kind", "bridge"}, {"lock", true}}, locked,
       R"({"online":false,"asked":true,"kind":"bridge"})", true},
      {"answer with a capital letter", std::nullopt, false, "net_choose", {{"kind", "Laptop"}, {"lock", false}},
       "error: unknown answer", std::nullopt, false},
      {"offline to online keeps the kind", laptopOffline, false, "net_set_online", {{"online", true}},
       R"({"online":true,"locked":false,"asked":true,"kind":"laptop"})", laptopOnline, false},
      {"online to offline", laptopOnline, false, "net_set_online", {{"online", false}},
       R"({"online":false,"locked":false,"asked":true,"kind":"laptop"})", laptopOffline, false},
      {"switching marks the question answered", std::nullopt, false, "net_set_online", {{"online", false}},
       R"({"online":false,"locked":false,"asked":true,"kind":null})", R"({"online":false,"asked":true,"kind":null})",
       false},
      {"online, lock offline", laptopOnline, false, "net_lock", Json::object(), locked,
       R"({"online":false,"asked":true,"kind":"bridge"})", true},
      {"locked refuses online", laptopOnline, true, "net_set_online", {{"online", true}},
       "error: this PC is locked offline (bridge lock), so Korvanta does not connect to the internet here",
       laptopOnline, true},
      {"locked may switch off", laptopOnline, true, "net_set_online", {{"online", false}}, locked, laptopOffline,
       true},
      {"locked, laptop answer stays locked", std::nullopt, true, "net_choose", {{"kind", "laptop"}, {"lock", false}},
       locked, R"({"online":false,"asked":true,"kind":"laptop"})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePc pc;
    if (c.file) writeText(pc.settingFile(), *c.file);
    if (c.lock) writeText(pc.lockFile(), "set by the installer");
    EXPECT_EQ(stateJson(pc.run(c.cmd, c.args)), c.result);
    EXPECT_EQ(readText(pc.settingFile()), c.fileAfter);
    EXPECT_EQ(std::filesystem::exists(pc.lockFile()), c.lockAfter);
  }
}

TEST(NetworkMode, TheLockFileHoldsTheExactText) {
  FakePc pc;
  ASSERT_TRUE(pc.run("net_lock").ok());
  EXPECT_EQ(readText(pc.lockFile()), std::string(kBridgeLockText));
  EXPECT_EQ(readText(pc.lockFile())->size(), 155u);
}

TEST(NetworkMode, LockingFailsWhenTheInstallFolderCannotBeWritten) {
  for (const char* cmd : {"net_choose", "net_lock"}) {
    SCOPED_TRACE(cmd);
    FakePc pc;
    const std::string before = R"({"online":true,"asked":true,"kind":"laptop"})";
    writeText(pc.settingFile(), before);
    pc.install.dir = unwritableFolder(pc.scratch.path());
    const Outcome o = pc.run(cmd, {{"kind", "bridge"}, {"lock", true}});
    ASSERT_FALSE(o.ok());
    const std::string prefix = "could not lock this PC offline: ";
    EXPECT_EQ(o.error.substr(0, prefix.size()), prefix);
    EXPECT_GT(o.error.size(), prefix.size());  // the system's reason follows
    EXPECT_EQ(readText(pc.settingFile()), before);
    EXPECT_FALSE(std::filesystem::exists(*pc.install.dir / "bridge.lock"));
  }
}

TEST(NetworkMode, MissingFoldersGiveTheirTexts) {
  {
    FakePc pc;
    pc.install.dir.reset();
    EXPECT_EQ(pc.run("net_lock").error, "could not find the install folder");
    EXPECT_EQ(pc.run("net_choose", {{"kind", "bridge"}, {"lock", true}}).error, "could not find the install folder");
    // Without the install folder the lock cannot be looked for: the PC counts as locked.
    EXPECT_EQ(stateJson(pc.run("net_state")), R"({"online":false,"locked":true,"asked":true,"kind":"bridge"})");
  }
  {
    FakePc pc;
    pc.dirs.root.reset();
    EXPECT_EQ(pc.run("net_choose", {{"kind", "laptop"}, {"lock", false}}).error, "this PC has no app data folder");
    EXPECT_EQ(pc.run("net_set_online", {{"online", true}}).error, "this PC has no app data folder");
  }
  {
    FakePc pc;
    writeText(pc.scratch / "plain-file", "x");
    pc.dirs.root = pc.scratch / "plain-file";
    EXPECT_EQ(pc.run("net_set_online", {{"online", true}}).error,
              "could not save the Internet setting: Not a directory");
    // The lock is set before the setting is saved, and stays when the save fails.
    EXPECT_EQ(pc.run("net_lock").error, "could not save the Internet setting: Not a directory");
    EXPECT_TRUE(std::filesystem::exists(pc.lockFile()));
  }
}

TEST(NetworkMode, ALockThatCannotBeCheckedCountsAsLocked) {
  const std::string online = R"({"online":true,"asked":true,"kind":"laptop"})";
  const std::string locked = R"({"online":false,"locked":true,"asked":true,"kind":"bridge"})";
  {
    FakePc pc;  // a bridge.lock that is a symbolic link leading nowhere
    writeText(pc.settingFile(), online);
    std::filesystem::create_symlink(pc.scratch / "gone", pc.lockFile());
    EXPECT_EQ(stateJson(pc.run("net_state")), locked);
    EXPECT_EQ(networkGate(pc.dirs, pc.install), std::string(kLockedText));
    EXPECT_EQ(pc.run("net_set_online", {{"online", true}}).error, std::string(kLockedText));
  }
  {
    FakePc pc;  // ... or to a folder
    writeText(pc.settingFile(), online);
    std::filesystem::create_symlink(pc.scratch / "config", pc.lockFile());
    EXPECT_EQ(stateJson(pc.run("net_state")), locked);
  }
  {
    FakePc pc;  // an install folder that cannot be looked into (a loop of links)
    writeText(pc.settingFile(), online);
    std::filesystem::create_symlink(pc.scratch / "loop", pc.scratch / "loop");
    pc.install.dir = pc.scratch / "loop";
    EXPECT_EQ(stateJson(pc.run("net_state")), locked);
    EXPECT_EQ(networkGate(pc.dirs, pc.install), std::string(kLockedText));
  }
  {
    FakePc pc;  // no lock, the install folder readable: online as chosen
    writeText(pc.settingFile(), online);
    EXPECT_EQ(stateJson(pc.run("net_state")), R"({"online":true,"locked":false,"asked":true,"kind":"laptop"})");
  }
}

TEST(NetworkMode, GateLetsRequestsOutOnlyOnlineAndUnlocked) {
  FakePc pc;
  EXPECT_EQ(networkGate(pc.dirs, pc.install), std::string(kOfflineText));
  writeText(pc.settingFile(), R"({"online":true,"asked":true,"kind":"laptop"})");
  EXPECT_EQ(networkGate(pc.dirs, pc.install), std::nullopt);
  writeText(pc.lockFile(), "");
  EXPECT_EQ(networkGate(pc.dirs, pc.install), std::string(kLockedText));
}

}  // namespace
}  // namespace korvanta::host
